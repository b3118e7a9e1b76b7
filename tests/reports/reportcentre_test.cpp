// Without these, a firm's own template could lose to the built-in one (or to the wrong override), a
// variant could stick to later prints, stored page sets could come back damaged, and grouped offers
// printed from the browser would leave no trace in the audit log.
#include "constructionfile/streamcompression.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/report/reportrenderer.h"
#include "platform/settings/registry.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scripttable.h"
#include "support/tempdb.h"
#include "support/reporttexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// A one-line template that says where it came from.
QByteArray markedTemplate(const QString& mark) {
    // `arg` replaces %1 at once, while [CustName] stays for the print. A result such as "file
    // Иванов" therefore proves both which source was used and that the data reached it.
    return QStringLiteral(R"({"format":"ramoset-report","version":1,"page":{"width":100,"height":50},
        "bands":[{"type":"child","height":10,"objects":[{"type":"text","x":0,"y":0,"w":80,"h":8,"text":"%1 [CustName]"}]}]})")
        .arg(mark)
        .toUtf8();
}

// Packs a template the way a stored USERPARAMS row can hold it. The tests also put plain text in a
// row, so compression is one accepted form.
QByteArray compressed(const QByteArray& bytes) {
    QByteArray out;
    catalogue::CompressStream(bytes, out, 3);
    return out;
}

// Stands in for the table of stored templates and records the ids asked for, so a test can check
// which rows were looked up, in what order and how often.
class FakeUserParams : public UserParamsSource {
public:
    // An id missing from the map and an id mapped to nullopt give the same answer; the second form
    // stands for a row whose content is null.
    std::map<int, std::optional<QByteArray>> rows;
    std::vector<int> asked;
    std::optional<QByteArray> userParam(int id) override {
        asked.push_back(id);
        const auto it = rows.find(id);
        return it == rows.end() ? std::nullopt : it->second;
    }
};

// Creates the parent folder first, because SetUp makes REPORTS but not the client's folder. An
// existing file is overwritten. A failed ASSERT leaves this helper only; the calling test runs on.
void writeFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The first text a prepared report prints.
QString firstText(const report::PreparedReport& r) {
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                return t->text;
    // An empty string for a report without texts lets the caller's comparison fail with a readable
    // message instead of reading past the end.
    return {};
}

// Looks for a part of a text, since templates print values inside longer lines such as "Заказчик:
// Сидоров".
bool contains(const std::vector<QString>& texts, const QString& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
}

