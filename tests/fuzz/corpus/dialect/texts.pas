var R, L: variant;
  s: string;
  i: integer;
begin
  L := TStringList.Create;
  try
    for i := 0 to 20 do L.Add(IntToStr(i) + ';' + FloatToStr(i / 3));
    s := L.Text;
    R := Copy(s, 3, 10) + UpperCase('abc') + Trim('  x  ');
  except
    R := 'caught';
  end;
end.
