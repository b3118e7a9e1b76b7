// Cutting quality and speed of the optimiser: bench_optimiser [FOLDER | --write FOLDER]
// Reads every instance file of FOLDER in the plain bin-packing format (number of items, bar
// length, one item length per line); without a folder it writes its own instances with a fixed
// seed into a temporary folder first. Prints per instance: name, items, bars used, the LP bound
// rounded up and milliseconds; the last line holds the worst excess over the bound and the
// slowest run. --write FOLDER only writes the generated instances there.
#include "platform/optimiser/optimiser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

void writeInstance(const QString& path, int bar, const std::vector<int>& items) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QByteArray text = QByteArray::number(qsizetype(items.size())) + "\n" + QByteArray::number(bar) + "\n";
    for (int v : items)
        text += QByteArray::number(v) + "\n";
    file.write(text);
}

// Triplets: every bar is filled exactly by three items, so the optimum is a third of the items.
std::vector<int> triplets(std::mt19937& random, int count, int bar) {
    std::vector<int> items;
    for (int t = 0; t < count; ++t) {
        std::uniform_int_distribution<int> first(bar * 38 / 100, bar * 49 / 100);
        const int a = first(random);
        std::uniform_int_distribution<int> second(bar / 4, bar - a - bar / 4);
        const int b = second(random);
        items.insert(items.end(), {a, b, bar - a - b});
    }
    std::shuffle(items.begin(), items.end(), random);
    return items;
}

// A window shop's job: frames and sashes cut in pairs and fours of 300..2500 mm.
std::vector<int> windowJob(std::mt19937& random, int count) {
    std::uniform_int_distribution<int> length(300, 2500), repeat(1, 4);
    std::vector<int> items;
    while (int(items.size()) < count) {
        const int v = length(random);
        for (int k = repeat(random); k > 0 && int(items.size()) < count; --k)
            items.push_back(v);
    }
    return items;
}

void generate(const QString& folder) {
    std::mt19937 random(20240917);
    writeInstance(folder + "/triplet_060.txt", 1000, triplets(random, 20, 1000));
    writeInstance(folder + "/triplet_120.txt", 1000, triplets(random, 40, 1000));
    writeInstance(folder + "/triplet_249.txt", 1000, triplets(random, 83, 1000));
    writeInstance(folder + "/triplet_501.txt", 1000, triplets(random, 167, 1000));
    for (const int count : {50, 200, 800}) {
        for (const int bar : {6000, 6500}) {
            writeInstance(folder + QStringLiteral("/window_%1_%2.txt").arg(count, 4, 10, QChar('0')).arg(bar), bar,
                          windowJob(random, count));
        }
    }
    writeInstance(folder + "/window_5000_6000.txt", 6000, windowJob(random, 5000));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    QString folder;
    if (argc > 2 && QByteArray(argv[1]) == "--write") {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        generate(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    if (argc > 1) {
        folder = QString::fromLocal8Bit(argv[1]);
    } else {
        folder = temporary.path();
        generate(folder);
    }
    const QDir dir(folder);
    if (!dir.exists()) {
        std::fprintf(stderr, "no folder %s\n", qPrintable(folder));
        return 1;
    }
    int worst = 0;
    double slowest = 0;
    int read = 0;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto instance = optimiser::parseBinPacking(file.readAll());
        if (!instance) {
            std::printf("%-28s not a bin-packing instance\n", qPrintable(name));
            continue;
        }
        optimiser::Job job;
        job.settings.kerf = 0;
        job.stock.push_back({instance->barLength});
        for (size_t i = 0; i < instance->items.size(); ++i)
            job.pieces.push_back({instance->items[i], 1, int(i)});
        const auto start = std::chrono::steady_clock::now();
        const optimiser::Result result = optimiser::solve(job);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const int bound = int(std::ceil(result.lpBound - 1e-6));
        std::printf("%-28s %6zu items %6d bars %6d bound %8.1f ms%s\n", qPrintable(name), instance->items.size(),
                    result.bars, bound, ms, result.notCut.empty() ? "" : "  (items longer than the bar left out)");
        worst = std::max(worst, result.bars - bound);
        slowest = std::max(slowest, ms);
        ++read;
    }
    if (read == 0) {
        std::fprintf(stderr, "no instance files in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("worst: +%d bars over the bound; slowest %.0f ms\n", worst, slowest);
    return 0;
}
