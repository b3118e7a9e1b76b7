-- The cutting plans of the optimiser written below the piece rows of the batch's job workbook.
-- Variables in: PC, ORS, PN, IRS, FDIR, SDATE, LDATE, SN, FV, PIDC, CS, CSC.

local function str(v)
  if v == nil then return "" end
  return tostring(v)
end

local function num(v)
  return tonumber(v) or 0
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

-- Hands out items from the front of a list; when it runs dry it starts again from the full list.
local function dispenser(text)
  local full = split(text, ", ")
  local rest = {}
  return function(n)
    local taken = {}
    for _ = 1, n do
      if #rest == 0 then
        for k, v in ipairs(full) do rest[k] = v end
      end
      if #rest == 0 then break end
      taken[#taken + 1] = table.remove(rest, 1)
    end
    return table.concat(taken, ", ")
  end
end

local frameKinds = { ["1"] = "Л", ["2"] = "В", ["3"] = "П", ["4"] = "Н" }

local path = FDIR .. "CUTS/" .. SDATE .. "/" .. LDATE .. "-" .. SN .. ".xlsx"
local wb = OpenWorkbook(path)

local function plan(i)
  local s = wb:Sheet(i)
  local cv = ORS[i]
  local row = 5 + math.floor(num(cv[1]))
  local cellsOf, kindsOf = {}, {}
  local function pieceRow(f)
    if not cellsOf[f] then
      cellsOf[f] = dispenser(s:Text(3 + f, 9))
      kindsOf[f] = dispenser(s:Text(3 + f, 17))
    end
  end
  local barStyle = { size = 10, bold = true, colourIndex = 48, border = "thin" }
  for n = 1, math.floor(num(cv[2])) do
    local bar = cv[3][n]
    local length, count, remainder = bar[1], math.floor(num(bar[2])), num(bar[3])
    s:Set(row, 1, n)
    s:Set(row, 2, cv[4])
    if count > 1 then s:Set(row, 3, str(length) .. " * " .. count) else s:Set(row, 3, length) end
    s:Format(row, 1, row, 3, barStyle)
    row = row + 1
    local pieces = cv[5][n]
    for m = 1, math.floor(num(pieces[1])) do
      local piece = pieces[2][m]
      local f = math.floor(num(piece[1]))
      pieceRow(f)
      s:Set(row, 1, f)
      s:SetText(row, 2, cellsOf[f](math.max(1, count)))
      s:Set(row, 3, piece[3])
      s:Set(row, 4, s:Get(3 + f, 2))
      s:Set(row, 5, s:Get(3 + f, 3))
      s:Set(row, 6, s:Get(3 + f, 7))
      s:SetText(row, 7, (kindsOf[f](math.max(1, count)):gsub("%d", frameKinds)))
      row = row + 1
    end
    if remainder > 0 then
      s:Set(row, 3, remainder)
      s:Format(row, 3, row, 3, barStyle)
      row = row + 1
    end
    row = row + 1
  end
  s:AutoFit(1, 25)
  s:HideColumn(8)
  for c = 10, 25 do s:HideColumn(c) end
end

local ok, err = pcall(function()
  for i = 1, math.floor(num(PC)) do
    if num(IRS[i]) == 1 then plan(i) end
  end
end)
-- A run that failed half way leaves the job workbook as it was: a half-written plan in it would be
-- taken for the cutting plan.
if not ok then error(err, 0) end
wb:Activate(1)
wb:Save(path)
