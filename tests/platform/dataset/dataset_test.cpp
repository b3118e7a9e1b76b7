// Windows read and edit orders through client datasets: a wrong field, order, position or event here
// shows or saves the wrong order.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace dataset;
using fixtures::ids;

namespace {

struct OpenOrders : ::testing::Test {
    std::shared_ptr<InMemoryProvider> provider = fixtures::orders();
    DataSet ds{"offers"};
    void SetUp() override { ds.setProvider(provider); }
};

} // namespace

TEST_F(OpenOrders, MakesOneFieldPerColumnWithItsType) {
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 5);
    EXPECT_EQ(ds.field(0).name(), "ID");
    EXPECT_TRUE(ds.field(0).isKey());
    EXPECT_EQ(ds.fieldByName("zsum").type(), FieldType::Double);
    EXPECT_EQ(ds.fieldByName("NAME").size(), 20);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_EQ(ds.fieldByName("NAME").asString(), "Окно");
    EXPECT_EQ(ds.fieldByName("ACTDATE").displayText(), "10.01.2024");
    ds.close();
    EXPECT_EQ(ds.fieldCount(), 0) << "fields made from columns go with the rows";
}

TEST_F(OpenOrders, PersistentFieldsLimitTheColumnsAndKeepTheirLabels) {
    ds.addField({"NAME", FieldType::String}).setDisplayLabel("Заказчик");
    ds.addField({"ID", FieldType::Integer});
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 2);
    EXPECT_EQ(ds.field(0).displayLabel(), "Заказчик");
    EXPECT_EQ(ds.field(0).size(), 20) << "size comes from the table";
    ds.last();
    EXPECT_EQ(ds.value("ID").toInt(), 5);
}

TEST_F(OpenOrders, MissingColumnFailsNamingTheFieldAndOpensAfterItIsDropped) {
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"OLDCOLUMN", FieldType::Integer});
    try {
        ds.open();
        FAIL() << "opened without the column";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.fieldName(), "OLDCOLUMN");
        EXPECT_TRUE(e.message().contains("OLDCOLUMN"));
    }
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(ds.fieldCount(), 2);
    ds.removeField("NOSUCH"); // an unknown name changes nothing
    ds.removeField("OLDCOLUMN");
    ds.open();
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST_F(OpenOrders, NavigationSetsBofEofAndFiresAfterScroll) {
    int scrolls = 0;
    ds.afterScroll = [&](DataSet&) { ++scrolls; };
    ds.open();
    EXPECT_EQ(scrolls, 1);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    std::vector<int> seen;
    while (!ds.eof()) {
        seen.push_back(ds.value("ID").toInt());
        ds.next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds.recNo(), 5);
    ds.moveBy(-10);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    ds.setRecNo(3);
    EXPECT_EQ(ds.value("ID").toInt(), 3);
    const auto mark = ds.bookmark();
    ds.first();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(ds.gotoBookmark(*mark));
    EXPECT_EQ(ds.value("ID").toInt(), 3);
    EXPECT_GT(scrolls, 6);
}

TEST_F(OpenOrders, IndexOrdersByTwoFieldsEitherWayAndKeepsTheCurrentRow) {
    ds.open();
    ds.locate("ID", 3);
    struct Case {
        const char* fields;
        const char* desc;
        std::vector<int> order;
    } cases[] = {
        {"ZSUM", "", {3, 4, 1, 2, 5}},          // null first, equal sums keep stored order
        {"ZSUM;NAME", "NAME", {3, 4, 1, 5, 2}}, // ties on 250 broken by name descending
        {"ZSUM", "ZSUM", {2, 5, 1, 4, 3}},      // descending puts null last
        {"NAME", "", {4, 3, 1, 2, 5}}, // texts ignore case: "Окно" < "окно балконное"
        {"PID;ACTDATE", "PID", {4, 2, 5, 1, 3}}, // PID descending, then date ascending
        {"", "", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ds.setIndex(c.fields, c.desc);
        EXPECT_EQ(ids(ds), c.order);
        EXPECT_EQ(ds.value("ID").toInt(), 3) << "the current row stays current";
    }
    EXPECT_THROW(ds.setIndex("NOSUCH", ""), EDatabaseError);
    EXPECT_EQ(ds.indexFieldNames(), "");
}

TEST_F(OpenOrders, PostedRowMovesToItsPlaceInTheIndex) {
    ds.setIndexFieldNames("NAME");
    ds.open();
    ds.locate("ID", 4); // null name, first
    ds.edit();
    ds.setValue("NAME", "Яблоко");
    ds.post();
    EXPECT_EQ(ids(ds), (std::vector<int>{3, 1, 2, 5, 4}));
    EXPECT_EQ(ds.value("ID").toInt(), 4);
    EXPECT_EQ(ds.recNo(), 5);
    ds.append();
    ds.setValue("ID", 6);
    ds.setValue("NAME", "Балкон");
    ds.post();
    EXPECT_EQ(ids(ds), (std::vector<int>{6, 3, 1, 2, 5, 4}));
    EXPECT_EQ(ds.recNo(), 1);
}

TEST_F(OpenOrders, InsertGoesBeforeTheCurrentRowAndAppendAfterTheLast) {
    ds.open();
    ds.setRecNo(2);
    ds.insert();
    ds.setValue("ID", 10);
    ds.post();
    ds.append();
    ds.setValue("ID", 11);
    ds.post();
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 10, 2, 3, 4, 5, 11}));
}

