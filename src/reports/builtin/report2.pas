{ Orders with address, products, mounting and the named extra groups (price and cost), profit.
  In: QO, REP (1 order number, 2 client, 3 report table [group][1 quantity, 2 price, 3 cost,
  4 mounting], 4 address), RN (group names), RepCount. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QO, REP, RN, RI, KWork, RepCount: variant;
  XL, WB, Sheet, E, T, G: variant;
  Titles: variant;
  Groups: array of integer;
  k, p, c, j, n, row, columns: integer;
  price, cost, mount: double;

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
  SetLength(Groups, Trunc(Num(RepCount)) + 2);
  n := 0;
  for p := 2 to Trunc(Num(RepCount)) do
    if VarToStr(Item(RN, p)) <> '' then
    begin
      n := n + 1;
      Groups[n] := p;
    end;
  columns := 6 + 2 * n;
  Titles := VarArrayCreate([0, columns - 1], varVariant);
  Titles[0] := '№ заказа';
  Titles[1] := 'Клиент';
  Titles[2] := 'Адрес';
  Titles[3] := 'Изделия';
  Titles[4] := 'Монтаж';
  for j := 1 to n do
  begin
    Titles[3 + 2 * j] := VarToStr(Item(RN, Groups[j])) + ', цена';
    Titles[4 + 2 * j] := VarToStr(Item(RN, Groups[j])) + ', себест.';
  end;
  Titles[columns - 1] := 'Прибыль';

  NewBook(1);
  Sheet.Cells[1, 1].Value := 'Отчет по заказам на ' + DateToStr(Date);
  Sheet.Cells[1, 1].Font.Size := 12;
  Sheet.Cells[1, 1].Font.Bold := True;
  Heads(3, Titles);
  Area(3, 1, 3, columns).WrapText := True;
  row := 3;
  for k := 1 to Trunc(Num(QO)) do
  begin
    E := Item(REP, k);
    T := Item(E, 3);
    row := row + 1;
    Sheet.Cells[row, 1].Value := '''' + VarToStr(Item(E, 1));
    Sheet.Cells[row, 2].Value := Item(E, 2);
    Sheet.Cells[row, 3].Value := Item(E, 4);
    Sheet.Cells[row, 4].Value := Num(Item(Item(T, 1), 2));
    price := 0;
    cost := 0;
    mount := 0;
    for p := 1 to Trunc(Num(RepCount)) do
    begin
      G := Item(T, p);
      price := price + Num(Item(G, 2));
      cost := cost + Num(Item(G, 3));
      mount := mount + Num(Item(G, 4));
    end;
    Sheet.Cells[row, 5].Value := mount;
    c := 5;
    for j := 1 to n do
    begin
      G := Item(T, Groups[j]);
      Sheet.Cells[row, c + 1].Value := Num(Item(G, 2));
      Sheet.Cells[row, c + 2].Value := Num(Item(G, 3));
      c := c + 2;
    end;
    Sheet.Cells[row, c + 1].Value := price - cost;
  end;
  row := row + 1;
  Sheet.Cells[row, 1].Value := 'ИТОГО';
  for c := 4 to columns do
    if row > 4 then
      Sheet.Cells[row, c].FormulaR1C1 := '=SUM(R4C:R[-1]C)'
    else
      Sheet.Cells[row, c].Value := 0;
  Area(row, 1, row, columns).Font.Bold := True;
  Frame(4, 1, row, columns);
  Area(4, 4, row, columns).NumberFormat := '0.00';
  Area(1, 1, 1, columns).EntireColumn.AutoFit;
  XL.Visible := True;
end.