// Each test gets its own temporary folder with an empty REPORTS and client number 7, so overrides
// written by one test can't reach another.
class ReportCentreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.reportsFolder = dir.file(QStringLiteral("REPORTS"));
        folders.clientsFolder = dir.file(QStringLiteral("clients"));
        folders.clientNumber = 7;
        QDir().mkpath(folders.reportsFolder);
    }
    QString reportsFile(const QString& n) const { return QDir(folders.reportsFolder).filePath(n); }
    QString clientFile(const QString& n) const { return QDir(folders.clientReportsFolder()).filePath(n); }

    // Prepares a report from data that know a single name, CustName, in either case. Other names
    // get nullopt, meaning that the data have no value for them.
    report::PreparedReport print(TReportsF& centre, const QString& name) {
        HandlerDataSource data([](const QString& n) -> std::optional<QString> {
            if (n.compare(QStringLiteral("CustName"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("Иванов");
            return std::nullopt;
        });
        return centre.Prepare(name, data);
    }

    testsupport::TempFolder dir;
    ReportFolders folders;
    // Takes part only where a test passes `&params` to the centre; the tests that give just
    // `folders` run without stored rows.
    FakeUserParams params;
};

} // namespace

// Checks the list of built-ins against what the centre has loaded, by name and tag, so a template
// added to or dropped from one side shows up here.
TEST_F(ReportCentreTest, EveryBuiltInTemplateLoadsAndTheCustomerDocumentsStartEmpty) {
    TReportsF centre(folders);
    ASSERT_EQ(centre.templateNames().size(), 14);
    for (const BuiltInTemplate& b : builtInTemplates()) {
        SCOPED_TRACE(b.name.toStdString());
        EXPECT_EQ(centre.tagOf(b.name), b.tag);
        // The prefix covers each template whose name begins with "custdocuments". These start
        // without content, and printing one gives an empty report instead of an error.
        const bool customerDocs = b.name.startsWith(u"custdocuments");
        EXPECT_EQ(centre.Template(b.name).isEmpty(), customerDocs);
        EXPECT_EQ(builtInTemplate(b.name).name, b.name);
    }
    EXPECT_TRUE(print(centre, QStringLiteral("custdocuments")).isEmpty());
    EXPECT_THROW(centre.Template(QStringLiteral("nosuchreport")), report::EReportError);
}

// The sources rank as stored row, then REPORTS file, then client file, and a later one replaces an
// earlier one. The cases include gaps, such as a row and a client file with no REPORTS file
// between them.
TEST_F(ReportCentreTest, TheLastOverrideSourceFoundWins) {
    struct Case {
        const char* name;
        bool row, file, client;
        const char* expected;
    };
    const Case cases[] = {
        {"none", false, false, false, "Коммерческое предложение"},
        {"row only", true, false, false, "row"},
        {"row and file", true, true, false, "file"},
        {"all three", true, true, true, "client"},
        {"file only", false, true, false, "file"},
        {"client only", false, false, true, "client"},
        {"row and client", true, false, true, "client"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case, because a file left by the previous case would act as an
        // override in the next.
        testsupport::TempFolder caseDir;
        ReportFolders f{caseDir.file(QStringLiteral("REPORTS")), caseDir.file(QStringLiteral("clients")), 7};
        FakeUserParams rows;
        // 650 is the row id belonging to "offer"; the check on `asked` below relies on the same
        // number.
        if (c.row)
            rows.rows[650] = compressed(markedTemplate(QStringLiteral("row")));
        if (c.file)
            writeFile(QDir(f.reportsFolder).filePath(QStringLiteral("offer.json")),
                      markedTemplate(QStringLiteral("file")));
        if (c.client)
            writeFile(QDir(f.clientReportsFolder()).filePath(QStringLiteral("offer.json")),
                      markedTemplate(QStringLiteral("client")));
        TReportsF centre(f, &rows);
        // The built-in offer prints many texts, so the expected mark is searched for among all of
        // them rather than compared with the first.
        const std::vector<QString> texts = allTexts(print(centre, QStringLiteral("offer")));
        EXPECT_TRUE(contains(texts, QString::fromUtf8(c.expected)));
        // The row is asked for exactly once per print, even when a file goes on to replace it.
        EXPECT_EQ(rows.asked, std::vector<int>{650});
    }
    // Without a clients folder the path must stay empty, so that no relative folder is searched.
    // With one, the client number is padded to three digits: 7 becomes "007".
    EXPECT_TRUE(ReportFolders{}.clientReportsFolder().isEmpty());
    EXPECT_TRUE(ReportFolders({QString(), QStringLiteral("/x/clients"), 7})
                    .clientReportsFolder()
                    .endsWith(QStringLiteral("/x/clients/007/reports")));
}

// A row that exists but holds null must act like no row at all and must not empty the template.
TEST_F(ReportCentreTest, RowWithoutContentLeavesTheTemplateAndOverridesStayForLaterPrints) {
    params.rows[650] = std::nullopt; // a row whose ZRES is null
    TReportsF centre(folders, &params);
    const QByteArray before = centre.Template(QStringLiteral("offer")).toJson();
    // offerBeginDoc applies the overrides without preparing pages, so the template can be compared
    // before and after.
    centre.offerBeginDoc(QStringLiteral("offer"));
    EXPECT_EQ(centre.Template(QStringLiteral("offer")).toJson(), before);

    writeFile(reportsFile(QStringLiteral("offer.json")), markedTemplate(QStringLiteral("file")));
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer"))), QStringLiteral("file Иванов"));
    // Without a source the template keeps what was last loaded into it.
    QFile::remove(reportsFile(QStringLiteral("offer.json")));
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer"))), QStringLiteral("file Иванов"));
    // The override file carries no name of its own; the template must keep the one it is looked up
    // by.
    EXPECT_EQ(centre.Template(QStringLiteral("offer")).name, QStringLiteral("offer"));
}

// A damaged override has to be rejected before it replaces anything, otherwise later prints would
// use a half-read template.
TEST_F(ReportCentreTest, DamagedSourcesRaiseAndTheTemplateKeepsWhatItHad) {
    TReportsF centre(folders, &params);
    const QByteArray before = centre.Template(QStringLiteral("Panes")).toJson();

    // The first two bytes are those of a zlib header, so the content is taken for compressed data
    // and then fails to unpack. The length 30 counts these two bytes and the 28 characters after
    // them.
    params.rows[654] = QByteArray("\x78\x9c garbage that is not deflate", 30);
    try {
        centre.offerBeginDoc(QStringLiteral("Panes"));
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message has to be checked too.
        ADD_FAILURE() << "damaged row accepted";
    } catch (const report::EReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("поврежден")));
    }
    EXPECT_EQ(centre.Template(QStringLiteral("Panes")).toJson(), before);

    // The damaged row has to go first; while it is there it raises an error of its own, and the
    // test would not show that the file's error is reported.
    params.rows.erase(654);
    writeFile(reportsFile(QStringLiteral("Panes.json")), "{ not a template");
    try {
        centre.offerBeginDoc(QStringLiteral("Panes"));
        ADD_FAILURE() << "damaged file accepted";
    } catch (const report::EReportError& e) {
        // The message has to name the file, so that the user knows which override to repair.
        EXPECT_TRUE(e.message().contains(QStringLiteral("Panes.json")));
    }
    EXPECT_EQ(centre.Template(QStringLiteral("Panes")).toJson(), before);
}

