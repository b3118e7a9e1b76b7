// Without these, the demo window would not expand on a real database, or its quantities and prices would
// drift from the hand-worked figures.
#include "calculation/fbmatlistrepository.h"
#include "calculation/matlistdata.h"
#include "data/shippeddatabases.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

namespace {

struct CutRow {
    const char* article;
    double length;
    double angle;
    const char* mark;
    double count;
};

// The cut list of the demo window, 1300 x 1400 mm, a vertical mullion and two sashes.
const CutRow kCutList[] = {
    {"D60-101 рама", 1300, 45, "-", 2},    {"D60-101 рама", 1400, 45, "|", 2},
    {"D60-201 импост", 1344, 90, "|", 1},  {"D60-301 створка", 630, 45, "-", 4},
    {"D60-301 створка", 1330, 45, "|", 4},
};

QString n(double v) {
    return QString::number(v);
}

// Positional values of a cut-list row: length, angles, the three mark flags, colours, profile system.
QStringList rowParams(const CutRow& r) {
    const QString mark = QString::fromUtf8(r.mark);
    return {n(r.length),
            n(r.angle),
            n(r.angle),
            mark.startsWith(u'|') ? "1" : "0",
            mark.startsWith(u'-') ? "1" : "0",
            "1",
            "1",
            "0",
            "0",
            mark.startsWith(u'/') ? "1" : "0",
            "1"};
}

const QString kSys = QStringLiteral("DEMO 60_");
const QString kFurn = QStringLiteral("DEMO_");
const QString kSysFurn = QStringLiteral("DEMO 60_DEMO_");

struct Builder {
    MatListData& dm;
    int rows = 0;
    void start() {
        rows = 0;
        dm.CalcGroupNames.clear();
    }
    void add(const QString& group, const QStringList& params, double qty, const QString& mark, double angle,
             const QString& type = QStringLiteral("0")) {
        dm.CalcGroupNames << group;
        dm.CalcParamLists[std::size_t(rows)] = params;
        dm.CalcParamQty[std::size_t(rows)] = qty;
        dm.CalcParamRows[std::size_t(rows)] = ttipr{type, mark, {}, {}, angle, angle, {}};
        ++rows;
    }
    void fourForms(const QString& name, const QStringList& params, double qty, const QString& mark,
                   const QString& type = QStringLiteral("0")) {
        for (const QString& prefix : {kSysFurn, kSys, kFurn, QString()})
            add(prefix + name, params, qty, mark, 0, type);
    }
    void run(MaterialList& list) {
        dm._GetMatList(list, 10000, dm.CalcGroupNames, dm.CalcParamLists, dm.CalcParamQty, dm.CalcParamRows,
                       true);
    }
};

double total(const MaterialList& list, bool sale) {
    double sum = 0;
    for (const auto& it : list.items())
        sum += it.value(sale ? it.salePrice : it.costPrice);
    return sum;
}

struct Expected {
    const char* name;
    double amount;
    double quantity;
};

void expectItems(const MaterialList& list, std::initializer_list<Expected> expected) {
    ASSERT_EQ(list.count() + 1, int(expected.size()));
    int i = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].name.toStdString(), e.name);
        EXPECT_NEAR(list[i].amount, e.amount, 1e-9);
        EXPECT_DOUBLE_EQ(list[i].quantity, e.quantity);
        ++i;
    }
}

class DemoWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TempFolder;
        data::createShippedDatabases(folder_->path());
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static fb::ConnectParams globalParams() {
        fb::ConnectParams p;
        p.database = folder_->file("RMGlobal.fdb");
        p.dialect = 1;
        return p;
    }
    static void setRuleParams(MatListData& dm) {
        dm.RuleParamNames = {"PSID", "C", "CT", "CV", "CN", "M", "F", "QTY", "ZS", "ZP", "MV"};
        dm.RuleParamValues = {"1", "1", "1", "0", "0", "1", "0", "1", "1.82", "5.4", "1"};
    }
    static testsupport::TempFolder* folder_;
};

testsupport::TempFolder* DemoWindow::folder_ = nullptr;

} // namespace

