// Without these, a firm's own templates in the report engine's XML format would be passed over (its
// offer, labels, item sheet and order documents would print as ours), or would print with the
// wrong values, in the wrong places, on the wrong pages, or would take the print down when damaged.
#include "constructionfile/streamcompression.h"
#include "platform/dataset/dataset.h"
#include "platform/report/reportexports.h"
#include "platform/report/reportrenderer.h"
#include "platform/script/pascalengine.h"
#include "platform/workbook/workbook.h"
#include "reports/reportcentre.h"
#include "reports/scriptautomation.h"
#include "reports/scriptfunctions.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"
#include "support/reporttexts.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace reports;

namespace {

namespace pas = script::pascal;

QByteArray templateFile(const QString& name) {
    QFile f(QStringLiteral(RAMOSET_FR3_TEMPLATES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray compressed(const QByteArray& bytes) {
    QByteArray out;
    catalogue::CompressStream(bytes, out, 3);
    return out;
}

void writeFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(name).path());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class FakeUserParams : public UserParamsSource {
public:
    std::map<int, QByteArray> rows;
    std::optional<QByteArray> userParam(int id) override {
        const auto it = rows.find(id);
        return it == rows.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
};

struct Found {
    const report::PreparedText* text = nullptr;
    int page = -1;
};

Found find(const report::PreparedReport& r, const QString& text) {
    for (int p = 0; p < r.pageCount(); ++p)
        for (const report::PreparedItem& item : r.pages[size_t(p)].items)
            if (const auto* t = std::get_if<report::PreparedText>(&item); t && t->text == text)
                return {t, p};
    return {};
}

int countTexts(const report::PreparedReport& r, const QString& text) {
    int n = 0;
    for (const QString& t : allTexts(r))
        n += t == text;
    return n;
}

std::vector<QRectF> images(const report::PreparedReport& r) {
    std::vector<QRectF> out;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* i = std::get_if<report::PreparedImage>(&item))
                out.push_back(i->rect);
    return out;
}

// Where a text must stand, to the hundredth of a millimetre, and on which page.
void expectAt(const report::PreparedReport& r, const QString& text, double left, double top, int page = 0) {
    SCOPED_TRACE(text.toStdString());
    const Found f = find(r, text);
    ASSERT_TRUE(f.text) << "not printed; printed: " << allTexts(r).size() << " texts";
    EXPECT_EQ(f.page, page);
    EXPECT_NEAR(f.text->rect.left(), left, 0.01);
    EXPECT_NEAR(f.text->rect.top(), top, 0.01);
}

struct TemplateCase {
    const char* file;
    int tag;
    const char* name; // the template it overrides
};

enum class Way { Row, ReportsFolder, ClientFolder };
const char* wayName(Way w) {
    return w == Way::Row ? "USERPARAMS row" : w == Way::ReportsFolder ? "REPORTS file" : "client folder file";
}

class Fr3TemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.reportsFolder = dir.file(QStringLiteral("REPORTS"));
        folders.clientsFolder = dir.file(QStringLiteral("clients"));
        folders.clientNumber = 7;
        library.paths().setWorkFolders({dir.path()});
    }

    // Puts a template in one of the three places an installation keeps it.
    void install(Way way, int tag, const QString& fileName, const QByteArray& bytes) {
        switch (way) {
        case Way::Row:
            params.rows[tag] = compressed(bytes);
            break;
        case Way::ReportsFolder:
            writeFile(QDir(folders.reportsFolder).filePath(fileName), bytes);
            break;
        case Way::ClientFolder:
            writeFile(QDir(folders.clientReportsFolder()).filePath(fileName), bytes);
            break;
        }
    }

    report::PreparedReport printTemplate(const TemplateCase& c, Way way);

    // The report centre with the program's script library, the spreadsheet and the cut pictures.
    std::unique_ptr<TReportsF> centre(HandlerDataSource* pictures = nullptr) {
        auto c = std::make_unique<TReportsF>(folders, &params);
        c->setNotice([this](const QString& m) { told.push_back(m); });
        c->setTemplateScriptSetup([this, pictures](pas::Engine& engine) -> std::shared_ptr<void> {
            library.registerFunctions(engine);
            // The installations' machines write numbers with a comma, whatever this one's locale.
            engine.setDecimalSeparator(u',');
            auto spreadsheet =
                std::make_shared<SpreadsheetAutomation>(&library.paths(), ShowWorkbook(), engine.budget());
            engine.setSpreadsheetServer(
                [spreadsheet](pas::CallContext&) { return spreadsheet->application(); });
            engine.declare(QStringLiteral("procedure LoadIDImageToIMG(s:string);"),
                           [pictures](pas::CallContext&, pas::Variants& a) {
                               // The piece's drawing: a picture as wide as its id is long.
                               if (pictures)
                                   pictures->setPicture(
                                       QStringLiteral("I1"),
                                       QImage(int(a[0].toString().size()) * 10, 10, QImage::Format_RGB32));
                               return pas::Variant();
                           });
            return spreadsheet;
        });
        return c;
    }

    testsupport::TempFolder dir;
    ReportFolders folders;
    FakeUserParams params;
    ScriptLibrary library;
    std::vector<QString> told;
};

// ------------------------------------------------------------------------ the offer

struct OfferRow {
    const char* name;
    const char* qty;
    const char* price;
    const char* sum;
};
const OfferRow kOfferRows[] = {
    {"Окно ПВХ 1300x1400, двустворчатое", "2", "1500", "3000"},
    {"Подоконник 1500 мм", "2", "450", "900"},
    {"Монтаж", "1", "510", "510"},
};

std::unique_ptr<HandlerDataSource> offerData() {
    auto data = std::make_unique<HandlerDataSource>();
    HandlerDataSource* d = data.get();
    data->setHandler([d](const QString& name) -> std::optional<QString> {
        const QString n = name.toUpper();
        const OfferRow& row = kOfferRows[d->currentRow(QStringLiteral("offer_u1"))];
        static const std::map<QString, QString> plain{
            {QStringLiteral("REKV"), QStringLiteral("ООО «Окна»")},
            {QStringLiteral("NONAKL"), QStringLiteral("123")},
            {QStringLiteral("SDATE"), QStringLiteral("18.12.2026")},
            {QStringLiteral("CUSTNAME"), QStringLiteral("Иванов И. И.")},
            {QStringLiteral("TOTAL"), QStringLiteral("4410,00")},
            {QStringLiteral("SVALSTR"), QStringLiteral("грн.")},
            {QStringLiteral("MENNAME"), QStringLiteral("Петрова")}};
        if (const auto it = plain.find(n); it != plain.end())
            return it->second;
        if (n == u"C1")
            return QString::fromUtf8(row.name);
        if (n == u"C3")
            return QString::fromUtf8(row.qty);
        if (n == u"C4")
            return QString::fromUtf8(row.price);
        if (n == u"C5")
            return QString::fromUtf8(row.sum);
        return std::nullopt;
    });
    data->setRowCount(QStringLiteral("offer_u1"), 3);
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    data->setPicture(QStringLiteral("LOGO"), logo);
    return data;
}

void checkOffer(const report::PreparedReport& r) {
    ASSERT_EQ(r.pageCount(), 1);
    // Margins 10: the caption 22 below the title's top, the table header under the 40 mm title.
    expectAt(r, QStringLiteral("Коммерческое предложение № 123 от 18.12.2026"), 10, 32);
    expectAt(r, QStringLiteral("Заказчик: Иванов И. И."), 10, 42);
    expectAt(r, QStringLiteral("Наименование"), 20, 50);
    // Rows of 6 mm below the 7 mm header: 57, 63, 69; the names 10 mm into the band.
    expectAt(r, QString::fromUtf8(kOfferRows[0].name), 20, 57);
    expectAt(r, QString::fromUtf8(kOfferRows[2].name), 20, 69);
    expectAt(r, QStringLiteral("3"), 10, 69); // Line#
    expectAt(r, QStringLiteral("3 000,00"), 170, 57);
    expectAt(r, QStringLiteral("1 500,00"), 140, 57);
    // The table's footer under the last row (69 + 6): 3000 + 900 + 510 = 4410.
    expectAt(r, QStringLiteral("4 410,00"), 170, 75);
    // The summary after the footer (75 + 7), its first line 2 mm down.
    expectAt(r, QStringLiteral("Всего к оплате: 4410,00 грн."), 10, 84);
    EXPECT_TRUE(find(r, GetSumName(4410, QStringLiteral("грн."))).text) << "amount in words";
    expectAt(r, QStringLiteral("Менеджер: Петрова"), 10, 96);
    // The page footer on the bottom margin: 297 - 10 - 6.
    expectAt(r, QStringLiteral("Стр. 1 из 1"), 110, 281);
    // The script makes single pieces bold: the third row's quantity (column at 10 + 110), not the first's.
    const auto quantity = [&r](double top) -> const report::PreparedText* {
        for (const report::PreparedItem& item : r.pages.front().items)
            if (const auto* t = std::get_if<report::PreparedText>(&item);
                t && std::abs(t->rect.left() - 120) < 0.01 && std::abs(t->rect.top() - top) < 0.01)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(quantity(69));
    EXPECT_EQ(quantity(69)->text, u"1");
    EXPECT_TRUE(quantity(69)->font.bold);
    ASSERT_TRUE(quantity(57));
    EXPECT_FALSE(quantity(57)->font.bold);
    // The logo from the logo dataset, in its box.
    const std::vector<QRectF> pictures = images(r);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NEAR(pictures[0].left(), 10, 0.01);
    EXPECT_NEAR(pictures[0].width(), 40, 0.01);
}

// ------------------------------------------------------------------------ the labels

// The job workbook of a cutting job: the profile in D4, piece rows from row 6 (profile, bars,
// length, order, position, ..., id in column 8).
void writeJobWorkbook(const QString& path) {
    workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
    workbook::Sheet& s = wb.sheet(1);
    s.setValue(4, 4, QStringLiteral("Профиль 58 мм"));
    const struct {
        const char* profile;
        int bars, length, order, position;
        const char* id;
    } rows[] = {
        {"P1", 2, 1200, 15, 1, "0000012"}, {"P1", 1, 800, 15, 2, "0000013"}, {"P2", 1, 650, 16, 1, "17"}};
    int r = 6;
    for (const auto& row : rows) {
        s.setValue(r, 1, QString::fromUtf8(row.profile));
        s.setValue(r, 2, row.bars);
        s.setValue(r, 3, row.length);
        s.setValue(r, 4, row.order);
        s.setValue(r, 5, row.position);
        s.setValue(r, 8, QString::fromUtf8(row.id));
        ++r;
    }
    QDir().mkpath(QFileInfo(path).path());
    wb.save(path);
}

std::unique_ptr<HandlerDataSource> labelData(const QString& workFolder) {
    auto data =
        std::make_unique<HandlerDataSource>([workFolder](const QString& name) -> std::optional<QString> {
            const QString n = name.toUpper();
            if (n == u"FDIR")
                return workFolder + u'/';
            if (n == u"SDATE")
                return QStringLiteral("2026-12-18");
            if (n == u"LDATE")
                return QStringLiteral("181226");
            if (n == u"SN")
                return QStringLiteral("3");
            return std::nullopt;
        });
    return data;
}

void checkLabels(const report::PreparedReport& r) {
    ASSERT_EQ(r.pageCount(), 1);
    // Four labels: the first piece has two bars, so two labels; 100 mm high, two to a 287 mm
    // column; the second column starts 100 mm to the right (margins 5).
    EXPECT_EQ(countTexts(r, QStringLiteral("Профиль 58 мм")), 4);
    EXPECT_EQ(countTexts(r, QStringLiteral("1200")), 2);
    EXPECT_EQ(countTexts(r, QStringLiteral("181226 - 3")), 4);
    // Label 1 at (5, 5): its length 8 mm down; label 2 at (5, 105); labels 3 and 4 at x 105.
    const std::vector<std::pair<QString, QPointF>> lengths{{QStringLiteral("800"), QPointF(105, 13)},
                                                           {QStringLiteral("650"), QPointF(105, 113)}};
    for (const auto& [text, at] : lengths)
        expectAt(r, text, at.x(), at.y());
    expectAt(r, QStringLiteral("№ 16"), 150, 113);
    expectAt(r, QStringLiteral("Поз. 2"), 105, 25);
    // Each label has its piece's drawing, loaded by id through the function library.
    const std::vector<QRectF> pictures = images(r);
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_NEAR(pictures[3].left(), 105, 0.01);
    EXPECT_NEAR(pictures[3].top(), 145, 0.01); // 105 + 40
}

// ------------------------------------------------------------------------ the item sheet

struct SpecRow {
    const char* type;
    double sqr, price;
    int qty;
};
const SpecRow kSpecRows[] = {{"Окно", 1.82, 9500.5, 2}, {"Дверь", 2.1, 15000, 1}, {"Окно", 0.96, 5200, 3}};

std::unique_ptr<HandlerDataSource> specData() {
    auto data = std::make_unique<HandlerDataSource>([](const QString& name) -> std::optional<QString> {
        const QString n = name.toUpper();
        if (n == u"NONAKL")
            return QStringLiteral("124");
        if (n == u"CUSTNAME")
            return QStringLiteral("Сидоров");
        if (n == u"CUSTADDR")
            return QStringLiteral("ул. Садовая, 5");
        return std::nullopt;
    });
    data->setRowCount(QStringLiteral("ds_grouprep"), 3);
    data->fields = [](const QString& ds, const QString& field, int row) -> std::optional<QVariant> {
        if (ds.compare(QStringLiteral("ds_grouprep"), Qt::CaseInsensitive) != 0 || row < 0 || row > 2)
            return std::nullopt;
        const SpecRow& r = kSpecRows[row];
        if (field == u"TYPE")
            return QString::fromUtf8(r.type);
        if (field == u"SQR")
            return r.sqr;
        if (field == u"PRICE")
            return r.price;
        if (field == u"QTY")
            return r.qty;
        return std::nullopt;
    };
    return data;
}

void checkSpecification(const report::PreparedReport& r) {
    ASSERT_EQ(r.pageCount(), 1);
    expectAt(r, QStringLiteral("Спецификация к заказу № 124"), 10, 10);
    expectAt(r, QStringLiteral("Заказчик: Сидоров, ул. Садовая, 5"), 10, 20);
    // Rows under the 20 mm title and the 7 mm header: 37, 43, 49.
    expectAt(r, QStringLiteral("Дверь"), 10, 43);
    expectAt(r, QStringLiteral("9 500,50"), 110, 37);
    // The area's after-data handler colours panes under a square metre red.
    expectAt(r, QStringLiteral("0,96"), 80, 49);
    EXPECT_EQ(find(r, QStringLiteral("0,96")).text->color, QColor(Qt::red));
    EXPECT_EQ(find(r, QStringLiteral("1,82")).text->color, QColor(Qt::black));
    // Each row's sum is made by the script: 9500.5 * 2 = 19001, 15000 * 1, 5200 * 3 = 15600.
    expectAt(r, QStringLiteral("19001,00"), 160, 37);
    expectAt(r, QStringLiteral("15000,00"), 160, 43);
    expectAt(r, QStringLiteral("15600,00"), 160, 49);
    // The script's totals: 19001 + 15000 + 15600 = 49601; area 1.82 * 2 + 2.1 + 0.96 * 3 = 8.62.
    expectAt(r, QStringLiteral("Общая площадь: 8,62 м²"), 10, 56);
    expectAt(r, QStringLiteral("Итого по спецификации: 49 601,00"), 10, 62);
}

// ------------------------------------------------------------------------ the order documents

struct Construction {
    const char* type;
    const char* name;
    double price;
    std::vector<std::pair<const char*, const char*>> parts;
};
const std::vector<Construction>& constructions() {
    static const std::vector<Construction> c{
        {"Двери", "Дверь входная", 15000, {{"Коробка", "10000"}, {"Полотно", "5000"}}},
        {"Окна", "Окно кухня", 9500, {{"Створка", "9500"}}},
        {"Окна", "Окно спальня", 7300, {{"Рама", "4000"}, {"Створка", "3300"}}},
    };
    return c;
}

std::unique_ptr<HandlerDataSource> documentsData() {
    auto data = std::make_unique<HandlerDataSource>();
    HandlerDataSource* d = data.get();
    data->setHandler([d](const QString& name) -> std::optional<QString> {
        const QString n = name.toUpper();
        if (n == u"NONAKL")
            return QStringLiteral("125");
        const Construction& c = constructions()[size_t(d->currentRow(QStringLiteral("ds_grouprep")))];
        const int part = d->currentRow(QStringLiteral("offer_g_u1"));
        if (part < 0 || part >= int(c.parts.size()))
            return std::nullopt;
        if (n == u"C1")
            return QString::fromUtf8(c.parts[size_t(part)].first);
        if (n == u"C5")
            return QString::fromUtf8(c.parts[size_t(part)].second);
        return std::nullopt;
    });
    data->setRowCount(QStringLiteral("ds_grouprep"), int(constructions().size()));
    // The parts of each construction are counted when its row starts, as the callers' handlers do.
    data->onRow = [d](const QString& ds, int row) {
        if (ds == u"ds_grouprep")
            d->setRowCount(QStringLiteral("offer_g_u1"), int(constructions()[size_t(row)].parts.size()));
    };
    data->fields = [d](const QString&, const QString& field, int row) -> std::optional<QVariant> {
        Q_UNUSED(d);
        const Construction& c = constructions()[size_t(row)];
        if (field == u"TYPE")
            return QString::fromUtf8(c.type);
        if (field == u"NAME")
            return QString::fromUtf8(c.name);
        if (field == u"PRICE")
            return c.price;
        return std::nullopt;
    };
    return data;
}

void checkDocuments(const report::PreparedReport& r) {
    // Each group starts a page: doors on the first, windows on the second.
    ASSERT_EQ(r.pageCount(), 2);
    // Page 1: title 12, the group header 8 at 22, the door 7 at 30, its parts 6 at 37 and 43, the
    // parts' footer 6 at 49, the group's footer at 55.
    expectAt(r, QStringLiteral("Группа: Двери"), 10, 22, 0);
    expectAt(r, QStringLiteral("Дверь входная"), 10, 30, 0);
    expectAt(r, QStringLiteral("Полотно"), 20, 43, 0);
    expectAt(r, QStringLiteral("Итого по изделию: 15000"), 20, 49, 0);
    expectAt(r, QStringLiteral("Итого по группе Двери: 15000 (1 шт.)"), 10, 55, 0);
    // Page 2: group header at 10, the kitchen window 18, its part 25, footer 31; the bedroom window
    // 37, parts 44 and 50, footer 56; the group's footer 62 (9500 + 7300 = 16800 over 2); the
    // summary at 70: 15000 + 9500 + 7300 = 31800 over 3, average 10600, from 7300 to 15000.
    expectAt(r, QStringLiteral("Группа: Окна"), 10, 10, 1);
    expectAt(r, QStringLiteral("Окно спальня"), 10, 37, 1);
    expectAt(r, QStringLiteral("Итого по изделию: 9500"), 20, 31, 1);
    expectAt(r, QStringLiteral("Итого по изделию: 7300"), 20, 56, 1);
    expectAt(r, QStringLiteral("Итого по группе Окна: 16800 (2 шт.)"), 10, 62, 1);
    expectAt(r, QStringLiteral("Всего: 31800, изделий 3"), 10, 70, 1);
    expectAt(r, QStringLiteral("Средняя цена 10600, от 7300 до 15000"), 10, 77, 1);
    expectAt(r, QStringLiteral("Лист 1 из 2"), 10, 281, 0);
    expectAt(r, QStringLiteral("Лист 2 из 2"), 10, 281, 1);
}

} // namespace

const TemplateCase kTemplates[] = {{"offer.fr3", 650, "offer"},
                                   {"labels.fr3", 661, "labels"},
                                   {"itemsheet.fr3", 658, "itemsheet"},
                                   {"custdocuments.fr3", 660, "custdocuments"}};

// Puts the template in as an override in one way only and prints it with its data.
report::PreparedReport Fr3TemplatesTest::printTemplate(const TemplateCase& c, Way way) {
    const QByteArray bytes = templateFile(QString::fromUtf8(c.file));
    EXPECT_FALSE(bytes.isEmpty()) << c.file;
    params.rows.clear();
    QDir(folders.reportsFolder).removeRecursively();
    QDir(folders.clientsFolder).removeRecursively();
    told.clear();
    const QString name = QString::fromUtf8(c.name);
    install(way, c.tag, name + QStringLiteral(".fr3"), bytes);
    std::unique_ptr<HandlerDataSource> data;
    if (name == u"offer")
        data = offerData();
    else if (name == u"labels")
        data = labelData(dir.path());
    else if (name == u"itemsheet")
        data = specData();
    else
        data = documentsData();
    if (name == u"labels")
        writeJobWorkbook(dir.file(QStringLiteral("CUTS/2026-12-18/181226-3.xls")));
    const std::unique_ptr<TReportsF> reports = centre(data.get());
    report::PreparedReport r = reports->Prepare(name, *data);
    EXPECT_TRUE(told.empty()) << (told.empty() ? std::string() : told.front().toStdString());
    return r;
}

TEST_F(Fr3TemplatesTest, EachTemplatePrintsFromEachOverrideSource) {
    for (const TemplateCase& c : kTemplates) {
        for (Way way : {Way::Row, Way::ReportsFolder, Way::ClientFolder}) {
            SCOPED_TRACE(std::string(c.file) + " as " + wayName(way));
            const report::PreparedReport r = printTemplate(c, way);
            const QString name = QString::fromUtf8(c.name);
            if (name == u"offer")
                checkOffer(r);
            else if (name == u"labels")
                checkLabels(r);
            else if (name == u"itemsheet")
                checkSpecification(r);
            else
                checkDocuments(r);
        }
    }
}

TEST_F(Fr3TemplatesTest, EachTemplateMakesAPdfAReaderFindsItsTextsIn) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    const std::map<std::string, std::vector<const char*>> expected{
        {"offer.fr3", {"Коммерческое предложение № 123 от 18.12.2026", "4 410,00", "Стр. 1 из 1"}},
        {"labels.fr3", {"Профиль 58 мм", "1200", "№ 16", "181226 - 3"}},
        {"itemsheet.fr3", {"Спецификация к заказу № 124", "19001,00", "Итого по спецификации: 49 601,00"}},
        {"custdocuments.fr3", {"Группа: Двери", "Итого по группе Окна: 16800 (2 шт.)", "Лист 2 из 2"}},
    };
    for (const TemplateCase& c : kTemplates) {
        SCOPED_TRACE(c.file);
        const report::PreparedReport r = printTemplate(c, Way::ReportsFolder);
        const QString pdf = dir.file(QString::fromUtf8(c.name) + QStringLiteral(".pdf"));
        report::exportPdf(r, pdf);
        QProcess p;
        p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-layout"), pdf,
                            QStringLiteral("-")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        for (const char* e : expected.at(c.file))
            EXPECT_TRUE(text.contains(QString::fromUtf8(e))) << e << "\n" << text.toStdString();
        EXPECT_EQ(text.count(u'\f'), r.pageCount()); // one form feed per page
    }
}

