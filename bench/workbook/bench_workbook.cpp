// Sheets added to one workbook, as a firm's export script adds one per order, and such a book
// opened again: the time per sheet must not grow with their number (2,000 sheets once took 25 s to
// add, the cube of the count, and 4 s to open, the square). And a job sheet filled row by row
// whose script reads each row's formula back as it goes: the time per row must not grow with the
// rows above it, as it would if every read worked the whole sheet out again.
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

void FillRowsReadingTheirFormulas(benchmark::State& state) {
    for (auto _ : state) {
        workbook::Sheet s(QStringLiteral("Лист1"));
        double total = 0;
        for (int row = 1; row <= state.range(0); ++row) {
            s.setValue(row, 1, double(row));
            s.setValue(row, 2, 2.0);
            s.setFormula(row, 3, QStringLiteral("A%1*B%1").arg(row));
            s.calculate({{row, 3}, {row, 3}});
            total += s.value(row, 3).toDouble();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FillRowsReadingTheirFormulas)->RangeMultiplier(2)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
