// Sheets added to one workbook, as a firm's export script adds one per order: the time per sheet
// must not grow with their number (2,000 sheets once took 25 s, the cube of the count).
#include "platform/workbook/workbook.h"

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

BENCHMARK_MAIN();
