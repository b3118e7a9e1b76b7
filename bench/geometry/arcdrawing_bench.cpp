// The band fill always draws 10001 strokes whatever the arc's size; this shows what that costs on
// an image, next to drawing one arc and building a whole outline with its summary.
#include "geometry/arcdrawing.h"
#include "geometry/constructionsummary.h"
#include "geometry/outline.h"

#include <benchmark/benchmark.h>

using namespace geometry;

namespace {

void FillBandOnImage(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const double c = side / 2.0;
    for (auto _ : state) {
        ImageCanvas canvas(image);
        FillBetweenEllipses(canvas, {side - 5.0, c, 5, c, c - 5}, {side - 25.0, c, 25, c, c - 25});
    }
}

void DrawArcOnImage(benchmark::State& state) {
    QImage image(600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        ImageCanvas canvas(image);
        DrawElipse(canvas, 590, 300, 10, 300, 290);
    }
}

void ArchOutlineAndSummary(benchmark::State& state) {
    SizesFormValues form;
    form.Arch = {1200, 1500, 900, true};
    for (auto _ : state) {
        ModelGeometry m;
        CreateAWM(m, form.Arch, {540, 540});
        benchmark::DoNotOptimize(RefreshModelParams(m, TabArch, form).Area);
    }
}

} // namespace

BENCHMARK(FillBandOnImage)->Arg(100)->Arg(600)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawArcOnImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ArchOutlineAndSummary)->Unit(benchmark::kMicrosecond);
