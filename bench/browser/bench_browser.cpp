// The order browser's first page over 100,000 orders: the list read, filtered to the browser's
// mode and sorted, the totals line, and the pictures of the current order's constructions; beside
// a raw fetch of the same rows and pictures through the database layer. The last line is the
// browser over the raw fetch (at most 2). Then the list sorted by a text column as a click on its
// title sorts it, beside a plain sort of the same texts by the same comparison from the same order,
// and a bare sort of them by code units.

#include "base/prompt.h"
#include "common/timing.h"
#include "components/gridsort.h"
#include "data/jpegcodec.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "orders/offerbrowserstate.h"
#include "platform/fb/fb.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kOrders = 100000;
constexpr int kConstructions = 6;

class SilentPrompt : public base::Prompt {
public:
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString&) override {}
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

} // namespace

int main() {
    QTemporaryDir dir;
    data::createShippedDatabases(dir.path());
    auto srv = std::make_unique<data::TRMSRV>();
    srv->DbFolderGlobal = dir.path();
    srv->DbFolderOffers = dir.path();
    if (srv->Login("DEMO", "demo") != 0) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    {
        // One statement fills the table: orders of five years, a tenth of them calculations.
        fb::Transaction& tr = srv->transaction(data::DbOffers);
        fb::execute(
            tr, QStringLiteral(
                    "execute block as declare i integer = 1; begin "
                    "while (i <= %1) do begin "
                    "insert into OFFERS (ID, NONAKL, NOTEXT, ACTDATE, ZTYPE, STATUSID, CLIENTID, ZQTY, ZSQR, "
                    "OE, ZSUM, ZREM, MENEGERNAME) values (:i, :i, 'N' || :i, cast('01.01.2021' as date) + "
                    "mod(:i, 1800), iif(mod(:i, 10) = 0, 1, 0), 0, 1, mod(:i, 7) + 1, mod(:i, 13) * 0.5, "
                    "mod(:i, 5), mod(:i, 1000) * 10.5, 'примечание ' || :i, 'Мария'); i = i + 1; end end")
                    .arg(kOrders));
        QImage picture(193, 168, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QByteArray jpeg = data::encodeJpeg(picture);
        for (int c = 1; c <= kConstructions; ++c)
            fb::execute(tr, QStringLiteral("insert into CONSTRUCTIONS (ID, PID, CONSTR) values (?, ?, ?)"),
                        {c, kOrders - 1, jpeg});
        tr.commitRetaining();
    }
    SilentPrompt prompt;
    data::TDM dm(*srv, data::TDM::Services{prompt, {}, 0, 1});
    dm.DataModuleCreate();
    orders::BrowserOptions options;

    auto decodePictures = [](const std::vector<QByteArray>& blobs) {
        int n = 0;
        for (const QByteArray& b : blobs)
            n += data::decodeJpeg(b).isNull() ? 0 : 1;
        return n;
    };

    // The browser: the list read again, its mode's filter and sort, the totals, the pictures.
    const double browser = bench::medianMs(5, [&] {
        orders::OfferBrowserState b(dm, *srv, prompt, options, orders::ViewOrders);
        dm.offers->refresh();
        b.FormCreate();
        dm.offers->setIndexFieldNames(QStringLiteral("ACTDATE;NONAKL"));
        b.FormShow();
        dm.offers->locate(QStringLiteral("ID"), kOrders - 1);
        dm.ds_offersDataChange();
        b.CalcOfParams();
        std::vector<QByteArray> blobs;
        const dataset::Field& pic = dm.constructions->fieldByName(QStringLiteral("CONSTR"));
        for (int r = 0; r < dm.constructions->recordCount(); ++r)
            blobs.push_back(dm.constructions->valueAt(r, pic).toByteArray());
        if (decodePictures(blobs) != kConstructions)
            std::fprintf(stderr, "pictures missing\n");
        dm.offers->setIndexFieldNames(QString());
    });
    // The raw fetch: the same orders and pictures through the database layer, decoded the same.
    const double raw = bench::medianMs(5, [&] {
        std::size_t rows = 0;
        {
            fb::Statement s(srv->transaction(data::DbOffers),
                            QStringLiteral("select * from OFFERS where ZTYPE = 0 order by ACTDATE, NONAKL"));
            s.execute();
            while (s.next())
                ++rows;
        }
        std::vector<QByteArray> blobs;
        fb::Statement s(srv->transaction(data::DbOffers),
                        QStringLiteral("select CONSTR from CONSTRUCTIONS where PID = ?"));
        s.bind(0, kOrders - 1);
        s.execute();
        while (s.next())
            blobs.push_back(s.value(0).toByteArray());
        if (rows == 0 || decodePictures(blobs) != kConstructions)
            std::fprintf(stderr, "raw fetch incomplete\n");
    });
    // A click on the title of a text column of "Заказы", then on another: each a full sort. Before
    // each click the column's texts are taken in the order shown, for the plain sort below.
    orders::OfferBrowserState sorted(dm, *srv, prompt, options, orders::ViewOrders);
    sorted.FormCreate();
    sorted.FormShow();
    struct Shown {
        QVariant value;
        int stored; // the row's place in the table, which breaks ties
    };
    std::vector<std::vector<Shown>> before;
    int click = 0;
    auto column = [&] { return click % 2 ? QStringLiteral("ZREM") : QStringLiteral("NOTEXT"); };
    const double columnSort = bench::medianMs(
        7,
        [&] {
            ++click;
            const dataset::Field& f = dm.offers->fieldByName(column());
            std::vector<Shown> texts;
            for (int r = 0; r < dm.offers->recordCount(); ++r)
                texts.push_back({dm.offers->valueAt(r, f), dm.offers->bookmarkAt(r).value_or(r)});
            before.push_back(std::move(texts));
        },
        [&] { components::sortByColumn(*dm.offers, column(), false); });
    // The floor: the same texts from the same order, sorted by the comparison the user gets (nulls
    // first, case folded, then exact code units, then the stored order), each text folded once.
    std::size_t next = 0;
    const double plainSort = bench::medianMs(7, [&] {
        struct Key {
            bool null;
            QString folded;
            QString text;
            int stored;
        };
        std::vector<Key> keys;
        keys.reserve(before[next].size());
        for (const Shown& s : before[next]) {
            const QString t = s.value.toString();
            keys.push_back({!s.value.isValid() || s.value.isNull(), t.toCaseFolded(), t, s.stored});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.null != b.null)
                return a.null;
            if (const int c = a.folded.compare(b.folded))
                return c < 0;
            if (const int c = a.text.compare(b.text))
                return c < 0;
            return a.stored < b.stored;
        });
        ++next;
    });
    // A bare sort of the texts from a shuffle: code units only, no case, no ties.
    std::vector<QString> bare;
    for (const Shown& s : before.front())
        bare.push_back(s.value.toString());
    const double bareSort = bench::medianMs(
        7, [&] { std::shuffle(bare.begin(), bare.end(), std::mt19937(7)); },
        [&] { std::sort(bare.begin(), bare.end()); });

    std::printf("browser first page over %d orders: %.1f ms\n", kOrders, browser);
    std::printf("raw fetch of the same rows and pictures: %.1f ms\n", raw);
    std::printf("sort of %d orders by a text column: %.1f ms, a plain sort of the same texts: %.1f ms\n",
                dm.offers->recordCount(), columnSort, plainSort);
    std::printf("a bare code-unit sort of the same texts from a shuffle: %.1f ms\n", bareSort);
    std::printf("ratio: %.2f\n", raw > 0 ? browser / raw : 0.0);
    return 0;
}
