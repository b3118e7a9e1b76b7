-- Materials the store lacks for the chosen orders.
-- Variables in: QC (records), C (1 material ID, 2 name, 3 cost price, 4 sale price, 5 unit,
-- 6 amount still to find, 7 material group).
local missing = {}
for k = 1, math.floor(tonumber(QC) or 0) do
  local r = C[k]
  if r and (tonumber(r[6]) or 0) > 0 then missing[#missing + 1] = r end
end
if #missing == 0 then
  ShowMessage("Все материалы есть на складе.")
  return
end
if not AskYesNo("На складе не хватает материалов. Показать список?") then return end
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
local titles = { "Артикул", "Наименование", "Количество" }
for c, t in ipairs(titles) do s:Set(1, c, t) end
s:Format(1, 1, 1, 3, { bold = true, align = "center", border = "thin" })
for n, r in ipairs(missing) do
  s:Set(1 + n, 1, r[1])
  s:Set(1 + n, 2, r[2])
  s:Set(1 + n, 3, r[6])
end
s:Format(2, 1, 1 + #missing, 3, { border = "thin" })
s:AutoFit(1, 3)
wb:Show()