// On a file system that tells case apart, PANES.JSON and Panes.json are different names, so
// opening the expected name directly would miss this file.
TEST_F(ReportCentreTest, OverrideFileNamesMatchIgnoringCase) {
    writeFile(reportsFile(QStringLiteral("PANES.JSON")), markedTemplate(QStringLiteral("upper")));
    TReportsF centre(folders);
    EXPECT_EQ(firstText(print(centre, QStringLiteral("Panes"))), QStringLiteral("upper Иванов"));
}

// A variant is looked for in addition to the base, not in place of it: with nothing stored for the
// variant, the base template prints.
TEST_F(ReportCentreTest, GroupedOfferVariantFallsBackToTheBaseAndDoesNotStick) {
    writeFile(reportsFile(QStringLiteral("offer_g.json")), markedTemplate(QStringLiteral("base")));
    TReportsF centre(folders, &params);
    centre.OfferGroupVariant = 1;
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer_g"))), QStringLiteral("base Иванов"));
    // Base row first, then the row of variant 1. The order matters because what is found later
    // wins.
    EXPECT_EQ(params.asked, (std::vector<int>{652, 664}));

    writeFile(reportsFile(QStringLiteral("offer_g1.json")), markedTemplate(QStringLiteral("variant")));
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer_g"))), QStringLiteral("variant Иванов"));
    // The previous print used the variant. Back at 0, the base file still in REPORTS must print
    // again, not the template used last.
    centre.OfferGroupVariant = 0;
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer_g"))), QStringLiteral("base Иванов"));
}

// Variant 2 of the drawing has its own row 802 and its own file name drawing2.json, both looked up
// after those of the plain drawing.
TEST_F(ReportCentreTest, DrawingVariantLooksForItsOwnRowAndFile) {
    TReportsF centre(folders, &params);
    centre.DrawingVariant = 2;
    params.rows[802] = compressed(markedTemplate(QStringLiteral("row802")));
    EXPECT_EQ(firstText(print(centre, QStringLiteral("drawing"))), QStringLiteral("row802 Иванов"));
    EXPECT_EQ(params.asked, (std::vector<int>{651, 802}));
    // Row 802 is still present here, so this shows that the client's file outranks the stored row
    // for variants as well.
    writeFile(clientFile(QStringLiteral("drawing2.json")), markedTemplate(QStringLiteral("client2")));
    EXPECT_EQ(firstText(print(centre, QStringLiteral("drawing"))), QStringLiteral("client2 Иванов"));
}

