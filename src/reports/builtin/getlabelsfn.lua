-- Name of the label file of one profile of a batch; makes its folders.
-- Variables in: FDIR, SDATE, LDATE, SN, PNAME, PNO. Out: filename.
local day = FDIR .. "CUTS/" .. SDATE
local batch = LDATE .. "-" .. SN
CreateDir(FDIR .. "CUTS")
CreateDir(day)
CreateDir(day .. "/LABELS")
CreateDir(day .. "/LABELS/" .. batch)
filename = day .. "/LABELS/" .. batch .. "/" .. batch .. "-" .. PNAME .. ".fp3"
