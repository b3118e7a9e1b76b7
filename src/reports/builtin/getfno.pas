{ Name of a batch's cutting job workbook.
  In: FDIR, SDATE, LDATE, SN. Out: filename. }
var
  FDIR, SDATE, LDATE, SN, filename: variant;
begin
  filename := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE) + '/' + VarToStr(LDATE) + '-' + VarToStr(SN) + '.xlsx';
end.
