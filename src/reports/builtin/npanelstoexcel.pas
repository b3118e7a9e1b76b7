{ Glazing units of the chosen orders, by formula, with the leftovers on stock that fit them.
  In: QP, QO, RC (1 row, 2 order, 3 formula, 4 and 6 sizes, 7 pieces, 9 remark, 10 position,
  11 position number), RCO (1 formula, 2 and 3 sizes, 4 quantity), CURDIR. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  QP, QO, RC, RCO, CURDIR: variant;
  XL, WB, Sheet, R, LO: variant;
  Formulas: array of string;
  panes, leftovers, count, k, j, o, row: integer;
  f, remark, shownName: string;
  a, b: double;
  known: boolean;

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

{ The formulas in text order, letter case aside. }
procedure SortTexts(var L: array of string; n: integer);
var
  i, j: integer;
  s: string;
begin
  for i := 2 to n do
  begin
    s := L[i];
    j := i - 1;
    while (j >= 1) and (CompareText(L[j], s) > 0) do
    begin
      L[j + 1] := L[j];
      j := j - 1;
    end;
    L[j + 1] := s;
  end;
end;

{ Within 5 mm of a x b, either way round. }
function Fits(a, b, x, y: double): boolean;
begin
  Result := ((Abs(a - x) <= 5) and (Abs(b - y) <= 5)) or ((Abs(a - y) <= 5) and (Abs(b - x) <= 5));
end;

begin
  panes := Trunc(Num(QP));
  leftovers := Trunc(Num(QO));
  NewBook(1);
  Sheet.Cells[1, 1].Value := 'Стеклопакеты на ' + DateToStr(Date);
  Area(1, 1, 1, 4).Merge;
  Sheet.Cells[3, 1].Value := '№';
  Sheet.Cells[3, 2].Value := 'Заказ';
  Sheet.Cells[3, 3].Value := 'Формула';
  Sheet.Cells[3, 4].Value := 'Размер';
  Sheet.Cells[3, 7].Value := 'Кол-во';
  Sheet.Cells[3, 8].Value := 'S';
  Sheet.Cells[3, 9].Value := 'Позиция';
  Sheet.Cells[3, 10].Value := 'Примечание';
  Area(3, 4, 3, 6).Merge;
  Area(3, 1, 3, 10).Font.Bold := True;
  Area(3, 1, 3, 10).HorizontalAlignment := xlCenter;
  Frame(3, 1, 3, 10);

  SetLength(Formulas, panes + 1);
  count := 0;
  for k := 1 to panes do
  begin
    f := VarToStr(Item(Item(RC, k), 3));
    known := False;
    for j := 1 to count do
      if Formulas[j] = f then
        known := True;
    if not known then
    begin
      count := count + 1;
      Formulas[count] := f;
    end;
  end;
  SortTexts(Formulas, count);

  row := 3;
  for j := 1 to count do
    for k := 1 to panes do
    begin
      R := Item(RC, k);
      f := Formulas[j];
      if VarToStr(Item(R, 3)) = f then
      begin
        row := row + 1;
        a := Num(Item(R, 4));
        b := Num(Item(R, 6));
        shownName := f;
        Sheet.Cells[row, 1].Value := Item(R, 1);
        Sheet.Cells[row, 2].Value := Item(R, 2);
        Sheet.Cells[row, 3].Value := '''' + shownName;
        Sheet.Cells[row, 4].Value := a;
        Sheet.Cells[row, 5].Value := 'x';
        Sheet.Cells[row, 6].Value := b;
        Sheet.Cells[row, 7].Value := Item(R, 7);
        Sheet.Cells[row, 8].FormulaR1C1 := '=RC[-1]*RC[-2]*RC[-4]/1000/1000';
        Sheet.Cells[row, 9].Value := VarToStr(Item(R, 10)) + '(' + VarToStr(Item(R, 11)) + ')';
        remark := VarToStr(Item(R, 9));
        for o := 1 to leftovers do
        begin
          LO := Item(RCO, o);
          if VarIsArray(LO) and (VarToStr(Item(LO, 1)) = f) then
            if Fits(a, b, Num(Item(LO, 2)), Num(Item(LO, 3))) then
              remark := remark + ' есть на складе';
        end;
        Sheet.Cells[row, 10].Value := remark;
      end;
    end;
  if row > 3 then
  begin
    Frame(4, 1, row, 10);
    Sheet.Cells[row + 1, 7].FormulaR1C1 := '=SUM(R4C:R[-1]C)';
    Sheet.Cells[row + 1, 8].FormulaR1C1 := '=SUM(R4C:R[-1]C)';
    Area(row + 1, 7, row + 1, 8).Font.Bold := True;
    Area(row + 1, 7, row + 1, 8).NumberFormat := '0.00';
  end;
  Area(1, 1, 1, 10).EntireColumn.AutoFit;
  XL.Visible := True;
end.
