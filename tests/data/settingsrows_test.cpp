// The settings rows: a default typed wrong, a row written twice or a value read from the wrong
// column would change prices and drawings of every firm silently.
#include "data/settingsrows.h"
#include "data/shippeddatabases.h"
#include "data/trmsrv.h"
#include "support/tempdb.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace data;

namespace {

class SettingsRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        createShippedDatabases(dir.path());
        srv.DbFolderGlobal = dir.path();
        srv.DbFolderOffers = dir.path();
        srv.SetupConnections();
        // An installation's first start: no settings rows yet (the demo ships its numbering row).
        fb::execute(srv.transaction(DbGlobal), "delete from USERCONFIG");
        srv.transaction(DbGlobal).commitRetaining();
    }

    long long count(const QString& sql, const std::vector<QVariant>& values = {}) {
        return fb::selectValue(srv.transaction(DbGlobal), sql, values)->toLongLong();
    }

    // Every row of USERCONFIG as text, in ID order.
    QStringList dump() {
        QStringList out;
        fb::Statement s(srv.transaction(DbGlobal), "select * from USERCONFIG order by ID");
        s.execute();
        while (s.next()) {
            QStringList cells;
            for (int i = 0; i < s.columnCount(); ++i)
                cells << s.value(i).toString();
            out << cells.join(u'|');
        }
        return out;
    }

    testsupport::TempFolder dir;
    TRMSRV srv;
};

} // namespace

TEST(SettingsCatalogue, IdsAreUniqueAndEveryEntryHasASlotOfItsColumns) {
    QSet<int> ids;
    SettingsValues v;
    for (const SettingDefinition& def : settingsCatalogue()) {
        SCOPED_TRACE(def.id);
        EXPECT_FALSE(ids.contains(def.id));
        ids.insert(def.id);
        EXPECT_FALSE(def.name.isEmpty());
        EXPECT_FALSE(def.group.isEmpty());
        // defaultSettingsRow throws std::bad_variant_access when a slot does not fit its columns.
        EXPECT_NO_THROW(defaultSettingsRow(def));
    }
    EXPECT_EQ(ids.size(), 166);
}

TEST_F(SettingsRowsTest, EmptyTableGetsTheWholeCatalogueAndASecondStartChangesNothing) {
    ASSERT_EQ(count("select count(*) from USERCONFIG"), 0);
    SettingsValues values;
    SettingsTable table = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(table, values);
    // Reserve labels exist for the order fields ZRes0..ZRes5 only.
    const long long expected = static_cast<long long>(settingsCatalogue().size()) - 4;
    EXPECT_EQ(count("select count(*) from USERCONFIG"), expected);
    EXPECT_EQ(count("select count(distinct ID) from USERCONFIG"), expected);
    const QStringList first = dump();

    SettingsValues again;
    SettingsTable fresh = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(fresh, again);
    EXPECT_EQ(dump(), first);
    EXPECT_EQ(again.CfgMaxArcLength, 3800);
    EXPECT_EQ(again.CfgSmallGlassPrefix, "мал. ");
}

