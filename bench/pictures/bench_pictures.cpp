// Metafiles from picture fields: a file of many objects must not cost time by the square of
// their number (40,000 palettes should play well under a second), and a few figures scaled far
// past the picture must not cost seconds (a 274-byte file of such ellipses once took 2.5 s).
#include "data/wmfplayer.h"

#include <benchmark/benchmark.h>

namespace {

void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, quint32 v) {
    put16(b, int(v & 0xffff));
    put16(b, int(v >> 16));
}

QByteArray paletteMetafile(int palettes) {
    QByteArray records;
    auto record = [&records](int function, std::initializer_list<int> words) {
        put32(records, quint32(3 + words.size()));
        put16(records, function);
        for (int w : words)
            put16(records, w);
    };
    record(0x020B, {0, 0});
    record(0x020C, {100, 100});
    for (int i = 0; i < palettes; ++i)
        record(0x00F7, {0x300, 0});
    record(0x041B, {100, 100, 0, 0});
    record(0x0000, {});
    QByteArray b;
    put32(b, 0x9AC6CDD7u);
    put16(b, 0);
    for (int v : {0, 0, 100, 100})
        put16(b, v);
    put16(b, 96);
    put32(b, 0);
    put16(b, 0);
    put16(b, 1);
    put16(b, 9);
    put16(b, 0x300);
    put32(b, quint32(9 + records.size() / 2));
    put16(b, std::min(palettes, 0xffff));
    put32(b, 8);
    put16(b, 0);
    return b + records;
}

void BM_MetafileWithManyPalettes(benchmark::State& state) {
    const QByteArray wmf = paletteMetafile(int(state.range(0)));
    for (auto _ : state) {
        const QImage img = data::playPlaceableMetafile(wmf);
        benchmark::DoNotOptimize(img.isNull());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_MetafileWithManyPalettes)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

// A 100 x 100 picture with `figures` filled ellipses of 20,000 pixels' radius reaching far past it.
QByteArray largeEllipsesMetafile(int figures) {
    QByteArray records;
    auto record = [&records](int function, std::initializer_list<int> words) {
        put32(records, quint32(3 + words.size()));
        put16(records, function);
        for (int w : words)
            put16(records, w);
    };
    record(0x020C, {10, 10});
    for (int i = 0; i < figures; ++i)
        record(0x0418, {2005, 5 + i, -1995, -3995 + i});
    record(0x0000, {});
    QByteArray b;
    put32(b, 0x9AC6CDD7u);
    put16(b, 0);
    for (int v : {0, 0, 100, 100})
        put16(b, v);
    put16(b, 96);
    put32(b, 0);
    put16(b, 0);
    put16(b, 1);
    put16(b, 9);
    put16(b, 0x300);
    put32(b, quint32(9 + records.size() / 2));
    put16(b, 0);
    put32(b, 8);
    put16(b, 0);
    return b + records;
}

void BM_MetafileWithFiguresFarPastThePicture(benchmark::State& state) {
    const QByteArray wmf = largeEllipsesMetafile(int(state.range(0)));
    for (auto _ : state) {
        const QImage img = data::playPlaceableMetafile(wmf);
        benchmark::DoNotOptimize(img.isNull());
    }
}
BENCHMARK(BM_MetafileWithFiguresFarPastThePicture)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
