var R: variant;
begin
  R := ((((1 + 2) * 3) - (4 / 5)) + (-(-(6))));
  R := [1, 2, 3];
  if 2 in [1..5] then R := 'in';
end.
