{ Orders by report group: quantity, price, cost, profit, mounting, works, payments and debt.
  In: QO, REP (0 ID, 1 order number, 2 client, 3 report table [group 1..10][1..20]: 1 quantity,
  2 price, 3 cost, 4 mounting; 7..9 payments, 10 date), RN (group names), KWork (work rate per
  unit of each group), RepCount. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QO, REP, RN, RI, KWork, RepCount: variant;
  XL, WB, Sheet, E, T, G: variant;
  Parts: string;
  k, p, c, row, first, totals: integer;
  q, price, cost, mount: double;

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
  Sheet.Cells[1, 1].Value := 'Отчет по заказам на ' + DateToStr(Date);
  Sheet.Cells[1, 1].Font.Size := 12;
  Sheet.Cells[1, 1].Font.Bold := True;
  Heads(3, VarArrayOf(['№ заказа', 'Дата', 'Клиент', 'Группа', 'Кол-во', 'Цена', 'Себестоимость', 'Прибыль',
    'Монтаж', 'Работы', 'Оплачено', 'Долг']));
  Area(3, 1, 3, 12).WrapText := True;
  row := 3;
  Parts := '';
  totals := 0;
  for k := 1 to Trunc(Num(QO)) do
  begin
    E := Item(REP, k);
    T := Item(E, 3);
    first := row + 1;
    for p := 1 to Trunc(Num(RepCount)) do
    begin
      G := Item(T, p);
      q := Num(Item(G, 1));
      price := Num(Item(G, 2));
      cost := Num(Item(G, 3));
      mount := Num(Item(G, 4));
      if (q <> 0) or (price <> 0) or (cost <> 0) or (mount <> 0) then
      begin
        row := row + 1;
        Sheet.Cells[row, 4].Value := Item(RN, p);
        Sheet.Cells[row, 5].Value := q;
        Sheet.Cells[row, 6].Value := price;
        Sheet.Cells[row, 7].Value := cost;
        Sheet.Cells[row, 8].FormulaR1C1 := '=RC[-2]-RC[-1]';
        Sheet.Cells[row, 9].Value := mount;
        Sheet.Cells[row, 10].Value := q * Num(Item(KWork, p));
      end;
    end;
    row := row + 1;
    Sheet.Cells[row, 1].Value := '''' + VarToStr(Item(E, 1));
    Sheet.Cells[row, 2].Value := '''' + VarToStr(Item(E, 10));
    Sheet.Cells[row, 3].Value := Item(E, 2);
    Sheet.Cells[row, 4].Value := 'Итого по заказу';
    for c := 5 to 10 do
      if row > first then
        Sheet.Cells[row, c].FormulaR1C1 := '=SUM(R' + IntToStr(first) + 'C:R[-1]C)'
      else
        Sheet.Cells[row, c].Value := 0;
    Sheet.Cells[row, 11].Value := Num(Item(E, 7)) + Num(Item(E, 8)) + Num(Item(E, 9));
    Sheet.Cells[row, 12].FormulaR1C1 := '=RC[-6]+RC[-3]-RC[-1]';
    Area(row, 1, row, 12).Font.Bold := True;
    if Parts <> '' then
      Parts := Parts + '+';
    Parts := Parts + 'R' + IntToStr(row) + 'C';
    totals := totals + 1;
  end;
  row := row + 1;
  Sheet.Cells[row, 4].Value := 'ИТОГО';
  for c := 5 to 12 do
    if totals > 0 then
      Sheet.Cells[row, c].FormulaR1C1 := '=' + Parts
    else
      Sheet.Cells[row, c].Value := 0;
  Area(row, 1, row, 12).Font.Bold := True;
  Frame(4, 1, row, 12);
  Area(4, 6, row, 12).NumberFormat := '0.00';
  Area(1, 1, 1, 12).EntireColumn.AutoFit;
  XL.Visible := True;
end.