TEST_F(Fr3TemplatesTest, AnUnusableTemplateIsToldByNameAndTheBuiltInPrints) {
    const QByteArray offer = templateFile(QStringLiteral("offer.fr3"));
    ASSERT_FALSE(offer.isEmpty());
    const auto changed = [&offer](const char* from, const char* to) {
        QByteArray b = offer;
        EXPECT_TRUE(b.contains(from)) << from;
        return b.replace(from, to);
    };
    const struct {
        const char* what;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"cut short", offer.left(offer.size() / 2), "ошибка XML"},
        {"script does not compile", changed("MemoQty.Font.Style := 0;", "MemoQty.Font.Style := ;"),
         "ошибка в сценарии"},
        {"handler fails", changed("if &lt;c3&gt; = '1' then", "if StrToInt(&lt;c1&gt;) = 1 then"),
         "не является целым числом"},
        {"expression not understood", changed("Text=\"[RekV]\"", "Text=\"[RekV +* 2]\""),
         "выражение [RekV +* 2]"},
        {"handler missing", changed("OnBeforePrint=\"RowsOnBeforePrint\"", "OnBeforePrint=\"NoSuchHandler\""),
         "нет процедуры NoSuchHandler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folders.reportsFolder).removeRecursively();
        told.clear();
        install(Way::ReportsFolder, 650, QStringLiteral("offer.fr3"), c.bytes);
        const std::unique_ptr<HandlerDataSource> data = offerData();
        const std::unique_ptr<TReportsF> reports = centre();
        for (int print = 0; print < 2; ++print) {
            report::PreparedReport r;
            ASSERT_NO_THROW(r = reports->Prepare(QStringLiteral("offer"), *data));
            // The built-in offer's caption, not the firm's.
            EXPECT_TRUE(find(r, QStringLiteral("Коммерческое предложение")).text);
            EXPECT_FALSE(find(r, QStringLiteral("Коммерческое предложение № 123 от 18.12.2026")).text);
        }
        ASSERT_EQ(told.size(), 1u); // two prints, one message
        const QString m = told.front();
        EXPECT_TRUE(m.contains(QStringLiteral("Шаблон отчета «offer»"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("offer.fr3"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.says))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("печатается встроенный шаблон"))) << m.toStdString();
    }
}

