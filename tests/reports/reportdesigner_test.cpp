// Without these, a firm's change in the designer could be lost before the next print, items could
// be dragged off their band or page, or a saved layout could come back different.
#include "reports/reportdesigner.h"

#include "platform/report/reportengine.h"
#include "reports/reportcentre.h"
#include "support/tempdb.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace reports;

namespace {

bool pagesContain(const report::PreparedReport& r, const QString& text) {
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item); t && t->text.contains(text))
                return true;
    return false;
}

struct DesignerTest : ::testing::Test {
    testsupport::TempFolder dir;
    ReportFolders folders{dir.file(QStringLiteral("REPORTS")), QString(), 0};
};

} // namespace

// The promise of the designer: a text changed and saved appears in the next print of that report.
TEST_F(DesignerTest, ASavedChangeIsInTheNextPrint) {
    TReportsF centre(folders);
    ReportDesigner designer(&centre);
    designer.open(QStringLiteral("itemsheet"));
    ASSERT_GT(designer.bandCount(), 0);
    designer.select(0);
    designer.addText(QStringLiteral("Проверено: "));
    designer.insertVariable(QStringLiteral("NONAKL"));
    EXPECT_EQ(designer.selectedText(), QStringLiteral("Проверено: [NONAKL]"));
    EXPECT_TRUE(designer.modified());
    const QString file = designer.save();
    EXPECT_FALSE(designer.modified());
    EXPECT_TRUE(QFile::exists(file));

    // A new session reads the saved layout from the REPORTS folder as well.
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        TReportsF other(folders);
        TReportsF& c = fresh ? other : centre;
        report::MapDataSource data;
        data.setValue(QStringLiteral("NoNakl"), QStringLiteral("A-17"));
        EXPECT_TRUE(pagesContain(c.Prepare(QStringLiteral("itemsheet"), data), QStringLiteral("Проверено: A-17")));
    }
}

// An item dragged or sized beyond its band or the page stays on it, and never shrinks to nothing.
TEST_F(DesignerTest, MovesAndResizesStayOnTheBandAndPage) {
    ReportDesigner d;
    d.addBand(report::BandType::ReportTitle, QStringLiteral("Title"), 20);
    d.addText(QStringLiteral("X"));
    d.resizeSelected(30, 5);
    d.moveSelected(500, 500);
    QRectF r = d.canvasRect(0, 0);
    const double printable = 210 - 10 - 10;
    EXPECT_DOUBLE_EQ(r.right(), printable);
    EXPECT_DOUBLE_EQ(r.bottom(), 20);
    d.moveSelected(-1000, -1000);
    r = d.canvasRect(0, 0);
    EXPECT_DOUBLE_EQ(r.left(), 0);
    EXPECT_DOUBLE_EQ(r.top(), 0);
    d.resizeSelected(0, -5);
    r = d.canvasRect(0, 0);
    EXPECT_DOUBLE_EQ(r.width(), 1);
    EXPECT_DOUBLE_EQ(r.height(), 1);
    d.resizeSelected(1000, 1000);
    r = d.canvasRect(0, 0);
    EXPECT_DOUBLE_EQ(r.width(), printable);
    EXPECT_DOUBLE_EQ(r.height(), 20);
}

// A horizontal line moved stays horizontal (its box has no height to keep).
TEST_F(DesignerTest, AMovedLineKeepsItsDirection) {
    ReportDesigner d;
    d.addBand(report::BandType::ReportTitle, QStringLiteral("Title"), 20);
    d.addLine();
    d.moveSelected(5, 7);
    const auto& l = std::get<report::LineObject>(d.band(0).objects[0]);
    EXPECT_DOUBLE_EQ(l.y1, 7);
    EXPECT_DOUBLE_EQ(l.y2, 7);
    EXPECT_DOUBLE_EQ(l.x1, 5);
    EXPECT_DOUBLE_EQ(l.x2, 65);
}

