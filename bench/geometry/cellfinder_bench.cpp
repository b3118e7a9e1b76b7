// The cell search is quadratic in nodes x segments and reruns its simplification after every
// change; this keeps an eye on it for grids from a few cells up to the 1000-segment limit.
#include "geometry/cellfinder.h"

#include <benchmark/benchmark.h>

using namespace geometry;

namespace {

// k x k square cells of 10 units, every grid edge its own segment, a node at every grid point.
ModelGeometry grid(int k) {
    ModelGeometry m;
    m.ModelScale = 1;
    for (int row = 0; row <= k; ++row) {
        for (int col = 0; col <= k; ++col) {
            const double x = col * 10.0, y = row * 10.0;
            m.AddNode(x, y);
            if (col < k) {
                m.AddSegment(x, y, x + 10, y, 0);
            }
            if (row < k) {
                m.AddSegment(x, y, x, y + 10, 0);
            }
        }
    }
    return m;
}

void FindCellsInGrid(benchmark::State& state) {
    const ModelGeometry drawing = grid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ModelGeometry m = drawing;
        m.ModelCellCount = 0;
        FindUgols(m);
        benchmark::DoNotOptimize(m.ModelCellCount);
    }
    state.counters["segments"] = drawing.t1.count();
}

} // namespace

BENCHMARK(FindCellsInGrid)->Arg(2)->Arg(6)->Arg(12)->Arg(20)->Unit(benchmark::kMillisecond);
