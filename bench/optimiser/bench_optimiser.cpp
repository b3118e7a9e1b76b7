// Cutting quality and speed of the optimiser: bench_optimiser [FOLDER | --write FOLDER]
// Reads every instance file of FOLDER in the plain bin-packing format (number of items, bar
// length, one item length per line); a FOLDER that does not exist or holds no instance is filled
// with the generated instances first, and without a folder they go to a temporary one. A name
// holding "_opt" followed by a number gives the known optimum (triplets fill every bar exactly).
// Prints per instance: name, items, bars used, the optimum or the LP bound rounded up, the
// excess, the wall and processor seconds, and whether the job cut a second time (on a worker
// thread, beside the next job) gave the same plan: the optimiser's limit counts its own work, not
// time. Large jobs (10,000 items and more) aim at one bar over at most, under 5 s wall; small hard
// jobs at the optimum on nine in ten, never more than one over, under 2 s of processor each. The
// generated instances of the literature's classes (names starting "lit_": Falkenauer's uniform
// and triplet classes, the three sets of Scholl, Klein and Jürgens with ten of the hard one, and
// jobs like Schwerin and Wäscher's hard 28) and the small triplets are summed up apart. The last line sums it
// up. --write FOLDER only writes the generated instances there; --work UNITS [FOLDER] cuts with
// another limit than the optimiser's own.
#include "platform/optimiser/optimiser.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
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

