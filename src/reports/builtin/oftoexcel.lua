-- The chosen orders with the columns that the order grid shows.
-- Variables in: QO (orders), OFFFull (row -1 visibility flags, row 0 titles, rows 1.. the orders'
-- field texts), CFields (field count), OFF (order details, not needed here).
local fields = math.floor(tonumber(CFields) or 0)
local flags, titles = OFFFull[-1] or {}, OFFFull[0] or {}
local columns = {}
for f = 1, fields do
  local shown = flags[f]
  if shown == true or (tonumber(shown) or 0) ~= 0 or shown == "True" or shown == "true" then
    columns[#columns + 1] = f
  end
end
local wb = NewWorkbook(1)
local s = wb:Sheet(1)
for c, f in ipairs(columns) do s:Set(1, c, titles[f]) end
if #columns > 0 then s:Format(1, 1, 1, #columns, { bold = true, align = "center", border = "thin", wrap = true }) end
local orders = math.floor(tonumber(QO) or 0)
for k = 1, orders do
  local values = OFFFull[k] or {}
  for c, f in ipairs(columns) do s:SetText(1 + k, c, tostring(values[f] or "")) end
end
if #columns > 0 and orders > 0 then s:Format(2, 1, 1 + orders, #columns, { border = "thin" }) end
if #columns > 0 then s:AutoFit(1, #columns) end
wb:Show()
