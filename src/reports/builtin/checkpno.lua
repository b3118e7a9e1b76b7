-- First free batch number of the day: i grows while a job workbook with that number exists.
-- Variables in: FDIR, SDATE, LDATE. Out: i.
local folder = FDIR .. "CUTS/" .. SDATE .. "/"
local function taken(n)
  local base = folder .. LDATE .. "-" .. n
  -- Workbooks of older installations end in .xls.
  return FileExists(base .. ".xlsx") or FileExists(base .. ".xls")
end
i = 1
while taken(i) do
  i = i + 1
end
