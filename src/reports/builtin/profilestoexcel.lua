-- One sheet per profile with its pieces, as the profile sheets of the cutting job workbook.
-- Variables in: Q, PRRC, QPR.
local function str(v) if v == nil then return "" end return tostring(v) end
local function num(v) return tonumber(v) or 0 end
local function left(s, n)
  local stop = utf8.offset(s, n + 1)
  if stop then return s:sub(1, stop - 1) end
  return s
end

local titles = { "№", "№ заказа", "позиция", "профиль", "размер", "кол-во", "тип", "id", "ячейка", "всего",
  "заказчик", "уг1", "уг2", "ук.", "Готовность", "Цвет", "Тип", "Система", "Фурнитура", "Стелопакет" }

local sheets = math.max(1, math.floor(num(Q)))
local wb = NewWorkbook(sheets)
for i = 1, sheets do
  local s = wb:Sheet(i)
  local cp = PRRC[i] or {}
  local head = cp[0] or {}
  local name = str(head[1])
  if not s:Rename(left(name, 30)) then
    local slash = name:find("/", 1, true)
    if slash then s:Rename(left(name:sub(1, slash - 1), 30)) end
  end
  local count = math.floor(num(QPR[i]))
  if count > 0 then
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
    end
    s:FormulaR1C1(4 + count, 10, "=SUM(R4C:R[-1]C)")
    s:AutoFit(1, 20)
  end
end
wb:Activate(1)
wb:Show()