// Without it a firm's offer that prints the first currency's row (<ds_first."NAME">) would print
// nothing, as the offer's own print answers only its variables.
TEST_F(Fr3TemplatesTest, FieldsThePrintDoesNotAnswerComeFromTheProgramsDatasets) {
    dataset::DataSet frst(QStringLiteral("frst"));
    frst.addField({"NAME", dataset::FieldType::String, 40});
    frst.addField({"KURS", dataset::FieldType::Double});
    frst.createDataSet();
    frst.appendRecord({QStringLiteral("Гривна"), 41.5});
    install(Way::ReportsFolder, 650, QStringLiteral("offer.fr3"),
            QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="begin end.">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="Title" Top="0" Height="37.7953">
      <TfrxMemoView Name="Currency" Left="0" Top="0" Width="300" Height="20" Text="[ds_first.&#34;NAME&#34;] по курсу [&lt;ds_first.&#34;KURS&#34;&gt; * 2]"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)"));
    const std::unique_ptr<TReportsF> reports = centre();
    reports->setDataSets([&frst](const QString& name) { return name == u"frst" ? &frst : nullptr; });
    HandlerDataSource data;
    const report::PreparedReport r = reports->Prepare(QStringLiteral("offer"), data);
    EXPECT_TRUE(told.empty());
    // 41.5 * 2 = 83, a number of the dialect computed from the field's own type.
    EXPECT_TRUE(find(r, QStringLiteral("Гривна по курсу 83")).text) << allTexts(r).size();
}