// Clicks pick the topmost item of the band under the pointer; the second band starts below the first.
TEST_F(DesignerTest, ClicksSelectTheTopmostItemOfTheBandUnderThePointer) {
    ReportDesigner d;
    d.addBand(report::BandType::ReportTitle, QStringLiteral("Title"), 20);
    d.addText(QStringLiteral("under"));
    d.addText(QStringLiteral("over"));
    d.addBand(report::BandType::ReportSummary, QStringLiteral("Summary"), 10);
    d.addPicture(QStringLiteral("LOGO"));
    EXPECT_DOUBLE_EQ(d.bandTop(1), 20);
    EXPECT_DOUBLE_EQ(d.canvasHeight(), 30);
    struct Case {
        QPointF at;
        bool hit;
        int band, item;
    };
    for (const Case& c : {Case{{2, 2}, true, 0, 1}, Case{{150, 15}, false, 0, -1}, Case{{2, 22}, true, 1, 0},
                          Case{{2, 40}, false, -1, -1}}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        EXPECT_EQ(d.selectAt(c.at), c.hit);
        EXPECT_EQ(d.currentBand(), c.band);
        EXPECT_EQ(d.currentItem(), c.item);
    }
}

// Save and open give back the same layout; a damaged file leaves the open one as it was.
TEST_F(DesignerTest, FilesRoundTripAndADamagedFileChangesNothing) {
    ReportDesigner d;
    d.addBand(report::BandType::ReportTitle, QStringLiteral("Title"), 20);
    d.addText(QStringLiteral("[CLIENTNAME]"));
    d.setSelectedFontSize(14);
    d.setSelectedBold(true);
    d.addLine();
    const QString file = dir.file(QStringLiteral("layout.json"));
    d.saveFile(file);
    ReportDesigner e;
    e.openFile(file);
    EXPECT_EQ(e.reportTemplate().toJson(), d.reportTemplate().toJson());

    QFile bad(dir.file(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{\"bands\": [");
    bad.close();
    EXPECT_THROW(e.openFile(bad.fileName()), report::EReportError);
    EXPECT_EQ(e.reportTemplate().toJson(), d.reportTemplate().toJson());
}

// The variable list offers the order's report variables by their upper-case names.
TEST_F(DesignerTest, TheVariableListHoldsTheOrdersReportVariables) {
    const QStringList names = ReportDesigner::variableNames();
    for (const char* n : {"NONAKL", "REKV", "ACTDATE"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
}

// Before, the designer could only change the bands a template came with: a firm could not add a
// band for its own lines. A band added after the title prints there, a data band once per row.
TEST_F(DesignerTest, AddedBandsPrintWhereTheyWerePut) {
    TReportsF centre(folders);
    ReportDesigner designer(&centre);
    designer.open(QStringLiteral("calculation"));
    const int before = designer.bandCount();
    designer.select(0); // the title
    designer.insertBand(report::BandType::Child, 8);
    EXPECT_EQ(designer.bandCount(), before + 1);
    EXPECT_EQ(designer.currentBand(), 1);
    designer.addText(QStringLiteral("Менеджер: "));
    designer.insertVariable(QStringLiteral("MENEGERNAME"));
    designer.select(designer.bandCount() - 1);
    designer.insertBand(report::BandType::Data, 6, QStringLiteral("notes"));
    designer.addText(QStringLiteral("Строка [N]"));
    designer.save();

    report::MapDataSource data;
    data.setValue(QStringLiteral("MENEGERNAME"), QStringLiteral("Мария"));
    data.setRowCount(QStringLiteral("notes"), 2);
    data.setValue(QStringLiteral("N"), QStringLiteral("x"));
    const report::PreparedReport r = centre.Prepare(QStringLiteral("calculation"), data);
    EXPECT_TRUE(pagesContain(r, QStringLiteral("Менеджер: Мария")));
    int rows = 0;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item); t && t->text == QStringLiteral("Строка x"))
                ++rows;
    EXPECT_EQ(rows, 2);
    // Its name tells the kind, and only a data band takes a dataset.
    EXPECT_EQ(designer.band(1).name, QStringLiteral("Дочерний"));
    designer.setBandDataset(1, QStringLiteral("rows"));
    EXPECT_TRUE(designer.band(1).dataset.isEmpty());
}
