-- Name of a batch's cutting job workbook.
-- Variables in: FDIR, SDATE, LDATE, SN. Out: filename.
filename = FDIR .. "CUTS/" .. SDATE .. "/" .. LDATE .. "-" .. SN .. ".xlsx"
