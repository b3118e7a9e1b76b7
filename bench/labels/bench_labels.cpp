// Label sheets of a firm's template: an EAN-13 that refuses every row's value (ids with letters)
// must cost time in proportion to the rows (its notes once grew by the square of them: 30,000
// labels 6.3 s), and a DataMatrix label must stay one small prepared item (each module once was an
// item of its own: 3,000 labels 39 s and 1.77 GB). bench_labels prints the time per row of each
// size (the complexity line should read N) and the saved page bytes per DataMatrix label.
#include "platform/report/fr3reader.h"
#include "reports/templatescript.h"

#include <benchmark/benchmark.h>

namespace {

QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

report::ReportTemplate labelSheet(const QString& barcode, int rows) {
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;end.">
<TfrxReportPage Name="Page" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
<TfrxMasterData Name="Label" Top="0" Height="%1" RowCount="%2" Columns="2" ColumnWidth="%3">%4</TfrxMasterData>
</TfrxReportPage></TfrxReport>)")
                            .arg(units(25))
                            .arg(rows)
                            .arg(units(95), barcode);
    return report::readFr3Template(xml.toUtf8(), QStringLiteral("labels")).report;
}

void BM_RefusedBarcodeLabels(benchmark::State& state) {
    const int rows = int(state.range(0));
    const report::ReportTemplate t = labelSheet(
        QStringLiteral(
            R"(<TfrxBarCodeView Name="Ean" Left="0" Top="0" Width="%1" Height="%2" BarType="bcCodeEAN13" Text="P[Line#]"/>)")
            .arg(units(40), units(15)),
        rows);
    for (auto _ : state) {
        report::MapDataSource data;
        QStringList notes;
        const report::PreparedReport r = reports::prepareWithScript(t, data, {}, {}, &notes);
        benchmark::DoNotOptimize(r.pageCount());
        if (notes.size() != 1)
            state.SkipWithError("not one note");
    }
    state.SetComplexityN(rows);
}
BENCHMARK(BM_RefusedBarcodeLabels)
    ->Arg(10'000)
    ->Arg(30'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_DataMatrixLabels(benchmark::State& state) {
    const int rows = int(state.range(0));
    const report::ReportTemplate t = labelSheet(
        QStringLiteral(
            R"(<TfrxBarcode2DView Name="Code" Left="0" Top="0" Width="%1" Height="%1" BarType="bcCodeDataMatrix" Text="GLASS-4-16-4-[Line#]"/>)")
            .arg(units(20)),
        rows);
    qsizetype bytes = 0;
    for (auto _ : state) {
        report::MapDataSource data;
        const report::PreparedReport r = reports::prepareWithScript(t, data, {});
        bytes = r.save().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_label"] = double(bytes) / rows;
    state.SetComplexityN(rows);
}
BENCHMARK(BM_DataMatrixLabels)->Arg(3'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
