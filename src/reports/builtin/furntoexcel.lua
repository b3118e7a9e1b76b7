-- Hardware list of the chosen orders.
-- Variables in: QC (rows), NOOFFERS (order numbers), RC (1 material ID, 2 name, 3 amount, 7 article).
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Фурнитура заказов: " .. tostring(NOOFFERS or ""))
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "Артикул", "Наименование", "Кол-во" }
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, 3, { bold = true, align = "center", border = "thin" })
local row = 3
for k = 1, math.floor(tonumber(QC) or 0) do
  local r = RC[k]
  if r then
    row = row + 1
    -- Hardware articles are shown in the firm's numbering, 50000 above the stored one.
    local article = tonumber(r[7])
    if article then s:Set(row, 1, article + 50000) else s:SetText(row, 1, tostring(r[7] or "")) end
    s:Set(row, 2, r[2])
    s:Set(row, 3, r[3])
  end
end
if row > 3 then s:Format(4, 1, row, 3, { border = "thin" }) end
s:AutoFit(1, 3)
wb:Show()
