type TLabel = record Order: integer; Name: string; end;
  TLabels = array of TLabel;
var R, L: variant;
  Labels: TLabels;
  s: string;
  i: integer;

procedure Show(n: integer); overload;
begin
  R := 'int ' + IntToStr(n);
end;

procedure Show(t: string); overload;
begin
  R := 'str ' + t;
end;

procedure AddLabel(var A: TLabels; o: integer);
var k: integer;
begin
  k := Length(A);
  SetLength(A, k + 1);
  A[k].Order := o;
  A[k].Name := NameCase('заказ ' + IntToStr(o));
end;

begin
  for i := 2020 to 2025 do
    if IsLeapYear(i) then s := s + IntToStr(DaysInMonth(i, 2));
  if ValidInt('42') and ValidFloat('3,5') and ValidDate('29.02.2024') then
    s := s + FormatMaskText('!(999)000-0000;0;_', '5551234567');
  s := s + ExtractFileName('BUF\a.txt') + ChangeFileExt('a.b', '.xls') + DateToStr(StrToTime('12:30'));
  L := TStringList.Create;
  L.CommaText := 'a, "b c",,d';
  L.Delimiter := ';';
  s := s + L.DelimitedText + IIF(L.Count > 3, 'many', 'few');
  try
    L.SaveToFile('BUF\list.txt');
  except
    s := s + ExceptionClassName;
  end;
  AddLabel(Labels, 5);
  Show(Labels[0].Order);
  Show(Labels[0].Name);
  try
    RaiseException('конец: ' + s);
  except
    R := R + ExceptionMessage;
  end;
end.
