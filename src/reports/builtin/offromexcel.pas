{ Updates orders from a workbook: for each row from row 2 with an order number in column 3, the
  workshop number, manager, ready date, manufacture date and status. }
const
  xlCenter = -4108;
  xlContinuous = 1;
  xlThin = 2;
var
  XL, WB, Sheet, Data, Number, Id: variant;
  FileName: string;
  row, last: integer;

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

{ The ID of the record of ds named so (letter case aside); empty when there is none. }
function IdByName(ds: variant; const Name: string): variant;
begin
  Result := Unassigned;
  if Name <> '' then
    if ds.Locate('NAME', Name, [loCaseInsensitive]) then
      Result := ds.FieldByName('ID').Value;
end;

begin
  FileName := GetFileNameForOpen('*.xlsx', 'Файлы Excel');
  if FileName <> '' then
  begin
    XL := CreateOleObject('Excel.Application');
    WB := XL.Workbooks.Open(FileName);
    Sheet := WB.Worksheets[1];
    { The rows the sheet holds: the values of its third column. }
    Data := Sheet.Columns[3].Value;
    last := VarArrayHighBound(Data, 1);
    for row := 2 to last do
    begin
      Number := Sheet.Cells[row, 3].Value;
      if VarToStr(Number) <> '' then
        if offers.Locate('NONAKL', Number, [loCaseInsensitive]) then
        begin
          offers.Edit;
          offers.Tag := 1;
          offers.FieldByName('NOBILL').Value := Sheet.Cells[row, 4].Text;
          Id := IdByName(mans, Sheet.Cells[row, 18].Text);
          if not VarIsEmpty(Id) then
            offers.FieldByName('MANID').Value := Id;
          offers.FieldByName('ZREADYD').Value := Sheet.Cells[row, 9].Value;
          offers.FieldByName('MANDATA').Value := Sheet.Cells[row, 17].Value;
          Id := IdByName(status, Sheet.Cells[row, 19].Text);
          if not VarIsEmpty(Id) then
            offers.FieldByName('STATUSID').Value := Id;
          offers.Post;
        end;
    end;
    WB.Close;
    XL.Quit;
    ShowMessage('Операция успешно выполнена.');
  end;
end.
