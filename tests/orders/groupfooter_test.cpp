// Before, a group's footer in a print that fills its values in the row event (the grouped offer,
// the construction list, labels, customer documents, the waybill) showed the next group's values
// and running totals that already counted the next group's first row.
#include "orders/reportbufferprinter.h"
#include "orders/waybillrun.h"
#include "panel/offerbuffer.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "support/reporttexts.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Millimetres in the format's units (96 to the inch).
QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 6);
}

QString memo(const QString& name, double topMm, const QString& text) {
    return QStringLiteral("<TfrxMemoView Name=\"%1\" Left=\"0\" Top=\"%2\" Width=\"%3\" Height=\"%4\" "
                          "Font.Name=\"Arial\" Font.Height=\"-13\" Text=\"%5\"/>")
        .arg(name, units(topMm), units(150), units(5), text);
}

class GroupFooterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.reportsFolder = dir.file(QStringLiteral("REPORTS"));
        QDir().mkpath(folders.reportsFolder);
    }
    // An entry of the buffer: its system is row 1 of list 1, its pieces row 5 of list 3.
    void addEntry(const QString& system, int pieces) {
        const int index = buffer.count() + 1;
        buffer.setCount(index);
        panel::Buf& e = buffer.slot(index);
        e.used = true;
        e.offerLists[1] = {QStringLiteral("Окно"), system};
        e.offerLists[3] = {{}, {}, {}, {}, {}, QString::number(pieces)};
        printSlots.push_back(index);
    }
    void install(const QString& name, const QString& bands) {
        QFile f(QDir(folders.reportsFolder).filePath(name + QStringLiteral(".fr3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport ScriptLanguage=\"PascalScript\">"
                               "<TfrxReportPage Name=\"Page1\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
                               "BottomMargin=\"10\">%1</TfrxReportPage></TfrxReport>")
                    .arg(bands)
                    .toUtf8());
    }

    testsupport::TempFolder dir;
    reports::ReportFolders folders;
    panel::OfferBuffer buffer;
    std::vector<int> printSlots;
};

// An item list grouped on the entry's system: each footer names its own group, counts its own
// rows and shows the running total of the pieces up to its group's last row.
TEST_F(GroupFooterTest, GroupFooterShowsItsOwnGroupsLastRow) {
    install(QStringLiteral("constrlist"),
            QStringLiteral("<TfrxGroupHeader Name=\"Systems\" Top=\"20\" Height=\"%1\" Condition=\"GPAR_1_1\">%2"
                           "</TfrxGroupHeader>"
                           "<TfrxMasterData Name=\"Rows\" Top=\"60\" Height=\"%1\" DataSetName=\"ds_grouprep\">%3"
                           "</TfrxMasterData>"
                           "<TfrxGroupFooter Name=\"SystemEnd\" Top=\"100\" Height=\"%1\">%4</TfrxGroupFooter>")
                .arg(units(6), memo(QStringLiteral("Head"), 0, QStringLiteral("Система [GPAR_1_1]")),
                     memo(QStringLiteral("Row"), 0, QStringLiteral("[ConstrType] [ZQTY] шт.")),
                     memo(QStringLiteral("Foot"), 0,
                          QStringLiteral("Итого по системе [GPAR_1_1]: изделий [COUNT(Rows)], всего штук "
                                         "[TotalQty]"))));
    addEntry(QStringLiteral("DEMO 60"), 3);
    addEntry(QStringLiteral("DEMO 60"), 5);
    addEntry(QStringLiteral("DEMO 70"), 2);
    reports::TReportsF centre(folders);
    std::vector<QString> told;
    centre.setNotice([&](const QString& m) { told.push_back(m); });
    reports::ReportVariables vars;
    orders::ReportBufferPrinter printer(centre, vars, buffer);
    const report::PreparedReport r = printer.prepare(QStringLiteral("constrlist"), printSlots, false);
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
    // Pieces: DEMO 60 3 + 5 = 8; with DEMO 70's 2 the order's running total is 10.
    EXPECT_EQ(allTexts(r),
              (std::vector<QString>{QStringLiteral("Система DEMO 60"), QStringLiteral("Окно 3 шт."),
                                    QStringLiteral("Окно 5 шт."),
                                    QStringLiteral("Итого по системе DEMO 60: изделий 2, всего штук 8"),
                                    QStringLiteral("Система DEMO 70"), QStringLiteral("Окно 2 шт."),
                                    QStringLiteral("Итого по системе DEMO 70: изделий 1, всего штук 10")}));
}

// The combined waybill grouped on its item's name: each footer names its own group.
TEST_F(GroupFooterTest, WaybillGroupFooterNamesItsOwnGroup) {
    install(QStringLiteral("totnakl"),
            QStringLiteral("<TfrxGroupHeader Name=\"Items\" Top=\"20\" Height=\"%1\" Condition=\"c11\">"
                           "</TfrxGroupHeader>"
                           "<TfrxMasterData Name=\"Rows\" Top=\"60\" Height=\"%1\" DataSetName=\"totnakl_u1\">%2"
                           "</TfrxMasterData>"
                           "<TfrxGroupFooter Name=\"ItemEnd\" Top=\"100\" Height=\"%1\">%3</TfrxGroupFooter>")
                .arg(units(6), memo(QStringLiteral("Row"), 0, QStringLiteral("[c11] [c12]")),
                     memo(QStringLiteral("Foot"), 0, QStringLiteral("Итого [c11]: строк [COUNT(Rows)]"))));
    // Group 1's key and value lists are the waybill's first two lists: c11 and c12.
    orders::WaybillLists lists;
    lists[0].lists[0] = {QStringLiteral("Окно"), QStringLiteral("Окно"), QStringLiteral("Дверь")};
    lists[0].lists[1] = {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")};
    reports::TReportsF centre(folders);
    std::vector<QString> told;
    centre.setNotice([&](const QString& m) { told.push_back(m); });
    reports::ReportVariables vars;
    const report::PreparedReport r = orders::prepareWaybill(centre, vars, lists, QStringLiteral("ОКНА"), {});
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
    EXPECT_EQ(allTexts(r), (std::vector<QString>{QStringLiteral("Окно 2"), QStringLiteral("Окно 3"),
                                                 QStringLiteral("Итого Окно: строк 2"), QStringLiteral("Дверь 1"),
                                                 QStringLiteral("Итого Дверь: строк 1")}));
}

} // namespace