TEST_F(DemoWindow, ProfilesWorksAndPacking) {
    MatListData dm(FbMatListRepository::factory(globalParams()));
    setRuleParams(dm);
    Builder b{dm};
    b.start();
    for (const auto& r : kCutList)
        b.add(QString::fromUtf8(r.article), rowParams(r), r.count, QString::fromUtf8(r.mark), r.angle);
    b.fourForms("Main", {}, 1, "*", "*");
    b.fourForms("MConstruction", {"1400", "1300", "0", "1"}, 1, " ");
    MaterialList list;
    b.run(list);
    // Each profile at its cut length: the piece passes have already added the welding allowance.
    expectItems(list, {{"Профиль рамы D60-101", 1300, 2},
                       {"Профиль рамы D60-101", 1400, 2},
                       {"Профиль импоста D60-201", 1344, 1},
                       {"Профиль створки D60-301", 630, 4},
                       {"Профиль створки D60-301", 1330, 4},
                       {"Сборка изделия", 1, 1},
                       {"Монтаж окна", 1.82, 1},
                       {"Упаковочная плёнка", 5.4, 1}});
    EXPECT_EQ(list[0].mark.toStdString(), "-");
    EXPECT_DOUBLE_EQ(list[0].angle1, 45);
    EXPECT_EQ(list[0].unit.toStdString(), "м");
    EXPECT_EQ(list[0].article.toStdString(), "D60-101");
    EXPECT_DOUBLE_EQ(list[0].divisor, 1000);
    EXPECT_DOUBLE_EQ(list[0].wastePercentage, 5);
    // The assembly comes with the construction's rows (once per piece), not with "Main".
    EXPECT_EQ(list[5].mark.toStdString(), " ");
    // Sale: 1.05 x (2.6 x 6.5 + 2.8 x 6.5 + 1.344 x 7.0 + 2.52 x 6.8 + 5.32 x 6.8)
    //       + 15 + 1.82 x 12 + 5.4 x 0.3 = 1.05 x 97.82 + 38.46 = 102.711 + 38.46 = 141.171
    EXPECT_NEAR(total(list, true), 141.171, 1e-9);
    // Cost: 1.05 x (2.6 x 4.2 + 2.8 x 4.2 + 1.344 x 4.6 + 2.52 x 4.4 + 5.32 x 4.4)
    //       + 9 + 1.82 x 7 + 5.4 x 0.2 = 1.05 x 63.3584 + 22.82 = 66.52632 + 22.82 = 89.34632
    EXPECT_NEAR(total(list, false), 89.34632, 1e-9);
}

TEST_F(DemoWindow, AccessoriesAndGlazingCellBlocks) {
    MatListData dm(FbMatListRepository::factory(globalParams()));
    setRuleParams(dm);
    Builder b{dm};
    b.start();
    for (const auto& r : kCutList)
        b.add(QString::fromUtf8(r.article) + "p", rowParams(r), r.count, QString::fromUtf8(r.mark), 90);
    for (int cell = 0; cell < 2; ++cell)
        b.fourForms("Steklop", {"0", "1", "0", "0", "1", "1", "1", "532", "1232", "10", "11"}, 1, " ");
    MaterialList list;
    b.run(list);
    // The glazing cell's group gives its setting blocks only: the unit itself is priced once, by the
    // glazing-unit pass (next test), never a second time here.
    expectItems(list, {{"Армирование рамы", 1200, 2},
                       {"Уплотнитель EPDM", 1300, 2},
                       {"Армирование рамы", 1300, 2},
                       {"Уплотнитель EPDM", 1400, 2},
                       {"Армирование импоста", 1284, 1},
                       {"Соединитель импоста", 1, 2},
                       {"Армирование створки", 530, 4},
                       {"Уплотнитель EPDM", 630, 4},
                       {"Армирование створки", 1230, 4},
                       {"Уплотнитель EPDM", 1330, 4},
                       {"Подкладка под стеклопакет", 4, 1},
                       {"Подкладка под стеклопакет", 4, 1}});
    // Sale: reinforcement 5.0 m x 2.4 + 1.284 m x 2.8 + 7.04 m x 2.2 = 31.0832, seals 13.24 m x 1.03 x 0.6
    // = 8.18232, connectors 2 x 1.2 = 2.4, blocks 8 x 0.1 = 0.8.
    EXPECT_NEAR(total(list, true), 42.46552, 1e-9);
    // Cost: 5.0 x 1.6 + 1.284 x 1.9 + 7.04 x 1.5 + 13.24 x 1.03 x 0.35 + 2 x 0.7 + 8 x 0.05
    //     = 8.0 + 2.4396 + 10.56 + 4.77302 + 1.4 + 0.4 = 27.57262
    EXPECT_NEAR(total(list, false), 27.57262, 1e-9);
}

// The glazing-unit pass asks for the unit by its name ("4-16-4", then "стеклопакет 4-16-4") with the
// unit's width and height first: the demo glass is found that way, by its area.
TEST_F(DemoWindow, GlazingUnitPricedByItsOwnName) {
    MatListData dm(FbMatListRepository::factory(globalParams()));
    setRuleParams(dm);
    const QStringList unit{"532", "1232", "1", "1", "1", "0", "0", "0", "0", "0", "0", "0", "1"};
    MaterialList list;
    for (const char* group : {"4-16-4", "стеклопакет 4-16-4"})
        dm.GetMatList(list, 10000, QString::fromUtf8(group), unit, 2, 0, 0, "1", " ", true, {}, {});
    expectItems(list, {{"Стеклопакет 4-16-4", 0.655424, 2}});
    // 2 x 0.532 x 1.232 m2 x 28 = 36.703744 sale, x 19 = 24.906112 cost.
    EXPECT_NEAR(total(list, true), 36.703744, 1e-9);
    EXPECT_NEAR(total(list, false), 24.906112, 1e-9);
}