TEST_F(OpenOrders, LocateIgnoresCaseAndMatchesPrefixes) {
    ds.open();
    struct Case {
        const char* fields;
        QVariant values;
        LocateOptions options;
        int found; // 0: not found, the row stays
    } cases[] = {
        {"NAME", "окно", {}, 0},
        {"NAME", "окно", {true, false}, 1},
        {"NAME", "ОКНО Б", {true, true}, 2},
        {"NAME", "Окно", {false, true}, 1},
        {"NAME", "Пер", {false, false}, 0},
        {"NAME", "", {true, true}, 1}, // an empty prefix matches the first row
        {"NAME", QVariant(), {}, 4},
        {"PID;ZSUM", QVariantList{7, "250"}, {}, 2},
        {"PID;ZSUM", QVariantList{7, 80}, {}, 0},
        {"ZSUM", "250,0", {}, 2},
        {"ID", "abc", {true, true}, 0}, // not a number: no error, no move
        {"ACTDATE", "20.01.2024", {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + std::string(" ") + c.values.toString().toStdString());
        ds.setRecNo(5);
        const bool found = ds.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.found != 0);
        EXPECT_EQ(ds.value("ID").toInt(), c.found ? c.found : 5);
    }
}

TEST_F(OpenOrders, LocateFollowsTheIndexOrder) {
    ds.setIndex("ZSUM", "ZSUM");
    ds.open();
    EXPECT_TRUE(ds.locate("PID", 7));
    EXPECT_EQ(ds.value("ID").toInt(), 2);
    ds.setIndexFieldNames("NAME");
    EXPECT_TRUE(ds.locate("PID", 5));
    EXPECT_EQ(ds.value("ID").toInt(), 3);
}