TEST_F(ReportCentreTest, AppendingCopiesIntoAnEmptyCollectorThenAddsAfterIt) {
    TReportsF centre(folders);
    // The same file is rewritten between the two prints, which gives two prepared reports that can
    // be told apart by their text.
    writeFile(reportsFile(QStringLiteral("Panes.json")), markedTemplate(QStringLiteral("one")));
    const report::PreparedReport first = print(centre, QStringLiteral("Panes"));
    writeFile(reportsFile(QStringLiteral("Panes.json")), markedTemplate(QStringLiteral("two")));
    const report::PreparedReport second = print(centre, QStringLiteral("Panes"));

    // A reference, not a copy: the appended pages have to land in the centre's own collector.
    report::PreparedReport& collector = centre.collector(Collector::TREP2);
    ASSERT_TRUE(collector.isEmpty());
    centre.AppendPreparedPages(collector, first);
    // Appending to an empty collector must give an exact copy, including whatever belongs to the
    // report as a whole and not to a single page.
    EXPECT_EQ(collector, first);
    // The page stream has to be filled by the first append too, although there was nothing yet to
    // add the pages to.
    EXPECT_FALSE(centre.ReportWorkStreams[TReportsF::PageStream].isEmpty());
    centre.AppendPreparedPages(collector, second);
    ASSERT_EQ(collector.pageCount(), 2);
    EXPECT_EQ(allTexts(collector), (std::vector<QString>{"one Иванов", "two Иванов"}));
}

TEST_F(ReportCentreTest, StoredPagesComeBackTheSameAndDamageIsReported) {
    TReportsF centre(folders);
    writeFile(reportsFile(QStringLiteral("Panes.json")), markedTemplate(QStringLiteral("kept")));
    const report::PreparedReport pages = print(centre, QStringLiteral("Panes"));

    // A slot that has never been filled gives an empty report, not an error.
    EXPECT_TRUE(centre.LoadPreparedPages(5).isEmpty());
    centre.StorePreparedPages(5, pages);
    EXPECT_EQ(centre.PreparedPageStreams[5].filled, 1);
    // The slot holds compressed bytes, so code that reads `data` directly has to unpack it first.
    EXPECT_TRUE(catalogue::HasZlibHeader(centre.PreparedPageStreams[5].data));
    EXPECT_EQ(centre.LoadPreparedPages(5), pages);
    // Slot numbers outside the range, at either end, are refused both when storing and when
    // loading.
    EXPECT_THROW(centre.StorePreparedPages(100, pages), report::EReportError);
    EXPECT_THROW(centre.LoadPreparedPages(-1), report::EReportError);

    const QString file = dir.file(QStringLiteral("labels.rmp"));
    TReportsF::SavePreparedFile(pages, file);
    const report::PreparedReport back = TReportsF::LoadPreparedFile(file);
    // The file is checked by drawing the first page from both reports and comparing the pictures,
    // so what counts is that it looks the same after the round trip.
    EXPECT_EQ(report::renderPage(back.pages[0]), report::renderPage(pages.pages[0]));

    // Content that can't be read and a file that isn't there both raise EReportError, so callers
    // need to handle just one kind of error.
    writeFile(file, "not pages at all");
    EXPECT_THROW(TReportsF::LoadPreparedFile(file), report::EReportError);
    EXPECT_THROW(TReportsF::LoadPreparedFile(dir.file(QStringLiteral("missing.rmp"))), report::EReportError);
}

// The return value and the log go together: false with no row written in buffer mode, true with
// exactly one row otherwise.
TEST_F(ReportCentreTest, GroupedOfferPrintIsLoggedUnlessTheBufferWindowPrints) {
    TReportsF centre(folders);
    struct Row {
        int offer, constr, kind;
        QString name;
    };
    std::vector<Row> rows;
    // The callback passes the name before the kind, while Row keeps its three numbers together;
    // the braces put them in Row's order.
    centre.setAuditLog([&](int o, int c, const QString& n, int k) { rows.push_back({o, c, k, n}); });
    const GroupedOfferPrint print{41, 3, QStringLiteral("1005"), QStringLiteral("Петров"),
                                  QStringLiteral("WS1")};
    centre.BufferPrintMode = true;
    EXPECT_FALSE(centre.offer_gPrintReport(print));
    EXPECT_TRUE(rows.empty());
    centre.BufferPrintMode = false;
    EXPECT_TRUE(centre.offer_gPrintReport(print));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].offer, 41);
    EXPECT_EQ(rows[0].constr, 3);
    EXPECT_EQ(rows[0].kind, 3);
    // The logged name is built from the order number, the customer and the workstation: "1005",
    // "Петров" and "WS1" give "1005 Петров :WS1".
    EXPECT_EQ(rows[0].name, QStringLiteral("1005 Петров :WS1"));
}

