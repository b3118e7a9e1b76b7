-- Cost of window sills, drip edges and canopies per order, with the total.
-- Variables in: QO, REP (1 order number, 2 client, 3 report table [group][3 cost]), RN (group
-- names: the groups are found by these words), RepCount.
local function num(v) return tonumber(v) or 0 end
local function str(v) if v == nil then return "" end return tostring(v) end

local kinds = { { "Подоконники", "подокон" }, { "Отливы", "отлив" }, { "Козырьки", "козыр" } }
local groupsOf = {}
for i, kind in ipairs(kinds) do
  groupsOf[i] = {}
  for p = 1, math.floor(num(RepCount)) do
    if ContainsText(str(RN[p]), kind[2]) then table.insert(groupsOf[i], p) end
  end
end
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Подоконники, отливы и козырьки на " .. Today())
s:Format(1, 1, 1, 1, { size = 12, bold = true })
local titles = { "№ заказа", "Клиент", kinds[1][1], kinds[2][1], kinds[3][1], "Всего" }
for c, t in ipairs(titles) do s:Set(3, c, t) end
s:Format(3, 1, 3, #titles, { bold = true, align = "center", border = "thin" })
local row = 3
for k = 1, math.floor(num(QO)) do
  local e = REP[k] or {}
  local t = e[3] or {}
  row = row + 1
  s:SetText(row, 1, str(e[1]))
  s:Set(row, 2, e[2])
  for i = 1, #kinds do
    local cost = 0
    for _, p in ipairs(groupsOf[i]) do cost = cost + num((t[p] or {})[3]) end
    s:Set(row, 2 + i, cost)
  end
  s:FormulaR1C1(row, 6, "=SUM(RC3:RC5)")
end
row = row + 1
s:Set(row, 1, "ИТОГО")
for c = 3, 6 do
  if row > 4 then s:FormulaR1C1(row, c, "=SUM(R4C:R[-1]C)") else s:Set(row, c, 0) end
end
s:Format(row, 1, row, #titles, { bold = true })
s:Format(4, 1, row, #titles, { border = "thin" })
s:Format(4, 3, row, 6, { numberFormat = "0.00" })
s:AutoFit(1, #titles)
wb:Show()
