// Expands the rule groups of the demo two-sash window over generated material catalogues of 10,000 and
// 50,000 materials. Look-ups go through hash maps, so the time per request should hardly depend on the
// catalogue size; the last line gives the ratio of the two times per request.
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "data/shippeddatabases.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

// Rows of a repository, kept in memory in the orders the reads promise.
struct Snapshot {
    std::vector<LinkParamRow> linkParams;
    std::vector<GoodsParamRow> goodsParams;
    std::vector<GoodsRow> goods;
    std::vector<TreeRow> tree;
    PriceSettings prices;

    // The generated rows are appended after the demo rows, so the merged lists are ordered again
    // before a repository hands them out. The sorts are stable: rows with equal keys keep the
    // order in which they were added, which makes repeated runs feed identical sequences.
    void sort() {
        std::stable_sort(linkParams.begin(), linkParams.end(), [](const auto& a, const auto& b) {
            return std::tie(a.linkId, a.paramId) < std::tie(b.linkId, b.paramId);
        });
        std::stable_sort(goodsParams.begin(), goodsParams.end(), [](const auto& a, const auto& b) {
            return std::tie(a.goodsId, a.paramId) < std::tie(b.goodsId, b.paramId);
        });
        std::stable_sort(goods.begin(), goods.end(),
                         [](const auto& a, const auto& b) { return a.ID < b.ID; });
        std::stable_sort(tree.begin(), tree.end(), [](const auto& a, const auto& b) {
            return std::tie(a.G_PID, a.ID) < std::tie(b.G_PID, b.ID);
        });
    }
};

// Every instance shares one constant snapshot, so the benchmark can create a repository whenever
// it is asked for one without copying the catalogue, and no instance can change the rows another
// reads.
class SnapshotRepository : public MatListRepository {
public:
    explicit SnapshotRepository(std::shared_ptr<const Snapshot> s) : s_(std::move(s)) {}
    void readLinkParams(const RowSink<LinkParamRow>& sink) override { feed(s_->linkParams, sink); }
    void readGoodsParams(const RowSink<GoodsParamRow>& sink) override { feed(s_->goodsParams, sink); }
    void readGoods(const RowSink<GoodsRow>& sink) override { feed(s_->goods, sink); }
    void readTree(const RowSink<TreeRow>& sink) override { feed(s_->tree, sink); }
    PriceSettings readPriceSettings() override { return s_->prices; }

private:
    // A sink that returns false ends the read at that row; the rows after it are not offered.
    template <class Row> static void feed(const std::vector<Row>& rows, const RowSink<Row>& sink) {
        for (const auto& r : rows)
            if (!sink(r))
                return;
    }
    std::shared_ptr<const Snapshot> s_;
};

// Reads the demo database once into memory, so that no database access falls into the measured
// part. The sinks use the comma operator to return true after storing a row, which keeps each read
// going to its end. Exceptions pass through to main, which reports them and stops.
Snapshot readDemo(const QString& folder) {
    data::createShippedDatabases(folder);
    fb::ConnectParams p;
    p.database = folder + QStringLiteral("/RMGlobal.fdb");
    p.dialect = 1;
    FbMatListRepository repo(p);
    Snapshot s;
    repo.readLinkParams([&](const LinkParamRow& r) { return s.linkParams.push_back(r), true; });
    repo.readGoodsParams([&](const GoodsParamRow& r) { return s.goodsParams.push_back(r), true; });
    repo.readGoods([&](const GoodsRow& r) { return s.goods.push_back(r), true; });
    repo.readTree([&](const TreeRow& r) { return s.tree.push_back(r), true; });
    s.prices = repo.readPriceSettings();
    return s;
}

// The demo data plus generated materials up to the given count: every tenth is a group of the nine after
// it, every material has two parameters, every link carries values for them.
std::shared_ptr<const Snapshot> catalogue(const Snapshot& demo, int materials) {
    // Works on a copy, so both catalogue sizes start from the same demo rows.
    auto s = std::make_shared<Snapshot>(demo);
    // Parameters and links are numbered by counters of their own, because each material takes two
    // parameter numbers but only the members of a group take a link number.
    int nextParam = 100000;
    int nextLink = 100000;
    const int first = 100000;
    // The demo materials count towards the total. If they already reach it, the loop adds nothing.
    const int count = materials - int(demo.goods.size());
    for (int i = 0; i < count; ++i) {
        GoodsRow g;
        g.ID = first + i;
        g.Mat_name = QStringLiteral("Материал %1").arg(i);
        g.Mat_expr = QStringLiteral("[L]*[K]/1000");
        g.Mat_type = (i % 10 == 0) ? 0 : 1;
        g.GoodP_o5 = 1 + i % 7;
        g.GoodP_IN = 0.5 + i % 5;
        g.EDIZM = QStringLiteral("м");
        s->goods.push_back(g);
        // The counter moves on by two here, so further down nextParam - 2 is this material's L and
        // nextParam - 1 its K. The link values must use these numbers before the next material is
        // begun.
        s->goodsParams.push_back({nextParam++, "L", "", g.ID});
        s->goodsParams.push_back({nextParam++, "K", "2", g.ID});
        if (i % 10 != 0) {
            // Integer division finds the group that opened the current ten: for i = 37, 37 / 10 *
            // 10 is 30, so material 100037 hangs under 100030.
            const int parent = first + i / 10 * 10;
            const int link = nextLink++;
            // For i = 37 the number is 1 + 37 % 3 = 2 and there is no expression; for i = 12 it is
            // 1 and the expression is [L]>100.
            s->tree.push_back({g.ID, parent, link, double(1 + i % 3), i % 4 == 0 ? "[L]>100" : "", g.Mat_name,
                               "", g.Mat_expr});
            s->linkParams.push_back({nextParam - 2, "L", "[L]-10", link});
            s->linkParams.push_back({nextParam - 1, "K", "", link});
        }
    }
    s->sort();
    return s;
}