// Runs the offer from variables and lists through prepared pages to a PDF, using the built-in
// template because no override is written.
TEST_F(ReportCentreTest, OfferPrintsTheVariablesAndTableRowsAndExportsToPdf) {
    TReportsF centre(folders);
    ReportVariables vars;
    ReportVariableInputs in;
    in.CfgRequisites = QStringLiteral("ООО \"Окна\", г. Киев");
    in.header.NoNakl = QStringLiteral("1005");
    in.header.ClientID = 4;
    // The header carries just the client's id; the printed name comes from this lookup, which
    // gives an empty string for an id other than 4.
    in.clientName = [](int id) { return id == 4 ? QStringLiteral("Сидоров") : QString(); };
    vars.SetReportVariables(true, in);
    vars.add(QStringLiteral("ConstrType"), QStringLiteral("Окно")); // what the commercial offer adds
    OfferValueLists lists(10);
    // Entries 5 and 6 hold the texts of the two table rows announced below with setRowCount; the
    // entries before them are not table rows.
    lists[1] = QStringList{"Окно", "", "4-16-4", "Белый", "", "Окно 1200x1400", "Подоконник"};
    lists[3] = QStringList{"", "", "2", "", "", "1", "2"};
    HandlerDataSource data;
    data.setRowCount(QStringLiteral("offer_u1"), 2);
    // The row is read anew at each call, since the same names are asked for again on the next row.
    // The lambda keeps references, so `vars`, `lists` and `data` must live until Prepare returns.
    data.setHandler([&](const QString& n) {
        return offerGetValue(vars, lists, data.currentRow(QStringLiteral("offer_u1")), n);
    });
    QImage logo(30, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    data.setPicture(QStringLiteral("LOGO"), logo);
    const report::PreparedReport r = centre.Prepare(QStringLiteral("offer"), data);
    const std::vector<QString> texts = allTexts(r);
    EXPECT_TRUE(contains(texts, QStringLiteral("Заказ № 1005")));
    EXPECT_TRUE(contains(texts, QStringLiteral("Заказчик: Сидоров")));
    EXPECT_TRUE(contains(texts, QStringLiteral("ООО \"Окна\", г. Киев")));
    EXPECT_TRUE(contains(texts, QStringLiteral("Тип конструкции: Окно")));
    // Compared as whole texts: a row's name has to fill its cell alone, with nothing of a
    // neighbouring value joined to it.
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), QStringLiteral("Окно 1200x1400")) != texts.end());
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), QStringLiteral("Подоконник")) != texts.end());
    // A bracket left in the output would mean that a placeholder found no value and was printed as
    // it stands.
    EXPECT_FALSE(contains(texts, QStringLiteral("[")));

    const QString pdf = dir.file(QStringLiteral("offer.pdf"));
    report::exportPdf(r, pdf);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

// A missing entry must read as an empty path; together with clientReportsFolder this leaves the
// client source out.
TEST(ReportFoldersTest, ClientsFolderComesFromTheRegistry) {
    testsupport::TempFolder dir;
    settings::Registry registry(dir.file(QStringLiteral("registry.ini")));
    EXPECT_TRUE(ReportFolders::clientsFolderFromRegistry(registry).isEmpty());
    registry.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("ClientsFolder"),
                         QStringLiteral("/srv/clients"));
    EXPECT_EQ(ReportFolders::clientsFolderFromRegistry(registry), QStringLiteral("/srv/clients"));
}

