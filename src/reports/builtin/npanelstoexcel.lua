-- Glazing units of the chosen orders, by formula, with the leftovers on stock that fit them.
-- Variables in: QP, QO, RC (1 row, 2 order, 3 formula, 4 and 6 sizes, 7 pieces, 9 remark,
-- 10 position, 11 position number), RCO (1 formula, 2 and 3 sizes, 4 quantity), CURDIR.
local function str(v) if v == nil then return "" end return tostring(v) end
local function num(v) return tonumber(v) or 0 end

local panes, leftovers = math.floor(num(QP)), math.floor(num(QO))
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
s:Set(1, 1, "Стеклопакеты на " .. Today())
s:Merge(1, 1, 1, 4)
local titles = { "№", "Заказ", "Формула", "Размер", "x", "", "Кол-во", "S", "Позиция", "Примечание" }
for c, t in ipairs(titles) do if t ~= "" and t ~= "x" then s:Set(3, c, t) end end
s:Merge(3, 4, 3, 6)
s:Format(3, 1, 3, 10, { bold = true, align = "center", border = "thin" })

local formulas, known = {}, {}
for k = 1, panes do
  local f = str(RC[k][3])
  if not known[f] then known[f] = true formulas[#formulas + 1] = f end
end
table.sort(formulas, function(a, b) return CompareText(a, b) < 0 end)

local row = 3
for _, f in ipairs(formulas) do
  for k = 1, panes do
    local r = RC[k]
    if str(r[3]) == f then
      row = row + 1
      local a, b = num(r[4]), num(r[6])
      s:Set(row, 1, r[1])
      s:Set(row, 2, r[2])
      s:SetText(row, 3, f)
      s:Set(row, 4, a)
      s:Set(row, 5, "x")
      s:Set(row, 6, b)
      s:Set(row, 7, r[7])
      s:FormulaR1C1(row, 8, "=RC[-1]*RC[-2]*RC[-4]/1000/1000")
      s:Set(row, 9, str(r[10]) .. "(" .. str(r[11]) .. ")")
      local remark = str(r[9])
      for o = 1, leftovers do
        local lo = RCO[o]
        if lo and str(lo[1]) == f then
          local x, y = num(lo[2]), num(lo[3])
          if (math.abs(a - x) <= 5 and math.abs(b - y) <= 5) or (math.abs(a - y) <= 5 and math.abs(b - x) <= 5) then
            remark = remark .. " есть на складе"
          end
        end
      end
      s:Set(row, 10, remark)
    end
  end
end
if row > 3 then
  s:Format(4, 1, row, 10, { border = "thin" })
  s:FormulaR1C1(row + 1, 7, "=SUM(R4C:R[-1]C)")
  s:FormulaR1C1(row + 1, 8, "=SUM(R4C:R[-1]C)")
  s:Format(row + 1, 7, row + 1, 8, { bold = true, numberFormat = "0.00" })
end
s:AutoFit(1, 10)
wb:Show()
