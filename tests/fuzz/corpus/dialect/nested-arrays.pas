var R, a, b: variant;
  i: integer;
begin
  a := VarArrayCreate([0, 0], varVariant);
  for i := 1 to 2000 do begin
    b := VarArrayCreate([0, 0], varVariant);
    b[0] := a;
    a := b;
  end;
  R := a;
end.