// Goes through a real database instead of the fake, so the query and the stored form of the
// template are tested as well.
TEST(UserParamsTableTest, ReadsStoredTemplatesFromTheGlobalDatabase) {
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    data::TRMSRV srv;
    // The folders have to be set before SetupConnections, which opens the databases from them.
    srv.DbFolderGlobal = dir.path();
    srv.DbFolderOffers = dir.path();
    srv.SetupConnections();
    fb::Transaction& tr = srv.transaction(data::DbGlobal);
    fb::execute(tr, "insert into USERPARAMS (ID, NAME, ZRES) values (?, ?, ?)",
                {653, QStringLiteral("totnakl"), compressed(markedTemplate(QStringLiteral("stored")))});
    // Leaves ZRES out, so the row exists with a null in it; this must read the same as id 999,
    // which has no row.
    fb::execute(tr, "insert into USERPARAMS (ID, NAME) values (?, ?)", {654, QStringLiteral("Panes")});
    tr.commitRetaining();

    UserParamsTable table(srv);
    EXPECT_FALSE(table.userParam(654).has_value()); // null ZRES
    EXPECT_FALSE(table.userParam(999).has_value()); // no row
    // Empty folders rule out override files, so the text "stored" can only have come from the
    // table.
    TReportsF centre(ReportFolders{}, &table);
    HandlerDataSource data([](const QString&) { return std::optional<QString>(QStringLiteral("x")); });
    EXPECT_EQ(firstText(centre.Prepare(QStringLiteral("totnakl"), data)), QStringLiteral("stored x"));
}

// Pictures are supplied row by row through `onRow`, so each must be in place before its row is
// laid out, or it would print one row late.
TEST_F(ReportCentreTest, DrawingSheetGetsEachGlazingUnitAndArcPictureOnItsRow) {
    TReportsF centre(folders);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(10, 10, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // One arc picture for two rows of drawing_u6, so the second row runs past the end of the list.
    const std::vector<QImage> arcs{red};
    std::vector<int> unitsDrawn;
    HandlerDataSource data([](const QString&) { return std::optional<QString>(); });
    data.setRowCount(QStringLiteral("drawing_u5"), 2);
    data.setRowCount(QStringLiteral("drawing_u6"), 2);
    data.onRow = [&](const QString& dataset, int row) {
        if (dataset == u"drawing_u5")
            drawing_u5First(data, row, [&](int unit) {
                unitsDrawn.push_back(unit);
                return blue;
            });
        else if (dataset == u"drawing_u6")
            drawing_u6First(data, row, arcs);
    };
    const report::PreparedReport r = centre.Prepare(QStringLiteral("drawing"), data);
    // Units are numbered from 0, and each is drawn once, in row order.
    EXPECT_EQ(unitsDrawn, (std::vector<int>{0, 1}));
    // Each picture is filled with a single colour, so one pixel is enough to tell which one was
    // printed.
    std::vector<QRgb> colours;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* i = std::get_if<report::PreparedImage>(&item))
                colours.push_back(i->image.pixel(0, 0));
    // Two glazing units, then the arc picture on its row and kept on the row beyond the list.
    EXPECT_EQ(colours,
              (std::vector<QRgb>{qRgb(0, 0, 255), qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(255, 0, 0)}));
}