TEST(DataSetFields, ValuesAreConvertedToTheFieldType) {
    DataSet ds("local");
    ds.addField({"I", FieldType::Integer});
    ds.addField({"F", FieldType::Double});
    ds.addField({"S", FieldType::String, 5});
    ds.addField({"D", FieldType::DateTime});
    ds.addField({"B", FieldType::Boolean});
    ds.createDataSet();
    ds.append();
    struct Case {
        const char* field;
        QVariant in;
        QVariant stored;
    } cases[] = {
        {"I", "42", 42},
        {"I", " -7 ", -7},
        {"I", 2.5, 2}, // halves go to the even neighbour
        {"I", 3.5, 4},
        {"I", "", QVariant()},
        {"F", "1,25", 1.25},
        {"F", "2.5", 2.5},
        {"F", 3, 3.0},
        {"S", "Перегородка", "Перег"}, // longer than the field
        {"S", 1.5, "1.5"},
        {"D", "05.03.2024", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
        {"D", "05.03.2024 14:30:00", QDateTime(QDate(2024, 3, 5), QTime(14, 30))},
        {"B", "Да", true},
        {"B", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.in.toString().toStdString());
        ds.setValue(c.field, c.in);
        EXPECT_EQ(ds.value(c.field), c.stored);
    }
    for (auto [field, bad] : {std::pair{"I", "12a"}, {"F", "x"}, {"D", "31.02.2024"}, {"B", "может"}}) {
        SCOPED_TRACE(field);
        EXPECT_THROW(ds.setValue(field, bad), EDatabaseError);
    }
    ds.cancel();
    EXPECT_THROW(ds.setValue("I", 1), EDatabaseError) << "not in edit mode";
}

TEST(DataSetFields, CalculatedFieldsFollowTheRowPosition) {
    DataSet ds("constructions");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"NAME", FieldType::String});
    ds.addCalculatedField("ZNO", FieldType::Integer);
    ds.onCalcFields = [](DataSet& d) { d.setValue("ZNO", d.recNo()); };
    ds.createDataSet();
    for (auto [id, name] : {std::pair{1, "В"}, {2, "А"}, {3, "Б"}})
        ds.appendRecord({id, name});
    const Field& zno = ds.fieldByName("ZNO");
    EXPECT_EQ(ds.valueAt(0, zno).toInt(), 1);
    EXPECT_EQ(ds.valueAt(2, zno).toInt(), 3);
    ds.setIndexFieldNames("NAME");
    ds.locate("ID", 1);
    EXPECT_EQ(ds.value("ZNO").toInt(), 3) << "calculated again after the order changed";
    ds.edit();
    EXPECT_THROW(ds.setValue("ZNO", 9), EDatabaseError) << "a calculated field is set only by its handler";
    ds.cancel();
}

TEST(DataSetCalculated, FieldMadeOnReadIsMadeForEveryReadOfItsOwnRowAndKeptNowhere) {
    // Without this, a picture made for a row would be kept in every row read (memory growing with
    // the rows), or a grid reading another row would get the current row's value.
    DataSet ds("GMGS");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"NAME", FieldType::String});
    ds.addCalculatedField("img", FieldType::Blob);
    int made = 0;
    ds.fieldByName("img").setOnRead([&made](const Field::RowReader& row) {
        ++made;
        return QVariant(row("NAME").toString().toUtf8() + "!");
    });
    ds.createDataSet();
    ds.appendRecord({1, "a"});
    ds.appendRecord({2, "b"});
    const Field& img = ds.fieldByName("img");
    EXPECT_EQ(ds.valueAt(0, img).toByteArray(), QByteArray("a!"));
    EXPECT_EQ(ds.valueAt(1, img).toByteArray(), QByteArray("b!"));
    ASSERT_TRUE(ds.locate("NAME", "a"));
    EXPECT_EQ(img.asBytes(), QByteArray("a!"));
    EXPECT_EQ(img.asBytes(), QByteArray("a!"));
    EXPECT_EQ(made, 4) << "made again at every read, not kept in the row";
    ds.edit();
    EXPECT_THROW(ds.setValue("img", QByteArray("x")), EDatabaseError) << "nothing is stored in it";
    ds.setValue("NAME", "c");
    EXPECT_EQ(img.asBytes(), QByteArray("c!")) << "the edited row's own fields";
    ds.cancel();
}

TEST(DataSetLookup, LookupFieldsShowTheOtherTablesValue) {
    DataSet clients("Clients");
    clients.setProvider(fixtures::clients());
    clients.open();
    DataSet offers("offers");
    offers.setProvider(fixtures::orders());
    offers.addField({"ID", FieldType::Integer});
    offers.addField({"PID", FieldType::Integer});
    offers.addLookupField("_ClientName", FieldType::String, 50, &clients, "PID", "ID", "NAME");
    offers.open();
    EXPECT_EQ(offers.value("_ClientName").toString(), "Иванов");
    offers.setRecNo(4);
    EXPECT_EQ(offers.value("_ClientName").toString(), "Сидоров");
    EXPECT_EQ(clients.lookup("ID", 7, "NAME").toString(), "Петров");
    EXPECT_EQ(clients.lookup("ID", "7", "ID;NAME"), QVariant(QVariantList{7, "Петров"}));
    EXPECT_FALSE(clients.lookup("ID", 99, "NAME").isValid());
    EXPECT_EQ(clients.recNo(), 1) << "lookup does not move";

    clients.locate("ID", 9);
    clients.edit();
    clients.setValue("NAME", "Сидоренко");
    clients.post();
    EXPECT_EQ(offers.value("_ClientName").toString(), "Сидоренко") << "a changed client is seen at once";
    offers.edit();
    offers.setValue("PID", 5);
    EXPECT_EQ(offers.value("_ClientName").toString(), "Иванов") << "follows the edited key";
    offers.cancel();
}

