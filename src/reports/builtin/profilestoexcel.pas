{ One sheet per profile with its pieces, as the profile sheets of the cutting job workbook.
  In: Q, PRRC, QPR. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
  xlGeneral = 1;
var
  Q, PRRC, QPR: variant;
  XL, WB, Sheet, CP, Head, P: variant;
  sheets, i, j, c, count, row, slash: integer;
  name: string;

{ Element i of a row the program passed; empty where the row has none. }
function Item(const A: variant; i: integer): variant;
begin
  Result := Unassigned;
  if VarIsArray(A) then
    if (i >= VarArrayLowBound(A, 1)) and (i <= VarArrayHighBound(A, 1)) then
      Result := A[i];
end;

function IsNumber(const V: variant): boolean;
var
  d: double;
begin
  Result := False;
  if VarIsEmpty(V) or VarIsNull(V) then
    exit;
  try
    d := V;
    Result := True;
  except
    Result := False;
  end;
end;

function Num(const V: variant): double;
begin
  Result := 0;
  if IsNumber(V) then
    Result := V;
end;

function Area(r1, c1, r2, c2: integer): variant;
begin
  Result := Sheet.Range[Sheet.Cells[r1, c1], Sheet.Cells[r2, c2]];
end;

procedure Frame(r1, c1, r2, c2: integer);
begin
  Area(r1, c1, r2, c2).Borders.LineStyle := xlContinuous;
  Area(r1, c1, r2, c2).Borders.Weight := xlThin;
end;

{ A new workbook of n sheets; Sheet is the first. }
procedure NewBook(n: integer);
begin
  XL := CreateOleObject('Excel.Application');
  WB := XL.Workbooks.Add;
  while WB.Worksheets.Count < n do
    WB.Worksheets.Add;
  while WB.Worksheets.Count > n do
    WB.Worksheets[WB.Worksheets.Count].Delete;
  Sheet := WB.Worksheets[1];
end;

{ Titles from column 1 of the row, bold, centred and framed. }
procedure Heads(row: integer; const T: variant);
var
  c: integer;
begin
  for c := 0 to VarArrayHighBound(T, 1) do
    Sheet.Cells[row, c + 1].Value := T[c];
  Area(row, 1, row, VarArrayHighBound(T, 1) + 1).Font.Bold := True;
  Area(row, 1, row, VarArrayHighBound(T, 1) + 1).HorizontalAlignment := xlCenter;
  Frame(row, 1, row, VarArrayHighBound(T, 1) + 1);
end;

begin
  sheets := Trunc(Num(Q));
  if sheets < 1 then
    sheets := 1;
  NewBook(sheets);
  for i := 1 to sheets do
  begin
    Sheet := WB.Worksheets[i];
    CP := Item(PRRC, i);
    Head := Item(CP, 0);
    name := VarToStr(Item(Head, 1));
    try
      Sheet.Name := Copy(name, 1, 30);
    except
      { a name the workbook refuses: the part before its "/" }
      slash := Pos('/', name);
      if slash > 0 then
      try
        Sheet.Name := Copy(name, 1, Min(slash - 1, 30));
      except
      end;
    end;
    count := Trunc(Num(Item(QPR, i)));
    if count > 0 then
    begin
      for c := 1 to 5 do
        Sheet.Cells[1, c].Value := Item(Head, 10 + c);
      Sheet.Cells[2, 1].Value := Item(Head, 2);
      Area(2, 1, 2, 8).Merge;
      Heads(3, VarArrayOf(['№', '№ заказа', 'позиция', 'профиль', 'размер', 'кол-во', 'тип', 'id', 'ячейка',
        'всего', 'заказчик', 'уг1', 'уг2', 'ук.', 'Готовность', 'Цвет', 'Тип', 'Система', 'Фурнитура',
        'Стелопакет']));
      Area(3, 1, 3, 20).HorizontalAlignment := xlGeneral;
      Area(3, 1, 3, 20).Font.Name := 'Arial';
      Area(3, 1, 3, 20).Interior.ColorIndex := 48;
      for j := 1 to count do
      begin
        P := Item(CP, j);
        row := 3 + j;
        for c := 1 to 9 do
          Sheet.Cells[row, c].Value := '''' + VarToStr(Item(P, c));
        Sheet.Cells[row, 10].FormulaR1C1 := '=RC5*RC6';
        for c := 11 to 16 do
          Sheet.Cells[row, c].Value := Item(P, c);
        Sheet.Cells[row, 17].Value := Item(P, 20);
        Sheet.Cells[row, 18].Value := Item(P, 17);
        Sheet.Cells[row, 19].Value := Item(P, 18);
        Sheet.Cells[row, 20].Value := '''' + VarToStr(Item(P, 19));
      end;
      Sheet.Cells[4 + count, 10].FormulaR1C1 := '=SUM(R4C:R[-1]C)';
      Area(1, 1, 1, 20).EntireColumn.AutoFit;
    end;
  end;
  WB.Worksheets[1].Activate;
  XL.Visible := True;
end.