// Items between a fifth and a half of the bar: three to four a bar, few exact fills.
std::vector<int> fifthToHalf(std::mt19937& random, int count, int bar) {
    std::uniform_int_distribution<int> length(bar / 5, bar / 2);
    std::vector<int> items;
    for (int i = 0; i < count; ++i)
        items.push_back(length(random));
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

// Items drawn uniformly from [low, high].
std::vector<int> uniform(std::mt19937& random, int count, int low, int high) {
    std::uniform_int_distribution<int> length(low, high);
    std::vector<int> items;
    for (int i = 0; i < count; ++i)
        items.push_back(length(random));
    return items;
}

// Generated instances of the literature's classes (their published files are not copied): the
// uniform class of Falkenauer (bar 150, items 20..100), the three sets of Scholl, Klein and
// Jürgens (bar 100..150 with items up to 100; bar 1000 with items around a third to a ninth of it;
// the hard set: bar 100000 with items 20000..35000, three to five a bar) and instances like
// Schwerin and Wäscher's hard 28 (bar 1000, 160 to 200 items of 200..500, three a bar with a
// little left over, where the rounding has the least slack).
void generateLiterature(std::mt19937& random, const QString& folder) {
    for (const int count : {120, 250, 500})
        for (int k = 0; k < 2; ++k)
            writeInstance(
                folder + QStringLiteral("/lit_falkenauer_u_%1_%2.txt").arg(count, 4, 10, QChar('0')).arg(k),
                150, uniform(random, count, 20, 100));
    for (const int count : {50, 100, 200})
        for (const int bar : {100, 120, 150})
            writeInstance(folder +
                              QStringLiteral("/lit_scholl1_%1_%2.txt").arg(count, 3, 10, QChar('0')).arg(bar),
                          bar, uniform(random, count, 20, 100));
    for (const int count : {50, 100, 200})
        for (const int share : {3, 5}) {
            const int mean = 1000 / share;
            writeInstance(
                folder + QStringLiteral("/lit_scholl2_%1_%2.txt").arg(count, 3, 10, QChar('0')).arg(share),
                1000, uniform(random, count, mean * 8 / 10, mean * 12 / 10));
        }
    for (int k = 0; k < 4; ++k)
        writeInstance(folder + QStringLiteral("/lit_scholl3_200_%1.txt").arg(k), 100000,
                      uniform(random, 200, 20000, 35000));
    for (const int count : {160, 180, 200})
        for (int k = 0; k < 2; ++k)
            writeInstance(folder + QStringLiteral("/lit_hard28like_%1_%2.txt").arg(count).arg(k), 1000,
                          uniform(random, count, 200, 500));
}

// More of the two classes where the rounding has the least slack, as many as the literature
// has of them: Falkenauer's triplets (twenty of each size, from 60 to 501 pieces; the second ten
// from a generator of their own, so that the first ten stay as they were) and the ten of the
// hard set.
void generateLiteratureSets(std::mt19937& random, const QString& folder) {
    const auto tripletSet = [&](std::mt19937& from, int firstNumber) {
        for (const int count : {20, 40, 83, 167})
            for (int k = firstNumber; k < firstNumber + 10; ++k)
                writeInstance(folder + QStringLiteral("/lit_falkenauer_t_%1_%2_opt%3.txt")
                                           .arg(count * 3, 3, 10, QChar('0'))
                                           .arg(k)
                                           .arg(count),
                              1000, triplets(from, count, 1000));
    };
    tripletSet(random, 0);
    for (int k = 4; k < 10; ++k)
        writeInstance(folder + QStringLiteral("/lit_scholl3_200_%1.txt").arg(k), 100000,
                      uniform(random, 200, 20000, 35000));
    std::mt19937 more(19941231);
    tripletSet(more, 10);
}

void generate(const QString& folder) {
    std::mt19937 random(20240917);
    std::mt19937 literatureRandom(19960501); // its own, so that the other instances stay as they were
    generateLiterature(literatureRandom, folder);
    std::mt19937 setsRandom(19940715);
    generateLiteratureSets(setsRandom, folder);
    // Small hard jobs.
    for (const int count : {20, 40, 83, 167}) {
        for (int k = 0; k < 3; ++k)
            writeInstance(folder + QStringLiteral("/small_triplet_%1_%2_opt%3.txt")
                                       .arg(count * 3, 3, 10, QChar('0'))
                                       .arg(k)
                                       .arg(count),
                          1000, triplets(random, count, 1000));
    }
    for (const int count : {60, 120, 250, 500}) {
        for (int k = 0; k < 2; ++k)
            writeInstance(folder +
                              QStringLiteral("/small_fifth_%1_%2.txt").arg(count, 3, 10, QChar('0')).arg(k),
                          1000, fifthToHalf(random, count, 1000));
    }
    // Window jobs of every day.
    for (const int count : {50, 200, 800}) {
        for (const int bar : {6000, 6500}) {
            writeInstance(folder + QStringLiteral("/window_%1_%2.txt").arg(count, 5, 10, QChar('0')).arg(bar),
                          bar, windowJob(random, count));
        }
    }
    writeInstance(folder + "/window_05000_6000.txt", 6000, windowJob(random, 5000));
    // Large jobs.
    writeInstance(folder + "/large_triplet_50001_opt16667.txt", 1000, triplets(random, 16667, 1000));
    writeInstance(folder + "/large_window_20000_6000.txt", 6000, windowJob(random, 20000));
    writeInstance(folder + "/large_window_50000_6000.txt", 6000, windowJob(random, 50000));
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Tally {
    int jobs = 0, optimal = 0, worst = 0, repeated = 0;
    double slowest = 0, slowestCpu = 0;
};

bool samePlan(const optimiser::Result& a, const optimiser::Result& b) {
    if (a.bars != b.bars || a.patterns.size() != b.patterns.size() || a.notCut != b.notCut)
        return false;
    for (size_t p = 0; p < a.patterns.size(); ++p) {
        const optimiser::Pattern &x = a.patterns[p], &y = b.patterns[p];
        if (x.stock != y.stock || x.quantity != y.quantity || x.doubleCut != y.doubleCut ||
            x.pieces != y.pieces || x.remainder != y.remainder)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    QString folder;
    // --work UNITS first: another limit than the optimiser's own, to see what more work would give.
    double limit = optimiser::Settings{}.workLimit;
    if (argc > 2 && QByteArray(argv[1]) == "--work") {
        limit = QByteArray(argv[2]).toDouble();
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    if (argc > 2 && QByteArray(argv[1]) == "--write") {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        generate(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir dir(folder);
    if (!dir.exists() || dir.entryList(QDir::Files).isEmpty()) {
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
            return 1;
        }
        generate(folder);
        dir.refresh();
    }
    const QRegularExpression optimumInName(QStringLiteral("_opt(\\d+)"));
    Tally small, large, literature;
    int read = 0;
    std::printf("%-36s %7s %7s %7s %4s %8s %8s %9s %6s  (limit %.2g units of the optimiser's work)\n",
                "instance", "items", "bars", "best", "over", "wall s", "cpu s", "work", "again", limit);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto instance = optimiser::parseBinPacking(file.readAll());
        if (!instance) {
            std::printf("%-36s not a bin-packing instance\n", qPrintable(name));
            continue;
        }
        optimiser::Job job;
        job.settings.kerf = 0;
        job.settings.workLimit = limit;
        job.stock.push_back({instance->barLength});
        for (size_t i = 0; i < instance->items.size(); ++i)
            job.pieces.push_back({instance->items[i], 1, int(i)});
        const double cpuStart = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        const optimiser::Result result = optimiser::solve(job);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = threadSeconds() - cpuStart;
        // The same job again, on a worker thread while this thread cuts it a third time.
        optimiser::Optimiser worker;
        worker.start(job);
        const bool again = samePlan(optimiser::solve(job), result) && samePlan(worker.result(), result);
        // The best known: the optimum where the name gives it, else the LP bound rounded up.
        const auto m = optimumInName.match(name);
        const int best = m.hasMatch() ? m.captured(1).toInt() : int(std::ceil(result.lpBound - 1e-6));
        const int over = result.bars - best;
        std::printf("%-36s %7zu %7d %7d %+4d %8.3f %8.3f %9.3g %6s%s\n", qPrintable(name),
                    instance->items.size(), result.bars, best, over, wall, cpu, result.work,
                    again ? "same" : "OTHER",
                    result.notCut.empty() ? "" : "  (items longer than the bar left out)");
        std::fflush(stdout);
        Tally& t = instance->items.size() >= 10000 ? large : small;
        for (Tally* tally :
             {&t, name.startsWith(QStringLiteral("lit_")) || name.startsWith(QStringLiteral("small_triplet"))
                      ? &literature
                      : nullptr}) {
            if (!tally)
                continue;
            ++tally->jobs;
            tally->optimal += over <= 0 ? 1 : 0;
            tally->repeated += again ? 1 : 0;
            tally->worst = std::max(tally->worst, over);
            tally->slowest = std::max(tally->slowest, wall);
            tally->slowestCpu = std::max(tally->slowestCpu, cpu);
        }
        ++read;
    }
    if (read == 0) {
        std::fprintf(stderr, "no instance files in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf(
        "literature classes: optimum (or the LP bound rounded up) on %d of %d (%.0f %%), worst %+d bars, "
        "slowest %.2f s cpu\n",
        literature.optimal, literature.jobs,
        literature.jobs > 0 ? 100.0 * literature.optimal / literature.jobs : 0.0, literature.worst,
        literature.slowestCpu);
    const int repeated = small.repeated + large.repeated, all = small.jobs + large.jobs;
    std::printf("plans repeat: %s (the same plan on %d of %d jobs cut three times, once on another thread)\n",
                repeated == all ? "yes" : "NO", repeated, all);
    std::printf("small: optimum on %d of %d, worst %+d bars, slowest %.2f s wall, %.2f s cpu; "
                "large: worst %+d bars, slowest %.2f s wall, %.2f s cpu\n",
                small.optimal, small.jobs, small.worst, small.slowest, small.slowestCpu, large.worst,
                large.slowest, large.slowestCpu);
    return 0;
}
