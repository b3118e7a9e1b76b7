-- Sash list of the chosen orders with hardware, opening type and size.
-- Variables in: QC (rows), NOOFFERS, RC (1 number, 2 order number, 3 opening text, 4 width,
-- 6 height, 7 quantity, 8 hardware).
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Створки заказов: " .. tostring(NOOFFERS or ""))
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "№", "Фурнитура", "Тип", "Размер", "Кол-во" }
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, 5, { bold = true, align = "center", border = "thin" })
local row = 3
for k = 1, math.floor(tonumber(QC) or 0) do
  local r = RC[k]
  if r then
    row = row + 1
    s:Set(row, 1, r[1])
    s:Set(row, 2, r[8])
    s:Set(row, 3, r[3])
    s:SetText(row, 4, tostring(r[4] or "") .. " x " .. tostring(r[6] or ""))
    s:Set(row, 5, r[7])
  end
end
if row > 3 then s:Format(4, 1, row, 5, { border = "thin" }) end
s:AutoFit(1, 5)
wb:Show()
