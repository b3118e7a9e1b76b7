-- Orders with address, products, mounting and the named extra groups (price and cost), profit.
-- Variables in: QO, REP (1 order number, 2 client, 3 report table [group][1 quantity, 2 price,
-- 3 cost, 4 mounting], 4 address), RN (group names), RepCount.
local function num(v) return tonumber(v) or 0 end
local function str(v) if v == nil then return "" end return tostring(v) end

local groups = {}
for p = 2, math.floor(num(RepCount)) do
  if str(RN[p]) ~= "" then groups[#groups + 1] = p end
end
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Отчет по заказам на " .. Today())
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "№ заказа", "Клиент", "Адрес", "Изделия", "Монтаж" }
for _, p in ipairs(groups) do
  titles[#titles + 1] = str(RN[p]) .. ", цена"
  titles[#titles + 1] = str(RN[p]) .. ", себест."
end
titles[#titles + 1] = "Прибыль"
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, #titles, { bold = true, align = "center", border = "thin", wrap = true })
local row = 3
for k = 1, math.floor(num(QO)) do
  local e = REP[k] or {}
  local t = e[3] or {}
  row = row + 1
  s:SetText(row, 1, str(e[1]))
  s:Set(row, 2, e[2])
  s:Set(row, 3, e[4])
  local products = t[1] or {}
  s:Set(row, 4, num(products[2]))
  local price, cost, mount = 0, 0, 0
  for p = 1, math.floor(num(RepCount)) do
    local g = t[p] or {}
    price = price + num(g[2])
    cost = cost + num(g[3])
    mount = mount + num(g[4])
  end
  s:Set(row, 5, mount)
  local c = 5
  for _, p in ipairs(groups) do
    local g = t[p] or {}
    s:Set(row, c + 1, num(g[2]))
    s:Set(row, c + 2, num(g[3]))
    c = c + 2
  end
  s:Set(row, c + 1, price - cost)
end
row = row + 1
s:Set(row, 1, "ИТОГО")
for c = 4, #titles do
  if row > 4 then s:FormulaR1C1(row, c, "=SUM(R4C:R[-1]C)") else s:Set(row, c, 0) end
end
s:Format(row, 1, row, #titles, { bold = true })
s:Format(4, 1, row, #titles, { border = "thin" })
s:Format(4, 4, row, #titles, { numberFormat = "0.00" })
s:AutoFit(1, #titles)
wb:Show()
