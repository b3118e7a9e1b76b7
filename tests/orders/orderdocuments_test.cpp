// The order documents, report scripts and workbooks of the order browser, on orders saved from the
// offer buffer. A calculation that counts no products, a grouped workbook that forgets an order,
// a document row written twice, a report said to be ready after its script failed, or a
// per-position amount taken from another order would each put wrong figures on paper.
#include "constructionfile/streamcompression.h"
#include "orders/batchengine.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderdocuments.h"
#include "production/orderexports.h"
#include "pricing/currencysettings.h"
#include "panel/orderheader.h"
#include "orders/orderfileexchange.h"
#include "ordersfixture.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "reports/reportcentre.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <map>

using namespace orders;
using namespace orderstest;

namespace {

// Answers questions by their text (yes unless told otherwise).
class AnsweringPrompt : public RecordingPrompt {
public:
    std::map<QString, bool> answers;
    bool question(const QString& m) override {
        questions << m;
        const auto it = answers.find(m);
        return it == answers.end() ? true : it->second;
    }
};

std::array<QStringList, 10> pricedLists(double amount, int pieces) {
    std::array<QStringList, 10> l;
    l[1] = QStringList{"Окно"};
    QStringList l7{"0", "1,5", "", "", QString::number(pieces), QString::number(pieces)};
    while (l7.size() < 20)
        l7 << "";
    l[7] = l7;
    l[8] = QStringList{text::formatNumber(amount, 2, u',')};
    l[0] = QStringList{"Конструкция", "DEMO 60"};
    return l;
}

QString reportText(const report::PreparedReport& r) {
    QStringList out;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                out << t->text;
    return out.join(u'\n');
}

// The shared strings and sheet cells of an .xlsx, read by Python's own zip and XML readers.
QString xlsxTextByPython(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile,re\nz=zipfile.ZipFile(sys.argv[1])\n"
                            "print('\\n'.join(n+': '+re.sub('<[^>]+>',' ',z.read(n).decode()) for n in z.namelist() "
                            "if n.startswith('xl/sharedStrings') or n.startswith('xl/worksheets/')))"),
             path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class DocumentsTest : public OffersTest {
protected:
    void SetUp() override {
        OffersTest::SetUp();
        work = dir.path() + QStringLiteral("/work");
        for (const char* f : {"BUF", "EXTREP", "SCRIPTS", "REPORTS"})
            QDir().mkpath(work + u'/' + QString::fromLatin1(f));
        buffer = std::make_unique<panel::OfferBuffer>(work + QStringLiteral("/BUF"));
        store = std::make_unique<DbConstructionStore>(*srv);
        reports::ReportFolders folders;
        folders.reportsFolder = work + QStringLiteral("/REPORTS");
        centre = std::make_unique<reports::TReportsF>(folders);
        library.paths().setWorkFolders(reports::scriptWorkFolders(work));
        library.setShowWorkbook([this](const std::shared_ptr<workbook::Workbook>& wb) {
            wb->recalculate();
            shown = wb;
        });
        runner = std::make_unique<reports::ScriptRunner>(table, library, &answering);
        reports::ScriptOverrides o;
        o.workFolder = work;
        runner->setOverrides(o);
        browser = std::make_unique<OfferBrowserState>(*dm, *srv, answering, options, ViewOrders);
        browser->panels = [this](bool on) { panelSwitches << on; };
    }
    void TearDown() override {
        documents.reset();
        browser.reset();
        OffersTest::TearDown();
    }

    // A priced construction in the buffer: `pieces` pieces, materials (ID, millimetres per piece).
    void addEntry(double amount, int pieces, const std::vector<std::pair<int, double>>& materials,
                  panel::RepTable rep = {}) {
        const int k = buffer->count() + 1;
        panel::Buf& e = buffer->slot(k);
        e.used = true;
        e.picture = QImage(40, 30, QImage::Format_RGB32);
        e.picture.fill(Qt::white);
        e.offerLists = pricedLists(amount, pieces);
        e.profSysId = 1;
        e.profSysName = "DEMO 60";
        for (const auto& [id, mm] : materials) {
            matlist m;
            m.materialId = id;
            m.quantity = pieces;
            m.amount = mm;
            m.divisor = 1000;
            e.materials.push_back(m);
        }
        e.lastMaterial = int(e.materials.size()) - 1;
        e.reportValues = rep;
        if (rep[0][0] == 0) {
            e.reportValues[0][0] = pieces;
            e.reportValues[0][1] = amount;
        }
        catalogue::CompressStream(QByteArray("model ") + QByteArray::number(k), e.model);
        e.fileName = QDir(buffer->folder()).filePath(QStringLiteral("mod%1.tmp").arg(k));
        QFile f(e.fileName);
        f.open(QIODevice::WriteOnly);
        f.write(e.model);
        buffer->setCount(k);
    }
    // Saves everything buffered as a new order through the buffer window; the buffer is emptied.
    long long saveOrder(long long number) {
        header.NONAKL = QString::number(number);
        BufferWindowState::Services s{*dm, *srv, prompt, *buffer, *store, nullptr, {},
                                      {},  {},   {},     {},      {},     {}};
        s.header = [this] { return header; };
        s.viewMode = [] { return 0; };
        s.setViewMode = [](int) {};
        s.today = [] { return QDate(2026, 3, 2); };
        BufferWindowState w(std::move(s));
        w.FormCreate();
        const auto id = w.SaveOfferA();
        EXPECT_TRUE(id);
        for (int k = 1; k <= buffer->count(); ++k)
            buffer->slot(k) = panel::Buf{};
        buffer->setCount(0);
        reread();
        return id.value_or(0);
    }
    OrderDocuments& docs(ConstructionRecalculator* recalc = nullptr) {
        OrderDocuments::Services s{*dm, *srv, answering, *store};
        s.checkAccess = [](int) { return true; };
        s.reports = centre.get();
        s.scripts = runner.get();
        s.showReport = [this](const report::PreparedReport& r) { printed = r; };
        s.recalc = recalc;
        s.model = [this](long long id) { return store->model(id); };
        s.extrepFolder = work + QStringLiteral("/EXTREP");
        s.showWorkbook = [this](const workbook::Workbook&, const QString& path) { shownPath = path; };
        s.clipboard = [this](const QString& t) { clipboard = t; };
        s.offerCurrency = [] { return std::pair<double, bool>{2.0, true}; };
        documents = std::make_unique<OrderDocuments>(std::move(s));
        return *documents;
    }
    void selectOrders(const QList<long long>& numbers) { select(browser->selection(), numbers); }

    QString work;
    AnsweringPrompt answering;
    BrowserOptions options;
    std::unique_ptr<panel::OfferBuffer> buffer;
    std::unique_ptr<DbConstructionStore> store;
    std::unique_ptr<reports::TReportsF> centre;
    reports::ScriptTable table;
    reports::ScriptLibrary library;
    std::unique_ptr<reports::ScriptRunner> runner;
    std::unique_ptr<OfferBrowserState> browser;
    std::unique_ptr<OrderDocuments> documents;
    std::shared_ptr<workbook::Workbook> shown;
    QString shownPath, clipboard;
    report::PreparedReport printed;
    QList<bool> panelSwitches;
    panel::OrderHeaderVars header{"02.03.2026", "77", "T-1", 1, QDate(2026, 3, 20), "Мария", "", "ул. Лесная", "555",
                                  "", "", "", ""};
};

// Before, the calculation read from the stored material rows counted no products at all.
TEST_F(DocumentsTest, CalculationPrintsTheSummedMaterialsAndTheProductCount) {
    addEntry(100, 2, {{1, 1500}, {4, 1000}});
    addEntry(200, 3, {{1, 1000}});
    saveOrder(77);
    const auto pages = docs().CalculA(true);
    ASSERT_TRUE(pages);
    EXPECT_TRUE(answering.questions.contains(QStringLiteral("Подготовить калькуляцию?")));
    const QString t = reportText(printed);
    EXPECT_TRUE(t.contains(QStringLiteral("Количество изделий: 5"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Профиль рамы D60-101"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Армирование рамы"))) << t.toStdString();
    // 2 x 1.5 m + 3 x 1 m of the frame profile in one row.
    ASSERT_EQ(documents->OrderMaterialTable.size(), 2u);
    EXPECT_NEAR(documents->OrderMaterialTable[0].amount, 6.0, 1e-9);
    EXPECT_EQ(documents->ProductCounter, 5);
    EXPECT_EQ(panelSwitches, (QList<bool>{false, true}));
}

// A construction stored without material rows must be recalculated, not printed empty.
TEST_F(DocumentsTest, ConstructionWithoutMaterialRowsIsRecalculated) {
    struct Fake : ConstructionRecalculator {
        int runs = 0;
        StoredConstruction recalculate(const QByteArray&, long long orderId) override {
            ++runs;
            StoredConstruction c;
            c.orderId = orderId;
            matlist m;
            m.name = "Пересчитанный материал";
            m.materialId = 9;
            m.quantity = 1;
            m.amount = 2;
            m.divisor = 1;
            c.materials = {m};
            c.lastMaterial = 0;
            c.lists = pricedLists(10, 1);
            return c;
        }
    } fake;
    addEntry(100, 1, {{1, 1000}});
    const long long id = saveOrder(77);
    exec("delete from CALCREP where PID in (select ID from CONSTRUCTIONS where PID = ?)", {id});
    docs(&fake).CalculA(false);
    EXPECT_EQ(fake.runs, 1);
    ASSERT_EQ(documents->OrderMaterialTable.size(), 1u);
    EXPECT_EQ(documents->OrderMaterialTable[0].name, QStringLiteral("Пересчитанный материал"));
    EXPECT_FALSE(centre->ReportWorkStreams[reports::TReportsF::WorkStream].isEmpty());
}

// The material merge: waste is carried over as the rule says, cost is averaged by amount.
TEST(MergeCalculationItem, WasteOfTheItemOverTheWasteOfTheRow) {
    struct Case {
        double rowWaste, itemWaste, expected;
    };
    for (const Case& c : {Case{0, 10, 1 + 1.1}, Case{10, 10, 2.0}, Case{10, 0, 1 + 1 / 1.1}}) {
        SCOPED_TRACE(c.itemWaste);
        std::vector<matlist> t;
        matlist a;
        a.name = "A";
        a.amount = 1;
        a.quantity = 1;
        a.divisor = 1;
        a.wastePercentage = c.rowWaste;
        mergeCalculationItem(t, a);
        matlist b = a;
        b.wastePercentage = c.itemWaste;
        mergeCalculationItem(t, b);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(t[0].amount, c.expected, 1e-9);
    }
}

// Grouped, the workbook must name every order; ungrouped, each order gets its own calculation.
TEST_F(DocumentsTest, CalculationWorkbookGroupsOrUngroupsTheSelectedOrders) {
    for (long long n : {77, 78, 79}) {
        addEntry(100, 1, {{1, 1000}});
        saveOrder(n);
    }
    for (bool ungroup : {false, true}) {
        SCOPED_TRACE(ungroup);
        answering.answers[QStringLiteral("Разгруппировать?")] = ungroup;
        browser->selection().Clear();
        selectOrders({77, 78, 79});
        ASSERT_TRUE(docs().CalcXlA(606, true));
        ASSERT_EQ(documents->lastScriptInput.size(), 2u);
        const script::Value& qc = documents->lastScriptInput[0].second;
        const script::Value& calc = documents->lastScriptInput[1].second;
        EXPECT_EQ(qc.toInteger(), ungroup ? 3 : 1);
        EXPECT_EQ(calc.at(1).at(7).toString(), ungroup ? QStringLiteral("77") : QStringLiteral("77, 78, 79"));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->sheetCount(), ungroup ? 3 : 1);
    }
}

