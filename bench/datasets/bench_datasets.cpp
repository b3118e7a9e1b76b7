// Client dataset speed on an orders table of 100,000 rows: filling a dataset from the database and
// from rows already fetched, sorting it by two fields and locating a row, beside a raw fetch of the
// same rows through the database layer. The summary at the end gives the times in milliseconds; a
// sort must stay under 200 ms and the last line is the dataset fill over the raw fetch.

#include "common/timing.h"
#include "data/trmsrv.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/inmemoryprovider.h"
#include "platform/fb/fb.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace dataset;

namespace {

constexpr int kRows = 100000;

// The columns of OFFERS, with their types.
std::vector<FieldDef> offersColumns() {
    using T = FieldType;
    // The order matters beyond this list: the rows are generated in it, the table is created from
    // it and the INSERT binds by position. ID must stay first, since the locate runs read it as
    // column 0.
    std::vector<FieldDef> f = {{"ID", T::Integer, 0, true, true}, {"NOACT", T::Integer},
                               {"ACTDATE", T::DateTime},          {"NONAKL", T::Integer},
                               {"NOTEXT", T::String, 50},         {"NOBILL", T::Integer},
                               {"MENEGERNAME", T::String, 50},    {"CONSTRUCTNAME", T::String, 50},
                               {"MAKERID", T::Integer},           {"CUSTOMERADDR", T::String, 255},
                               {"CUSTOMERTEL", T::String, 50},    {"ZREADYD", T::DateTime},
                               {"ZREM", T::String, 255},          {"DATEOUT", T::DateTime}};
    for (int i = 0; i <= 5; ++i)
        f.push_back({QStringLiteral("ZRES%1").arg(i), T::String, 50});
    const std::vector<FieldDef> rest = {
        {"PNO", T::Integer},          {"PROFNAME", T::String, 50}, {"FURNNAME", T::String, 50},
        {"COLORNAME", T::String, 50}, {"ZSQR", T::Double},         {"ZQTY", T::Integer},
        {"ZSUM", T::Double},          {"OE", T::Double},           {"PAYDATE", T::DateTime},
        {"PAY1", T::Double},          {"PAY2", T::Double},         {"PAY3", T::Double},
        {"OFFERTYPEID", T::Integer},  {"MANDATA", T::DateTime},    {"MANID", T::Integer},
        {"ZMAKE", T::Integer},        {"STATUSID", T::Integer},    {"COLOR", T::Integer},
        {"OS", T::String, 50},        {"OSDATE", T::DateTime},     {"ZON", T::String, 50},
        {"ONDATE", T::DateTime},      {"CLIENTID", T::Integer},    {"CLIENTNAME", T::String, 50},
        {"ZTYPE", T::Integer}};
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

// Gives one row per ID from 1 to kRows, its values in the order of the columns. The row at index i
// therefore has ID i + 1: index kRows - 7 = 99993 holds ID 99994.
std::vector<std::vector<QVariant>> offersRows(const std::vector<FieldDef>& columns) {
    static const char16_t* const surnames[] = {u"Иванов",   u"Петров",     u"Сидоров",  u"Коваленко",
                                               u"Шевченко", u"Бондаренко", u"Ткаченко", u"Кравченко",
                                               u"Олейник",  u"Мельник",    u"Лысенко",  u"Руденко",
                                               u"Савченко", u"Марченко",   u"Кузьменко"};
    static const char16_t* const profiles[] = {u"Rehau Euro 60", u"KBE 70", u"WDS 400", u"Veka Softline",
                                               u"ALT W72"};
    // The fixed seed gives the same data on each run, so that times can be compared. Adding or
    // moving a column shifts the draws that follow it and so changes the data.
    std::mt19937 rnd(42);
    const QDateTime start(QDate(2020, 1, 1), QTime(9, 0));
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(kRows);
    for (int id = 1; id <= kRows; ++id) {
        std::vector<QVariant> row;
        row.reserve(columns.size());
        // Drawn once per row, before the columns. 15 surnames with 30 initials make at most 450
        // names, so about 222 rows share each one and the sort by CLIENTNAME has many ties left
        // for ZSUM to settle.
        const QString client =
            QString::fromUtf16(surnames[rnd() % 15]) + u' ' + QChar(u'А' + int(rnd() % 30)) + u'.';
        for (const FieldDef& c : columns) {
            // The named columns come first, then the types. A ZRES column is left null in about
            // two rows of three; in the others its test fails and the switch below gives it text
            // like any other string column.
            if (c.name == u"ID")
                row.emplace_back(id);
            else if (c.name == u"CLIENTNAME")
                row.emplace_back(client);
            else if (c.name == u"PROFNAME")
                row.emplace_back(QString::fromUtf16(profiles[rnd() % 5]));
            else if (c.name.startsWith(u"ZRES") && rnd() % 3 != 0)
                row.emplace_back();
            else
                switch (c.type) {
                case FieldType::Integer:
                    row.emplace_back(int(rnd() % 1000));
                    break;
                case FieldType::Double:
                    row.emplace_back(double(rnd() % 10000000) / 100.0);
                    break;
                case FieldType::DateTime:
                    // Five years of 365 days are 157,680,000 seconds, which still fits an int; the
                    // dates run from 1 January 2020 to 30 December 2024.
                    row.emplace_back(start.addSecs(qint64(rnd() % (5 * 365 * 86400))));
                    break;
                default:
                    // The longest text, such as "CONSTRUCTNAME 4999", has 18 characters and so
                    // fits the smallest string column of 50.
                    row.emplace_back(QStringLiteral("%1 %2").arg(c.name).arg(rnd() % 5000));
                }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Generated on the first call and kept until the program ends. The in-memory runs and the database
// table both take their rows from here, so their times are for the same data.
InMemoryProvider& source() {
    static InMemoryProvider provider = [] {
        auto columns = offersColumns();
        InMemoryProvider p("dsp_offers", columns);
        p.rows() = offersRows(columns);
        return p;
    }();
    return provider;
}

QString sqlType(const FieldDef& f) {
    switch (f.type) {
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::DateTime:
        return QStringLiteral("DATE"); // a time stamp in dialect 1
    default:
        return QStringLiteral("VARCHAR(%1)").arg(f.size);
    }
}

// The generated table in an offers database of its own, read through the server data module.
class OffersDatabase {
public:
    // Works in two stages: a connection of its own creates and fills the file and detaches, and
    // only then does the server module connect to the same folder. Throws when the folder or the
    // database cannot be made; main turns that into exit code 2.
    OffersDatabase() {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary folder");
        fb::ConnectParams params;
        params.database = dir_.filePath(data::kOffersFile);
        // Must agree with sqlType: only in dialect 1 does DATE keep the time of day that the
        // generated rows carry.
        params.dialect = 1;
        fb::Database db;
        db.create(params);
        const std::vector<FieldDef>& columns = source().fields();
        QStringList defs, marks;
        for (const FieldDef& f : columns) {
            defs << f.name + u' ' + sqlType(f);
            marks << QStringLiteral("?");
        }
        {
            // The table gets a transaction of its own, because Firebird makes a new table usable
            // by other statements only once its creation is committed.
            fb::Transaction tr(db);
            tr.start();
            db.executeImmediate(tr, QStringLiteral("CREATE TABLE OFFERS (%1)").arg(defs.join(u',')));
            tr.commit();
        }
        fb::Transaction tr(db);
        tr.start();
        // Prepared once and executed for each row. Without a column list the values go in by
        // position, one mark per column definition.
        fb::Statement insert(tr, QStringLiteral("INSERT INTO OFFERS VALUES (%1)").arg(marks.join(u',')));
        for (const auto& row : source().rows()) {
            for (std::size_t c = 0; c < row.size(); ++c)
                insert.bind(int(c), row[c]);
            insert.execute();
        }
        tr.commit();
        db.detach();

        srv_.DbFolderGlobal = dir_.path();
        srv_.DbFolderOffers = dir_.path();
        srv_.SetupConnections();
        // The table is registered by its bare name, while rawFetch and bind ask for it as
        // dsp_offers.
        srv_.RegisterTable(data::DbOffers, QStringLiteral("offers"));
    }

    // Reads the whole table into a result and keeps only the count: the floor that the dataset
    // fill is measured against.
    std::size_t rawFetch() { return srv_.fetch(QStringLiteral("dsp_offers")).rows.size(); }

    // The tag and the provider name are set first, because BindClientDataSet is given nothing but
    // the dataset.
    void bind(DataSet& ds) {
        ds.setTag(data::DbOffers);
        ds.setProviderName(QStringLiteral("dsp_offers"));
        srv_.BindClientDataSet(ds);
    }

private:
    // Declared before srv_, so that the server module is destroyed before the folder is removed.
    QTemporaryDir dir_;
    data::TRMSRV srv_;
};

// Built on the first call. If the constructor throws, the exception reaches the caller and a later
// call would try again, which is why main makes the first call inside its try block.
OffersDatabase& database() {
    static OffersDatabase db;
    return db;
}

void BM_RawFetchFromDatabase(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(database().rawFetch());
}

void BM_DataSetFillFromDatabase(benchmark::State& state) {
    DataSet ds("offers");
    database().bind(ds);
    for (auto _ : state) {
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
        // Closing is left out of the time, but it has to happen: the next open must fetch the rows
        // again.
        state.PauseTiming();
        ds.close();
        state.ResumeTiming();
    }
}

// Hands over rows fetched beforehand, so that opening measures the dataset's own work.
class Prefetched : public Provider {
public:
    QString name() const override { return QStringLiteral("dsp_offers"); }
    // Moves the rows out, so one filling of next serves one open; fillFrom must run again before
    // the following one.
    FetchResult fetch(const FetchRequest&) override { return std::move(next); }
    std::vector<ApplyResult> apply(const std::vector<Change>&) override { return {}; }
    FetchResult next;
};

// Refills the provider and leaves the dataset closed, so that the next open does a full fill.
// Copying the rows out of the source happens here, which is why callers keep this call out of the
// timed part.
void fillFrom(DataSet& ds, const std::shared_ptr<Prefetched>& p) {
    p->next = source().fetch({});
    ds.close();
    ds.setProvider(p);
}

// Times the fetch that fillFrom does untimed, so the cost left out of BM_DataSetFill can still be
// seen.
void BM_ProviderFetch(benchmark::State& state) {
    for (auto _ : state) {
        FetchResult r = source().fetch({});
        benchmark::DoNotOptimize(r.rows.data());
    }
}

void BM_DataSetFill(benchmark::State& state) {
    auto p = std::make_shared<Prefetched>();
    DataSet ds("offers");
    for (auto _ : state) {
        state.PauseTiming();
        fillFrom(ds, p);
        state.ResumeTiming();
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
    }
}

void BM_SortByTwoFields(benchmark::State& state) {
    auto p = std::make_shared<Prefetched>();
    DataSet ds("offers");
    fillFrom(ds, p);
    ds.open();
    for (auto _ : state) {
        ds.setIndex("CLIENTNAME;ZSUM", "ZSUM");
        state.PauseTiming();
        // Drops the index untimed, so that each timed setIndex starts from the unsorted dataset
        // and not from its own earlier result.
        ds.setIndexFieldNames({});
        state.ResumeTiming();
    }
}

void BM_LocatePrefixIgnoringCase(benchmark::State& state) {
    auto p = std::make_shared<Prefetched>();
    DataSet ds("offers");
    fillFrom(ds, p);
    ds.open();
    // A client near the end of the table, by the start of the name in another case.
    const QString wanted =
        source().rows()[kRows - 7][std::size_t(ds.fieldByName("CLIENTNAME").index())].toString();
    const int id = source().rows()[kRows - 7][0].toInt();
    for (auto _ : state) {
        state.PauseTiming();
        // The previous pass left the cursor on the row it found; each search starts from the first
        // record instead.
        ds.first();
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            ds.locate("ID;CLIENTNAME", QVariantList{id, wanted.toUpper().left(5)}, {true, true}));
    }
}

// The pass counts are fixed, since the library would otherwise repeat a benchmark until it had
// enough timed work, and the untimed refills would stretch the run.
BENCHMARK(BM_RawFetchFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetFillFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProviderFetch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DataSetFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SortByTwoFields)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LocatePrefixIgnoringCase)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    source(); // generate the table and the database before timing anything
    try {
        database();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot create the benchmark database: %s\n", e.what());
        return 2;
    }
    // Command-line filters apply to these benchmarks only; the summary below is measured in any
    // case.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto p = std::make_shared<Prefetched>();
    DataSet ds("offers");
    const double fetch = bench::medianMs(
        5, [] {}, [] { benchmark::DoNotOptimize(source().fetch({}).rows.size()); });
    // The last run leaves ds open and filled, which the sort, the field lookup and the locate
    // below depend on.
    const double fill = bench::medianMs(
        5, [&] { fillFrom(ds, p); }, [&] { ds.open(); });
    // Each run clears the index first, so five real sorts are timed and the third fastest is
    // reported.
    const double sort = bench::medianMs(
        5, [&] { ds.setIndexFieldNames({}); }, [&] { ds.setIndex("CLIENTNAME;ZSUM", "ZSUM"); });
    const QString last = source().rows().back()[std::size_t(ds.fieldByName("CLIENTNAME").index())].toString();
    const int lastId = source().rows().back()[0].toInt();
    // The last timed sort left its index in place; clearing it makes the locate run on the
    // unsorted dataset.
    ds.setIndexFieldNames({});
    const double locate = bench::medianMs(
        5, [&] { ds.first(); },
        [&] {
            ds.locate("ID;CLIENTNAME", QVariantList{lastId, last.toUpper().left(4)}, {true, true});
        });
    std::printf("rows: %zu, fields: %d\n", source().rows().size(), ds.fieldCount());
    std::printf("in-memory provider fetch: %.1f ms\n", fetch);
    std::printf("dataset fill: %.1f ms\n", fill);
    std::printf("sort by two fields: %.1f ms (limit 200 ms)%s\n", sort, sort < 200 ? "" : " TOO SLOW");
    std::printf("locate: %.1f ms\n", locate);

    DataSet fromDb("offers");
    database().bind(fromDb);
    const double raw = bench::medianMs(
        3, [] {}, [] { benchmark::DoNotOptimize(database().rawFetch()); });
    // Closing comes before each open, so the dataset is still open after the last run and its
    // record count can be printed.
    const double dbFill = bench::medianMs(
        3, [&] { fromDb.close(); }, [&] { fromDb.open(); });
    std::printf("raw fetch through the database layer: %.1f ms\n", raw);
    std::printf("dataset fill from the database: %.1f ms (%d rows)\n", dbFill, fromDb.recordCount());
    std::printf("ratio: %.2f\n", dbFill / raw);
    // Only the sort decides the result of a finished run; the other times are just printed. Code 1
    // also stands for unrecognized arguments, 2 for a database that could not be made.
    return sort < 200 ? 0 : 1;
}
