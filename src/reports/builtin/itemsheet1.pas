{ Bill of materials without the area line, money to two decimals: per calculation the materials
  grouped by material group, with the sum of each group and the total.
  In: QC, CALC (as for the calculation workbook). }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
  WithArea = False;
  MoneyFormat = '0.00';
var
  QC, CALC: variant;
  XL, WB, Sheet, Entry, Materials, R: variant;
  Groups: array of integer;
  GroupNames: array of string;
  Totals: string;
  count, k, m, g, j, n, row, first, groupCount, last: integer;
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

begin
  { Numbers in the texts as the program writes them. }
  DecimalSeparator := '.';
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
    Sheet.Cells[1, 1].Value := 'Спецификация материалов';
    Sheet.Cells[1, 1].Font.Size := 14;
    Sheet.Cells[1, 1].Font.Bold := True;
    Sheet.Cells[2, 1].Value := '1. Заказы: ' + VarToStr(Item(Entry, 7)) + ' от ' + VarToStr(Item(Entry, 3));
    Sheet.Cells[3, 1].Value := '2. Количество изделий: ' + VarToStr(Item(Entry, 4));
    row := 3;
    if WithArea then
    begin
      row := row + 1;
      Sheet.Cells[row, 1].Value := '3. Площадь: ' + VarToStr(Item(Entry, 8));
    end;
    row := row + 2;
    Heads(row, VarArrayOf(['№', 'Артикул', 'Наименование', 'Ед.', 'Кол-во', 'Цена', 'Сумма']));

    { Groups in order of their numbers; materials of a group as they came. }
    Materials := Item(Entry, 6);
    last := Trunc(Num(Item(Entry, 5)));
    SetLength(Groups, last + 2);
    SetLength(GroupNames, last + 2);
    groupCount := 0;
    for m := 0 to last do
    begin
      R := Item(Materials, m);
      if VarIsArray(R) then
      begin
        g := Trunc(Num(Item(R, 4)));
        known := False;
        for j := 1 to groupCount do
          if Groups[j] = g then
            known := True;
        if not known then
        begin
          { kept sorted as they come in }
          j := groupCount;
          while (j >= 1) and (Groups[j] > g) do
          begin
            Groups[j + 1] := Groups[j];
            GroupNames[j + 1] := GroupNames[j];
            j := j - 1;
          end;
          Groups[j + 1] := g;
          GroupNames[j + 1] := VarToStr(Item(R, 9));
          groupCount := groupCount + 1;
        end;
      end;
    end;

    Totals := '';
    n := 0;
    for j := 1 to groupCount do
    begin
      row := row + 1;
      Sheet.Cells[row, 1].Value := GroupNames[j];
      Area(row, 1, row, 7).Merge;
      Area(row, 1, row, 7).Font.Bold := True;
      Area(row, 1, row, 7).Font.Italic := True;
      Frame(row, 1, row, 7);
      first := row + 1;
      for m := 0 to last do
      begin
        R := Item(Materials, m);
        if VarIsArray(R) then
          if Trunc(Num(Item(R, 4))) = Groups[j] then
          begin
            row := row + 1;
            n := n + 1;
            Sheet.Cells[row, 1].Value := n;
            Sheet.Cells[row, 2].Value := '''' + VarToStr(Item(R, 10));
            Sheet.Cells[row, 3].Value := Item(R, 5);
            Sheet.Cells[row, 4].Value := Item(R, 8);
            Sheet.Cells[row, 5].Value := Num(Item(R, 2));
            Sheet.Cells[row, 6].Value := Num(Item(R, 7));
            Sheet.Cells[row, 7].FormulaR1C1 := '=RC[-2]*RC[-1]';
            if MoneyFormat <> '' then
              Area(row, 6, row, 7).NumberFormat := MoneyFormat;
          end;
      end;
      row := row + 1;
      Sheet.Cells[row, 3].Value := 'Итого по разделу';
      Sheet.Cells[row, 7].FormulaR1C1 := '=SUM(R' + IntToStr(first) + 'C:R[-1]C)';
      Area(row, 1, row, 7).Font.Bold := True;
      if MoneyFormat <> '' then
        Sheet.Cells[row, 7].NumberFormat := MoneyFormat;
      if Totals <> '' then
        Totals := Totals + '+';
      Totals := Totals + 'R' + IntToStr(row) + 'C';
    end;
    row := row + 1;
    Sheet.Cells[row, 3].Value := 'Итого';
    if Totals <> '' then
      Sheet.Cells[row, 7].FormulaR1C1 := '=' + Totals
    else
      Sheet.Cells[row, 7].Value := 0;
    Area(row, 1, row, 7).Font.Bold := True;
    if MoneyFormat <> '' then
      Sheet.Cells[row, 7].NumberFormat := MoneyFormat;
    Area(1, 1, 1, 7).EntireColumn.AutoFit;
  end;
  WB.Worksheets[1].Activate;
  XL.Visible := True;
end.
