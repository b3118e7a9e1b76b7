-- The cutting job workbook of one production batch: the glazing-unit sheet with rack cells and
-- one sheet per profile with its pieces.
-- Variables in: Q, PRRC, QPR, FDIR, SDATE, LDATE, SN, QP, QO, RC, RCO.

local function str(v)
  if v == nil then return "" end
  return tostring(v)
end

local function num(v)
  return tonumber(v) or 0
end

-- The first n characters of a text (not bytes).
local function left(s, n)
  local stop = utf8.offset(s, n + 1)
  if stop then return s:sub(1, stop - 1) end
  return s
end

local function split(s, sep)
  local out = {}
  s = str(s)
  if s == "" then return out end
  local from = 1
  while true do
    local a, b = s:find(sep, from, true)
    if not a then
      out[#out + 1] = s:sub(from)
      return out
    end
    out[#out + 1] = s:sub(from, a - 1)
    from = b + 1
  end
end

local wb = NewWorkbook(3)
local sheets = math.max(1, math.floor(num(Q)))
while wb:SheetCount() < sheets do wb:AddSheet() end
while wb:SheetCount() > sheets do wb:DeleteSheet(wb:SheetCount()) end

local function glazingSheet()
  local s = wb:Sheet(1)
  local panes = math.floor(num(QP))
  local leftovers = math.floor(num(QO))
  s:Set(2, 1, "Дата: " .. Today())
  s:Merge(2, 1, 2, 3)
  s:Set(4, 2, "№")
  s:Set(4, 3, "Формула")
  s:Set(4, 4, "Размер")
  s:Merge(4, 4, 4, 6)
  s:Set(4, 7, "Кол-во")
  s:Set(4, 8, "S")
  s:Set(4, 9, "Позиция")
  s:Set(4, 10, "Ячейка")
  s:Format(4, 4, 4, 6, { align = "center" })
  s:Format(4, 10, 4, 10, { align = "center" })
  s:Format(4, 1, 4, 10, { border = "thin" })

  -- Rack cells: one running number per piece, handed out pass by pass over the rows of each
  -- construction, in the order in which the constructions first appear.
  ClearStringList(19)
  ClearStringList(20)
  local cells = {}
  local order, seen = {}, {}
  for k = 1, panes do
    local id = RC[k][-1]
    if not seen[id] then
      seen[id] = true
      order[#order + 1] = id
    end
    cells[k] = {}
  end
  local next = 0
  for _, id in ipairs(order) do
    local rows, remaining, given = {}, {}, {}
    for k = 1, panes do
      if RC[k][-1] == id then
        rows[#rows + 1] = k
        remaining[k] = math.floor(num(RC[k][7]))
        given[k] = 0
      end
    end
    local handed = true
    while handed do
      handed = false
      for _, k in ipairs(rows) do
        if remaining[k] > 0 then
          next = next + 1
          remaining[k] = remaining[k] - 1
          given[k] = given[k] + 1
          cells[k][#cells[k] + 1] = next
          local key = IntTo26Z(math.floor(num(id)), 1) .. IntTo26Z(given[k], 2)
          local at = IndexOfStringList(19, key)
          if at < 0 then
            AddToStringList(19, key)
            AddToStringList(20, tostring(next))
          else
            SetStringOfStringList(20, at, StringOfStringList(20, at) .. ", " .. next)
          end
          handed = true
        end
      end
    end
  end

  -- Pane rows by formula, formulas in text order, rows of one formula as they came.
  local formulas, known = {}, {}
  for k = 1, panes do
    local f = str(RC[k][3])
    if not known[f] then
      known[f] = true
      formulas[#formulas + 1] = f
    end
  end
  table.sort(formulas, function(a, b) return CompareText(a, b) < 0 end)

  local row = 4
  for _, f in ipairs(formulas) do
    for k = 1, panes do
      if str(RC[k][3]) == f then
        row = row + 1
        local a, b = num(RC[k][4]), num(RC[k][6])
        s:Set(row, 1, RC[k][1])
        s:Set(row, 2, RC[k][2])
        s:SetText(row, 3, f)
        s:Set(row, 4, a)
        s:Set(row, 5, "x")
        s:Set(row, 6, b)
        s:Set(row, 7, RC[k][7])
        s:FormulaR1C1(row, 8, "=RC[-1]*RC[-2]*RC[-4]/1000/1000")
        s:Set(row, 9, str(RC[k][10]) .. "(" .. str(RC[k][11]) .. ")")
        local list = {}
        for i, c in ipairs(cells[k]) do list[i] = tostring(c) end
        s:SetText(row, 10, table.concat(list, ", "))
        s:Format(row, 10, row, 10, { align = "center" })
        local remark = str(RC[k][9])
        for o = 1, leftovers do
          local lo = RCO[o]
          if lo and str(lo[1]) == f then
            local x, y = num(lo[2]), num(lo[3])
            if (math.abs(a - x) <= 5 and math.abs(b - y) <= 5) or (math.abs(a - y) <= 5 and math.abs(b - x) <= 5) then
              remark = remark .. " есть на складе"
            end
          end
        end
        s:Set(row, 11, remark)
        s:Format(row, 1, row, 10, { border = "thin" })
      end
    end
  end
  if row > 4 then
    s:FormulaR1C1(row + 1, 7, "=SUM(R5C:R[-1]C)")
    s:FormulaR1C1(row + 1, 8, "=SUM(R5C:R[-1]C)")
  end
  s:Format(1, 1, row + 1, 11, { size = 14, bold = true })
end

local titles = { "№", "№ заказа", "позиция", "профиль", "размер", "кол-во", "тип", "id", "ячейка", "всего",
  "заказчик", "уг1", "уг2", "ук.", "Готовность", "Цвет", "Тип", "Система", "Фурнитура", "Стелопакет",
  "Конструкция", "Пакеты", "Опции" }

-- Glazing-unit cells of a piece: the map's values for its constructions' pieces, joined by "/".
local function paneCells(ids, numbers)
  local idList, numList = split(ids, ", "), split(numbers, ", ")
  local out = {}
  for n = 1, math.min(#idList, #numList) do
    local id = idList[n]
    local key = id:sub(1, math.max(0, #id - 2)) .. IntTo26Z(math.floor(num(numList[n])), 2)
    local at = IndexOfStringList(19, key)
    if at >= 0 then out[#out + 1] = StringOfStringList(20, at) end
  end
  return table.concat(out, "/")
end

local function profileSheet(i)
  local s = wb:Sheet(i)
  local cp = PRRC[i]
  if cp == nil then return end
  local head = cp[0] or {}
  s:Rename(left(str(head[1]), 30))
  local count = math.floor(num(QPR[i]))
  if count == 0 then return end
  for c = 1, 5 do s:Set(1, c, head[10 + c]) end
  s:Set(2, 1, head[2])
  s:Merge(2, 1, 2, 8)
  for c, t in ipairs(titles) do s:Set(3, c, t) end
  s:Format(3, 1, 3, #titles, { font = "Arial", bold = true, colourIndex = 48, border = "thin" })
  for j = 1, count do
    local p = cp[j] or {}
    local row = 3 + j
    for c = 1, 9 do s:SetText(row, c, str(p[c])) end
    s:FormulaR1C1(row, 10, "=RC5*RC6")
    for c = 11, 16 do s:Set(row, c, p[c]) end
    s:Set(row, 17, p[20])
    s:Set(row, 18, p[17])
    s:Set(row, 19, p[18])
    s:SetText(row, 20, str(p[19]))
    s:Set(row, 21, p[21])
    s:SetText(row, 22, paneCells(p[8], p[21]))
    s:Set(row, 23, p[22])
  end
  s:Format(4, 1, 3 + count, 9, { numberFormat = "@" })
  s:FormulaR1C1(4 + count, 10, "=SUM(R4C:R[-1]C)")
  s:HideColumn(8)
  for c = 10, 25 do s:HideColumn(c) end
end

local ok, err = pcall(function()
  glazingSheet()
  for i = 1, sheets do profileSheet(i) end
end)

-- Whatever happened above, the job workbook is saved.
if wb:SheetCount() >= 2 then wb:Sheet(2):Rename("резерв") end
wb:Activate(1)
CreateDir(FDIR .. "CUTS")
CreateDir(FDIR .. "CUTS/" .. SDATE)
wb:Save(FDIR .. "CUTS/" .. SDATE .. "/" .. LDATE .. "-" .. SN .. ".xlsx")
if not ok then error(err, 0) end
