{ Orders that are not paid in full (a debt of at least 1), with totals.
  In: CO (orders), O (1 ID, 2 NONAKL, 3 date, 4 client, 5 address, 6 telephone, 7 sum,
  8..10 the three payments). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  CO, O: variant;
  XL, WB, Sheet, E: variant;
  sum, paid: double;
  k, c, row: integer;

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
  NewBook(1);
  Heads(1, VarArrayOf(['№ заказа', 'Дата', 'Клиент', 'Сумма', 'Оплачено', 'Долг']));
  row := 1;
  for k := 1 to Trunc(Num(CO)) do
  begin
    E := Item(O, k);
    if VarIsArray(E) then
    begin
      sum := Num(Item(E, 7));
      paid := Num(Item(E, 8)) + Num(Item(E, 9)) + Num(Item(E, 10));
      if sum - paid >= 1 then
      begin
        row := row + 1;
        Sheet.Cells[row, 1].Value := Item(E, 2);
        Sheet.Cells[row, 2].Value := '' + VarToStr(Item(E, 3));
        Sheet.Cells[row, 3].Value := Item(E, 4);
        Sheet.Cells[row, 4].Value := sum;
        Sheet.Cells[row, 5].Value := paid;
        Sheet.Cells[row, 6].FormulaR1C1 := '=RC[-2]-RC[-1]';
      end;
    end;
  end;
  Sheet.Cells[row + 1, 3].Value := 'ВСЕГО:';
  for c := 4 to 6 do
    if row > 1 then
      Sheet.Cells[row + 1, c].FormulaR1C1 := '=SUM(R2C:R[-1]C)'
    else
      Sheet.Cells[row + 1, c].Value := 0;
  Frame(2, 1, row + 1, 6);
  Area(row + 1, 1, row + 1, 6).Font.Bold := True;
  Area(2, 4, row + 1, 6).NumberFormat := '0.00';
  Area(1, 1, 1, 6).EntireColumn.AutoFit;
  XL.Visible := True;
end.
