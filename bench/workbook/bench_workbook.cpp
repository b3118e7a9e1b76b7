// Sheets added to one workbook, as a firm's export script adds one per order, and such a book
// opened again: the time per sheet must not grow with their number (2,000 sheets once took 25 s to
// add, the cube of the count, and 4 s to open, the square).
#include "platform/workbook/workbook.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void AddSheets(benchmark::State& state) {
    for (auto _ : state) {
        workbook::Workbook wb;
        for (int64_t i = 0; i < state.range(0); ++i)
            wb.addSheet();
        benchmark::DoNotOptimize(wb.sheetCount());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(AddSheets)->RangeMultiplier(2)->Range(250, 4000)->Complexity(benchmark::oN);

void OpenBookOfManySheets(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    {
        workbook::Workbook wb;
        for (int64_t i = 0; i < state.range(0); ++i)
            wb.addSheet().setValue(1, 1, double(i));
        wb.save(path);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(workbook::Workbook::load(path).sheetCount());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(OpenBookOfManySheets)->RangeMultiplier(2)->Range(250, 2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