TEST(DataSetMasterDetail, DetailShowsTheRowsOfTheMastersCurrentRow) {
    DataSet clients("Clients");
    clients.setProvider(fixtures::clients());
    DataSet offers("offers");
    offers.setProvider(fixtures::orders());
    offers.setMaster(&clients, "ID", "PID");
    clients.open();
    offers.open();
    EXPECT_EQ(ids(offers), (std::vector<int>{1, 3}));
    int detailScrolls = 0;
    offers.afterScroll = [&](DataSet&) { ++detailScrolls; };
    clients.next();
    EXPECT_EQ(ids(offers), (std::vector<int>{2, 5}));
    EXPECT_EQ(offers.recNo(), 1);
    EXPECT_EQ(detailScrolls, 1);
    clients.next();
    EXPECT_EQ(ids(offers), (std::vector<int>{4}));

    offers.append();
    EXPECT_EQ(offers.value("PID").toInt(), 9) << "a new detail row belongs to the master's row";
    offers.setValue("ID", 20);
    offers.post();
    EXPECT_EQ(ids(offers), (std::vector<int>{4, 20}));
    clients.first();
    EXPECT_EQ(ids(offers), (std::vector<int>{1, 3}));

    clients.close();
    EXPECT_EQ(offers.recordCount(), 0) << "no master row, no detail rows";
    offers.setMaster(nullptr, {}, {});
    EXPECT_EQ(offers.recordCount(), 6);
}

TEST(DataSetMasterDetail, DestroyedMasterLeavesTheDetailUnlinked) {
    DataSet offers("offers");
    offers.setProvider(fixtures::orders());
    {
        DataSet clients("Clients");
        clients.setProvider(fixtures::clients());
        clients.open();
        offers.setMaster(&clients, "ID", "PID");
        offers.open();
        EXPECT_EQ(offers.recordCount(), 2);
    }
    EXPECT_EQ(offers.master(), nullptr);
    offers.refilter();
    offers.first();
    EXPECT_NO_THROW(offers.close());
}

TEST_F(OpenOrders, BeforeEventsCanStopTheOperation) {
    ds.open();
    ds.beforeDelete = [](DataSet& d) {
        if (d.value("PID").toInt() == 5)
            throw EAbort();
    };
    EXPECT_THROW(ds.deleteRecord(), EAbort);
    EXPECT_EQ(ds.recordCount(), 5);
    ds.setRecNo(2);
    ds.deleteRecord();
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(ds.value("ID").toInt(), 3) << "the next row becomes current";

    ds.beforePost = [](DataSet& d) {
        if (d.value("NAME").toString().isEmpty())
            throw EDatabaseError("Пустое имя");
    };
    ds.edit();
    ds.setValue("NAME", "");
    EXPECT_THROW(ds.post(), EDatabaseError);
    EXPECT_EQ(ds.state(), DataSetState::Edit) << "a refused post keeps the edit";
    ds.cancel();
    EXPECT_EQ(ds.value("NAME").toString(), "Дверь");
}

TEST_F(OpenOrders, NewRowGetsDefaultsAndItsKeyBeforeTheRequiredCheck) {
    int nextId = 100;
    std::vector<std::string> events;
    ds.onNewRecord = [&](DataSet& d) {
        events.push_back("new");
        d.setValue("ID", 0);
        d.setValue("ACTDATE", QDate(2024, 5, 1));
    };
    ds.beforePost = [&](DataSet& d) {
        events.push_back("beforePost");
        if (d.value("ID").toInt() == 0)
            d.setValue("ID", nextId++);
    };
    ds.afterPost = [&](DataSet&) { events.push_back("afterPost"); };
    ds.beforeInsert = [&](DataSet&) { events.push_back("beforeInsert"); };
    ds.afterInsert = [&](DataSet&) { events.push_back("afterInsert"); };
    ds.open();
    ds.append();
    ds.post();
    EXPECT_EQ(events,
              (std::vector<std::string>{"beforeInsert", "new", "afterInsert", "beforePost", "afterPost"}));
    EXPECT_EQ(ds.value("ID").toInt(), 100);
    EXPECT_EQ(ds.fieldByName("ACTDATE").asDate(), QDate(2024, 5, 1));

    ds.beforePost = nullptr;
    ds.append();
    ds.setValue("ID", QVariant());
    EXPECT_THROW(ds.post(), EDatabaseError) << "ID is required";
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 6);
}

