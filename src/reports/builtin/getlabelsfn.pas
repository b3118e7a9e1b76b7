{ Name of the label file of one profile of a batch; makes its folders.
  In: FDIR, SDATE, LDATE, SN, PNAME, PNO. Out: filename. }
var
  FDIR, SDATE, LDATE, SN, PNAME, PNO, filename: variant;
  day, batch: string;
begin
  day := VarToStr(FDIR) + 'CUTS/' + VarToStr(SDATE);
  batch := VarToStr(LDATE) + '-' + VarToStr(SN);
  CreateDir(VarToStr(FDIR) + 'CUTS');
  CreateDir(day);
  CreateDir(day + '/LABELS');
  CreateDir(day + '/LABELS/' + batch);
  filename := day + '/LABELS/' + batch + '/' + batch + '-' + VarToStr(PNAME) + '.fp3';
end.