// The firm's logo: a report whose data give no "LOGO" picture prints the firm's; a folder without
// the file, or with a file that is no picture, prints without a logo and raises nothing.
TEST_F(ReportCentreTest, FirmLogoPrintsWhereTheDataGiveNone) {
    // The picture is the template's sole object, so whatever image turns up in the pages is the
    // logo.
    const QByteArray logoTemplate = R"({"format":"ramoset-report","version":1,"page":{"width":100,"height":50},
        "bands":[{"type":"child","height":30,"objects":[{"type":"picture","x":0,"y":0,"w":40,"h":25,"source":"LOGO"}]}]})";
    writeFile(reportsFile(QStringLiteral("offer.json")), logoTemplate);
    const auto images = [](const report::PreparedReport& r) {
        std::vector<QImage> out;
        for (const report::PreparedPage& p : r.pages)
            for (const report::PreparedItem& item : p.items)
                if (const auto* i = std::get_if<report::PreparedImage>(&item))
                    out.push_back(i->image);
        return out;
    };
    struct Case {
        const char* name;
        const char* file; // null: no logo file
        bool picture;     // a real picture, otherwise bytes that are none
        bool printed;
    } cases[] = {
        {"no file", nullptr, false, false},
        {"damaged file", "logo.bmp", false, false},
        {"picture, name in capitals", "LOGO.BMP", true, true},
        {"picture", "Logo.bmp", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder logoDir;
        if (c.file) {
            const QString path = logoDir.file(QString::fromLatin1(c.file));
            if (c.picture) {
                QImage logo(30, 20, QImage::Format_RGB32);
                logo.fill(Qt::red);
                ASSERT_TRUE(logo.save(path, "BMP"));
            } else {
                // Starts with the two letters of a bitmap's signature, so the file looks right at
                // first and fails only when it is decoded.
                writeFile(path, "BM this is not a bitmap");
            }
        }
        TReportsF centre(folders);
        centre.firmLogo = loadFirmLogo(logoDir.path());
        EXPECT_EQ(!centre.firmLogo.isNull(), c.printed);
        const std::vector<QImage> printed = images(print(centre, QStringLiteral("offer")));
        // No image item and an item holding a null image both count as printing without a logo.
        const bool withLogo = !printed.empty() && !printed.front().isNull();
        EXPECT_EQ(withLogo, c.printed);
        if (withLogo) {
            EXPECT_EQ(printed.front().pixelColor(5, 5), QColor(Qt::red));
        }
        // A picture of the report's own data wins over the firm's.
        HandlerDataSource own([](const QString&) -> std::optional<QString> { return std::nullopt; });
        QImage mine(10, 10, QImage::Format_RGB32);
        mine.fill(Qt::blue);
        own.setPicture(QStringLiteral("LOGO"), mine);
        // Uses the same centre with firmLogo still set, so blue here means that the report's own
        // picture took precedence, and in the cases without a firm logo that it works alone.
        const std::vector<QImage> ownPrinted = images(centre.Prepare(QStringLiteral("offer"), own));
        ASSERT_FALSE(ownPrinted.empty());
        EXPECT_EQ(ownPrinted.front().pixelColor(5, 5), QColor(Qt::blue));
    }
}

namespace {
// A template in the report engine's XML format, as the installations keep them, cut short: it
// cannot be read.
const QByteArray OtherFormatTemplate = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                                       "<TfrxReport Version=\"4.0\"><TfrxReportPage Name=\"Page1\">\r\n";
} // namespace

// Before, a firm's template row in the XML format stopped the print with "Шаблон отчета
// поврежден: illegal value (позиция 1)", and such a file was passed over without a word. Such
// templates are read now; one that cannot be read is told once, and the built-in prints.
TEST_F(ReportCentreTest, UnreadableTemplatesInTheXmlFormatPrintTheBuiltInAndAreToldOnce) {
    // At most one source is set per case. `toldSource` is the part of the message that must lead
    // the user to that row or file.
    struct Case {
        const char* name;
        std::optional<QByteArray> row;
        const char* reportsFile; // in REPORTS
        const char* clientFile;  // in the client folder
        const char* toldSource;
    };
    // The last case has XML content under a .json name: the format has to be recognised from the
    // content, not from the extension.
    const Case cases[] = {
        {"compressed row", compressed(OtherFormatTemplate), nullptr, nullptr, "запись USERPARAMS 650"},
        {"row stored as text", OtherFormatTemplate, nullptr, nullptr, "запись USERPARAMS 650"},
        {"REPORTS file", std::nullopt, "offer.fr3", nullptr, "REPORTS/offer.fr3"},
        {"client file, any case", std::nullopt, nullptr, "OFFER.FR3", "007/reports/OFFER.FR3"},
        {"renamed to .json", std::nullopt, "offer.json", nullptr, "REPORTS/offer.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder caseDir;
        ReportFolders f{caseDir.file(QStringLiteral("REPORTS")), caseDir.file(QStringLiteral("clients")), 7};
        FakeUserParams rows;
        if (c.row)
            rows.rows[650] = *c.row;
        if (c.reportsFile)
            writeFile(QDir(f.reportsFolder).filePath(QString::fromUtf8(c.reportsFile)), OtherFormatTemplate);
        if (c.clientFile)
            writeFile(QDir(f.clientReportsFolder()).filePath(QString::fromUtf8(c.clientFile)),
                      OtherFormatTemplate);
        TReportsF centre(f, &rows);
        std::vector<QString> told;
        centre.setNotice([&told](const QString& m) { told.push_back(m); });
        // Both prints use the same centre, because the memory of what has already been told must
        // last from one print to the next.
        for (int print1 = 0; print1 < 2; ++print1) {
            std::vector<QString> texts;
            ASSERT_NO_THROW(texts = allTexts(print(centre, QStringLiteral("offer"))));
            EXPECT_TRUE(contains(texts, QStringLiteral("Коммерческое предложение"))); // the built-in
        }
        ASSERT_EQ(told.size(), 1u); // two prints, one message
        EXPECT_TRUE(told[0].contains(QStringLiteral("«offer»"))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("ошибка XML"))) << told[0].toStdString();
        // The message may show the path with the platform's own separators, so they are turned
        // into "/" before comparing.
        EXPECT_TRUE(QDir::fromNativeSeparators(told[0]).contains(QString::fromUtf8(c.toldSource)))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("печатается встроенный шаблон")))
            << told[0].toStdString();
    }
}

