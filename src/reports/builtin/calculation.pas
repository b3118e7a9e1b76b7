{ Material calculation: one sheet per calculation (an order, or several orders together).
  In: QC, CALC (1 order NOACT, 3 date, 4 quantity, 5 last material index, 6 materials [0..last]
  with 1 ID, 2 amount, 3 waste %, 4 group, 5 name, 6 cost price, 7 sale price, 8 unit, 9 group
  name, 10 article; 7 order numbers, 8 area). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QC, CALC: variant;
  XL, WB, Sheet, Entry, Materials, R: variant;
  count, k, m, row: integer;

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
  count := Trunc(Num(QC));
  if count < 1 then
    NewBook(1)
  else
    NewBook(count);
  for k := 1 to count do
  begin
    Entry := Item(CALC, k);
    Sheet := WB.Worksheets[k];
    try
      Sheet.Name := VarToStr(Item(Entry, 1));
    except
    end;
    Sheet.Cells[1, 1].Value := 'Калькуляция по заказам № ' + VarToStr(Item(Entry, 7)) + ' от ' + VarToStr(Item(Entry, 3));
    Sheet.Cells[1, 1].Font.Size := 12;
    Sheet.Cells[1, 1].Font.Bold := True;
    Sheet.Cells[2, 1].Value := 'Количество изделий: ' + VarToStr(Item(Entry, 4)) + ', площадь: ' + VarToStr(Item(Entry, 8));
    Heads(4, VarArrayOf(['№', 'Артикул', 'Наименование', 'Ед.', 'Кол-во', 'Отход, %', 'Себестоимость', 'Сумма',
      'Цена', 'Сумма продажи']));
    Area(4, 1, 4, 10).WrapText := True;
    row := 4;
    Materials := Item(Entry, 6);
    for m := 0 to Trunc(Num(Item(Entry, 5))) do
    begin
      R := Item(Materials, m);
      if VarIsArray(R) then
      begin
        row := row + 1;
        Sheet.Cells[row, 1].Value := row - 4;
        Sheet.Cells[row, 2].Value := '''' + VarToStr(Item(R, 10));
        Sheet.Cells[row, 3].Value := Item(R, 5);
        Sheet.Cells[row, 4].Value := Item(R, 8);
        Sheet.Cells[row, 5].Value := Num(Item(R, 2));
        Sheet.Cells[row, 6].Value := Num(Item(R, 3));
        Sheet.Cells[row, 7].Value := Num(Item(R, 6));
        Sheet.Cells[row, 8].FormulaR1C1 := '=RC[-3]*RC[-1]';
        Sheet.Cells[row, 9].Value := Num(Item(R, 7));
        Sheet.Cells[row, 10].FormulaR1C1 := '=RC[-5]*RC[-1]';
      end;
    end;
    Sheet.Cells[row + 1, 3].Value := 'Итого';
    if row > 4 then
    begin
      Sheet.Cells[row + 1, 8].FormulaR1C1 := '=SUM(R5C:R[-1]C)';
      Sheet.Cells[row + 1, 10].FormulaR1C1 := '=SUM(R5C:R[-1]C)';
    end;
    Frame(5, 1, row + 1, 10);
    Area(5, 7, row + 1, 10).NumberFormat := '0.00';
    Area(row + 1, 1, row + 1, 10).Font.Bold := True;
    Area(1, 1, 1, 10).EntireColumn.AutoFit;
  end;
  WB.Worksheets[1].Activate;
  XL.Visible := True;
end.
