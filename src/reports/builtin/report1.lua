-- Orders by report group: quantity, price, cost, profit, mounting, works, payments and debt.
-- Variables in: QO, REP (0 ID, 1 order number, 2 client, 3 report table [group 1..10][1..20]:
-- 1 quantity, 2 price, 3 cost, 4 mounting; 7..9 payments, 10 date), RN (group names),
-- KWork (work rate per unit of each group), RepCount.
local function num(v) return tonumber(v) or 0 end
local function str(v) if v == nil then return "" end return tostring(v) end

local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Отчет по заказам на " .. Today())
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "№ заказа", "Дата", "Клиент", "Группа", "Кол-во", "Цена", "Себестоимость", "Прибыль", "Монтаж",
  "Работы", "Оплачено", "Долг" }
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, #titles, { bold = true, align = "center", border = "thin", wrap = true })
local row = 3
local totalRows = {}
for k = 1, math.floor(num(QO)) do
  local e = REP[k] or {}
  local table_ = e[3] or {}
  local first = row + 1
  for p = 1, math.floor(num(RepCount)) do
    local t = table_[p] or {}
    local q, price, cost, mount = num(t[1]), num(t[2]), num(t[3]), num(t[4])
    if q ~= 0 or price ~= 0 or cost ~= 0 or mount ~= 0 then
      row = row + 1
      s:Set(row, 4, RN[p])
      s:Set(row, 5, q)
      s:Set(row, 6, price)
      s:Set(row, 7, cost)
      s:FormulaR1C1(row, 8, "=RC[-2]-RC[-1]")
      s:Set(row, 9, mount)
      s:Set(row, 10, q * num(KWork[p]))
    end
  end
  row = row + 1
  s:SetText(row, 1, str(e[1]))
  s:SetText(row, 2, str(e[10]))
  s:Set(row, 3, e[2])
  s:Set(row, 4, "Итого по заказу")
  for c = 5, 10 do
    if row > first then s:FormulaR1C1(row, c, "=SUM(R" .. first .. "C:R[-1]C)") else s:Set(row, c, 0) end
  end
  s:Set(row, 11, num(e[7]) + num(e[8]) + num(e[9]))
  s:FormulaR1C1(row, 12, "=RC[-6]+RC[-3]-RC[-1]")
  s:Format(row, 1, row, #titles, { bold = true })
  totalRows[#totalRows + 1] = row
end
row = row + 1
s:Set(row, 4, "ИТОГО")
for c = 5, 12 do
  local parts = {}
  for _, r in ipairs(totalRows) do parts[#parts + 1] = "R" .. r .. "C" end
  if #parts > 0 then s:FormulaR1C1(row, c, "=" .. table.concat(parts, "+")) else s:Set(row, c, 0) end
end
s:Format(row, 1, row, #titles, { bold = true })
s:Format(4, 1, row, #titles, { border = "thin" })
s:Format(4, 6, row, 12, { numberFormat = "0.00" })
s:AutoFit(1, #titles)
wb:Show()