// A firm's own calculation workbook, first as its file SCRIPTS\calculation.pas written by a
// Windows editor (cp1251, CR LF), then as the settings row that earlier installations stored in
// cp1251: each replaces the built-in and changes the workbook the action shows.
TEST_F(DocumentsTest, AFirmsCalculationScriptFromACp1251FileOrASettingsRowChangesTheWorkbook) {
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    selectOrders({77});
    const QString source = QStringLiteral("var QC, CALC, XL: variant;\r\nbegin\r\n"
                                          "  XL := CreateOleObject('Excel.Application');\r\n"
                                          "  XL.Workbooks.Add.Worksheets[1].Cells[1, 1].Value := '%1: ' + CALC[1][7];\r\n"
                                          "  XL.Visible := True;\r\nend.\r\n");
    const QString file = work + QStringLiteral("/SCRIPTS/calculation.pas");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text::toCp1251(source.arg(QStringLiteral("Калькуляция фирмы"))));
    }
    ASSERT_TRUE(docs().CalcXlA(606, true));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sheet(1).text(1, 1), QStringLiteral("Калькуляция фирмы: 77"));
    EXPECT_TRUE(answering.errors.isEmpty()) << answering.errors.join(u'\n').toStdString();

    QFile::remove(file);
    reports::ScriptOverrides o;
    o.workFolder = work;
    const QByteArray row = text::toCp1251(source.arg(QStringLiteral("Из настроек")));
    o.userParam = [row](int id) -> std::optional<QString> {
        return id == 606 ? std::optional<QString>(reports::decodeScriptText(row)) : std::nullopt;
    };
    runner->setOverrides(o);
    shown.reset();
    ASSERT_TRUE(docs().CalcXlA(606, true));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sheet(1).text(1, 1), QStringLiteral("Из настроек: 77"));
}

