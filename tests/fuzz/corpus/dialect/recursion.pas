var R: variant;
function F(n: integer): integer;
begin
  if n <= 1 then Result := 1 else Result := n * F(n - 1);
end;
begin
  R := F(10) + 1 + 2 + 3 - 4 * 5 div 2 mod 3;
  if (R > 0) and (R < 10000000) or not (R = 5) then R := R + 1;
end.
