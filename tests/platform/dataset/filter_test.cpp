// Reference lists are filtered by texts such as "PID=5" and by rules in code; a wrong parse or a lost
// combination shows hardware or profiles that do not fit the chosen system.
#include "fixtures.h"

#include <gtest/gtest.h>

using namespace dataset;
using fixtures::ids;

namespace {

// GoogleTest builds this fixture anew for each test, so filters, handlers and changed rows do not
// carry over. Filtering starts switched off: a text or a handler shapes the view after
// setFiltered(true).
struct FilteredOrders : ::testing::Test {
    DataSet ds{"offers"};
    void SetUp() override {
        ds.setProvider(fixtures::orders());
        ds.open();
    }
};

} // namespace

TEST_F(FilteredOrders, TextFiltersSelectTheMatchingRows) {
    struct Case {
        const char* filter;
        std::vector<int> rows;
    } cases[] = {
        {"PID=5", {1, 3}},
        {"pid <> 5", {2, 4, 5}},
        {"ZSUM>=250", {2, 5}},
        {"ZSUM<100", {4}}, // a null sum fails every comparison
        {"NAME='Окно'", {1}},
        {"NAME='Окно*'", {1}},
        {"NAME=''", {4}}, // a null text equals ''
        {"NAME IS NULL", {4}},
        {"NOT (NAME IS NULL)", {1, 2, 3, 5}},
        {"ZSUM IS NOT NULL AND PID=7", {2, 5}},
        {"PID=5 OR PID=9", {1, 3, 4}},
        {"PID=7 AND (NAME='Перегородка' OR ID=2)", {2, 5}},
        {"[ID] < 3 OR \"ID\" > 4", {1, 2, 5}},
        {"ACTDATE>='01.02.2024'", {2, 5}},
        {"ZSUM=100.5", {1}},
        {"ZSUM='100.5'", {1}},
        {"NAME='It''s'", {}},
        {"PID<>ID", {1, 2, 3, 4, 5}},
        {"1=2", {}}, // a way to empty the list for a moment
        {"1=1", {1, 2, 3, 4, 5}},
    };
    // Filtering is switched on once, before the loop. Each later setFilter has to rebuild the view
    // by itself, because ids() reads it straight afterwards with no refilter().
    ds.setFiltered(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        ds.setFilter(c.filter);
        EXPECT_EQ(ids(ds), c.rows);
    }
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
}

TEST_F(FilteredOrders, CaseInsensitiveFilterMatchesEitherCase) {
    // The star also matches an empty rest, so "Окно" of row 1 fits 'окно*' once case is ignored.
    // Until then only row 2, written in lower case, passes.
    ds.setFilter("NAME='окно*'");
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), (std::vector<int>{2}));
    ds.setFilterCaseInsensitive(true);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2}));
}

TEST_F(FilteredOrders, MalformedFilterIsRefusedAndTheOldOneStays) {
    ds.setFilter("PID=5");
    ds.setFiltered(true);
    // The texts lack an operand, an operator, a bracket, a known field, a closing quote, a right
    // side of AND and a valid operator. setFilter must throw before it replaces anything, so both
    // the text and the visible rows are compared afterwards.
    for (const char* bad : {"PID=", "PID 5", "(PID=5", "NOSUCH=1", "NAME='open", "PID=5 AND", "PID ! 5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds.setFilter(bad), EDatabaseError);
        EXPECT_EQ(ds.filter(), "PID=5");
        EXPECT_EQ(ids(ds), (std::vector<int>{1, 3}));
    }
}

TEST_F(FilteredOrders, HandlerReceivesTheTextFiltersDecision) {
    // Records each row the handler sees with the text filter's verdict. Rows 2 and 5 (PID 7)
    // arrive as false but are still passed in; row 3 arrives as true and is dropped for its null
    // sum, leaving 1 and 4.
    std::vector<std::pair<int, bool>> calls;
    ds.onFilterRecord = [&](DataSet& d, bool& accept) {
        calls.emplace_back(d.value("ID").toInt(), accept);
        // Keep the incoming decision, and also require a sum.
        accept = accept && !d.fieldByName("ZSUM").isNull();
    };
    ds.setFilter("PID=5 OR PID=9");
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 4}));
    EXPECT_EQ(calls,
              (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}, {4, true}, {5, false}}));
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST_F(FilteredOrders, HandlerInputsChangeThroughRefilter) {
    // The handler captures this by reference, so the dataset cannot notice a new value. Only
    // refilter() makes it ask the handler again.
    int wanted = 5;
    ds.onFilterRecord = [&](DataSet& d, bool& accept) {
        accept = d.fieldByName("PID").asInteger() == wanted;
    };
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 3}));
    wanted = 7;
    ds.refilter();
    EXPECT_EQ(ids(ds), (std::vector<int>{2, 5}));
    EXPECT_EQ(ds.recNo(), 1);
}

TEST_F(FilteredOrders, PostedRowThatNoLongerFitsLeavesTheView) {
    ds.setFilter("PID=5");
    ds.setFiltered(true);
    ds.edit();
    ds.setValue("PID", 7);
    ds.post();
    // The edit hit ID 1, the first row of the view. It is hidden, not deleted, and returns when
    // filtering is switched off below.
    EXPECT_EQ(ids(ds), (std::vector<int>{3}));
    ds.append();
    ds.setValue("ID", 6);
    ds.setValue("PID", 5);
    ds.post();
    EXPECT_EQ(ids(ds), (std::vector<int>{3, 6}));
    ds.setFiltered(false);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(FilteredOrders, FilterIsCompiledAgainAfterReopening) {
    ds.close();
    ds.setFilter("ZSUM>100");
    ds.setFiltered(true);
    ds.open();
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 2, 5}));
    ds.close();
    // A closed dataset accepts a filter with an unknown field; the fields are checked in open(),
    // which must then throw and leave the dataset closed.
    ds.setFilter("NOSUCH=1");
    EXPECT_THROW(ds.open(), EDatabaseError);
    EXPECT_FALSE(ds.active());
}
