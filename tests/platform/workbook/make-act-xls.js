// Makes act.xls, the old binary workbook the reading tests open: `npm install xlsx` in a scratch
// folder, then `node make-act-xls.js` there. The workbook stream is kept above 4 KB (the stock
// rows), as the spreadsheet itself writes it.
const XLSX = require('xlsx');
const wb = XLSX.utils.book_new();
const rows = [
  ['Рама 60', 1250.5, 2],
  ['007', -3, 0.25],
  [null, null, 'Створка'],
];
for (let i = 1; i <= 400; i++) rows.push(['Остаток ' + i, i * 10]);
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), 'Профили');
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['второй']]), 'резерв');
XLSX.writeFile(wb, 'act.xls', {bookType: 'biff8'});
