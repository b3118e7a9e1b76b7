-- Updates orders from a workbook: for each row from row 2 with an order number in column 3, the
-- workshop number, manager, ready date, manufacture date and status.
local file = GetFileNameForOpen("*.xlsx", "Файлы Excel")
if file == "" then return end
local wb = OpenWorkbook(file)
local s = wb:Sheet(1)

local function idByName(ds, name)
  if name == nil or name == "" then return nil end
  if ds:Locate("NAME", name, true) then return ds:FieldByName("ID") end
  return nil
end

for row = 2, s:LastRow() do
  local number = s:Get(row, 3)
  if number ~= nil and tostring(number) ~= "" then
    if offers:Locate("NONAKL", number, true) then
      offers:Edit()
      offers:SetTag(1)
      offers:SetField("NOBILL", s:Text(row, 4))
      local man = idByName(mans, s:Text(row, 18))
      if man ~= nil then offers:SetField("MANID", man) end
      offers:SetField("ZREADYD", s:Get(row, 9))
      offers:SetField("MANDATA", s:Get(row, 17))
      local st = idByName(status, s:Text(row, 19))
      if st ~= nil then offers:SetField("STATUSID", st) end
      offers:Post()
    end
  end
end
ShowMessage("Операция успешно выполнена.")