struct CutRow {
    const char* article;
    double length;
    double angle;
    const char* mark;
    double count;
};

const CutRow kCutList[] = {
    {"D60-101 рама", 1300, 45, "-", 2},    {"D60-101 рама", 1400, 45, "|", 2},
    {"D60-201 импост", 1344, 90, "|", 1},  {"D60-301 створка", 630, 45, "-", 4},
    {"D60-301 створка", 1330, 45, "|", 4},
};

// The requests the calculation makes for the demo window: profiles, accessories with glazing, sash hardware.
struct Construction {
    // Held by reference, so the data object must outlive this one.
    MatListData& dm;
    // Number of groups gathered for the next request, and the index at which add writes. It has to
    // stay equal to the length of dm.CalcGroupNames.
    int rows = 0;
    long long requests = 0;

    // The name is appended while the other three lists are written by index, so one group is
    // described by the same position in all four. The largest request built here has 13 groups.
    void add(const QString& group, const QStringList& params, double qty, const QString& mark) {
        dm.CalcGroupNames << group;
        dm.CalcParamLists[std::size_t(rows)] = params;
        dm.CalcParamQty[std::size_t(rows)] = qty;
        dm.CalcParamRows[std::size_t(rows)] = ttipr{"0", mark, {}, {}, 90, 90, {}};
        ++rows;
    }
    // Queues one group under four names, from the most specific to the plain one: "Main" gives
    // DEMO 60_DEMO_Main, DEMO 60_Main, DEMO_Main and Main.
    void forms(const QString& name, const QStringList& params, double qty, const QString& mark) {
        for (const char* prefix : {"DEMO 60_DEMO_", "DEMO 60_", "DEMO_", ""})
            add(QString::fromUtf8(prefix) + name, params, qty, mark);
    }
    void send(MaterialList& list) {
        dm._GetMatList(list, 10000, dm.CalcGroupNames, dm.CalcParamLists, dm.CalcParamQty, dm.CalcParamRows,
                       true);
        // Only the names and the index are reset; entries left in the indexed lists are
        // overwritten by the next request's groups. Resetting one without the other would pair
        // names with the wrong parameters.
        dm.CalcGroupNames.clear();
        rows = 0;
        ++requests;
    }
    // The order of the values is fixed by position. The first row of the cut list gives 1300, 45,
    // 45, 0, 1, 1, 1, 0, 0, 0, 1: the fourth value is set for the mark "|", the fifth for "-".
    static QStringList rowParams(const CutRow& r) {
        const QString mark = QString::fromUtf8(r.mark);
        return {QString::number(r.length),
                QString::number(r.angle),
                QString::number(r.angle),
                mark == u"|" ? "1" : "0",
                mark == u"-" ? "1" : "0",
                "1",
                "1",
                "0",
                "0",
                "0",
                "1"};
    }
    // One construction makes eight requests: three gathered ones with 13, 13 and 8 groups, then
    // one single-group request for each of the five cut rows. The lists are reused between
    // iterations and therefore emptied first.
    void run(MaterialList& profiles, MaterialList& accessories, MaterialList& sashes) {
        profiles.clear();
        accessories.clear();
        sashes.clear();
        for (const auto& r : kCutList)
            add(QString::fromUtf8(r.article), rowParams(r), r.count, QString::fromUtf8(r.mark));
        forms("Main", {}, 1, "*");
        forms("MConstruction", {"1400", "1300", "0", "1"}, 1, " ");
        send(profiles);
        for (const auto& r : kCutList)
            add(QString::fromUtf8(r.article) + "p", rowParams(r), r.count, QString::fromUtf8(r.mark));
        for (int cell = 0; cell < 2; ++cell)
            forms("Steklop", {"0", "1", "0", "0", "1", "1", "1", "532", "1232"}, 1, " ");
        send(accessories);
        for (const char* opening : {"1", "0"})
            forms("SStvorka", {"1330", "630", opening, "0", "1", "0", "1", "0", "0", "1"}, 1, "*");
        send(sashes);
        // The one-group form, as the glazing units and the article prices use it.
        for (const auto& r : kCutList) {
            dm.GetMatList(accessories, 10000, QString::fromUtf8(r.article), rowParams(r), r.count, 45, 45,
                          "0", QString::fromUtf8(r.mark), true, {}, {});
            ++requests;
        }
    }
};