TEST_F(OpenOrders, ReadOnlyDataSetRefusesChanges) {
    ds.setReadOnly(true);
    ds.open();
    EXPECT_THROW(ds.edit(), EDatabaseError);
    EXPECT_THROW(ds.append(), EDatabaseError);
    EXPECT_THROW(ds.deleteRecord(), EDatabaseError);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST_F(OpenOrders, FieldsMoveAndKeepTheirValues) {
    ds.open();
    Field& name = ds.fieldByName("NAME");
    name.setIndex(0);
    EXPECT_EQ(ds.field(0).name(), "NAME");
    EXPECT_EQ(ds.field(1).name(), "ID");
    EXPECT_EQ(name.asString(), "Окно");
    EXPECT_EQ(ds.fieldByName("ID").asInteger(), 1);
}

TEST_F(OpenOrders, CommandTextNeedsAProviderThatTakesIt) {
    ds.setCommandText("select * from offers where clientid=:ID");
    ds.setParam("ID", 5);
    EXPECT_THROW(ds.open(), EDatabaseError);
    FetchRequest seen;
    provider->query = [&](const FetchRequest& r) {
        seen = r;
        return FetchResult{{{"N", FieldType::Integer}}, {{1}, {2}}};
    };
    ds.open();
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(seen.commandText, "select * from offers where clientid=:ID");
    ASSERT_EQ(seen.params.size(), 1u);
    EXPECT_EQ(seen.params[0].value.toInt(), 5) << "values travel as parameters, not inside the text";
}

TEST(DataSetIndex, RowsPostedOneByOneLandWhereAFullSortPutsThem) {
    // Posted rows are placed by one comparison, a new index by another; they must agree.
    DataSet ds("local");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"NAME", FieldType::String});
    ds.addField({"SUM", FieldType::Double});
    ds.addField({"DAY", FieldType::DateTime});
    ds.createDataSet();
    ds.setIndex("NAME;SUM;DAY", "SUM");
    const QStringList names = {"окно", "Окно", "ОКНО", "дверь", "", "Ёлка", "елка", "z", "Z"};
    std::uint32_t seed = 7;
    auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 1000; };
    for (int id = 1; id <= 300; ++id) {
        const int pick = int(rnd() % (names.size() + 1));
        ds.append();
        ds.setValue("ID", id);
        ds.setValue("NAME", pick < names.size() ? QVariant(names[pick]) : QVariant());
        ds.setValue("SUM", rnd() % 4 == 0 ? QVariant() : QVariant(double(rnd() % 5)));
        ds.setValue("DAY", QDateTime(QDate(2024, 1, 1 + int(rnd() % 3)), QTime(int(rnd() % 2), 0)));
        ds.post();
    }
    for (int i = 0; i < 40; ++i) { // edits move rows too
        ds.setRecNo(int(rnd() % 300) + 1);
        ds.edit();
        ds.setValue("SUM", double(rnd() % 5));
        ds.post();
    }
    const std::vector<int> incremental = ids(ds);
    ds.setIndexFieldNames({});
    ds.setIndex("NAME;SUM;DAY", "SUM");
    EXPECT_EQ(ids(ds), incremental);
}

