// The road of an order between two installations: a buffered construction saved as a new order,
// listed with its picture, its commercial offer printed to PDF, written to an order file and read
// into a second, fresh installation with the same constructions, prices and totals. A step that
// drops a list, a picture, a price or a total on the way fails here although each library passes
// alone.
#include "catalogue/streamcompression.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "offers/bufferwindowstate.h"
#include "offers/orderfileexchange.h"
#include "offers/orderprinting.h"
#include "offers/reportbufferprinter.h"
#include "components/bookmarklist.h"
#include "offersfixture.h"
#include "platform/report/reportrenderer.h"
#include "platform/text/text.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace offers;
using namespace offerstest;

namespace {

// The painter of the PDF needs an application; another test of the binary may have made it.
void application() {
    static int argc = 1;
    static char name[] = "offers_roundtrip";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv); // lives as long as the process
}

// One installation: its own demo databases and a logged-in session.
struct Installation {
    testsupport::TempFolder dir;
    RecordingPrompt prompt;
    std::unique_ptr<data::TRMSRV> srv;
    std::unique_ptr<data::TDM> dm;
    std::unique_ptr<DbConstructionStore> store;
    panel::OfferBuffer buffer;

    Installation() : buffer(QString()) {
        data::createShippedDatabases(dir.path());
        srv = std::make_unique<data::TRMSRV>();
        srv->DbFolderGlobal = dir.path();
        srv->DbFolderOffers = dir.path();
        srv->ComputerName = QStringLiteral("PC");
        if (srv->Login("DEMO", "demo") != 0)
            throw std::runtime_error("login failed");
        dm = std::make_unique<data::TDM>(*srv, data::TDM::Services{prompt, {}, 0, 1});
        dm->DataModuleCreate();
        store = std::make_unique<DbConstructionStore>(*srv);
    }
    long long value(const QString& sql, const std::vector<QVariant>& v = {}) {
        const auto r = fb::selectValue(srv->transaction(data::DbOffers), sql, v);
        return r && !r->isNull() ? r->toLongLong() : -1;
    }
};

// The commercial offer's lists of one construction as the offer table writes them.
std::array<QStringList, 10> offerLists(const QString& name, double amount, int pieces) {
    std::array<QStringList, 10> l;
    l[0] = QStringList{name, "DEMO 60", "Белый"};
    l[1] = QStringList{name};
    l[3] = QStringList{text::formatNumber(amount, 2, u',')};
    QStringList l7{"0", "1,96", "", "", QString::number(pieces), QString::number(pieces)};
    while (l7.size() < 19)
        l7 << "";
    l7 << "1,5";
    l[7] = l7;
    l[8] = QStringList{text::formatNumber(amount, 2, u',')};
    return l;
}

