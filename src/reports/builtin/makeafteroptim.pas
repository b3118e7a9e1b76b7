{ The cutting plans of the optimiser written below the piece rows of the batch's job workbook.
  In: PC, ORS, PN, IRS, FDIR, SDATE, LDATE, SN, FV, PIDC, CS, CSC. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  PC, ORS, PN, IRS, FDIR, SDATE, LDATE, SN, FV, PIDC, CS, CSC: variant;
  XL, WB, Sheet: variant;
  CellsFull, CellsRest, KindsFull, KindsRest: array of string;
  Started: array of boolean;
  i: integer;
  path: string;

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

{ Takes n items from the front of a ", " list; when it runs dry it starts again from the full list. }
function Take(var Rest: string; const Full: string; n: integer): string;
var
  k, p: integer;
  item: string;
begin
  Result := '';
  for k := 1 to n do
  begin
    if Rest = '' then
      Rest := Full;
    if Rest = '' then
      break;
    p := Pos(', ', Rest);
    if p > 0 then
    begin
      item := Copy(Rest, 1, p - 1);
      Delete(Rest, 1, p + 1);
    end
    else
    begin
      item := Rest;
      Rest := '';
    end;
    if k > 1 then
      Result := Result + ', ';
    Result := Result + item;
  end;
end;

{ Frame sides by their numbers: 1 left, 2 top, 3 right, 4 bottom. }
function SideLetters(const S: string): string;
begin
  Result := StringReplace(S, '1', 'Л', [rfReplaceAll]);
  Result := StringReplace(Result, '2', 'В', [rfReplaceAll]);
  Result := StringReplace(Result, '3', 'П', [rfReplaceAll]);
  Result := StringReplace(Result, '4', 'Н', [rfReplaceAll]);
end;

procedure BarStyle(r1, c1, r2, c2: integer);
begin
  Area(r1, c1, r2, c2).Font.Size := 10;
  Area(r1, c1, r2, c2).Font.Bold := True;
  Area(r1, c1, r2, c2).Interior.ColorIndex := 48;
  Frame(r1, c1, r2, c2);
end;

{ The cell and side lists of the piece row f, read from the sheet the first time it is met. }
procedure StartRow(f: integer);
var
  k: integer;
begin
  if f >= Length(Started) then
  begin
    k := Length(Started);
    SetLength(Started, f + 1);
    SetLength(CellsFull, f + 1);
    SetLength(CellsRest, f + 1);
    SetLength(KindsFull, f + 1);
    SetLength(KindsRest, f + 1);
    while k <= f do
    begin
      Started[k] := False;
      k := k + 1;
    end;
  end;
  if not Started[f] then
  begin
    Started[f] := True;
    CellsFull[f] := Sheet.Cells[3 + f, 9].Text;
    CellsRest[f] := '';
    KindsFull[f] := Sheet.Cells[3 + f, 17].Text;
    KindsRest[f] := '';
  end;
end;

procedure Plan(i: integer);
var
  CV, Bar, Pieces, Piece, Length_: variant;
  row, n, m, f, count, times: integer;
  remainder: double;
  rest: string;
begin
  Sheet := WB.Worksheets[i];
  SetLength(Started, 0);
  CV := ORS[i];
  row := 5 + Trunc(Num(CV[1]));
  for n := 1 to Trunc(Num(CV[2])) do
  begin
    Bar := CV[3][n];
    Length_ := Bar[1];
    count := Trunc(Num(Bar[2]));
    remainder := Num(Bar[3]);
    Sheet.Cells[row, 1].Value := n;
    Sheet.Cells[row, 2].Value := CV[4];
    if count > 1 then
      Sheet.Cells[row, 3].Value := VarToStr(Length_) + ' * ' + IntToStr(count)
    else
      Sheet.Cells[row, 3].Value := Length_;
    BarStyle(row, 1, row, 3);
    row := row + 1;
    times := Max(1, count);
    Pieces := CV[5][n];
    for m := 1 to Trunc(Num(Pieces[1])) do
    begin
      Piece := Pieces[2][m];
      f := Trunc(Num(Piece[1]));
      StartRow(f);
      Sheet.Cells[row, 1].Value := f;
      rest := CellsRest[f];
      Sheet.Cells[row, 2].Value := '''' + Take(rest, CellsFull[f], times);
      CellsRest[f] := rest;
      Sheet.Cells[row, 3].Value := Piece[3];
      Sheet.Cells[row, 4].Value := Sheet.Cells[3 + f, 2].Value;
      Sheet.Cells[row, 5].Value := Sheet.Cells[3 + f, 3].Value;
      Sheet.Cells[row, 6].Value := Sheet.Cells[3 + f, 7].Value;
      rest := KindsRest[f];
      Sheet.Cells[row, 7].Value := '''' + SideLetters(Take(rest, KindsFull[f], times));
      KindsRest[f] := rest;
      row := row + 1;
    end;
    if remainder > 0 then
    begin
      Sheet.Cells[row, 3].Value := remainder;
      BarStyle(row, 3, row, 3);
      row := row + 1;
    end;
    row := row + 1;
  end;
  Area(1, 1, 1, 25).EntireColumn.AutoFit;
  Sheet.Columns[8].Hidden := True;
  for n := 10 to 25 do
    Sheet.Columns[n].Hidden := True;
end;

begin
  path := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE) + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx';
  XL := CreateOleObject('Excel.Application');
  XL.DisplayAlerts := False;
  WB := XL.Workbooks.Open(path);
  { A run that fails half way leaves the job workbook as it was: a half-written plan in it would
    be taken for the cutting plan. }
  for i := 1 to Trunc(Num(PC)) do
    if Num(Item(IRS, i)) = 1 then
      Plan(i);
  WB.Worksheets[1].Activate;
  WB.SaveAs(path);
  WB.Close;
  XL.Quit;
end.