// A title click sorts a whole column at once. Without this, a faster sort could put mixed-case,
// Cyrillic, "ё", digit, empty and null texts, or equal texts, in another order than the rule: null
// first, then the texts with case folded in code-unit order, texts that differ only in case by their
// exact code units, and equal texts in stored order whatever order the rows were shown in before;
// or lose the current row or a bookmark.
TEST(DataSetIndex, TextColumnSortsByFoldedCodeUnitsWithNullsFirstAndTiesInStoredOrder) {
    DataSet ds("local");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"NAME", FieldType::String, 20});
    ds.addCalculatedField("COPY", FieldType::String, 20);
    ds.onCalcFields = [](DataSet& d) { d.setValue("COPY", d.value("NAME")); };
    ds.createDataSet();
    const QVariant null;
    const QVariant names[] = {"окно", "Окно", "ОКНО", "",  null,   "ёлка", "Ёлка", "елка", "яма",
                              "10",   "2",    "Z",    "a", "окно", null,   "",     "Жук",  "2"};
    for (int id = 1; id <= 18; ++id)
        ds.appendRecord({id, names[id - 1]});
    // Folded first code units: "" | '1' 0x31 | '2' 0x32 | 'a' 0x61 | 'z' 0x7A | 'е' 0x435 | 'ж' 0x436 |
    // 'о' 0x43E | 'я' 0x44F | 'ё' 0x451 (after 'я'). Within "окно": 'О' 0x41E < 'о' 0x43E, and
    // "ОКНО" < "Окно" by 'К' 0x41A < 'к' 0x43A; ids 1 and 14 are equal. Within "ёлка": 'Ё' 0x401 < 'ё'.
    const std::vector<int> ascending{5, 15, 4, 16, 10, 11, 18, 13, 12, 8, 17, 3, 2, 1, 14, 9, 7, 6};
    struct Case {
        const char* fields;
        const char* desc;
        std::vector<int> order;
        int currentRecNo; // where id 14 is
    } cases[] = {
        {"NAME", "", ascending, 15},
        // Descending turns every comparison but not the stored order of equal texts; nulls go last.
        {"NAME", "NAME", {6, 7, 9, 1, 14, 2, 3, 17, 8, 12, 13, 11, 18, 10, 4, 16, 5, 15}, 5},
        // Equal texts (both nulls, both empties, both "2", both "окно") ordered by a second key.
        {"NAME;ID", "ID", {15, 5, 16, 4, 10, 18, 11, 13, 12, 8, 17, 3, 2, 14, 1, 9, 7, 6}, 14},
        {"COPY", "", ascending, 15}, // a calculated text sorts as the text it holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + std::string(" desc ") + c.desc);
        ds.setIndex("ID", "ID"); // shown newest first before the click
        ASSERT_TRUE(ds.locate("ID", 14));
        const auto mark = ds.bookmark();
        ds.setIndex(c.fields, c.desc);
        EXPECT_EQ(ids(ds), c.order);
        EXPECT_EQ(ds.value("ID").toInt(), 14) << "the current row stays current";
        EXPECT_EQ(ds.recNo(), c.currentRecNo);
        ds.first();
        ASSERT_TRUE(mark.has_value());
        ASSERT_TRUE(ds.gotoBookmark(*mark));
        EXPECT_EQ(ds.value("ID").toInt(), 14) << "a bookmark finds its row in the new order";
    }
}

