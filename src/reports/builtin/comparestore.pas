{ Materials the store lacks for the chosen orders.
  In: QC (records), C (1 material ID, 2 name, 3 cost price, 4 sale price, 5 unit,
  6 amount still to find, 7 material group). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QC, C: variant;
  XL, WB, Sheet, R: variant;
  Missing: array of variant;
  count, k, n: integer;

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
  SetLength(Missing, Trunc(Num(QC)) + 1);
  count := 0;
  for k := 1 to Trunc(Num(QC)) do
  begin
    R := Item(C, k);
    if VarIsArray(R) and (Num(Item(R, 6)) > 0) then
    begin
      count := count + 1;
      Missing[count] := R;
    end;
  end;
  if count = 0 then
    ShowMessage('Все материалы есть на складе.')
  else if MessageDlg('На складе не хватает материалов. Показать список?', mtConfirmation, [mbYes, mbNo], 0) = mrYes then
  begin
    NewBook(1);
    Heads(1, VarArrayOf(['Артикул', 'Наименование', 'Количество']));
    for n := 1 to count do
    begin
      Sheet.Cells[1 + n, 1].Value := Item(Missing[n], 1);
      Sheet.Cells[1 + n, 2].Value := Item(Missing[n], 2);
      Sheet.Cells[1 + n, 3].Value := Item(Missing[n], 6);
    end;
    Frame(2, 1, 1 + count, 3);
    Area(1, 1, 1, 3).EntireColumn.AutoFit;
    XL.Visible := True;
  end;
end.
