{ The cutting job workbook of one production batch: the glazing-unit sheet with rack cells and one
  sheet per profile with its pieces.
  In: Q, PRRC, QPR, FDIR, SDATE, LDATE, SN, QP, QO, RC, RCO. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  Q, PRRC, QPR, FDIR, SDATE, LDATE, SN, QP, QO, RC, RCO: variant;
  XL, WB, Sheet: variant;
  sheets, i: integer;
  folder: string;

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

{ The row number, order number, length and count are numbers the sheet can sum; whatever does not
  read as one stays the text it is. }
function NumberOrText(const V: variant): variant;
begin
  if IsNumber(V) then
    Result := Num(V)
  else
    Result := '''' + VarToStr(V);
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

{ The items of a ", " list: element 0 holds their count, the items follow from 1. }
function Split(S: string): variant;
var
  V: variant;
  p, n: integer;
begin
  V := VarArrayCreate([0, Length(S) + 1], varVariant);
  n := 0;
  if S <> '' then
  begin
    p := Pos(', ', S);
    while p > 0 do
    begin
      n := n + 1;
      V[n] := Copy(S, 1, p - 1);
      Delete(S, 1, p + 1);
      p := Pos(', ', S);
    end;
    n := n + 1;
    V[n] := S;
  end;
  V[0] := n;
  Result := V;
end;

procedure GlazingSheet;
var
  R, LO, Ids: variant;
  CellsOf: array of string;
  Remaining, Given: array of integer;
  Formulas: array of string;
  panes, leftovers, idCount, count, k, j, o, next, at, row: integer;
  id, key, f, remark: string;
  a, b: double;
  known, handed: boolean;
begin
  Sheet := WB.Worksheets[1];
  panes := Trunc(Num(QP));
  leftovers := Trunc(Num(QO));
  Sheet.Cells[2, 1].Value := 'Дата: ' + DateToStr(Date);
  Area(2, 1, 2, 3).Merge;
  Sheet.Cells[4, 2].Value := '№';
  Sheet.Cells[4, 3].Value := 'Формула';
  Sheet.Cells[4, 4].Value := 'Размер';
  Area(4, 4, 4, 6).Merge;
  Sheet.Cells[4, 7].Value := 'Кол-во';
  Sheet.Cells[4, 8].Value := 'S';
  Sheet.Cells[4, 9].Value := 'Позиция';
  Sheet.Cells[4, 10].Value := 'Ячейка';
  Area(4, 4, 4, 6).HorizontalAlignment := xlCenter;
  Sheet.Cells[4, 10].HorizontalAlignment := xlCenter;
  Frame(4, 1, 4, 10);

  { Rack cells: one running number per piece, handed out pass by pass over the rows of each
    construction, in the order in which the constructions first appear. }
  ClearStringList(19);
  ClearStringList(20);
  SetLength(CellsOf, panes + 1);
  SetLength(Remaining, panes + 1);
  SetLength(Given, panes + 1);
  Ids := VarArrayCreate([0, panes], varVariant);
  idCount := 0;
  for k := 1 to panes do
  begin
    id := VarToStr(Item(Item(RC, k), -1));
    known := False;
    for j := 1 to idCount do
      if Ids[j] = id then
        known := True;
    if not known then
    begin
      idCount := idCount + 1;
      Ids[idCount] := id;
    end;
    CellsOf[k] := '';
  end;
  next := 0;
  for j := 1 to idCount do
  begin
    for k := 1 to panes do
    begin
      Remaining[k] := 0;
      if VarToStr(Item(Item(RC, k), -1)) = Ids[j] then
        Remaining[k] := Trunc(Num(Item(Item(RC, k), 7)));
      Given[k] := 0;
    end;
    handed := True;
    while handed do
    begin
      handed := False;
      for k := 1 to panes do
        if Remaining[k] > 0 then
        begin
          next := next + 1;
          Remaining[k] := Remaining[k] - 1;
          Given[k] := Given[k] + 1;
          if CellsOf[k] <> '' then
            CellsOf[k] := CellsOf[k] + ', ';
          CellsOf[k] := CellsOf[k] + IntToStr(next);
          key := IntTo26Z(Trunc(Num(Ids[j])), 1) + IntTo26Z(Given[k], 2);
          at := IndexOfStringList(19, key);
          if at < 0 then
          begin
            AddToStringList(19, key);
            AddToStringList(20, IntToStr(next));
          end
          else
            SetStringOfStringList(20, at, StringOfStringList(20, at) + ', ' + IntToStr(next));
          handed := True;
        end;
    end;
  end;

  { Pane rows by formula, formulas in text order, rows of one formula as they came. }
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

  row := 4;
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
        Sheet.Cells[row, 1].Value := Item(R, 1);
        Sheet.Cells[row, 2].Value := Item(R, 2);
        Sheet.Cells[row, 3].Value := '''' + f;
        Sheet.Cells[row, 4].Value := a;
        Sheet.Cells[row, 5].Value := 'x';
        Sheet.Cells[row, 6].Value := b;
        Sheet.Cells[row, 7].Value := Item(R, 7);
        Sheet.Cells[row, 8].FormulaR1C1 := '=RC[-1]*RC[-2]*RC[-4]/1000/1000';
        Sheet.Cells[row, 9].Value := VarToStr(Item(R, 10)) + '(' + VarToStr(Item(R, 11)) + ')';
        Sheet.Cells[row, 10].Value := '''' + CellsOf[k];
        Sheet.Cells[row, 10].HorizontalAlignment := xlCenter;
        remark := VarToStr(Item(R, 9));
        for o := 1 to leftovers do
        begin
          LO := Item(RCO, o);
          if VarIsArray(LO) and (VarToStr(Item(LO, 1)) = f) then
            if Fits(a, b, Num(Item(LO, 2)), Num(Item(LO, 3))) then
              remark := remark + ' есть на складе';
        end;
        Sheet.Cells[row, 11].Value := remark;
        Frame(row, 1, row, 10);
      end;
    end;
  if row > 4 then
  begin
    Sheet.Cells[row + 1, 7].FormulaR1C1 := '=SUM(R5C:R[-1]C)';
    Sheet.Cells[row + 1, 8].FormulaR1C1 := '=SUM(R5C:R[-1]C)';
  end;
  Area(1, 1, row + 1, 11).Font.Size := 14;
  Area(1, 1, row + 1, 11).Font.Bold := True;
end;

{ Glazing-unit cells of a piece: the rack cells of its constructions' pieces, joined by "/". }
function PaneCells(const IdText, NumberText: variant): string;
var
  Ids, Numbers: variant;
  n, at: integer;
  id, key: string;
begin
  Result := '';
  Ids := Split(VarToStr(IdText));
  Numbers := Split(VarToStr(NumberText));
  for n := 1 to Min(Ids[0], Numbers[0]) do
  begin
    id := Ids[n];
    key := Copy(id, 1, Length(id) - 2) + IntTo26Z(Trunc(Num(Numbers[n])), 2);
    at := IndexOfStringList(19, key);
    if at >= 0 then
    begin
      if Result <> '' then
        Result := Result + '/';
      Result := Result + StringOfStringList(20, at);
    end;
  end;
end;

procedure ProfileSheet(i: integer);
var
  CP, Head, P, Titles: variant;
  count, j, c, row: integer;
begin
  Sheet := WB.Worksheets[i];
  CP := Item(PRRC, i);
  if not VarIsArray(CP) then
    exit;
  Head := Item(CP, 0);
  try
    Sheet.Name := Copy(VarToStr(Item(Head, 1)), 1, 30);
  except
    { a name the workbook refuses leaves the sheet's own }
  end;
  count := Trunc(Num(Item(QPR, i)));
  if count = 0 then
    exit;
  for c := 1 to 5 do
    Sheet.Cells[1, c].Value := Item(Head, 10 + c);
  Sheet.Cells[2, 1].Value := Item(Head, 2);
  Area(2, 1, 2, 8).Merge;
  Titles := VarArrayOf(['№', '№ заказа', 'позиция', 'профиль', 'размер', 'кол-во', 'тип', 'id', 'ячейка', 'всего',
    'заказчик', 'уг1', 'уг2', 'ук.', 'Готовность', 'Цвет', 'Тип', 'Система', 'Фурнитура', 'Стелопакет',
    'Конструкция', 'Пакеты', 'Опции']);
  for c := 0 to VarArrayHighBound(Titles, 1) do
    Sheet.Cells[3, c + 1].Value := Titles[c];
  Area(3, 1, 3, 23).Font.Name := 'Arial';
  Area(3, 1, 3, 23).Font.Bold := True;
  Area(3, 1, 3, 23).Interior.ColorIndex := 48;
  Frame(3, 1, 3, 23);
  for j := 1 to count do
  begin
    P := Item(CP, j);
    row := 3 + j;
    for c := 1 to 9 do
      if (c = 1) or (c = 2) or (c = 5) or (c = 6) then
        Sheet.Cells[row, c].Value := NumberOrText(Item(P, c))
      else
        Sheet.Cells[row, c].Value := '''' + VarToStr(Item(P, c));
    Sheet.Cells[row, 10].FormulaR1C1 := '=RC5*RC6';
    for c := 11 to 16 do
      Sheet.Cells[row, c].Value := Item(P, c);
    Sheet.Cells[row, 17].Value := Item(P, 20);
    Sheet.Cells[row, 18].Value := Item(P, 17);
    Sheet.Cells[row, 19].Value := Item(P, 18);
    Sheet.Cells[row, 20].Value := '''' + VarToStr(Item(P, 19));
    Sheet.Cells[row, 21].Value := Item(P, 21);
    Sheet.Cells[row, 22].Value := '''' + PaneCells(Item(P, 8), Item(P, 21));
    Sheet.Cells[row, 23].Value := Item(P, 22);
  end;
  Area(4, 3, 3 + count, 4).NumberFormat := '@';
  Area(4, 7, 3 + count, 9).NumberFormat := '@';
  Sheet.Cells[4 + count, 10].FormulaR1C1 := '=SUM(R4C:R[-1]C)';
  Sheet.Columns[8].Hidden := True;
  for c := 10 to 25 do
    Sheet.Columns[c].Hidden := True;
end;

begin
  XL := CreateOleObject('Excel.Application');
  XL.DisplayAlerts := False;
  WB := XL.Workbooks.Add;
  sheets := Trunc(Num(Q));
  if sheets < 1 then
    sheets := 1;
  while WB.Worksheets.Count < sheets do
    WB.Worksheets.Add;
  while WB.Worksheets.Count > sheets do
    WB.Worksheets[WB.Worksheets.Count].Delete;
  try
    GlazingSheet;
    for i := 1 to sheets do
      ProfileSheet(i);
  finally
    { Whatever happened above, the job workbook is saved. }
    if WB.Worksheets.Count >= 2 then
      WB.Worksheets[2].Name := 'резерв';
    WB.Worksheets[1].Activate;
    folder := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE);
    CreateDir(VarToStr(FDIR) + 'CUTS');
    CreateDir(folder);
    WB.SaveAs(folder + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx');
    WB.Close;
    XL.Quit;
  end;
end.