// The item-sheet workbook written by its stored script opens in another reader with the
// materials, sizes and totals in it.
TEST_F(DocumentsTest, ItemSheetWorkbookReadsBackOutsideTheProgram) {
    addEntry(100, 2, {{1, 1500}, {2, 700}});
    saveOrder(77);
    ASSERT_TRUE(docs().SpecA(622));
    EXPECT_TRUE(answering.questions.contains(QStringLiteral("Подготовить спецификацию?")));
    ASSERT_TRUE(shown);
    const QString path = work + QStringLiteral("/EXTREP/spec.xlsx");
    shown->save(path);
    const QString text = xlsxTextByPython(path);
    if (text.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    for (const char* part : {"Спецификация материалов", "Профиль рамы D60-101", "Профиль импоста D60-201",
                             "Итого по разделу"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
}

// The installations keep the item-sheet export scripts 622 and 623 under their own file names
// (SCRIPTS\ plus the names below); under another name their override would be ignored.
TEST_F(DocumentsTest, ItemSheetOverridesAreFoundUnderTheInstallationsNames) {
    addEntry(100, 2, {{1, 1500}});
    saveOrder(77);
    QDir().mkpath(work + QStringLiteral("/SCRIPTS"));
    for (const auto& [tag, name] : {std::pair{622, "specification.txt"}, std::pair{623, "specification1.txt"}}) {
        SCOPED_TRACE(name);
        QFile f(work + QStringLiteral("/SCRIPTS/") + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("var XL: variant;\nbegin\n  XL := CreateOleObject('Excel.Application');\n"
                               "  XL.Workbooks.Add.Worksheets[1].Cells[1, 1].Value := 'своя %1';\n"
                               "  XL.Visible := True;\nend.\n")
                    .arg(tag)
                    .toUtf8());
        f.close();
        shown.reset();
        ASSERT_TRUE(docs().SpecA(tag));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->sheet(1).value(1, 1).toString(), QStringLiteral("своя %1").arg(tag));
    }
}

// Run twice for one order, "Подготовить документы" keeps one row with the order's sum.
TEST_F(DocumentsTest, DocumentsRowIsUpdatedNotDuplicated) {
    addEntry(100, 2, {{1, 1000}});
    addEntry(250.5, 1, {{1, 1000}});
    saveOrder(77);
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(docs().MakeDocs());
    EXPECT_EQ(count("select count(*) from DOCUMENTS where NOOFFER = 77"), 1);
    EXPECT_EQ(count("select cast(ZSUM * 10 as integer) from DOCUMENTS where NOOFFER = 77"), 3505);
    EXPECT_EQ(count("select cast(QTYCONSTR as integer) from DOCUMENTS where NOOFFER = 77"), 3);
    EXPECT_TRUE(answering.infos.contains(QStringLiteral("Документы подготовлены!")));
}

// "Отчет подготовлен." used to follow a script that never compiled.
TEST_F(DocumentsTest, ReportIsAnnouncedOnlyAfterItsScriptRan) {
    addEntry(100, 2, {{1, 1000}});
    addEntry(50, 1, {{1, 1000}});
    saveOrder(77);
    ASSERT_TRUE(docs().ReportA(1));
    EXPECT_TRUE(answering.infos.contains(QStringLiteral("Отчет подготовлен.")));
    const script::Value* rep = nullptr;
    for (const auto& [name, v] : documents->lastScriptInput)
        if (name == QStringLiteral("REP"))
            rep = &v;
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep->at(1).at(1).toString(), QStringLiteral("77"));
    EXPECT_EQ(rep->at(1).at(3).at(1, 1).toDouble(), 3.0); // pieces of both constructions
    EXPECT_EQ(rep->at(1).at(6).at(1).toString(), QStringLiteral("DEMO 60"));
    ASSERT_TRUE(shown);

    answering.infos.clear();
    QFile broken(work + QStringLiteral("/SCRIPTS/report2.txt"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a script (");
    broken.close();
    EXPECT_FALSE(docs().ReportA(2));
    EXPECT_FALSE(answering.infos.contains(QStringLiteral("Отчет подготовлен.")));
    EXPECT_FALSE(answering.errors.isEmpty());
}

// The certificate writes a row per product and mounting line and the per-position documents take
// the amounts of exactly those constructions.
TEST_F(DocumentsTest, CertificateAndPerPositionDocuments) {
    panel::RepTable rep{};
    rep[0][0] = 1;    // pieces
    rep[0][1] = 600;  // price
    rep[0][3] = 120;  // mounting money
    rep[0][5] = 2.25; // area x quantity
    addEntry(600, 1, {{1, 1000}}, rep);
    addEntry(600, 1, {{1, 1000}}, rep);
    saveOrder(77);
    addEntry(100, 1, {{1, 1000}});
    saveOrder(78);

    // Without a certificate the documents are refused rather than filled with stale amounts.
    ASSERT_TRUE(dm->offers->locate("NONAKL", 77));
    EXPECT_FALSE(docs().MakeDocsPosA());
    EXPECT_TRUE(answering.errors.last().contains(QStringLiteral("акт"))) << answering.errors.last().toStdString();

    // The template: the first row to write in A1, a footer below it.
    workbook::Workbook t = workbook::Workbook::withDefaultSheets(1);
    t.sheet(1).setValue(1, 1, 5.0);
    t.sheet(1).setValue(4, 2, QStringLiteral("Наименование"));
    t.sheet(1).setValue(5, 2, QStringLiteral("Подпись"));
    t.save(work + QStringLiteral("/EXTREP/act.xlsx"));
    browser->selection().Clear();
    selectOrders({77});
    const auto path = documents->ActA();
    ASSERT_TRUE(path);
    workbook::Workbook act = workbook::Workbook::load(*path);
    const workbook::Sheet& s = act.sheet(1);
    EXPECT_TRUE(s.text(1, 1).isEmpty());
    QStringList names;
    for (int r = 5; r <= s.lastRow(); ++r)
        names << s.text(r, 2);
    const QString product = dm->settings().ReportPositions[0].texts[0]; // "изделие"
    EXPECT_EQ(names.mid(0, 6), (QStringList{product + " K1", "монтаж " + product + " K1", product + " K2",
                                            "монтаж " + product + " K2", "Дюбель", "Пена (750мл)"}))
        << names.join(u'|').toStdString();
    EXPECT_EQ(s.text(11, 2), QStringLiteral("Подпись")); // the footer moved below the rows
    // price 600 at rate 2 / 1.2 = 1000 per piece
    EXPECT_EQ(s.value(5, 8).toDouble(), 1000.0);
    EXPECT_EQ(s.value(5, 9).toDouble(), 1000.0);
    // foam 2 x 1.5 x 0.48 = 1.44 cans: integer part + 1
    EXPECT_EQ(s.value(10, 7).toDouble(), 2.0);

    ASSERT_TRUE(dm->offers->locate("NONAKL", 77));
    ASSERT_TRUE(documents->MakeDocsPosA());
    EXPECT_EQ(count("select count(*) from DOCUMENTS where NOOFFER in (7710001, 7710002)"), 2);
    EXPECT_EQ(count("select cast(ZSUM as integer) from DOCUMENTS where NOOFFER = 7710002"), 1000);
    // Another order has no certificate of its own.
    ASSERT_TRUE(dm->offers->locate("NONAKL", 78));
    EXPECT_FALSE(documents->MakeDocsPosA());
}

// The price line: each construction's amount in the offer currency, separated by blanks.
TEST_F(DocumentsTest, PriceLineGoesToTheClipboard) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(250.13, 1, {{1, 1000}});
    saveOrder(77);
    ASSERT_TRUE(dm->offers->locate("NONAKL", 77));
    const auto line = docs().CopyPricesToClipA();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, QStringLiteral("200 500.26"));
    EXPECT_EQ(clipboard, *line);
}

// The order list hands the script every selected order with its products and systems.
TEST_F(DocumentsTest, OrderListWorkbookHasEveryOrder) {
    addEntry(100, 2, {{1, 1000}});
    saveOrder(77);
    addEntry(100, 1, {{1, 1000}});
    saveOrder(78);
    selectOrders({78, 77});
    ASSERT_TRUE(docs().OffersToExcelA());
    const script::Value& off = documents->lastScriptInput[1].second;
    EXPECT_EQ(off.at(1).at(4).toString(), QStringLiteral("78"));
    EXPECT_EQ(off.at(2).at(7).toInteger(), 2);
    EXPECT_EQ(off.at(2).at(9).at(1).toString(), QStringLiteral("DEMO 60"));
    ASSERT_TRUE(shown);
}

// Exports fed by a recalculation: the run is made up here, as the panel would report it.
class CalculatedExportsTest : public DocumentsTest {
protected:
    std::map<long long, CalculatedConstruction> runs; // by construction, in order of creation
    std::vector<CalculatedConstruction> planned;
    OrderDocuments& withRuns() {
        OrderDocuments& d = docs();
        documents.reset();
        OrderDocuments::Services s{*dm, *srv, answering, *store};
        s.calculate = [this](long long, long long id) {
            if (!runs.count(id)) {
                const std::size_t k = runs.size() % planned.size();
                runs[id] = planned[k];
                runs[id].stored.lists = store->LoadConstructionLists(id);
                runs[id].stored.profSysName = "DEMO 60";
            }
            return runs[id];
        };
        s.saveFileName = [this](const QString&, const QString& filter) {
            return work + (filter.contains("dxf") ? QStringLiteral("/EXTREP/panes.dxf") : QStringLiteral("/EXTREP/mcdu.txt"));
        };
        s.scripts = runner.get();
        (void)d;
        documents = std::make_unique<OrderDocuments>(std::move(s));
        return *documents;
    }
    static CalculatedConstruction window(int quantity, int openingCode, double x2, double y2) {
        CalculatedConstruction k;
        k.quantity = quantity;
        k.products = quantity;
        k.height = 1400;
        k.width = 700;
        k.area = 0.98;
        k.perimeter = 4.2;
        k.modelScale = 10;
        k.openingCodes = {0, openingCode};
        k.shtulpTypes = {0, 0};
        k.panes = {{1, 0, 0, x2, y2}};
        matlist m;
        m.name = "Петля";
        m.materialId = 30;
        m.quantity = quantity;
        m.amount = 2;
        m.divisor = 1;
        k.furniture = {m};
        k.total = {m};
        return k;
    }
};

// A tilt-turn window of two pieces: its article and product, and its materials per piece.
TEST_F(CalculatedExportsTest, TextExportWritesPerPieceQuantitiesAndNeverDividesByZero) {
    addEntry(100, 2, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    planned = {window(2, 10, 70, 140), window(0, 16, 70, 140)};
    ASSERT_TRUE(dm->offers->locate("NONAKL", 77));
    const auto file = withRuns().ExpMCDU();
    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = text::fromCp1251(f.readAll());
    EXPECT_TRUE(t.startsWith(QStringLiteral("&ENCODING = WINDOWS-1251\r\n//---")));
    EXPECT_TRUE(t.contains(QStringLiteral("&АРТИКУЛ = ОкПр-3\r\n&ИЗДЕЛИЕ = Окно прямоугольное")));
    EXPECT_TRUE(t.contains(QStringLiteral("&АРТИКУЛ = ОкПр-1\r\n")));
    // 2 pieces x 2 hinges per piece = 2; a construction of no pieces gives its whole amount, not inf.
    EXPECT_TRUE(t.contains(QStringLiteral("30|2\r\n"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("inf"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("nan"))) << t.toStdString();
    EXPECT_TRUE(answering.infos.contains(QStringLiteral("Заказ сохранен в файл.")));
}

// A balcony block with "Оба окна" is one product per piece, door and windows together: the
// export tells the products the order counts (ProductCounter) and gives the materials per product,
// so that the outside system's product count is the order's.
TEST_F(CalculatedExportsTest, BalconyBlockWithBothWindowsIsExportedPerProduct) {
    addEntry(100, 2, {{1, 1000}});
    saveOrder(78);
    CalculatedConstruction block = window(2, 10, 70, 140);
    block.modelType = 3; // door with a window on each side
    block.products = 2;  // 2 pieces, each a door with its two windows
    block.width = 2100;
    block.total.front().amount = 12; // 6 hinges per block: 2 per door and per window
    planned = {block};
    ASSERT_TRUE(dm->offers->locate("NONAKL", 78));
    const auto file = withRuns().ExpMCDU();
    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = text::fromCp1251(f.readAll());
    EXPECT_TRUE(t.contains(QStringLiteral("&ШИРИНА  = 2100\r\n"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("&КОЛВО   = 2\r\n"))) << t.toStdString();
    // (1 + 0 / 100) × 12 × 2 / 1 / 2 products = 12 per product; 2 products × 12 = the 24 hinges bought.
    EXPECT_TRUE(t.contains(QStringLiteral("30|12\r\n"))) << t.toStdString();
}

// The second construction's panes lie left of the first by its largest scaled y2 plus 1000, / 10.
TEST_F(CalculatedExportsTest, PaneDrawingPlacesConstructionsSideBySide) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    planned = {window(1, 10, 70, 140), window(1, 10, 50, 100)};
    selectOrders({77});
    const auto file = withRuns().ExpPaneDXFA();
    ASSERT_TRUE(file);
    QFile f(*file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    QList<double> xs; // group 10 values in order
    for (int i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].trimmed() == QStringLiteral("10"))
            xs << lines[i + 1].toDouble();
    ASSERT_GE(xs.size(), 10);
    // First construction's x spans 0 .. -140; the second starts at -(1400 + 1000) / 10.
    EXPECT_EQ(*std::max_element(xs.begin(), xs.begin() + 5), 0.0);
    EXPECT_EQ(*std::max_element(xs.begin() + 5, xs.begin() + 10), -240.0);
    EXPECT_TRUE(answering.infos.contains(QStringLiteral("Файл сохранен.")));
}

// Two constructions with the same hinge give one hardware row with the summed amount.
TEST_F(CalculatedExportsTest, HardwareOfAnOrderIsSummedByName) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    planned = {window(1, 10, 70, 140), window(3, 10, 70, 140)};
    selectOrders({77});
    ASSERT_TRUE(withRuns().FurnToXl());
    const script::Value& rc = documents->lastScriptInput[2].second;
    EXPECT_EQ(documents->lastScriptInput[0].second.toInteger(), 1);
    EXPECT_EQ(rc.at(1).at(2).toString(), QStringLiteral("Петля"));
    EXPECT_EQ(rc.at(1).at(3).toDouble(), 8.0);
    ASSERT_TRUE(shown);
}

// Totals over an order of no area still give a price per m² (computed with 0.001).
TEST_F(CalculatedExportsTest, TotalsMessage) {
    addEntry(100, 2, {{1, 1000}});
    saveOrder(77);
    CalculatedConstruction flat = window(2, 10, 70, 140);
    flat.area = 0;
    flat.perimeter = 0;
    planned = {flat};
    selectOrders({77});
    const auto text = withRuns().TotalSA(true);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Стоимость: 100.00\r"))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("Стоимость метра квадратного: 100000.00\r")));
    EXPECT_TRUE(text->contains(QStringLiteral("Количество конструкций: 2 шт.")));
    EXPECT_TRUE(text->contains(QStringLiteral("Прямоугольное - 2 шт.")));
}


// The header a recalculation starts from is the report's order's own while its script gathers the
// values, and the user's own again after it: before, stored constructions without report rows were
// priced with whatever header the user had typed last.
TEST_F(DocumentsTest, ReportScriptsRecalculateWithTheOrdersOwnHeader) {
    panel::OrderHeaderVars user;
    user.NONAKL = "999";
    user.CUSTOMERADDR = "своя";
    struct Fake : ConstructionRecalculator {
        panel::OrderHeaderVars* header = nullptr;
        QStringList seen;
        StoredConstruction recalculate(const QByteArray&, long long orderId) override {
            seen << header->NONAKL;
            StoredConstruction c;
            c.orderId = orderId;
            c.lists = pricedLists(10, 1);
            c.reportValues[0][0] = 1;
            return c;
        }
    } fake;
    fake.header = &user;
    addEntry(100, 1, {{1, 1000}});
    const long long id = saveOrder(77);
    exec("delete from OFFERSREP where PID in (select ID from CONSTRUCTIONS where PID = ?)", {id});
    docs(&fake);
    documents.reset();
    OrderDocuments::Services s{*dm, *srv, answering, *store};
    s.scripts = runner.get();
    s.recalc = &fake;
    s.model = [this](long long c) { return store->model(c); };
    s.header = &user;
    documents = std::make_unique<OrderDocuments>(std::move(s));
    ASSERT_TRUE(documents->ReportA(1));
    EXPECT_EQ(fake.seen, QStringList{"77"});
    EXPECT_EQ(user.NONAKL, QStringLiteral("999"));
    EXPECT_EQ(user.CUSTOMERADDR, QStringLiteral("своя"));
}

// ---- Exports that recalculate the constructions for a stored script

TEST(RequestPrefixes, CommasAndCase) {
    struct Case {
        QString setting;
        QStringList prefixes;
    } cases[] = {
        {"ПОД,ЗАГЛУШ", {"ПОД", "ЗАГЛУШ"}},
        {"ПОД,,ЗАГЛУШ", {"ПОД", "ЗАГЛУШ"}},
        {"ПОД,,,ЗАГЛУШ,", {"ПОД", "ЗАГЛУШ"}},
        {",МОС", {"", "МОС"}},
        {"МОС", {"МОС"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        EXPECT_EQ(RequestPrefixes(c.setting), c.prefixes);
    }
    EXPECT_TRUE(MatchesRequestPrefix("подоконник 300", "ПОД"));
    EXPECT_TRUE(MatchesRequestPrefix("Отлив", ""));
    EXPECT_FALSE(MatchesRequestPrefix("Заглушка", "ПОД"));
}

// Equal sashes add up in the last of them, crosswise too; sashes without hardware never merge.
TEST(MergeSashEntries, EqualSashesAddUpInTheLast) {
    const auto sash = [](double w, double h, bool hardware) {
        return SashEntry{w, h, QStringLiteral("поворотная левая"), 1, QStringLiteral("DEMO"), hardware};
    };
    std::vector<SashEntry> crosswise{sash(800, 1200, true), sash(1200, 800, true)};
    MergeSashEntries(crosswise);
    EXPECT_EQ(crosswise[0].quantity + crosswise[1].quantity, 2);
    EXPECT_EQ(crosswise[1].quantity, 2);
    std::vector<SashEntry> three{sash(700, 1300, true), sash(700, 1300, true), sash(700.4, 1299.8, true)};
    MergeSashEntries(three);
    EXPECT_EQ(three[0].quantity, 0);
    EXPECT_EQ(three[1].quantity, 0);
    EXPECT_EQ(three[2].quantity, 3);
    std::vector<SashEntry> bare{sash(800, 1200, false), sash(1200, 800, false)};
    MergeSashEntries(bare);
    EXPECT_EQ(bare[0].quantity, 1);
    EXPECT_EQ(bare[1].quantity, 1);
    std::vector<SashEntry> otherOpening{sash(800, 1200, true), sash(800, 1200, true)};
    otherOpening[1].opening = SashOpeningText(10);
    MergeSashEntries(otherOpening);
    EXPECT_EQ(otherOpening[0].quantity, 1);
}

TEST(PriceMatrix, RemarkAndSizes) {
    EXPECT_EQ(PriceMatrixSteps("3*2"), std::make_pair(3, 2));
    EXPECT_EQ(PriceMatrixSteps(" 4 * 5 "), std::make_pair(4, 5));
    for (const char* bad : {"1*2", "3*1", "3", "a*2", "", "3*x"})
        EXPECT_FALSE(PriceMatrixSteps(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(PriceMatrixSize(1000, 2000, 3, 1), 1000);
    EXPECT_EQ(PriceMatrixSize(1000, 2000, 3, 2), 1500);
    EXPECT_EQ(PriceMatrixSize(1000, 2000, 3, 3), 2000);
    EXPECT_EQ(PriceMatrixSize(1000, 1400, 2, 2), 1400);
}

TEST(OfficeOfClient, ByNameOrTheRestOrNotAtAll) {
    const QStringList offices{"Центр", "Север", "", "Юг"};
    EXPECT_EQ(OfficeOfClient("ООО Север-Плюс", offices), 2);
    EXPECT_EQ(OfficeOfClient("юг окна", offices), 4);
    EXPECT_EQ(OfficeOfClient("Иванов", offices), 5);
    EXPECT_FALSE(OfficeOfClient("Петров (дилер)", offices));
}

// Exports fed by a made-up recalculation.
class OrderExportsTest : public DocumentsTest {
protected:
    struct Source : ExportSource {
        std::vector<ExportConstruction> planned;
        std::map<long long, std::size_t> assigned;
        std::vector<ExportRequest> requests;
        ExportConstruction recalculate(const QByteArray&, long long, const ExportRequest& r) override {
            requests.push_back(r);
            const ExportConstruction& k = planned.at(assigned.at(current));
            if (!failOn.isEmpty() && k.modelName == failOn)
                throw std::runtime_error("Ошибка расчета");
            return k;
        }
        long long current = 0;
        QString failOn; // a construction of this model name cannot be recalculated
    };
    Source source;
    pricing::CurrencySettings currency;
    std::function<void()> priceMessage;

    OrderExports& exports() {
        OrderDocuments& d = docs();
        OrderExports::Services s{*dm, *srv, answering, *store};
        s.source = &source;
        s.model = [this](long long id) {
            source.current = id;
            if (!source.assigned.count(id))
                source.assigned[id] = source.assigned.size() % source.planned.size();
            return QByteArray("model");
        };
        s.scripts = runner.get();
        s.selectedOrders = [&d] { return d.selectedOrders(); };
        s.currentOrder = [&d] { return d.currentOrder(); };
        s.checkAccess = [](int) { return true; };
        s.extrepFolder = work + QStringLiteral("/EXTREP");
        s.workFolder = work;
        s.showWorkbook = [this](const workbook::Workbook&, const QString& path) { shownPath = path; };
        s.officeNames = [] { return QStringList{"Центр", "Север", "Запад", "Юг"}; };
        s.currency = &currency;
        s.priceMessage = [this] {
            if (priceMessage)
                priceMessage();
        };
        exportsState = std::make_unique<OrderExports>(std::move(s));
        return *exportsState;
    }
    const script::Value& input(const QString& name) {
        for (const auto& [n, v] : exportsState->lastScriptInput)
            if (n == name)
                return v;
        static const script::Value none;
        ADD_FAILURE() << "no variable " << name.toStdString();
        return none;
    }
    static ExportConstruction sashes(std::vector<ExportSash> s, int quantity = 1) {
        ExportConstruction k;
        k.production.quantity = quantity;
        k.production.hardwareName = "DEMO";
        k.sashes = std::move(s);
        return k;
    }
    std::unique_ptr<OrderExports> exportsState;
};

// Two sashes of one order, the second turned crosswise, give one row with both quantities; the
// same pair without hardware gives two rows marked "ш"; a fixed cell gives none.
TEST_F(OrderExportsTest, SashExportMergesEqualSashesOfAnOrder) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    source.planned = {sashes({{1, 840, 1240, 9, true}, {2, 500, 500, 16, true}}, 2),
                      sashes({{1, 1240, 840, 9, true}})};
    selectOrders({77});
    ASSERT_TRUE(exports().StvShowA());
    EXPECT_EQ(input("QC").toInteger(), 1);
    const script::Value& rc = input("RC");
    EXPECT_EQ(rc.at(1).at(2).toString(), QStringLiteral("77"));
    EXPECT_EQ(rc.at(1).at(3).toString(), QStringLiteral("поворотно-откидная левая"));
    EXPECT_EQ(rc.at(1).at(4).toString(), QStringLiteral("1200"));
    EXPECT_EQ(rc.at(1).at(6).toString(), QStringLiteral("800"));
    EXPECT_EQ(rc.at(1).at(7).toInteger(), 3);
    EXPECT_EQ(input("NOOFFERS").toString(), QStringLiteral("77"));
    ASSERT_TRUE(shown);

    source.planned = {sashes({{1, 840, 1240, 9, false}}), sashes({{1, 1240, 840, 9, false}})};
    source.assigned.clear();
    ASSERT_TRUE(exports().StvShowA());
    EXPECT_EQ(input("QC").toInteger(), 2);
    EXPECT_EQ(input("RC").at(1).at(4).toString(), QStringLiteral("800ш"));
    EXPECT_EQ(input("RC").at(2).at(6).toString(), QStringLiteral("800ш"));
}

// The pane exports ask for the panes they list, merge equal units of an order and hand them to
// their script with the working folder.
TEST_F(OrderExportsTest, PaneExportsAskForTheirPanesAndMergeEqualUnits) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    ExportConstruction k;
    k.production.position = "поз. 1";
    OrderPane pane;
    pane.name = "4-16-4";
    pane.width = 600.2;
    pane.height = 1100;
    pane.quantity = 2;
    k.production.panes = {pane};
    ExportConstruction turned = k;
    std::swap(turned.production.panes[0].width, turned.production.panes[0].height);
    source.planned = {k, turned};
    selectOrders({77});
    ASSERT_TRUE(exports().ExportPanes(616, "Показать сендвичи?", "SPanelsToExcel.txt", false, true));
    ASSERT_FALSE(source.requests.empty());
    EXPECT_TRUE(source.requests[0].panels);
    EXPECT_FALSE(source.requests[0].noGlass);
    EXPECT_TRUE(answering.questions.contains(QStringLiteral("Показать сендвичи?")));
    EXPECT_EQ(input("QP").toInteger(), 1);
    EXPECT_EQ(input("QO").toInteger(), 0);
    EXPECT_EQ(input("RC").at(1).at(3).toString(), QStringLiteral("4-16-4"));
    EXPECT_EQ(input("RC").at(1).at(7).toInteger(), 4);
    EXPECT_EQ(input("RC").at(1).at(2).toString(), QStringLiteral("77"));
    EXPECT_EQ(input("CURDIR").toString(), work);
    ASSERT_TRUE(shown);

    // A damaged workbook of spare panes ends the export with the workbook's own message.
    QFile damaged(work + QStringLiteral("/EXTREP/ostpanes.xlsx"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a workbook");
    damaged.close();
    exportsState->lastScriptInput.clear();
    EXPECT_THROW(exportsState->ExportPanes(600, "Показать стеклопакеты?", "PanesToExcel.txt", false, false),
                 workbook::EWorkbookError);
    EXPECT_TRUE(exportsState->lastScriptInput.empty());
    QFile::remove(work + QStringLiteral("/EXTREP/ostpanes.xlsx"));

    // Answered "no": nothing is read and no script runs.
    answering.answers[QStringLiteral("Показать размеры \"нет стеклопакетов\"?")] = false;
    source.requests.clear();
    exportsState->run(QStringLiteral("NOPanesExpA"));
    EXPECT_TRUE(source.requests.empty());
}

// The request rows: the lines with and without size that the waybill run of each construction
// adds, whose names begin with a prefix of the request; kept apart per construction or merged over
// the order as the setting says.
TEST_F(OrderExportsTest, RequestSheetKeepsLinesApartOrMergedByTheSetting) {
    struct Engine : BatchEngine {
        catalogue::BatchState state;
        panel::WaybillLists* lines = nullptr;
        int waybillRuns = 0;
        catalogue::BatchState& batch() override { return state; }
        std::optional<StoredConstruction> recalculate(const QByteArray&, const ClosingOrder& order) override {
            if (state.flags.Waybill && lines) {
                ++waybillRuns;
                lines->add(2, "подоконник белый 300", "1400", 1);
                lines->add(2, "Москитная сетка 1200", "600", 1);
                lines->add(3, "Подоконник ПВХ", QString(), 1.5);
            }
            state.clearAfterLoad();
            StoredConstruction c;
            c.orderId = order.orderId;
            return c;
        }
        panel::OrderHeaderVars header() const override { return {}; }
        void setHeader(const panel::OrderHeaderVars&) override {}
        void collectWaybill(panel::WaybillLists* l) override { lines = l; }
    } engine;
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    source.planned = {ExportConstruction{}};
    selectOrders({77});
    OrderExports& e = exports();
    documents.reset();
    OrderDocuments& d = docs();
    OrderExports::Services s{*dm, *srv, answering, *store};
    s.engine = &engine;
    s.model = [](long long) { return QByteArray("model"); };
    s.scripts = runner.get();
    s.selectedOrders = [&d] { return d.selectedOrders(); };
    (void)e;
    exportsState = std::make_unique<OrderExports>(std::move(s));
    ASSERT_TRUE(exportsState->handles(QStringLiteral("Of1A")));

    ASSERT_TRUE(exportsState->MakeExtOffer(1));
    EXPECT_EQ(engine.waybillRuns, 2);
    EXPECT_EQ(engine.lines, nullptr); // the panels stop collecting after the run
    EXPECT_EQ(input("NC").toInteger(), 2);
    const script::Value& nd = input("ND");
    EXPECT_EQ(nd.at(1).at(1).toString(), QStringLiteral("подоконник белый 300"));
    EXPECT_EQ(nd.at(1).at(2).toString(), QStringLiteral("1400"));
    EXPECT_EQ(nd.at(1).at(3).toDouble(), 2.0); // both constructions, merged over the order
    EXPECT_EQ(nd.at(1).at(4).toString(), QStringLiteral("77"));
    EXPECT_EQ(nd.at(2).at(1).toString(), QStringLiteral("Подоконник ПВХ"));
    EXPECT_EQ(nd.at(2).at(2).toString(), QString());
    EXPECT_EQ(nd.at(2).at(3).toDouble(), 3.0);

    data::SettingsValues& cfg = const_cast<data::SettingsValues&>(dm->settings());
    cfg.CfgNoGroupByOrderInSheet[0] = 1;
    ASSERT_TRUE(exportsState->MakeExtOffer(1));
    EXPECT_EQ(input("NC").toInteger(), 4);
    EXPECT_EQ(input("ND").at(2).at(3).toDouble(), 1.0);
    cfg.CfgNoGroupByOrderInSheet[0] = 0;

    // No matching line: the script still runs, with no rows.
    ASSERT_TRUE(exportsState->MakeExtOffer(2));
    EXPECT_EQ(input("NC").toInteger(), 0);
    ASSERT_TRUE(shown);
}

// The price matrix: the first construction priced at every size between the two; an order that
// does not describe a matrix stops the action before any script.
TEST_F(OrderExportsTest, PriceMatrixPricesTheFirstConstructionAtEverySize) {
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    const long long id = saveOrder(77);
    exec("update OFFERS set ZREM = '3*2' where ID = ?", {id});
    reread();
    ExportConstruction small, large;
    small.width = 1000;
    small.height = 1000;
    small.modelName = "1F";
    large.width = 2000;
    large.height = 1400;
    source.planned = {small, large};
    selectOrders({77});
    ASSERT_TRUE(exports().MakePriceXYA());
    QList<QPair<int, int>> sizes;
    for (const ExportRequest& r : source.requests)
        if (r.priced)
            sizes << qMakePair(r.width, r.height);
    const QList<QPair<int, int>> expected{{1000, 1000}, {1500, 1000}, {2000, 1000},
                                          {1000, 1400}, {1500, 1400}, {2000, 1400}};
    EXPECT_EQ(sizes, expected);
    const script::Value& o = input("O");
    EXPECT_EQ(input("OQ").toInteger(), 1);
    EXPECT_EQ(o.at(1).at(1).toString(), QStringLiteral("1F"));
    EXPECT_EQ(o.at(1).at(4).at(2, 0).toInteger(), 1500);
    EXPECT_EQ(o.at(1).at(4).at(0, 2).toInteger(), 1400);
    EXPECT_TRUE(answering.infos.contains(QStringLiteral("Матрица подготовлена!")));

    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    addEntry(100, 1, {{1, 1000}});
    const long long three = saveOrder(78);
    exec("update OFFERS set ZREM = '3*2' where ID = ?", {three});
    reread();
    selectOrders({77, 78});
    source.requests.clear();
    EXPECT_FALSE(exports().MakePriceXYA());
    EXPECT_TRUE(source.requests.empty());
    EXPECT_TRUE(exportsState->lastScriptInput.empty());
    EXPECT_TRUE(answering.errors.contains(QStringLiteral("На основе данного заказа невозможно сформировать матрицу цен!")));
}

// "€" shows the price at the rate 1 and leaves the extra currency's rate as it was, also when the
// price message fails.
// The price at rate 1 is in the base currency (settings row 2: here 2, the hryvnia), so the message
// names that one, not the extra currency's sign.
TEST_F(OrderExportsTest, EuroPriceRestoresTheRate) {
    currency.Kurs = 41.5;
    currency.SVALStr = QStringLiteral("$");
    double seen = 0;
    QString sign;
    priceMessage = [&] {
        seen = currency.Kurs;
        sign = currency.SVALStr;
    };
    OrderExports& e = exports();
    dm->settings().CfgBaseCurrency = 2;
    e.EUROA();
    EXPECT_EQ(seen, 1.0);
    EXPECT_EQ(sign, QStringLiteral("грн."));
    EXPECT_EQ(currency.Kurs, 41.5);
    EXPECT_EQ(currency.SVALStr, QStringLiteral("$"));
    priceMessage = [] { throw std::runtime_error("отказ"); };
    EXPECT_THROW(exports().EUROA(), std::runtime_error);
    EXPECT_EQ(currency.Kurs, 41.5);
    EXPECT_EQ(currency.SVALStr, QStringLiteral("$"));
}

// The office sheet: an order of a client named after no office and without "(" goes to row 10,
// its pieces and sum into the columns of its month.
TEST_F(OrderExportsTest, OfficeSheetPutsOrdersIntoTheirMonth) {
    addEntry(120, 2, {{1, 1000}});
    saveOrder(77);
    selectOrders({77});
    const auto path = exports().ChkSumOfOfficeA();
    ASSERT_TRUE(path);
    const workbook::Workbook wb = workbook::Workbook::load(*path);
    EXPECT_EQ(wb.sheet(1).value(6, 2).toString(), QStringLiteral("Центр"));
    EXPECT_EQ(wb.sheet(1).value(10, 8).toDouble(), 120.0); // March: sum in column 8
    EXPECT_EQ(shownPath, *path);
}

// The model-size sheets: each construction of a group on its group's sheet from row 6 (name,
// height, width, quantity), a model of no group nowhere, and one that cannot be recalculated named
// once while the others still come. Without it a group would land on the wrong sheet, rows would
// overwrite each other across orders, or one bad construction would lose the whole workbook.
TEST_F(OrderExportsTest, ModelSizeSheetsListConstructionsByModelGroup) {
    for (int i = 0; i < 3; ++i)
        addEntry(100, 1, {{1, 1000}});
    saveOrder(77);
    for (int i = 0; i < 3; ++i)
        addEntry(100, 1, {{1, 1000}});
    saveOrder(78);
    const auto model = [](const char* name, double height, double width, int quantity) {
        ExportConstruction k;
        k.modelName = QString::fromUtf8(name);
        k.height = height;
        k.width = width;
        k.production.quantity = quantity;
        return k;
    };
    source.planned = {model("1F", 1400, 1000, 2), model("Окно", 900, 900, 1),    model("1PL", 1200, 600, 1),
                      model("1PP", 1300, 700, 3), model("сломана", 1, 1, 1),     model("1F", 500, 500, 1)};
    source.failOn = QStringLiteral("сломана");
    selectOrders({77, 78});
    const auto path = exports().ModelSizeSheets();
    ASSERT_TRUE(path);
    EXPECT_EQ(shownPath, *path);
    const workbook::Workbook wb = workbook::Workbook::load(*path);
    ASSERT_EQ(wb.sheetCount(), 10);
    struct Row {
        int sheet, row;
        QString name;
        double height, width, quantity;
    };
    for (const Row& r : {Row{1, 6, "1F", 1400, 1000, 2}, Row{1, 7, "1F", 500, 500, 1}, Row{3, 6, "1PL", 1200, 600, 1},
                         Row{3, 7, "1PP", 1300, 700, 3}}) {
        SCOPED_TRACE(r.name.toStdString() + " " + std::to_string(r.row));
        const workbook::Sheet& sheet = wb.sheet(r.sheet);
        EXPECT_EQ(sheet.value(r.row, 1).toString(), r.name);
        EXPECT_EQ(sheet.value(r.row, 2).toDouble(), r.height);
        EXPECT_EQ(sheet.value(r.row, 3).toDouble(), r.width);
        EXPECT_EQ(sheet.value(r.row, 4).toDouble(), r.quantity);
    }
    // Nothing beyond those rows, no model of no group anywhere.
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(wb.sheet(k).lastRow(), k == 1 || k == 3 ? 7 : 0);
    }
    // The order number goes to the sheet active when a construction begins.
    EXPECT_EQ(wb.sheet(1).text(1, 1), QStringLiteral("77"));
    EXPECT_EQ(wb.sheet(3).text(1, 1), QStringLiteral("78"));
    ASSERT_EQ(answering.errors.size(), 1);
    EXPECT_TRUE(answering.errors[0].contains(QStringLiteral("заказ 78, конструкция 2: Ошибка расчета")))
        << answering.errors[0].toStdString();

    EXPECT_EQ(ModelSizeGroup(QStringLiteral("1POLFPP")), 9);
    EXPECT_EQ(ModelSizeGroup(QStringLiteral("1f")), std::nullopt); // names match exactly
}

} // namespace