struct Result {
    // Starts above any real time, so the first run always replaces it.
    double bestSecondsPerConstruction = 1e300;
    double requests = 0;
    double nodes = 0;
    double evaluations = 0;
};

// Filled by the reporter and read by main after the runs. The key is the catalogue size, so the
// summary prints the smaller one first.
std::map<int, Result> g_results;
Snapshot g_demo;

class Capture : public benchmark::ConsoleReporter {
public:
    // Plain text, so that the summary lines below stay clean when read by scripts.
    Capture() : ConsoleReporter(OO_Tabular) {}

    // Keeps the fastest repetition of each size, since disturbances from the machine only add
    // time. Aggregates such as mean and median are skipped, as are failed runs and runs without
    // iterations, which would divide by zero. The base class still prints everything.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0)
                continue;
            // at() throws for a missing counter, so the benchmark body must set all four that are
            // read here.
            const int size = int(r.counters.at("materials").value);
            Result& res = g_results[size];
            // The accumulated time is in seconds whatever unit the benchmark displays.
            res.bestSecondsPerConstruction =
                std::min(res.bestSecondsPerConstruction, r.real_accumulated_time / double(r.iterations));
            res.requests = r.counters.at("requests").value;
            res.nodes = r.counters.at("nodes").value;
            res.evaluations = r.counters.at("evaluations").value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_matlist: no temporary folder\n");
        return 1;
    }
    try {
        g_demo = readDemo(dir.path());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_matlist: demo database: %s\n", e.what());
        return 1;
    }
    for (const int size : {10000, 50000}) {
        auto snapshot = catalogue(g_demo, size);
        // This only registers the body; it runs later, possibly several times per repetition while
        // the library looks for an iteration count. The captured pointer keeps the snapshot alive
        // until then.
        benchmark::RegisterBenchmark(
            ("DemoWindow/" + std::to_string(size)).c_str(),
            [snapshot, size](benchmark::State& state) {
                MatListData dm([snapshot]() -> std::unique_ptr<MatListRepository> {
                    return std::make_unique<SnapshotRepository>(snapshot);
                });
                dm.RuleParamNames = {"PSID", "C", "CT", "CV", "CN", "M", "F", "QTY", "ZS", "ZP", "MV"};
                dm.RuleParamValues = {"1", "1", "1", "0", "0", "1", "0", "1", "1.82", "5.4", "1"};
                // The caches are filled before the timed loop, otherwise loading, which grows with
                // the catalogue, would distort the ratio.
                dm.waitForCaches();
                MaterialList profiles, accessories, sashes;
                Construction c{dm};
                // Taken by value, so the figures from before the loop stay fixed and can be
                // subtracted afterwards.
                const MatListStats before = dm.stats();
                long long constructions = 0;
                for (auto _ : state) {
                    c.run(profiles, accessories, sashes);
                    ++constructions;
                    benchmark::DoNotOptimize(sashes.count());
                }
                const MatListStats& after = dm.stats();
                const double k = constructions ? 1.0 / double(constructions) : 0.0;
                state.counters["materials"] = size;
                state.counters["requests"] = double(c.requests) * k;
                state.counters["nodes"] = double(after.nodes - before.nodes) * k;
                state.counters["evaluations"] = double(after.evaluations - before.evaluations) * k;
            })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.5)
            ->Repetitions(5);
    }
    // Takes the library's own options out of argv. A filter among them can leave out one of the
    // sizes, in which case the check below ends the program with an error instead of a ratio.
    benchmark::Initialize(&argc, argv);
    Capture reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto small = g_results.find(10000);
    const auto large = g_results.find(50000);
    if (small == g_results.end() || large == g_results.end() || small->second.requests == 0) {
        std::fprintf(stderr, "bench_matlist: no results\n");
        return 1;
    }
    for (const auto& [size, r] : g_results)
        std::printf(
            "materials %d: per construction %.0f requests, %.0f nodes, %.0f evaluator calls; %.2f us per "
            "request\n",
            size, r.requests, r.nodes, r.evaluations, r.bestSecondsPerConstruction / r.requests * 1e6);
    // A value near 1 means the time hardly depends on the catalogue: 12 us per request against 10
    // us gives 1.20, for five times the materials.
    const double ratio = (large->second.bestSecondsPerConstruction / large->second.requests) /
                         (small->second.bestSecondsPerConstruction / small->second.requests);
    std::printf("ratio: %.2f\n", ratio);
    return 0;
}
