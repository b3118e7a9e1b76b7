-- Material calculation: one sheet per calculation (an order, or several orders together).
-- Variables in: QC, CALC (1 order NOACT, 3 date, 4 quantity, 5 last material index, 6 materials
-- [0..last] with 1 ID, 2 amount, 3 waste %, 4 group, 5 name, 6 cost price, 7 sale price, 8 unit,
-- 9 group name, 10 article; 7 order numbers, 8 area).
local function str(v) if v == nil then return "" end return tostring(v) end
local function num(v) return tonumber(v) or 0 end

local count = math.max(1, math.floor(num(QC)))
local wb = NewWorkbook(count)
local titles = { "№", "Артикул", "Наименование", "Ед.", "Кол-во", "Отход, %", "Себестоимость", "Сумма",
  "Цена", "Сумма продажи" }
for k = 1, math.floor(num(QC)) do
  local c = CALC[k] or {}
  local s = wb:Sheet(k)
  s:Rename(str(c[1]))
  s:Set(1, 1, "Калькуляция по заказам № " .. str(c[7]) .. " от " .. str(c[3]))
  s:Format(1, 1, 1, 1, { size = 12, bold = true })
  s:Set(2, 1, "Количество изделий: " .. str(c[4]) .. ", площадь: " .. str(c[8]))
  for col, t in ipairs(titles) do s:Set(4, col, t) end
  s:Format(4, 1, 4, #titles, { bold = true, align = "center", border = "thin", wrap = true })
  local row = 4
  local materials = c[6] or {}
  for m = 0, math.floor(num(c[5])) do
    local r = materials[m]
    if r then
      row = row + 1
      s:Set(row, 1, row - 4)
      s:SetText(row, 2, str(r[10]))
      s:Set(row, 3, r[5])
      s:Set(row, 4, r[8])
      s:Set(row, 5, num(r[2]))
      s:Set(row, 6, num(r[3]))
      s:Set(row, 7, num(r[6]))
      s:FormulaR1C1(row, 8, "=RC[-3]*RC[-1]")
      s:Set(row, 9, num(r[7]))
      s:FormulaR1C1(row, 10, "=RC[-5]*RC[-1]")
    end
  end
  s:Set(row + 1, 3, "Итого")
  if row > 4 then
    s:FormulaR1C1(row + 1, 8, "=SUM(R5C:R[-1]C)")
    s:FormulaR1C1(row + 1, 10, "=SUM(R5C:R[-1]C)")
  end
  s:Format(5, 1, row + 1, #titles, { border = "thin" })
  s:Format(5, 7, row + 1, 10, { numberFormat = "0.00" })
  s:Format(row + 1, 1, row + 1, #titles, { bold = true })
  s:AutoFit(1, #titles)
end
wb:Activate(1)
wb:Show()