// Without it a firm's expression would name a field, a variable or an aggregate the dialect does
// not know and the whole template would fail to compile.
TEST(Fr3Expressions, FieldsVariablesAndAggregatesBecomeCallsTheHostAnswers) {
    const auto known = [](const QString& w) {
        return w.compare(QStringLiteral("FormatFloat"), Qt::CaseInsensitive) == 0 ||
               w.compare(QStringLiteral("TotalSum"), Qt::CaseInsensitive) == 0;
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<ds_first.\"NAME\">", "RmField('ds_first', 'NAME')"},
        {"ds_first.\"NAME\"", "RmField('ds_first', 'NAME')"},
        {"<CustName>", "RmVar('CustName')"},
        {"CustName + ' ' + TotalSum", "RmVar('CustName') + ' ' + TotalSum"},
        {"Page#", "RmVar('Page#')"},
        {"FormatFloat('0.00', SUM(<c5>, Rows))", "FormatFloat('0.00', RmAgg('SUM(<c5>, Rows)'))"},
        {"'it''s <x> and y'", "'it''s <x> and y'"},
        {"a.Text", "RmVar('a').Text"},
        {"not Визит and (x div 2 = 1)", "not RmVar('Визит') and (RmVar('x') div 2 = 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(translateExpression(QString::fromUtf8(c.in), known), QString::fromUtf8(c.out));
    }
}