// Recalculating reads the construction's price back from its model text, as a price list would
// price the same construction in any installation with the same reference data.
class SamePrices : public ConstructionRecalculator {
public:
    StoredConstruction recalculate(const QByteArray& model, long long orderId) override {
        const QList<QByteArray> parts = catalogue::InflateOrPlain(model).split(';');
        StoredConstruction c;
        c.orderId = orderId;
        const auto l = offerLists(QString::fromUtf8(parts[0]), parts[1].toDouble(), parts[2].toInt());
        for (int k = 0; k <= 8; ++k)
            c.lists[std::size_t(k)] = l[std::size_t(k)];
        c.picture = QImage(193, 168, QImage::Format_RGB32);
        c.picture.fill(Qt::gray);
        c.profSysName = "DEMO 60";
        c.reportValues[0][0] = parts[2].toInt();
        return c;
    }
};

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Before, no road led from the buffer to a stored, printed and exchanged order.
TEST(OrderRoundTrip, BufferToOrderToPdfToOrderFileToASecondInstallation) {
    application();
    Installation a;
    struct Entry {
        const char* name;
        double amount;
        int pieces;
    };
    for (const Entry& e : {Entry{"Окно 1400x1400", 812.40, 1}, Entry{"Дверь балконная", 1203.15, 2}}) {
        const int k = a.buffer.count() + 1;
        panel::Buf& b = a.buffer.slot(k);
        b.used = true;
        b.offerLists = offerLists(QString::fromUtf8(e.name), e.amount, e.pieces);
        b.picture = QImage(193, 168, QImage::Format_RGB32);
        b.picture.fill(Qt::white);
        b.profSysId = 1;
        b.profSysName = "DEMO 60";
        catalogue::CompressStream(QString::fromUtf8("%1;%2;%3").arg(QString::fromUtf8(e.name)).arg(e.amount).arg(e.pieces).toUtf8(),
                                  b.model);
        a.buffer.setCount(k);
    }
    // Saved from the buffer window as a new order.
    BufferWindowState::Services bs{*a.dm, *a.srv, a.prompt, a.buffer, *a.store, nullptr, {}, {}, {}, {}, {}, {}};
    bs.header = [] {
        panel::OrderHeaderVars h;
        h.NONAKL = "15";
        h.ClientID = 1;
        return h;
    };
    BufferWindowState window(std::move(bs));
    window.FormCreate();
    const auto orderId = window.SaveOfferA();
    ASSERT_TRUE(orderId);
    // The browser lists it, with a picture for each construction.
    ASSERT_EQ(a.dm->offers->value("ID").toLongLong(), *orderId);
    a.dm->ds_offersDataChange();
    ASSERT_EQ(a.dm->constructions->recordCount(), 2);
    for (long long id : a.store->constructionIds(*orderId))
        EXPECT_FALSE(a.store->picture(id).isNull());

    // "Просмотр": the commercial offer of the stored order, to PDF.
    reports::TReportsF centre(reports::ReportFolders{});
    reports::ReportVariables vars;
    reports::ReportVariableInputs inputs;
    inputs.header.NoNakl = "15";
    vars.SetReportVariables(true, inputs);
    ReportBufferPrinter printer(centre, vars, a.buffer);
    report::PreparedReport shown;
    printer.show = [&](const report::PreparedReport& r) { shown = r; };
    OrderPrinting::Services ps{*a.dm, *a.srv, a.prompt, a.buffer, *a.store, &printer, nullptr, {}, 0, {}};
    OrderPrinting printing(std::move(ps));
    ASSERT_TRUE(printing.ViewCurOfferA());
    ASSERT_FALSE(shown.isEmpty());
    const QString pdf = QDir(a.dir.path()).filePath("offer.pdf");
    report::exportPdf(shown, pdf, 96);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Коммерческое предложение"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("15"))) << text.toStdString();
    // The user's own buffer entries are untouched by the print.
    EXPECT_EQ(a.buffer.count(), 2);

    // Written to an order file ...
    OrderFileExchange::Services fa{*a.dm, *a.srv, a.prompt, *a.store, {}, {}, nullptr, {}, {}, {}};
    fa.offerPages = [&](long long id) { return printing.offerPages(id).value_or(QByteArray()); };
    OrderFileExchange exportA(std::move(fa));
    const QString file = QDir(a.dir.path()).filePath("order.rmo");
    ASSERT_EQ(exportA.SaveOffersA(file, {*orderId}), QStringList{file});

    // ... and read into a second, fresh installation.
    Installation b;
    SamePrices recalc;
    OrderFileExchange::Services fb_{*b.dm, *b.srv, b.prompt, *b.store, {}, {}, &recalc, {}, {}, {}};
    int previews = 0;
    fb_.showPages = [&](const QByteArray& pages) {
        previews += reports::TReportsF::UnpackPreparedPages(pages).isEmpty() ? 0 : 1;
        return true;
    };
    OrderFileExchange importB(std::move(fb_));
    const auto loaded = importB.LoadOfferA({file});
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(previews, 1);
    const long long copy = loaded[0];
    const std::vector<long long> from = a.store->constructionIds(*orderId), to = b.store->constructionIds(copy);
    ASSERT_EQ(to.size(), from.size());
    for (std::size_t i = 0; i < from.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.store->model(to[i]), a.store->model(from[i]));
        const ConstructionLists la = a.store->LoadConstructionLists(from[i]), lb = b.store->LoadConstructionLists(to[i]);
        EXPECT_EQ(lb[0], la[0]);
        EXPECT_EQ(lb[8], la[8]); // the price
        EXPECT_EQ(lb[7], la[7]);
    }
    for (const char* totals : {"ZSUM * 100", "ZSQR * 100", "OE * 100"}) {
        const QString sql = QStringLiteral("select cast(%1 as integer) from OFFERS where ID = ?").arg(QString::fromLatin1(totals));
        EXPECT_EQ(b.value(sql, {copy}), a.value(sql, {*orderId})) << totals;
    }
    EXPECT_EQ(b.value("select ZQTY from OFFERS where ID = ?", {copy}), a.value("select ZQTY from OFFERS where ID = ?", {*orderId}));
    EXPECT_EQ(b.value("select NONAKL from OFFERS where ID = ?", {copy}), 15);
    // The client of the first installation is found by name in the second.
    EXPECT_EQ(b.value("select CLIENTID from OFFERS where ID = ?", {copy}), 1);
    EXPECT_TRUE(a.prompt.errors.isEmpty()) << a.prompt.errors.join('\n').toStdString();
    EXPECT_TRUE(b.prompt.errors.isEmpty()) << b.prompt.errors.join('\n').toStdString();
}

} // namespace
