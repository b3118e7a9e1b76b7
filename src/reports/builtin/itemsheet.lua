-- Bill of materials: per calculation the materials grouped by material group, with the
-- sum of each group and the total.
-- Variables in: QC, CALC (as for the calculation workbook).
local withArea = true
local moneyFormat = nil

local function str(v) if v == nil then return "" end return tostring(v) end
local function num(v) return tonumber(v) or 0 end

local count = math.max(1, math.floor(num(QC)))
local wb = NewWorkbook(count)
local titles = { "№", "Артикул", "Наименование", "Ед.", "Кол-во", "Цена", "Сумма" }
for k = 1, math.floor(num(QC)) do
  local c = CALC[k] or {}
  local s = wb:Sheet(k)
  s:Rename(str(c[1]))
  s:Set(1, 1, "Спецификация материалов")
  s:Format(1, 1, 1, 1, { size = 14, bold = true })
  s:Set(2, 1, "1. Заказы: " .. str(c[7]) .. " от " .. str(c[3]))
  s:Set(3, 1, "2. Количество изделий: " .. str(c[4]))
  local row = 3
  if withArea then
    row = row + 1
    s:Set(row, 1, "3. Площадь: " .. str(c[8]))
  end
  row = row + 2
  for col, t in ipairs(titles) do s:Set(row, col, t) end
  s:Format(row, 1, row, #titles, { bold = true, align = "center", border = "thin" })

  -- Groups in order of their numbers; materials of a group as they came.
  local materials, groups, seen = c[6] or {}, {}, {}
  for m = 0, math.floor(num(c[5])) do
    local r = materials[m]
    if r then
      local g = num(r[4])
      if not seen[g] then seen[g] = { name = str(r[9]), rows = {} } groups[#groups + 1] = g end
      table.insert(seen[g].rows, r)
    end
  end
  table.sort(groups)
  local totals = {}
  local n = 0
  for _, g in ipairs(groups) do
    row = row + 1
    s:Set(row, 1, seen[g].name)
    s:Merge(row, 1, row, #titles)
    s:Format(row, 1, row, #titles, { bold = true, italic = true, border = "thin" })
    local first = row + 1
    for _, r in ipairs(seen[g].rows) do
      row = row + 1
      n = n + 1
      s:Set(row, 1, n)
      s:SetText(row, 2, str(r[10]))
      s:Set(row, 3, r[5])
      s:Set(row, 4, r[8])
      s:Set(row, 5, num(r[2]))
      s:Set(row, 6, num(r[7]))
      s:FormulaR1C1(row, 7, "=RC[-2]*RC[-1]")
      if moneyFormat then s:Format(row, 6, row, 7, { numberFormat = moneyFormat }) end
    end
    row = row + 1
    s:Set(row, 3, "Итого по разделу")
    s:FormulaR1C1(row, 7, "=SUM(R" .. first .. "C:R[-1]C)")
    s:Format(row, 1, row, #titles, { bold = true })
    if moneyFormat then s:Format(row, 7, row, 7, { numberFormat = moneyFormat }) end
    totals[#totals + 1] = "R" .. row .. "C"
  end
  row = row + 1
  s:Set(row, 3, "Итого")
  if #totals > 0 then s:FormulaR1C1(row, 7, "=" .. table.concat(totals, "+")) else s:Set(row, 7, 0) end
  s:Format(row, 1, row, #titles, { bold = true })
  if moneyFormat then s:Format(row, 7, row, 7, { numberFormat = moneyFormat }) end
  s:AutoFit(1, #titles)
end
wb:Activate(1)
wb:Show()
