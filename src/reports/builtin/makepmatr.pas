{ Price matrices: one sheet per order with widths down, heights across and prices between.
  In: OQ (orders), O (0 order key, 1 model name, 2 widths a, 3 heights b, 4 M[0..a][0..b]). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  OQ, O: variant;
  XL, WB, Sheet, E, M: variant;
  count, k, a, b, i, f: integer;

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
  count := Trunc(Num(OQ));
  if count < 1 then
    NewBook(1)
  else
    NewBook(count);
  for k := 1 to count do
  begin
    E := Item(O, k);
    Sheet := WB.Worksheets[k];
    try
      Sheet.Name := VarToStr(Item(E, 0));
    except
      { a name the workbook refuses leaves the sheet's own }
    end;
    Sheet.Cells[1, 1].Value := Item(E, 1);
    Sheet.Cells[1, 1].Font.Bold := True;
    Sheet.Cells[1, 1].Font.Size := 12;
    a := Trunc(Num(Item(E, 2)));
    b := Trunc(Num(Item(E, 3)));
    M := Item(E, 4);
    Sheet.Cells[3, 1].Value := 'Ширина \ Высота';
    for f := 1 to b do
      Sheet.Cells[3, 1 + f].Value := Item(Item(M, 0), f);
    for i := 1 to a do
    begin
      Sheet.Cells[3 + i, 1].Value := Item(Item(M, i), 0);
      for f := 1 to b do
        Sheet.Cells[3 + i, 1 + f].Value := Num(Item(Item(M, i), f));
    end;
    Area(3, 1, 3, 1 + b).Font.Bold := True;
    Frame(3, 1, 3, 1 + b);
    Area(3, 1, 3, 1 + b).HorizontalAlignment := xlCenter;
    if a > 0 then
    begin
      Area(4, 1, 3 + a, 1).Font.Bold := True;
      Frame(4, 1, 3 + a, 1);
    end;
    if (a > 0) and (b > 0) then
    begin
      Frame(4, 2, 3 + a, 1 + b);
      Area(4, 2, 3 + a, 1 + b).NumberFormat := '0.00';
    end;
    Area(1, 1, 1, 1 + b).EntireColumn.AutoFit;
  end;
  WB.Worksheets[1].Activate;
  XL.Visible := True;
end.
