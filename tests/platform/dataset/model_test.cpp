// Grids show datasets through this model; a row count out of step with the dataset crashes a view, and
// an edit that bypasses the dataset skips its rules.
#include "fixtures.h"
#include "platform/dataset/datasetmodel.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace dataset;
using fixtures::ids;

namespace {

// A Qt message handler is a plain function without a context pointer, so the count has to live
// outside the fixture. SetUp resets it for each test.
int testerFailures = 0;

// The model tester reports a broken rule as a log message containing "FAIL". Messages are counted
// here and not passed on, so other Qt output is silent while a test runs.
void countFailures(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && msg.contains("FAIL"))
        ++testerFailures;
}

// Members are destroyed in reverse order, which matters here: the model goes before the dataset it
// shows, and that dataset before the clients its lookup field points to.
struct Grid : ::testing::Test {
    DataSet clients{"Clients"};
    DataSet ds{"offers"};
    std::unique_ptr<DataSetModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previous = nullptr;

    void SetUp() override {
        testerFailures = 0;
        // Installed before the tester exists, so that failures reported while it is being
        // constructed are counted too.
        previous = qInstallMessageHandler(countFailures);
        clients.setProvider(fixtures::clients());
        clients.open();
        ds.setProvider(fixtures::orders());
        // Hidden fields take no column. The visible ones become column 0 for NAME, 1 for ZSUM and
        // 2 for _PID, and the tests address cells by these numbers.
        ds.addField({"ID", FieldType::Integer}).setVisible(false);
        ds.addField({"PID", FieldType::Integer}).setVisible(false);
        ds.addField({"NAME", FieldType::String}).setDisplayLabel("Изделие");
        ds.addField({"ZSUM", FieldType::Double}).setDisplayLabel("Сумма");
        // The order's PID is looked up in the clients' ID and gives their NAME: order 2 has PID 7
        // and shows "Петров".
        ds.addLookupField("_PID", FieldType::String, 50, &clients, "PID", "ID", "NAME")
            .setDisplayLabel("Заказчик");
        model = std::make_unique<DataSetModel>(ds);
        // Attached while the dataset is still closed, so the tester also watches the model change
        // when it opens. Warning mode logs a failure instead of ending the program.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        ds.open();
    }
    void TearDown() override {
        // The tester must go before the old handler returns, or its last messages would escape the
        // count.
        tester.reset();
        qInstallMessageHandler(previous);
        EXPECT_EQ(testerFailures, 0) << "the model broke Qt's model rules";
    }
    QString cell(int row, int column) { return model->index(row, column).data().toString(); }
};

} // namespace

TEST_F(Grid, ShowsVisibleFieldsWithLabelsAndTexts) {
    EXPECT_EQ(model->rowCount(), 5);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Изделие");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Заказчик");
    EXPECT_EQ(cell(0, 1), "100.5");
    EXPECT_EQ(cell(1, 2), "Петров");
    EXPECT_EQ(cell(2, 1), "") << "null shows empty";
    EXPECT_EQ(model->index(0, 1).data(Qt::EditRole).toDouble(), 100.5);
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable) << "lookups are read-only";
    // ID stands first among the fields, so showing it moves the other columns one to the right.
    // The model has to follow without the dataset being reopened.
    ds.fieldByName("ID").setVisible(true);
    EXPECT_EQ(model->columnCount(), 4);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "ID");
}

TEST_F(Grid, EditsGoThroughTheDatasetAndItsRules) {
    ds.beforePost = [](DataSet& d) {
        if (d.fieldByName("ZSUM").asFloat() < 0)
            throw EDatabaseError("Сумма не может быть отрицательной");
    };
    // Model row 3 is the order with ID 4, and record number 4 below. The decimal comma is accepted
    // on input, while the cell shows the number with a point.
    EXPECT_TRUE(model->setData(model->index(3, 1), "99,5"));
    EXPECT_EQ(cell(3, 1), "99.5");
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(ds.recNo(), 4) << "the edited row becomes current";

    // The exception from beforePost must not leave setData: it becomes a false result and
    // lastError(), and the edit is cancelled, so the old value is back.
    EXPECT_FALSE(model->setData(model->index(0, 1), -5));
    EXPECT_EQ(model->lastError(), "Сумма не может быть отрицательной");
    EXPECT_EQ(cell(0, 1), "100.5");
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_FALSE(model->setData(model->index(0, 1), "abc"));
    EXPECT_EQ(ds.changeCount(), 1);
}

// Without it an error of the database layer (not the dataset's own class) left setData, Qt's event
// handling aborted the program, and the typed value was lost.
TEST_F(Grid, AnEditTheDatabaseCouldNotCheckStaysInItsRowAndPostsLater) {
    // The hook throws a std::runtime_error, not an EDatabaseError. A broken rule cancels the edit,
    // but a failed check must keep it, since the value itself was not refused.
    bool serverDown = true;
    ds.beforePost = [&](DataSet&) {
        if (serverDown)
            throw std::runtime_error("Связь с сервером базы данных потеряна");
    };
    bool thrown = false;
    try {
        EXPECT_FALSE(model->setData(model->index(0, 1), "77"));
    } catch (...) {
        thrown = true;
    }
    EXPECT_FALSE(thrown);
    EXPECT_EQ(model->lastError(), "Связь с сервером базы данных потеряна");
    EXPECT_EQ(ds.state(), DataSetState::Edit) << "the edit is kept, not cancelled";
    EXPECT_EQ(cell(0, 1), "77") << "the grid shows what was typed";
    EXPECT_EQ(ds.changeCount(), 0) << "nothing is posted yet";

    // The hook reads this flag by reference, so the post made by checkBrowseMode() now passes and
    // the kept 77 becomes the one counted change.
    serverDown = false;
    ds.checkBrowseMode(); // the next action posts the kept edit
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.changeCount(), 1);
    EXPECT_EQ(cell(0, 1), "77");
}

