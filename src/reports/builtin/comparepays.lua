-- Orders that are not paid in full (a debt of at least 1), with totals.
-- Variables in: CO (orders), O (1 ID, 2 NONAKL, 3 date, 4 client, 5 address, 6 telephone,
-- 7 sum, 8..10 the three payments).
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
local titles = { "№ заказа", "Дата", "Клиент", "Сумма", "Оплачено", "Долг" }
for c, t in ipairs(titles) do s:Set(1, c, t) end
s:Format(1, 1, 1, 6, { bold = true, align = "center", border = "thin" })
local row = 1
for k = 1, math.floor(tonumber(CO) or 0) do
  local o = O[k]
  if o then
    local sum = tonumber(o[7]) or 0
    local paid = (tonumber(o[8]) or 0) + (tonumber(o[9]) or 0) + (tonumber(o[10]) or 0)
    if sum - paid >= 1 then
      row = row + 1
      s:Set(row, 1, o[2])
      s:SetText(row, 2, tostring(o[3] or ""))
      s:Set(row, 3, o[4])
      s:Set(row, 4, sum)
      s:Set(row, 5, paid)
      s:FormulaR1C1(row, 6, "=RC[-2]-RC[-1]")
    end
  end
end
s:Set(row + 1, 3, "ВСЕГО:")
if row > 1 then
  for c = 4, 6 do s:FormulaR1C1(row + 1, c, "=SUM(R2C:R[-1]C)") end
else
  for c = 4, 6 do s:Set(row + 1, c, 0) end
end
s:Format(2, 1, row + 1, 6, { border = "thin" })
s:Format(row + 1, 1, row + 1, 6, { bold = true })
s:Format(2, 4, row + 1, 6, { numberFormat = "0.00" })
s:AutoFit(1, 6)
wb:Show()
