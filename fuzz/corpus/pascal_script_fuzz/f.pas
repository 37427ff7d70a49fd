var n: integer;
function F(value: string): string;
var i: integer; s: string;
begin
  s := '';
  for i := 1 to Length(value) do s := s + Copy(value, i, 1) + '-';
  n := StrToIntDef(Copy(value, 1, 2), 0) * 3;
  if Pos('a', value) > 0 then result := UpperCase(s) + IntToStr(n) else result := Trim(s);
end;