// The client's file would outrank the one in REPORTS if it could be read. Being unreadable, it is
// passed over and the REPORTS file prints, not the built-in template.
TEST_F(ReportCentreTest, UnreadableXmlTemplateBesideAUsableOneLetsThatOnePrint) {
    writeFile(reportsFile(QStringLiteral("offer.json")), markedTemplate(QStringLiteral("file")));
    writeFile(clientFile(QStringLiteral("offer.fr3")), OtherFormatTemplate);
    TReportsF centre(folders, &params);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    EXPECT_EQ(firstText(print(centre, QStringLiteral("offer"))), QStringLiteral("file Иванов"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("offer.fr3")));
    // The wording differs from the case where nothing else is usable: the user is told that
    // another source is printed.
    EXPECT_TRUE(told[0].contains(QStringLiteral("другого источника"))) << told[0].toStdString();
}

// The item sheet's override files may also carry the name the installations gave them: that of
// the item sheet's export script 622 without its ".txt", in either case.
TEST_F(ReportCentreTest, ItemSheetTakesItsOverrideByEitherName) {
    const BuiltInScript* script = ScriptTable::builtIn(622);
    ASSERT_NE(script, nullptr);
    // Taken from the script table rather than written out, so the test follows the table if the
    // file name there changes.
    const QString theirs = QFileInfo(QString::fromLatin1(script->fileName)).completeBaseName();
    ASSERT_FALSE(theirs.isEmpty());
    // Only the first letter is changed, giving a name that differs in case from the one in the
    // table.
    const QString theirsCapitalised = theirs.left(1).toUpper() + theirs.mid(1);
    struct Case {
        const char* name;
        QString reportsFile;
        QString clientFile;
    };
    // Both names have to work in REPORTS, and the installations' name also in the client folder
    // with a different first letter.
    const Case cases[] = {
        {"installations' name", theirs + QStringLiteral(".json"), {}},
        {"the program's name", QStringLiteral("itemsheet.json"), {}},
        {"client folder", {}, theirsCapitalised + QStringLiteral(".json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder caseDir;
        ReportFolders f{caseDir.file(QStringLiteral("REPORTS")), caseDir.file(QStringLiteral("clients")), 7};
        if (!c.reportsFile.isEmpty())
            writeFile(QDir(f.reportsFolder).filePath(c.reportsFile), markedTemplate(QStringLiteral("spec")));
        if (!c.clientFile.isEmpty())
            writeFile(QDir(f.clientReportsFolder()).filePath(c.clientFile), markedTemplate(QStringLiteral("spec")));
        TReportsF centre(f);
        EXPECT_EQ(centre.tagOf(QStringLiteral("itemsheet")), 658);
        EXPECT_EQ(firstText(print(centre, QStringLiteral("itemsheet"))), QStringLiteral("spec Иванов"));
    }
    // A template in the XML format that cannot be read is told by its own file name.
    const QString otherFormat = theirs + QStringLiteral(".fr3");
    // Goes to the fixture's own REPORTS, which the cases above never wrote to, so no readable
    // override hides the notice.
    writeFile(reportsFile(otherFormat), OtherFormatTemplate);
    TReportsF centre(folders);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    // The pages don't matter here; the print is needed because the templates are looked for, and
    // the notice given, while it is prepared.
    print(centre, QStringLiteral("itemsheet"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(otherFormat)) << told[0].toStdString();
}