TEST_F(DemoWindow, SashHardwareFollowsTheOpening) {
    MatListData dm(FbMatListRepository::factory(globalParams()));
    setRuleParams(dm);
    Builder b{dm};
    b.start();
    const QStringList left{"1330", "630", "3", "0", "1", "0", "1", "0", "0", "1"};
    const QStringList right{"1330", "630", "1", "0", "1", "0", "1", "0", "0", "1"};
    for (const QStringList& sash : {left, right}) {
        for (const QString& prefix : {kSysFurn, kSys, kFurn})
            b.add(prefix + "SStvorka", sash, 1, "*", 90);
        for (const QString& prefix : {kSysFurn, kSys, kFurn, QString()})
            b.add(prefix + "SStvorka_D60-301 створка", sash, 1, "*", 90);
    }
    MaterialList list;
    b.run(list);
    expectItems(list, {{"Петля створки", 1, 2},
                       {"Ручка оконная", 1, 1},
                       {"Ножницы откидные", 1, 1},
                       {"Средний запор", 1, 1},
                       {"Петля створки", 1, 2},
                       {"Ручка оконная", 1, 1},
                       {"Средний запор", 1, 1}});
    // Sale: hinges 4 x 3.5 + handles 2 x 4.0 + scissors 6.0 + locks 2 x 2.6 = 33.2
    EXPECT_NEAR(total(list, true), 33.2, 1e-9);
    // Cost: 4 x 2.1 + 2 x 2.5 + 3.8 + 2 x 1.5 = 20.2
    EXPECT_NEAR(total(list, false), 20.2, 1e-9);
}

TEST_F(DemoWindow, TooWideSashIsRefused) {
    MatListData dm(FbMatListRepository::factory(globalParams()));
    setRuleParams(dm);
    MaterialList list;
    try {
        dm.GetMatList(list, 10000, "DEMO_SStvorka", {"1330", "1700", "1", "0", "1", "0", "1", "0", "0", "1"},
                      1, 90, 90, "0", "*", true, {}, {});
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_EQ(e.message().toStdString(), "DEMO_SStvorka - невозможно изготовление в данной конструкции!");
    }
}

TEST_F(DemoWindow, SettingsRowsDuplicatedNamesAndUpgradeOnADatabaseOfItsOwn) {
    // A database of its own, as this test writes rows.
    testsupport::TempFolder dir;
    data::createShippedDatabases(dir.path());
    fb::ConnectParams p;
    p.database = dir.file("RMGlobal.fdb");
    p.dialect = 1;
    {
        fb::Database db;
        db.attach(p);
        UpgradeGoodsTable(db);
        fb::Transaction tr(db);
        fb::execute(tr, "insert into USERCONFIG (ID, I1) values (?, ?)", {1600, 1});
        fb::execute(tr, "insert into USERCONFIG (ID, F1) values (?, ?)", {1601, 10.0});
        fb::execute(tr, "insert into USERCONFIG (ID, F1) values (?, ?)", {1607, 1.5});
        fb::execute(tr, "update GOODS set PRICE_1 = ?, PRICE_GROUP = ? where ID = ?", {2.0, 2, 15});
        // Here assembly and mounting are charged once per construction, under "Main".
        fb::execute(tr, "insert into LINKS (ID, G_ID, G_PID, QTY, CONFEXPR) values (?, ?, ?, ?, ?)",
                    {500, 15, 108, 1, ""});
        fb::execute(tr, "insert into LINKS (ID, G_ID, G_PID, QTY, CONFEXPR) values (?, ?, ?, ?, ?)",
                    {501, 16, 108, 1, "[MV]=1"});
        // Stored in the opposite order of their keys: the lower key must still win.
        fb::execute(tr, "insert into GOODS (ID, NAME, MAT_NAME, MAT_EXPR, MAT_TYPE) values (?, ?, ?, ?, ?)",
                    {600, "Дубль", "Дубль", "6", 1});
        fb::execute(tr, "insert into GOODS (ID, NAME, MAT_NAME, MAT_EXPR, MAT_TYPE) values (?, ?, ?, ?, ?)",
                    {550, "ДУБЛЬ", "ДУБЛЬ", "5", 1});
        tr.commit();
    }
    MatListData dm(FbMatListRepository::factory(p));
    setRuleParams(dm);
    MaterialList list;
    dm.GetMatList(list, 10000, "Main", {}, 1, 0, 0, "*", "*", true, {}, {});
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0].name.toStdString(), "Сборка изделия");
    EXPECT_DOUBLE_EQ(list[0].salePrice, 30); // 2 x 10 x 1.5
    EXPECT_DOUBLE_EQ(list[0].costPrice, 9);
    dm.GetMatList(list, 10000, "дубль", {}, 1, 0, 0, "0", " ", true, {}, {});
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[2].materialId, 550);
    EXPECT_DOUBLE_EQ(list[2].amount, 5);
}

TEST_F(DemoWindow, MissingDatabaseFailsRequestsClearly) {
    fb::ConnectParams p;
    p.database = folder_->file("нет такой.fdb");
    p.dialect = 1;
    MatListData dm(FbMatListRepository::factory(p));
    MaterialList list;
    try {
        dm.GetMatList(list, 10000, "Main", {}, 1, 0, 0, "*", "*", true, {}, {});
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().startsWith(u"Расчетная база данных недоступна!")) << e.what();
    }
}
