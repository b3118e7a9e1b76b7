{ Sash list of the chosen orders with hardware, opening type and size.
  In: QC (rows), NOOFFERS, RC (1 number, 2 order number, 3 opening text, 4 width, 6 height,
  7 quantity, 8 hardware). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QC, RC, NOOFFERS: variant;
  XL, WB, Sheet, R: variant;
  k, row: integer;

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
  Sheet.Cells[1, 1].Value := 'Створки заказов: ' + VarToStr(NOOFFERS);
  Sheet.Cells[1, 1].Font.Size := 12;
  Sheet.Cells[1, 1].Font.Bold := True;
  Heads(3, VarArrayOf(['№', 'Фурнитура', 'Тип', 'Размер', 'Кол-во']));
  row := 3;
  for k := 1 to Trunc(Num(QC)) do
  begin
    R := Item(RC, k);
    if VarIsArray(R) then
    begin
      row := row + 1;
      Sheet.Cells[row, 1].Value := Item(R, 1);
      Sheet.Cells[row, 2].Value := Item(R, 8);
      Sheet.Cells[row, 3].Value := Item(R, 3);
      Sheet.Cells[row, 4].Value := '' + VarToStr(Item(R, 4)) + ' x ' + VarToStr(Item(R, 6));
      Sheet.Cells[row, 5].Value := Item(R, 7);
    end;
  end;
  if row > 3 then
    Frame(4, 1, row, 5);
  Area(1, 1, 1, 5).EntireColumn.AutoFit;
  XL.Visible := True;
end.
