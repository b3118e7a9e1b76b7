{ Cost of window sills, drip edges and canopies per order, with the total.
  In: QO, REP (1 order number, 2 client, 3 report table [group][3 cost]), RN (group names: the
  groups are found by these words), RepCount. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QO, REP, RN, RI, KWork, RepCount: variant;
  XL, WB, Sheet, E, T, G: variant;
  Kinds, Words: variant;
  k, i, p, c, row: integer;
  cost: double;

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
  Kinds := VarArrayOf(['Подоконники', 'Отливы', 'Козырьки']);
  Words := VarArrayOf(['подокон', 'отлив', 'козыр']);
  NewBook(1);
  Sheet.Cells[1, 1].Value := 'Подоконники, отливы и козырьки на ' + DateToStr(Date);
  Sheet.Cells[1, 1].Font.Size := 12;
  Sheet.Cells[1, 1].Font.Bold := True;
  Heads(3, VarArrayOf(['№ заказа', 'Клиент', Kinds[0], Kinds[1], Kinds[2], 'Всего']));
  row := 3;
  for k := 1 to Trunc(Num(QO)) do
  begin
    E := Item(REP, k);
    T := Item(E, 3);
    row := row + 1;
    Sheet.Cells[row, 1].Value := '''' + VarToStr(Item(E, 1));
    Sheet.Cells[row, 2].Value := Item(E, 2);
    for i := 0 to 2 do
    begin
      cost := 0;
      for p := 1 to Trunc(Num(RepCount)) do
        if Pos(AnsiLowerCase(Words[i]), AnsiLowerCase(VarToStr(Item(RN, p)))) > 0 then
          cost := cost + Num(Item(Item(T, p), 3));
      Sheet.Cells[row, 3 + i].Value := cost;
    end;
    Sheet.Cells[row, 6].FormulaR1C1 := '=SUM(RC3:RC5)';
  end;
  row := row + 1;
  Sheet.Cells[row, 1].Value := 'ИТОГО';
  for c := 3 to 6 do
    if row > 4 then
      Sheet.Cells[row, c].FormulaR1C1 := '=SUM(R4C:R[-1]C)'
    else
      Sheet.Cells[row, c].Value := 0;
  Area(row, 1, row, 6).Font.Bold := True;
  Frame(4, 1, row, 6);
  Area(4, 3, row, 6).NumberFormat := '0.00';
  Area(1, 1, 1, 6).EntireColumn.AutoFit;
  XL.Visible := True;
end.
