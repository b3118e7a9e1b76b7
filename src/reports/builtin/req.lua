-- Request list of accessories for the chosen orders.
-- Variables in: NC (rows), ND (1 name, 2 size, 3 quantity, 4 order number).
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Заявка от " .. Today())
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "Наименование", "Размер", "Кол-во", "№ заказа" }
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, 4, { bold = true, align = "center", border = "thin" })
local row = 3
for k = 1, math.floor(tonumber(NC) or 0) do
  local r = ND[k]
  if r then
    row = row + 1
    s:Set(row, 1, r[1])
    s:Set(row, 2, r[2])
    s:Set(row, 3, r[3])
    s:SetText(row, 4, tostring(r[4] or ""))
  end
end
if row > 3 then s:Format(4, 1, row, 4, { border = "thin" }) end
s:AutoFit(1, 4)
wb:Show()
