{ First free batch number of the day: i grows while a job workbook with that number exists.
  In: FDIR, SDATE, LDATE. Out: i. }
var
  FDIR, SDATE, LDATE, i: variant;
  folder: string;

function Taken(n: integer): boolean;
var
  base: string;
begin
  base := folder + VarToStr(LDATE) + '-' + IntToStr(n);
  { Workbooks of older installations end in .xls. }
  Result := FileExists(base + '.xlsx') or FileExists(base + '.xls');
end;

begin
  folder := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE) + '/';
  i := 1;
  while Taken(i) do
    i := i + 1;
end.
