{ The chosen orders with the columns that the order grid shows.
  In: QO (orders), OFFFull (row -1 visibility flags, row 0 titles, rows 1.. the orders' field
  texts), CFields (field count), OFF (order details, not needed here). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QO, OFFFull, CFields, OFF: variant;
  XL, WB, Sheet, Flags, Titles, Values, Flag: variant;
  Columns: array of integer;
  fields, count, orders, f, c, k: integer;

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
  fields := Trunc(Num(CFields));
  Flags := Item(OFFFull, -1);
  Titles := Item(OFFFull, 0);
  SetLength(Columns, fields + 1);
  count := 0;
  for f := 1 to fields do
  begin
    Flag := Item(Flags, f);
    if SameText(VarToStr(Flag), 'True') or (Num(Flag) <> 0) then
    begin
      count := count + 1;
      Columns[count] := f;
    end;
  end;
  NewBook(1);
  for c := 1 to count do
    Sheet.Cells[1, c].Value := Item(Titles, Columns[c]);
  if count > 0 then
  begin
    Area(1, 1, 1, count).Font.Bold := True;
    Area(1, 1, 1, count).HorizontalAlignment := xlCenter;
    Area(1, 1, 1, count).WrapText := True;
    Frame(1, 1, 1, count);
  end;
  orders := Trunc(Num(QO));
  for k := 1 to orders do
  begin
    Values := Item(OFFFull, k);
    for c := 1 to count do
      Sheet.Cells[1 + k, c].Value := '' + VarToStr(Item(Values, Columns[c]));
  end;
  if (count > 0) and (orders > 0) then
    Frame(2, 1, 1 + orders, count);
  if count > 0 then
    Area(1, 1, 1, count).EntireColumn.AutoFit;
  XL.Visible := True;
end.
