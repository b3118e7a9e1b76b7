const Debug = False; Twice = Pi * 2; Name = 'окно';
  Sizes: array[1..3] of integer = (600, 900, 1200);
  Limit: integer = 1200 + 1;
var R: variant; S: string = Name;
  i: integer;
begin
  R := 0;
  for i := 1 to 3 do
    case Sizes[i] of
      600: R := R + 1;
      900, 1200: R := R + Round(Twice);
    else
      R := R - 1;
    end;
  if not Debug and (Sizes[3] < Limit) then R := R + Length(S);
end.