// The full sort must agree with the comparison one posted row is placed by, on many rows (past the
// sizes a sort handles by insertion) and texts with repeats, case pairs, surrogate pairs with a case
// ("𐐀" U+10400 folds to "𐐨" U+10428), "ß", empties and nulls; both for a column of mostly distinct
// texts (numbers) and for one of a few texts on many rows (names of managers), which are sorted
// differently.
TEST(DataSetIndex, FullSortOfTextsAgreesWithTheRowComparison) {
    const QStringList pool = {"Окно", "окно", "ОКНО",   "окно балконное", "Ёж", "ёж", "еж",  "",    "N10",
                              "n9",   "N9",   "straße", "STRASSE",        "𐐀x", "𐐨x", "яма", "Яма", "z",
                              "Z",    "1",    "01"};
    for (const bool fewTexts : {false, true}) {
        SCOPED_TRACE(fewTexts ? "a few texts" : "mostly distinct texts");
        DataSet ds("local");
        ds.addField({"ID", FieldType::Integer});
        ds.addField({"NAME", FieldType::String, 40});
        ds.addField({"SUM", FieldType::Double});
        ds.createDataSet();
        std::uint32_t seed = 11;
        auto rnd = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 10000; };
        const int rows = 3000;
        for (int id = 1; id <= rows; ++id) {
            const int pick = int(rnd() % (pool.size() + 2));
            const QString suffix = fewTexts || rnd() % 3 == 0 ? QString() : QString::number(id);
            const QVariant name = pick < pool.size() ? QVariant(pool[pick] + suffix) : QVariant();
            ds.appendRecord({id, name, rnd() % 5 == 0 ? QVariant() : QVariant(double(rnd() % 4))});
        }
        // The reference: the stored order, stably sorted by the comparison a post places rows by.
        std::vector<std::pair<QVariant, QVariant>> stored; // NAME, SUM by id - 1
        for (int row = 0; row < rows; ++row)
            stored.push_back(
                {ds.valueAt(row, ds.fieldByName("NAME")), ds.valueAt(row, ds.fieldByName("SUM"))});
        struct Case {
            const char* fields;
            const char* desc;
        } cases[] = {{"NAME", ""}, {"NAME", "NAME"}, {"NAME;SUM", "SUM"}, {"SUM;NAME", ""}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.fields + std::string(" desc ") + c.desc);
            const bool nameDesc = std::string(c.desc).find("NAME") != std::string::npos;
            const bool sumDesc = std::string(c.desc).find("SUM") != std::string::npos;
            const bool nameFirst = std::string(c.fields).rfind("NAME", 0) == 0;
            const bool withSum = std::string(c.fields).find("SUM") != std::string::npos;
            std::vector<int> expected(rows);
            std::iota(expected.begin(), expected.end(), 1);
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const auto& [na, sa] = stored[std::size_t(a - 1)];
                const auto& [nb, sb] = stored[std::size_t(b - 1)];
                int byName = compareValues(na, nb, FieldType::String);
                int bySum = withSum ? compareValues(sa, sb, FieldType::Double) : 0;
                if (nameDesc)
                    byName = -byName;
                if (sumDesc)
                    bySum = -bySum;
                const int r = nameFirst ? (byName != 0 ? byName : bySum) : (bySum != 0 ? bySum : byName);
                return r < 0;
            });
            ds.setIndex("SUM;ID", "ID"); // another order before the sort
            ds.setIndex(c.fields, c.desc);
            EXPECT_EQ(ids(ds), expected);
        }
    }
}

// Texts of Latin and Russian letters are folded by the sort without QString; every character of
// ASCII and of the Cyrillic block, and its neighbours outside them, must land where the row
// comparison (QString's folding) puts it: a character folded differently would tie with another
// letter or leave its own.
TEST(DataSetIndex, EveryLatinAndCyrillicCharacterSortsAsTheRowComparisonFoldsIt) {
    DataSet ds("local");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"NAME", FieldType::String, 10});
    ds.createDataSet();
    std::vector<QString> texts;
    auto addRange = [&](char16_t from, char16_t to) {
        for (char16_t u = from; u <= to; ++u) {
            const QString one(QChar{u});
            texts.insert(texts.end(), {one, one + u'x', QStringLiteral("Я") + one, one + u'Ё' + one});
        }
    };
    addRange(0x20, 0x7F);   // ASCII after the control characters
    addRange(0x80, 0x80);   // the first unit past ASCII
    addRange(0xC0, 0xDF);   // Latin-1 capitals and "ß", folded by QString
    addRange(0x3F0, 0x470); // the Cyrillic block and its neighbours
    for (int id = 1; id <= int(texts.size()); ++id)
        ds.appendRecord({id, texts[std::size_t(id - 1)]});
    for (const char* desc : {"", "NAME"}) {
        SCOPED_TRACE(desc);
        std::vector<int> expected(texts.size());
        std::iota(expected.begin(), expected.end(), 1);
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int r =
                compareValues(texts[std::size_t(a - 1)], texts[std::size_t(b - 1)], FieldType::String);
            return *desc ? r > 0 : r < 0;
        });
        ds.setIndex("NAME", desc);
        EXPECT_EQ(ids(ds), expected);
    }
}