TEST_F(Grid, SortRequestsBecomeTheIndexOrder) {
    // Descending by sum gives 250 for rows 2 and 5, then 100.5, 80 and the null last. Equal sums
    // keep their earlier order. The index text names the field alone, without the direction.
    model->sort(1, Qt::DescendingOrder);
    EXPECT_EQ(ds.indexFieldNames(), "ZSUM");
    EXPECT_EQ(ids(ds), (std::vector<int>{2, 5, 1, 4, 3}));
    EXPECT_EQ(cell(0, 0), "окно балконное");
    // A lookup column is sorted by its key field, not by the client names shown. Ascending PID
    // gives 5 for rows 1 and 3, 7 for 2 and 5, and 9 for 4.
    model->sort(2); // "_PID" sorts by PID
    EXPECT_EQ(ds.indexFieldNames(), "PID");
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 3, 2, 5, 4}));
    EXPECT_EQ(cell(4, 2), "Сидоров");
}

TEST_F(Grid, FollowsInsertsDeletesFiltersAndClosing) {
    ds.append();
    ds.setValue("ID", 6);
    ds.setValue("NAME", "Новое");
    ds.post();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(cell(5, 0), "Новое");
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(model->rowCount(), 5);
    ds.setFilter("PID=7");
    ds.setFiltered(true);
    EXPECT_EQ(model->rowCount(), 2);
    // Two changes are made while the controls are disabled; after enableControls() the model must
    // have caught up with both, from two rows to five.
    ds.disableControls();
    ds.setFiltered(false);
    ds.setIndexFieldNames("NAME");
    ds.enableControls();
    EXPECT_EQ(model->rowCount(), 5);
    ds.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->columnCount(), 0);
}

TEST_F(Grid, NewRowShowsWhileItIsFilledAndPostsBeforeAnotherEdit) {
    // insert() puts the new row before record 2, at model row 1. Its header is a star, and the
    // numbering skips it, so the order below still shows 2.
    ds.setRecNo(2);
    ds.insert();
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->headerData(1, Qt::Vertical).toString(), "*");
    EXPECT_EQ(model->headerData(2, Qt::Vertical).toInt(), 2);
    EXPECT_EQ(cell(2, 0), "окно балконное") << "rows after the new one move down";
    EXPECT_TRUE(model->setData(model->index(1, 0), "Новое"));
    EXPECT_EQ(cell(1, 0), "Новое");
    EXPECT_EQ(ds.state(), DataSetState::Insert) << "the new row is not posted by its own edits";

    ds.beforePost = [](DataSet& d) {
        if (d.fieldByName("ID").isNull())
            d.setValue("ID", 6);
    };
    // Editing another row first posts the pending insert, whose missing key the hook fills with 6.
    // The new row keeps its place, so model row 4 is still ID 4 when the value is written.
    EXPECT_TRUE(model->setData(model->index(4, 1), 7.5)); // the row of ID 4 ("" name, sum 80)
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.value("ID").toInt(), 4);
    EXPECT_EQ(ids(ds), (std::vector<int>{1, 6, 2, 3, 4, 5}));
    EXPECT_EQ(cell(4, 1), "7.5");

    ds.append();
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(model->headerData(6, Qt::Vertical).toString(), "*");
    ds.cancel();
    EXPECT_EQ(model->rowCount(), 6);
}

TEST_F(Grid, RealsShowAsTypedWithTheChosenSeparator) {
    ds.first();
    ds.edit();
    // In binary this sum is slightly more than 0.3. The cell rounds it for display, and the
    // separator changes the text alone; the edit role returns the exact stored number.
    ds.setValue("ZSUM", 0.1 + 0.2);
    ds.post();
    EXPECT_EQ(cell(0, 1), "0.3");
    model->setDecimalSeparator(u',');
    EXPECT_EQ(cell(0, 1), "0,3");
    EXPECT_EQ(model->index(0, 1).data(Qt::EditRole).toDouble(), 0.1 + 0.2) << "the value itself is kept";
}

TEST_F(Grid, DefaultsOfANewRowShowAtOnce) {
    // The hook runs inside append(), so its values must reach the model without a post. The same
    // holds for the later setValue, and cancel() removes the row again.
    ds.onNewRecord = [](DataSet& d) {
        d.setValue("NAME", "Окно ПВХ");
        d.setValue("ZSUM", 0);
    };
    ds.append();
    EXPECT_EQ(cell(5, 0), "Окно ПВХ");
    EXPECT_EQ(cell(5, 1), "0");
    ds.setValue("ZSUM", 12.5);
    EXPECT_EQ(cell(5, 1), "12.5");
    ds.cancel();
    EXPECT_EQ(model->rowCount(), 5);
}