TEST_F(SettingsRowsTest, RowsHoldTheDefaultsNamesAndGroups) {
    SettingsValues values;
    SettingsTable table = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(table, values);

    struct Case {
        int id;
        const char* group;
        const char* name;
        const char* rem;
        const char* column;
        QVariant value;
    } cases[] = {
        {2, "Общие", "Базовая валюта", "0 - Евро, 1 - $, 2 - UAH", "I1", 0},
        {4, "Общие", "Добавление к длине дуги", "на захват при гибе", "I1", 400},
        {8, "Общие", "Сообщение о расчете створок без фурнитуры на нестандартах", "", "I1", 1},
        {14, "Общие", "Монтаж по квадратным местрам", "", "F2", 0.0},
        {25, "Общие", "Заявка1", "", "S1", QString("ПОД,ЗАГЛУШ")},
        {30, "Общие", "Сохранять дату оперции общей накладной в резерв", "номер резерва, -1 - не сохранять",
         "I1", -1},
        {34, "Общие", "Считать большие стеклопакеты при площади более...", "", "F1", 1000000.0},
        {38, "Общие", "Приставка к профилю в массе (КЕШ)", "", "S1", QString(" в массе")},
        {43, "Общее", "Считать большие пакеты если стороные более i1,i2", "", "I2", 10000},
        {104, "Списание на склад", "Кто \"через\" при изготовлении", "1 - менеджер, 2 - укомплектовал", "I1",
         1},
        {302, "Наценка модели", "Многоугольник", "", "F1", 1.5},
        {405, "Резерв", "Наименование резерва №5", "", "S1", QString("")},
        {503, "Позиции отчета", "Позиция №3", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", "S2",
         QString("ПОДОК")},
        {501, "Позиции отчета", "Позиция №1", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", "F1", 0.7},
        {712, "Приставка стороны ламинации", "Внутренняя", "", "S1", QString("В")},
        {1004, "Скидки", "Группа №4", "", "S1", QString("Ламинат")},
        {1101, "Монтаж", "+ к типу модели №0", "", "F2", 0.0},
        {1319, "Запрет на близкие операции", "Правило № 10", "", "S2", QString("")},
        {1301, "ОЦ", "Разварачивать всегда горизонтальный импост", "", "I1", 1},
        {1504, "Планирование готовности", " Субота", "", "I1", 0},
        {1609, "Расчет цены", "F", "", "F1", 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fb::Statement s(
            srv.transaction(DbGlobal),
            QStringLiteral("select GROUPNAME, NAME, REM, %1 from USERCONFIG where ID = ?").arg(c.column));
        s.bind(0, c.id);
        s.execute();
        ASSERT_TRUE(s.next());
        EXPECT_EQ(s.value(0).toString(), QString::fromUtf8(c.group));
        EXPECT_EQ(s.value(1).toString(), QString::fromUtf8(c.name));
        EXPECT_EQ(s.value(2).toString(), QString::fromUtf8(c.rem));
        if (c.value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(s.value(3).toDouble(), c.value.toDouble());
        else
            EXPECT_EQ(s.value(3).toString(), c.value.toString());
    }
    // No reserve label rows for fields the order dataset lacks.
    EXPECT_EQ(count("select count(*) from USERCONFIG where ID between 406 and 409"), 0);
}

TEST_F(SettingsRowsTest, ExistingRowsAreReadAndAFlagKeepsTheLowByte) {
    struct Row {
        int id;
        const char* column;
        QVariant value;
    } rows[] = {{3, "I1", 5},
                {13, "I1", 261},
                {5, "I1", 4200},
                {49, "F1", 2.25},
                {9, "S1", QString("сэндв.")},
                {42, "I2", 300},
                {18, "F2", 7.5},
                {506, "S4", QString("z1")}};
    for (const Row& r : rows)
        fb::execute(srv.transaction(DbGlobal),
                    QStringLiteral("insert into USERCONFIG (ID, %1) values (?, ?)").arg(r.column),
                    {r.id, r.value});
    srv.transaction(DbGlobal).commitRetaining();

    SettingsValues v;
    SettingsTable table = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(table, v);
    EXPECT_EQ(v.CfgSeparateMontage, 5);
    EXPECT_EQ(v.CfgAutoNumberOrders, 5); // 261 = 0x105
    EXPECT_EQ(v.CfgMaxArcLength, 4200);
    EXPECT_DOUBLE_EQ(v.CfgNonStdGlassMarkup, 2.25);
    EXPECT_EQ(v.CfgSandwichPrefix, "сэндв.");
    EXPECT_EQ(v.CfgSmallGlassSides.first, 0); // the row exists with I1 null
    EXPECT_EQ(v.CfgSmallGlassSides.second, 300);
    EXPECT_EQ(v.CfgMontageRm.flag, 0);
    EXPECT_DOUBLE_EQ(v.CfgMontageRm.dismount, 7.5);
    EXPECT_EQ(v.ReportPositions[5].texts[3], "z1");
    EXPECT_TRUE(v.ReportPositions[5].texts[0].isEmpty()); // an existing row wins over the default
    // Existing rows are left as they were.
    EXPECT_EQ(count("select count(*) from USERCONFIG where ID = 13 and I1 = 261 and NAME is null"), 1);
}

TEST_F(SettingsRowsTest, WriteFlagOverwritesOrAppendsAndOtherRoutinesOnlyRead) {
    SettingsTable table = SettingsTable::userconfig(srv);
    int value = 7;
    UserCfgInt(table, 1505, value, "Планирование готовности", "Площадь", "", true);
    value = 9;
    UserCfgInt(table, 1505, value, "Планирование готовности", "Площадь", "", true);
    EXPECT_EQ(count("select count(*) from USERCONFIG where ID = 1505"), 1);
    EXPECT_EQ(count("select I1 from USERCONFIG where ID = 1505"), 9);
    value = 100;
    UserCfgInt(table, 1505, value, "Планирование готовности", "Площадь", "");
    EXPECT_EQ(value, 9);

    double rate = 41.5;
    UserCfgFloat(table, 1602, rate, "Расчет цены", "Курс валюты USD", "", true);
    SettingsTable other = SettingsTable::userconfig(srv);
    double read = 0;
    UserCfgFloat(other, 1602, read, "Расчет цены", "Курс валюты USD", "");
    EXPECT_DOUBLE_EQ(read, 41.5);

    QString text = QString(300, u'ж');
    UserCfgBlob(table, 6, text, "Общие", "Реквизиты", "");
    QString back;
    SettingsTable third = SettingsTable::userconfig(srv); // rows are read once per table object
    UserCfgBlob(third, 6, back, "Общие", "Реквизиты", "");
    EXPECT_EQ(back, text);

    QString s1 = "a", s2 = "b";
    int i1 = 3;
    quint8 i2 = 1;
    UserCfgRecord(table, 600, s1, "Таблица заказы", "Поле a", "", i2, i1, s2);
    QString r1, r2;
    int ri1 = 0;
    quint8 ri2 = 0;
    SettingsTable fourth = SettingsTable::userconfig(srv);
    UserCfgRecord(fourth, 600, r1, "Таблица заказы", "Поле a", "", ri2, ri1, r2);
    EXPECT_EQ(r1, "a");
    EXPECT_EQ(r2, "b");
    EXPECT_EQ(ri1, 3);
    EXPECT_EQ(ri2, 1);
}

TEST_F(SettingsRowsTest, WorkshopsAndGlassUnitCharacteristics) {
    {
        SettingsValues v;
        SettingsTable table = SettingsTable::userconfig(srv);
        loadSettingsCatalogue(table, v);
        ASSERT_EQ(v.Workshops.size(), 2u);
        EXPECT_EQ(v.Workshops[0].name, "Автомат");
        EXPECT_EQ(v.Workshops[1].name, "Нестандарты");
        EXPECT_EQ(v.GlassUnitCharNames, QStringList{QString()}); // 900 always, 901-909 only when named
    }
    fb::execute(srv.transaction(DbGlobal), "update USERCONFIG set S1 = ?, S2 = ? where ID = 1403",
                {QString("Цех арок"), QString("7")});
    fb::execute(srv.transaction(DbGlobal), "update USERCONFIG set S1 = ? where ID = 902",
                {QString("Энергосбер.")});
    srv.transaction(DbGlobal).commitRetaining();
    SettingsValues v;
    v.GlassUnitCharNames << "старая";
    SettingsTable table = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(table, v);
    ASSERT_EQ(v.Workshops.size(), 1u);
    EXPECT_EQ(v.Workshops[0].id, 3);
    EXPECT_EQ(v.Workshops[0].name, "Цех арок");
    EXPECT_EQ(v.Workshops[0].psid, "7");
    EXPECT_EQ(v.GlassUnitCharNames, (QStringList{"старая", QString(), "Энергосбер."}));
}

TEST(SettingsValues, ConstructionKindFactorsGrowAndDefaultToOne) {
    SettingsValues v;
    EXPECT_EQ(v.ConstrTypeNames.size(), 7);
    EXPECT_DOUBLE_EQ(v.constrTypeCoef(0), 1.0);
    v.ConstrTypeCoef.assign(150, 1.2);
    EXPECT_DOUBLE_EQ(v.constrTypeCoef(149), 1.2);
    EXPECT_DOUBLE_EQ(v.constrTypeCoef(150), 1.0);
    EXPECT_DOUBLE_EQ(v.constrTypeCoef(-1), 1.0);
    EXPECT_EQ(gridLayoutProfile(0, 0), "0_1_0");
    EXPECT_EQ(gridLayoutProfile(68, 1), "68_1_1");
}

// The readiness settings window writes eight rows for one OK: without the batch, a failure on the
// way left the first rows committed and the rest as they were.
TEST_F(SettingsRowsTest, BatchCommitsAllRowsOrNone) {
    TRMSRV other;
    other.DbFolderGlobal = dir.path();
    other.DbFolderOffers = dir.path();
    other.SetupConnections();
    const auto seen = [&other](int id) {
        other.transaction(DbGlobal).commit(); // a fresh look at what is committed
        const auto v = fb::selectValue(other.transaction(DbGlobal), "select I1 from USERCONFIG where ID = ?", {id});
        return v && !v->isNull() ? v->toInt() : -1;
    };
    SettingsTable table = SettingsTable::userconfig(srv);
    int before = 0;
    UserCfgInt(table, 1505, before, "Планирование готовности", "Площадь", "");
    EXPECT_THROW(
        {
            SettingsTable::Batch batch(table);
            int area = 11;
            int quantity = 12;
            UserCfgInt(table, 1505, area, "Планирование готовности", "Площадь", "", true);
            UserCfgInt(table, 1506, quantity, "Планирование готовности", "К-во", "", true);
            table.write(1507, "Планирование готовности", "ОЕ", "", {{"S1", QString(400, u'x')}});
            batch.commit();
        },
        fb::EDatabaseError);
    EXPECT_EQ(seen(1505), before);
    EXPECT_EQ(table.find(1505)->I[0].value_or(-1), before); // the kept rows are taken back too
    EXPECT_EQ(count("select I1 from USERCONFIG where ID = 1505"), before);

    {
        SettingsTable::Batch batch(table);
        int area = 21;
        int quantity = 22;
        UserCfgInt(table, 1505, area, "Планирование готовности", "Площадь", "", true);
        UserCfgInt(table, 1506, quantity, "Планирование готовности", "К-во", "", true);
        EXPECT_EQ(seen(1505), before); // nothing before the commit
        batch.commit();
    }
    EXPECT_EQ(seen(1505), 21);
    EXPECT_EQ(seen(1506), 22);
}

// The first start on a new database writes some 160 rows: without one transaction for them all, a
// failure half way left the first rows committed and the rest missing, and every row cost a commit.
TEST_F(SettingsRowsTest, FirstStartWritesTheMissingRowsTogetherOrNotAtAll) {
    fb::execute(srv.transaction(DbGlobal), "alter table USERCONFIG add constraint NO_POSITION_1 check (ID <> 501)");
    srv.transaction(DbGlobal).commitRetaining();
    TRMSRV other;
    other.DbFolderGlobal = dir.path();
    other.DbFolderOffers = dir.path();
    other.SetupConnections();
    const auto committed = [&other] {
        other.transaction(DbGlobal).commit(); // a fresh look at what is committed
        return fb::selectValue(other.transaction(DbGlobal), "select count(*) from USERCONFIG")->toLongLong();
    };

    SettingsValues values;
    SettingsTable table = SettingsTable::userconfig(srv);
    // Row 501 comes after the general settings 1-51 and before the rest.
    EXPECT_THROW(loadSettingsCatalogue(table, values), fb::EDatabaseError);
    EXPECT_EQ(committed(), 0);
    EXPECT_EQ(count("select count(*) from USERCONFIG"), 0);
    EXPECT_EQ(table.find(1), nullptr); // the rows kept in memory are taken back too

    fb::execute(srv.transaction(DbGlobal), "alter table USERCONFIG drop constraint NO_POSITION_1");
    srv.transaction(DbGlobal).commitRetaining();
    SettingsValues again;
    SettingsTable fresh = SettingsTable::userconfig(srv);
    loadSettingsCatalogue(fresh, again);
    // Every entry but the reserve labels of fields the orders lack (ZRes6..ZRes9).
    EXPECT_EQ(committed(), static_cast<long long>(settingsCatalogue().size()) - 4);
}
