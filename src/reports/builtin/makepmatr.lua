-- Price matrices: one sheet per order with widths down, heights across and prices between.
-- Variables in: OQ (orders), O (0 order key, 1 model name, 2 widths a, 3 heights b, 4 M[0..a][0..b]).
local count = math.floor(tonumber(OQ) or 0)
local wb = NewWorkbook(math.max(1, count))
for k = 1, count do
  local e = O[k]
  local s = wb:Sheet(k)
  s:Rename(tostring(e[0]))
  s:Set(1, 1, e[1])
  s:Format(1, 1, 1, 1, { bold = true, size = 12 })
  local a, b, m = math.floor(tonumber(e[2]) or 0), math.floor(tonumber(e[3]) or 0), e[4]
  s:Set(3, 1, "Ширина \\ Высота")
  for f = 1, b do s:Set(3, 1 + f, m[0][f]) end
  for i = 1, a do
    s:Set(3 + i, 1, m[i][0])
    for f = 1, b do
      s:Set(3 + i, 1 + f, tonumber(m[i][f]) or 0)
    end
  end
  s:Format(3, 1, 3, 1 + b, { bold = true, border = "thin", align = "center" })
  s:Format(4, 1, 3 + a, 1, { bold = true, border = "thin" })
  if a > 0 and b > 0 then s:Format(4, 2, 3 + a, 1 + b, { border = "thin", numberFormat = "0.00" }) end
  s:AutoFit(1, 1 + b)
end
wb:Show()