// Without it "[Date]" printed the dialect's number of days instead of the date.
TEST_F(Fr3TemplatesTest, TheDateIsThePrintsOwnOrTodayAsADate) {
    install(Way::ReportsFolder, 650, QStringLiteral("offer.fr3"), QByteArray(R"(<?xml version="1.0"?>
<TfrxReport ScriptText.Text="begin end.">
  <TfrxReportPage Name="Page1">
    <TfrxReportTitle Name="Title" Top="0" Height="37.7953">
      <TfrxSysMemoView Name="D" Left="0" Top="0" Width="300" Height="20" Text="[Date]"/>
    </TfrxReportTitle>
  </TfrxReportPage>
</TfrxReport>)"));
    const std::unique_ptr<TReportsF> reports = centre();
    HandlerDataSource today;
    // Asked before and after, so a print across midnight still finds its day.
    const QString before = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const report::PreparedReport r = reports->Prepare(QStringLiteral("offer"), today);
    const QString after = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(find(r, before).text || find(r, after).text);
    HandlerDataSource own([](const QString& n) -> std::optional<QString> {
        return n.compare(QStringLiteral("Date"), Qt::CaseInsensitive) == 0
                   ? std::optional<QString>(QStringLiteral("01.02.2026"))
                   : std::nullopt;
    });
    EXPECT_TRUE(find(reports->Prepare(QStringLiteral("offer"), own), QStringLiteral("01.02.2026")).text);
}

// Without it a group's footer, which reads its group's last row, made that row's event (and the
// next row's) run twice: a print that sums its rows in the event counted them twice.
TEST_F(Fr3TemplatesTest, AGroupsFooterReadsItsLastRowWithoutItsEventAgain) {
    install(Way::ReportsFolder, 660, QStringLiteral("custdocuments.fr3"),
            templateFile(QStringLiteral("custdocuments.fr3")));
    std::unique_ptr<HandlerDataSource> data = documentsData();
    std::map<int, int> events;
    const auto counting = data->onRow;
    data->onRow = [&events, counting](const QString& ds, int row) {
        if (ds == u"ds_grouprep")
            ++events[row];
        counting(ds, row);
    };
    const std::unique_ptr<TReportsF> reports = centre(data.get());
    const report::PreparedReport r = reports->Prepare(QStringLiteral("custdocuments"), *data);
    EXPECT_EQ(events, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    // And the doors' footer still names the doors, not the windows that follow.
    EXPECT_TRUE(find(r, QStringLiteral("Итого по группе Двери: 15000 (1 шт.)")).text);
}
