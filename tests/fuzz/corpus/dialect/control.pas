var R: variant;
  i, j: integer;
begin
  R := 0;
  i := 0;
  while i < 100 do begin
    case i mod 3 of
      0: R := R + i;
      1: begin j := i; repeat j := j - 7; until j < 0; R := R - j; end;
    else
      R := R * 1;
    end;
    Inc(i);
  end;
  try raise Exception.Create('x'); except on E: Exception do R := E.Message + IntToStr(R); end;
end.