// A post renumbers only the rows between where its record was and where it lands; every bookmark
// must still find its row afterwards, whether the record moved up, moved down, came in new or was
// hidden by the filter. Rows are sorted by SUM; the filter hides SUM = 3.
TEST(DataSetIndex, BookmarksFindTheirRowsAfterEveryPost) {
    DataSet ds("local");
    ds.addField({"ID", FieldType::Integer});
    ds.addField({"SUM", FieldType::Double});
    ds.createDataSet();
    ds.setIndex("SUM", "");
    ds.onFilterRecord = [](DataSet& d, bool& accept) { accept = d.fieldByName("SUM").asFloat() != 3; };
    ds.setFiltered(true);
    const auto check = [&ds](const char* step) {
        SCOPED_TRACE(step);
        for (int row = 0; row < ds.recordCount(); ++row) {
            const auto b = ds.bookmarkAt(row);
            ASSERT_TRUE(b.has_value());
            ASSERT_TRUE(ds.bookmarkValid(*b));
            ASSERT_TRUE(ds.gotoBookmark(*b));
            EXPECT_EQ(ds.recNo(), row + 1);
        }
    };
    const double sums[] = {5, 1, 4, 2, 0, 6};
    for (int id = 1; id <= 6; ++id) { // appended at the end, the front and between
        ds.append();
        ds.setValue("ID", id);
        ds.setValue("SUM", sums[id - 1]);
        ds.post();
        check("append");
    }
    // Rows by SUM: ids 5 2 4 3 1 6 (sums 0 1 2 4 5 6).
    const std::vector<int> expectedRows{5, 2, 4, 3, 1, 6};
    EXPECT_EQ(ids(ds), expectedRows);
    const std::pair<int, double> edits[] = {{5, 9},   // the first row goes last
                                            {6, -1},  // the last row goes first
                                            {4, 4.5}, // a middle row moves one down
                                            {3, 3},   // a middle row is hidden
                                            {1, 7}};  // a row stays where it is
    for (const auto& [id, sum] : edits) {
        ASSERT_TRUE(ds.locate("ID", id));
        ds.edit();
        ds.setValue("SUM", sum);
        ds.post();
        check("edit");
    }
    // Sums now: 1→7, 2→1, 3→3 (hidden), 4→4.5, 5→9, 6→-1: ids 6 2 4 1 5.
    EXPECT_EQ(ids(ds), (std::vector<int>{6, 2, 4, 1, 5}));
    const auto hidden = ds.bookmarkAt(0);
    ASSERT_TRUE(ds.locate("ID", 6));
    ds.edit();
    ds.setValue("SUM", 3); // the first row is hidden: the rows after it move up one
    ds.post();
    check("hide the first row");
    EXPECT_EQ(ids(ds), (std::vector<int>{2, 4, 1, 5}));
    ASSERT_TRUE(hidden.has_value());
    EXPECT_FALSE(ds.bookmarkValid(*hidden));
}

TEST_F(OpenOrders, DataChangeReportsScrollsAndFieldChanges) {
    std::vector<QString> seen;
    ds.onDataChange = [&](DataSet&, const Field* f) { seen.push_back(f ? f->name() : QStringLiteral("*")); };
    ds.open();
    ds.next();
    ds.edit();
    ds.setValue("NAME", "Q");
    ds.post();
    EXPECT_EQ(seen, (std::vector<QString>{"*", "*", "NAME", "*"}));
}

TEST(DataSetQuery, ColumnsWithOneNameGetDistinctFields) {
    auto p = std::make_shared<InMemoryProvider>("dsp_wqo",
                                                std::vector<FieldDef>{{"ID", FieldType::Integer},
                                                                      {"ID", FieldType::Integer},
                                                                      {"id", FieldType::String}},
                                                std::vector<std::vector<QVariant>>{{1, 2, "x"}});
    DataSet ds("q");
    ds.setProvider(p);
    ds.open();
    ASSERT_EQ(ds.fieldCount(), 3);
    EXPECT_EQ(ds.value("ID").toInt(), 1);
    EXPECT_EQ(ds.value("ID_1").toInt(), 2);
    EXPECT_EQ(ds.value("id_2").toString(), "x");
}

TEST(DataSetLookup, LookupDataSetThatGoesAwayLeavesTheFieldEmpty) {
    DataSet offers("offers");
    offers.setProvider(fixtures::orders());
    offers.addField({"PID", FieldType::Integer});
    {
        auto clients = std::make_unique<DataSet>("Clients");
        clients->setProvider(fixtures::clients());
        clients->open();
        offers.addLookupField("CLIENT", FieldType::String, 50, clients.get(), "PID", "ID", "NAME");
        offers.open();
        EXPECT_EQ(offers.value("CLIENT").toString(), "Иванов");
    }
    EXPECT_TRUE(offers.fieldByName("CLIENT").isNull());
}
