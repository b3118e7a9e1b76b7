// Without these, the controls could show another state than their objects hold: titles that do not
// sort, an Insert that inserts mid-table, lost layouts or positions, or a picker that returns a key
// after Cancel.
#include "components/ui/datagrid.h"
#include "components/ui/datatreeview.h"
#include "components/ui/dictionarywindow.h"
#include "components/ui/fieldsearchdialog.h"
#include "components/ui/glyphbutton.h"
#include "components/ui/placementkeeper.h"
#include "testdata.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <map>
#include <gtest/gtest.h>

using namespace components;
using dataset::FieldType;

namespace {

// QApplication keeps a reference to argc and uses argv as long as it lives, so both need static
// storage instead of being locals of the setup.
int argc = 1;
// A writable array, because argv takes char* and a string literal does not convert to that.
char arg0[] = "components_ui_tests";
char* argv[] = {arg0, nullptr};

// Each test gets its own fixture object, hence its own directory and settings file, so a layout
// saved by one test cannot reach the next. The member order matters: reg needs the path of dir,
// and layoutCtx needs both.
class UiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so an existing one is reused.
        if (!QApplication::instance())
            new QApplication(argc, argv); // lives for the whole test run
    }
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    GridLayoutContext layoutCtx{&reg, QStringLiteral("ramoset"), dir.path(),
                                [] { return QStringLiteral("-1"); }};
};

// Answers without opening a window, which would otherwise wait for a user: questions get yes,
// password requests are refused and error texts are collected.
class FakePrompt : public base::Prompt {
public:
    QStringList errors;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Point inside title button pos of a column, in header coordinates.
QPoint titleButtonPoint(DataGrid& g, int column, int pos) {
    // The cast is unchecked and relies on the grid having installed a DataGridHeader as its
    // horizontal header.
    auto* h = static_cast<DataGridHeader*>(g.horizontalHeader());
    // Button 1 sorts and button 2 searches. The column must be wide enough to have the button,
    // since a narrow one yields a null rectangle with no useful centre.
    return h->titleButtonsOf(column).buttonRect(pos).center();
}

// Call this after setDataSource: the loop goes over the columns that exist by then. The fixed
// width of 150 leaves room for the title buttons and makes positions repeatable.
void showGrid(DataGrid& g) {
    g.resize(600, 300);
    g.show();
    for (int i = 0; i < g.Columns().count(); ++i)
        g.horizontalHeader()->resizeSection(i, 150);
    // Delivers the pending show, resize and paint events, so that the caller finds a grid that is
    // laid out and has loaded its layout.
    QApplication::processEvents();
}

} // namespace

TEST_F(UiTest, TitleButtonsSortAndCtrlAddsASecondKey) {
    Table t = clientsTable();
    DataGrid g(nullptr, layoutCtx, QStringLiteral("TTestForm"));
    g.setObjectName(QStringLiteral("KDBGrid1"));
    g.setDataSource(t.ds.get());
    showGrid(g);
    QWidget* hv = g.horizontalHeader()->viewport();
    // A plain click replaces the index, while Ctrl appends the field as a further key, giving NAME
    // and then NAME;CITY.
    QTest::mouseClick(hv, Qt::LeftButton, {}, titleButtonPoint(g, 1, 1));
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("NAME"));
    EXPECT_EQ(g.HotTitleButton, 1);
    QTest::mouseClick(hv, Qt::LeftButton, Qt::ControlModifier, titleButtonPoint(g, 2, 1));
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("NAME;CITY"));
    // Two plain clicks on NAME take the table from the two-key order back to its id order. The
    // index between the two clicks is not checked.
    QTest::mouseClick(hv, Qt::LeftButton, {}, titleButtonPoint(g, 1, 1));
    QTest::mouseClick(hv, Qt::LeftButton, {}, titleButtonPoint(g, 1, 1));
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("id"));
}

// Pixels of `area` of the picture darker than a title's ground: the ink of a button's picture.
int darkPixels(const QImage& img, const QRect& area) {
    int n = 0;
    // bottom() and right() of a QRect are inclusive, hence the <=. For a null rectangle they lie
    // before top() and left(), so the loops do not run and the count is 0.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && qGray(img.pixel(x, y)) < 110)
                ++n;
    return n;
}

// Without this, the title buttons could answer clicks while never being painted, so that nobody
// finds them: the title row is rendered and the pictures are looked for where the clicks go.
TEST_F(UiTest, TitleButtonsArePaintedWhereTheyAnswerClicks) {
    // The title row has to be complete without data too, so the same checks run on an empty table
    // with the same columns.
    for (const bool withRows : {true, false}) {
        SCOPED_TRACE(withRows ? "with rows" : "without rows");
        Table t = withRows ? clientsTable()
                           : makeTable(QStringLiteral("empty"),
                                       {{QStringLiteral("id"), FieldType::Integer, 0, true, true},
                                        {QStringLiteral("NAME"), FieldType::String, 40},
                                        {QStringLiteral("CITY"), FieldType::String, 40}},
                                       {});
        // Set before the grid is painted, because the picture of the sort button depends on the
        // current index.
        t->setIndexFieldNames(QStringLiteral("NAME"));
        DataGrid g;
        g.setDataSource(t.ds.get());
        showGrid(g);
        auto* h = static_cast<DataGridHeader*>(g.horizontalHeader());
        h->resizeSection(0, 20); // too narrow for any button beside its caption
        QApplication::processEvents();
        // The grab covers just the header's viewport, so its pixels share the coordinates of
        // buttonRect. This counts on one image pixel per widget pixel.
        const QImage img = h->viewport()->grab().toImage();
        // Drops two pixels on each side, so that a button's border is not counted as its picture:
        // a button 18 wide is examined over 14.
        const auto inside = [](const QRect& b) { return b.adjusted(2, 2, -2, -2); };
        // NAME is the index: its sort button shows the filled arrow; CITY's shows the plain mark.
        for (const int column : {1, 2}) {
            SCOPED_TRACE(column);
            const TitleButtons tb = h->titleButtonsOf(column);
            ASSERT_FALSE(tb.buttonRect(1).isNull());
            ASSERT_FALSE(tb.buttonRect(2).isNull());
            EXPECT_GT(darkPixels(img, inside(tb.buttonRect(2))), 8) << "search button";
            // The darkness of the sort button is required for NAME only, as the plain mark on CITY
            // need not reach the threshold.
            if (column == 1) {
                EXPECT_GT(darkPixels(img, inside(tb.buttonRect(1))), 8) << "sort button";
            }
        }
        // A button pictures nothing where the caption leaves no room: the narrow column has none.
        EXPECT_TRUE(h->titleButtonsOf(0).buttonRect(1).isNull());
        // The strip begins where the 20 pixel wide column ends and covers the next 8 pixels. Ink
        // there would mean that a button of the narrow column spills into its neighbour.
        const int narrowLeft = h->sectionViewportPosition(0);
        EXPECT_EQ(darkPixels(img, QRect(narrowLeft + 20, 2, 8, 16)), 0);
    }
}

TEST_F(UiTest, SearchButtonAndShiftClickOpenTheFieldSearch) {
    Table t = clientsTable();
    // The label is set apart from the field name, so that the test can tell which of the two
    // reaches the callback and the title.
    t->fieldByName(QStringLiteral("CITY")).setDisplayLabel(QStringLiteral("Город"));
    DataGrid g;
    g.setDataSource(t.ds.get());
    QStringList opened;
    // Replaces the search window with a recorder, so the clicks return at once instead of opening
    // a dialog.
    g.showFindKey = [&](dataset::DataSet*, const QString& f, const QString& l) { opened << f + u'/' + l; };
    showGrid(g);
    QWidget* hv = g.horizontalHeader()->viewport();
    QTest::mouseClick(hv, Qt::LeftButton, {}, titleButtonPoint(g, 2, 2));
    // Ten pixels inside the left edge of the section hits the caption and stays clear of the
    // buttons.
    const QPoint caption(g.horizontalHeader()->sectionViewportPosition(2) + 10, 8);
    QTest::mouseClick(hv, Qt::LeftButton, {}, caption); // plain title click: nothing
    QTest::mouseClick(hv, Qt::LeftButton, Qt::ShiftModifier, caption);
    // Three clicks, two entries: the search button and the Shift click report the same field and
    // label, the plain click on the caption reports nothing.
    EXPECT_EQ(opened, (QStringList{"CITY/Город", "CITY/Город"}));
    EXPECT_EQ(t->indexFieldNames(), QString());
    EXPECT_EQ(g.horizontalHeader()->model()->headerData(2, Qt::Horizontal).toString(),
              QStringLiteral("Город"));
    EXPECT_GE(g.horizontalHeader()->sizeHint().height(), 22);
}

TEST_F(UiTest, InsertAppendsOnlyWhenEditingIsAllowed) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    showGrid(g);
    // The cursor stands on the first row, where a plain insert would place the new record in front
    // of it. Finding the record last after the post therefore proves an append.
    t->first();
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Insert);
    EXPECT_EQ(t->state(), dataset::DataSetState::Insert);
    t->setValue(QStringLiteral("id"), 9);
    t->setValue(QStringLiteral("NAME"), QStringLiteral("Новый"));
    t->post();
    t->last();
    EXPECT_EQ(currentName(*t), QStringLiteral("Новый")); // appended, not inserted before the first row

    // Either lock has to stop the key by itself: first the grid's own flag, then the dataset's
    // with the grid writable again, this time with Shift held. The count of 5 is the four clients
    // plus the one posted above.
    g.setReadOnly(true);
    QTest::keyClick(&g, Qt::Key_Insert);
    EXPECT_EQ(t->state(), dataset::DataSetState::Browse);
    g.setReadOnly(false);
    t->setReadOnly(true);
    QTest::keyClick(&g, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(t->state(), dataset::DataSetState::Browse);
    EXPECT_EQ(t->recordCount(), 5);
}

// After Insert the grid stayed on the row the cursor was on: the "new row" the user saw and typed
// into was another row with all its values (the holidays grid of the readiness settings).
TEST_F(UiTest, InsertedRowIsTheCurrentRowAndStartsEmpty) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    showGrid(g);
    t->first();
    g.setFocus();
    QTest::keyClick(&g, Qt::Key_Insert);
    ASSERT_EQ(t->state(), dataset::DataSetState::Insert);
    // The grid's current cell must follow the dataset into the new row, as keyboard input goes to
    // the current cell.
    const QModelIndex current = g.currentIndex();
    ASSERT_TRUE(current.isValid());
    EXPECT_EQ(current.row(), t->insertRow());
    // Every column is checked, since a single value shown here would mean that the row still
    // displays another record.
    for (int c = 0; c < g.model()->columnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(g.model()->index(current.row(), c).data(Qt::DisplayRole).toString().isEmpty());
    }
    // Typing into the current cell fills the new row, not the one the cursor came from.
    const QModelIndex name = g.model()->index(current.row(), 1);
    // Makes sure that column 1 is NAME before the test writes through its index.
    ASSERT_EQ(g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    ASSERT_TRUE(g.model()->setData(name, QStringLiteral("Новый"), Qt::EditRole));
    t->setValue(QStringLiteral("id"), 9);
    t->post();
    EXPECT_EQ(t->recordCount(), 5);
    // The first record must still be Петров: had the typing gone to the row the cursor came from,
    // it would now read Новый.
    t->first();
    EXPECT_EQ(currentName(*t), QStringLiteral("Петров"));
    t->last();
    EXPECT_EQ(currentName(*t), QStringLiteral("Новый"));
}

TEST_F(UiTest, LayoutIsSavedOnDestructionAndLoadedOnShow) {
    {
        // The table is declared before the grid and so destroyed after it. The grid saves its
        // layout, including the index, while it is being destroyed and needs the dataset alive for
        // that.
        Table t = clientsTable();
        // Form name and object name are the same for both grids, so that the second finds what the
        // first one saved.
        DataGrid g(nullptr, layoutCtx, QStringLiteral("TTestForm"));
        g.setObjectName(QStringLiteral("KDBGrid1"));
        g.setDataSource(t.ds.get());
        showGrid(g);
        // The layout must be loaded before the width is changed, otherwise a later load could
        // overwrite the 211.
        ASSERT_TRUE(g.LayoutLoaded());
        // 211 differs from the 150 that showGrid sets, so it can only come back from the saved
        // layout.
        g.horizontalHeader()->resizeSection(1, 211);
        t->setIndexFieldNames(QStringLiteral("CITY"));
    }
    Table t = clientsTable();
    DataGrid g(nullptr, layoutCtx, QStringLiteral("TTestForm"));
    g.setObjectName(QStringLiteral("KDBGrid1"));
    g.setDataSource(t.ds.get());
    EXPECT_FALSE(g.LayoutLoaded());
    // showGrid must not be used here: it would set each column to 150 after loading and hide the
    // restored width.
    g.show();
    QApplication::processEvents();
    EXPECT_TRUE(g.LayoutLoaded());
    EXPECT_EQ(g.horizontalHeader()->sectionSize(1), 211);
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("CITY"));
}

TEST_F(UiTest, CtrlClicksSelectRowsAndTheFocusedColumnGivesTheField) {
    Table t = clientsTable();
    DataGrid g;
    // The option is added to the present ones with a bitwise or, so the grid's other options stay
    // as they are.
    g.setOptions(g.Options() | dgMultiSelect);
    g.setDataSource(t.ds.get());
    showGrid(g);
    // visualRect gives viewport coordinates, so the clicks must be sent to the viewport and not to
    // the grid itself.
    auto cell = [&](int row, int col) { return g.visualRect(g.model()->index(row, col)).center(); };
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, cell(1, 1));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ControlModifier, cell(3, 2));
    ASSERT_EQ(g.SelectedRows().GetCount(), 2);
    EXPECT_EQ(currentName(*t), QStringLiteral("Борисов"));
    // The second click was in column 2, so the field follows the focused column while the record
    // follows the row.
    ASSERT_NE(g.SelectedField(), nullptr);
    EXPECT_EQ(g.SelectedField()->name(), QStringLiteral("CITY"));
    EXPECT_TRUE(g.model()->index(1, 0).data(KDBGridModel::RowSelectedRole).toBool());
    EXPECT_FALSE(g.model()->index(2, 0).data(KDBGridModel::RowSelectedRole).toBool());
    // Items keep the order of the clicks: item 0 is the record of row 1, although the cursor now
    // stands on row 3.
    t->gotoBookmark(g.SelectedRows().GetItem(0));
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
    // A plain click drops the selection but still moves the cursor to the clicked row.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cell(0, 0));
    EXPECT_EQ(g.SelectedRows().GetCount(), 0);
    EXPECT_EQ(currentName(*t), QStringLiteral("Петров"));
}

TEST_F(UiTest, FieldSearchDialogMovesWhileTypingAndEscapeKeepsTheRecord) {
    Table t = clientsTable();
    FieldSearch s(t.ds.get(), QStringLiteral("NAME"), QStringLiteral("Имя"));
    FieldSearchDialog dlg(s);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Поиск по полю Имя"));
    dlg.show();
    // The letters go in one at a time, so the search runs after each of them. Lower case "си" must
    // find "Сидоров", so the comparison ignores case.
    dlg.Edit1()->insert(QStringLiteral("с"));
    dlg.Edit1()->insert(QStringLiteral("и"));
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
    // By default a QDialog answers Escape with Rejected. Here Escape must end with Accepted and
    // leave the cursor on the record found.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
}

TEST_F(UiTest, ColouredButtonPaintsItsFaceAndRepaintsOnlyOnChange) {
    GlyphButton b;
    b.resize(90, 30);
    QSignalSpy spy(&b, &GlyphButton::buttonColorChanged);
    // Setting the present colour again must not signal, since nothing changes.
    b.setButtonColor(b.ButtonColor());
    EXPECT_EQ(spy.count(), 0);
    b.setButtonColor(QColor(200, 30, 30));
    EXPECT_EQ(spy.count(), 1);
    const QImage img = b.grab().toImage();
    // The point lies near the left edge at half height, inside the border and away from the
    // centred caption, so it shows the bare face. A disabled button must keep that colour.
    EXPECT_EQ(img.pixelColor(6, 15), QColor(200, 30, 30));
    b.setEnabled(false);
    EXPECT_EQ(b.grab().toImage().pixelColor(6, 15), QColor(200, 30, 30));

    QDialog dlg;
    // Declared after its parent and so destroyed first. The other way round, the dialog would
    // delete a button that lives on the stack.
    GlyphButton ok(&dlg);
    ok.setKind(BitBtnKind::OK);
    EXPECT_EQ(ok.text(), QStringLiteral("OK"));
    EXPECT_EQ(ok.ModalResult, mrOk);
    EXPECT_FALSE(ok.Glyph().isNull());
    dlg.show();
    QTest::mouseClick(&ok, Qt::LeftButton);
    // The click closes the dialog with the button's ModalResult as its result, with no connection
    // made by the test.
    EXPECT_EQ(dlg.result(), mrOk);
}

TEST_F(UiTest, FormPositionComesBackForDesignedForms) {
    {
        // The inner block ends the keeper before the form, so the position can be stored at the
        // latest while the form still exists.
        QWidget form;
        form.setObjectName(QStringLiteral("TEnterSZ"));
        PlacementKeeper keeper(form, &reg, QStringLiteral("ramoset"));
        form.move(123, 77);
    }
    QWidget form;
    form.setObjectName(QStringLiteral("TEnterSZ"));
    // The position is back as soon as the keeper is constructed; the form need not be shown.
    PlacementKeeper keeper(form, &reg, QStringLiteral("ramoset"));
    EXPECT_EQ(form.pos(), QPoint(123, 77));
    QWidget centred;
    centred.setObjectName(QStringLiteral("TEnterSZ"));
    centred.move(5, 5);
    // The last argument switches the restoring off: the name has a stored position of 123, 77, yet
    // the form stays at 5, 5.
    PlacementKeeper other(centred, &reg, QStringLiteral("ramoset"), false);
    EXPECT_EQ(centred.pos(), QPoint(5, 5));
}

TEST_F(UiTest, TreeWidgetExpandsThroughItsStateAndReportsClicks) {
    // PID names the parent's ID. Rows 1 and 2 carry the root value 0 and become top level nodes,
    // row 3 carries 1 and belongs under Клиенты.
    Table f = makeTable(QStringLiteral("CUSCAT"),
                        {{QStringLiteral("ID"), FieldType::Integer},
                         {QStringLiteral("PID"), FieldType::Integer},
                         {QStringLiteral("NAME"), FieldType::String}},
                        {{1, 0, QStringLiteral("Клиенты")},
                         {2, 0, QStringLiteral("Поставщики")},
                         {3, 1, QStringLiteral("Оптовые")}});
    DataTreeView tv;
    tv.state().setMasterTreeKeyField(QStringLiteral("ID"));
    tv.state().setMasterChildField(QStringLiteral("PID"));
    tv.state().setMasterDisplayField(QStringLiteral("NAME"));
    // The root value is given as text and has to match the integer 0 in PID.
    tv.state().setRootValue(QStringLiteral("0"));
    tv.setMasterSource(f.ds.get());
    tv.resize(200, 200);
    tv.show();
    ASSERT_EQ(tv.topLevelItemCount(), 2);
    QTreeWidgetItem* clients = tv.topLevelItem(0);
    // Expanding is what makes the child available. The test opens the node through the item, as
    // the widget does for a user.
    clients->setExpanded(true);
    ASSERT_EQ(clients->childCount(), 1);
    EXPECT_EQ(clients->child(0)->text(0), QStringLiteral("Оптовые"));
    QSignalSpy clicked(&tv, &DataTreeView::nodeClicked);
    // The click must also move the dataset to the record behind the node, not just emit the
    // signal.
    QTest::mouseClick(tv.viewport(), Qt::LeftButton, {}, tv.visualItemRect(clients->child(0)).center());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(currentName(*f), QStringLiteral("Оптовые"));
    clients->setExpanded(false);
    // Collapsing removes the child items, so pointers to them must not be kept. The indicator
    // policy keeps the expand mark on a node that has no items left under it.
    EXPECT_EQ(clients->childCount(), 0);
    EXPECT_EQ(clients->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(UiTest, DictionaryReturnsThePickedKeyOnlyOnOk) {
    Table folders = makeTable(QStringLiteral("CUSCAT"),
                              {{QStringLiteral("ID"), FieldType::Integer},
                               {QStringLiteral("PID"), FieldType::Integer},
                               {QStringLiteral("NAME"), FieldType::String}},
                              {{1, 0, QStringLiteral("Клиенты")}, {2, 0, QStringLiteral("Поставщики")}});
    Table items = makeTable(QStringLiteral("CUSTOMERS"),
                            {{QStringLiteral("ID"), FieldType::Integer},
                             {QStringLiteral("PID"), FieldType::Integer},
                             {QStringLiteral("NAME"), FieldType::String}},
                            {{10, 1, QStringLiteral("Иванов")}, {11, 2, QStringLiteral("Завод")}});
    FakePrompt prompt;
    DictionaryContext ctx;
    DictionaryServices services{ctx, prompt, {}, layoutCtx, {}, {}};

    QString seenCaption;
    // -1 is no possible row count, so it shows if the steps inside the window never ran.
    int seenRows = -1;
    // ShowDictionary does not return until its window is closed, so the steps are queued
    // beforehand and run in the window's own event loop. Capturing locals by reference works
    // because the call is still waiting.
    QTimer::singleShot(0, [&] {
        auto* frm = qobject_cast<DictionaryWindow*>(ctx.DictFormInstance.data());
        ASSERT_NE(frm, nullptr);
        seenCaption = frm->windowTitle();
        // Item 1 is Поставщики with ID 2. Clicking it limits the items to PID 2, which leaves one
        // row, Завод with key 11, and that key is returned.
        QTreeWidgetItem* suppliers = frm->LumDBTreeView1->topLevelItem(1);
        QTest::mouseClick(frm->LumDBTreeView1->viewport(), Qt::LeftButton, {},
                          frm->LumDBTreeView1->visualItemRect(suppliers).center());
        seenRows = items->recordCount();
        frm->BitBtn2->click();
    });
    const long long id = ShowDictionary(services, folders.ds.get(), items.ds.get(), false, nullptr, QString(),
                                        {}, true, QStringLiteral("Клиенты"), nullptr, true);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(seenCaption, QStringLiteral("Клиенты"));
    EXPECT_EQ(seenRows, 1);
    // The window must be gone when the call returns, as the second call looks for its own window
    // through the same context.
    EXPECT_TRUE(ctx.DictFormInstance.isNull());
    EXPECT_FALSE(items->filtered()); // the items' own state is back
    EXPECT_EQ(items->recordCount(), 2);

    QTimer::singleShot(0, [&] {
        auto* frm = qobject_cast<DictionaryWindow*>(ctx.DictFormInstance.data());
        ASSERT_NE(frm, nullptr);
        // isVisible() is also false for a child of a hidden window. The check that DetailPanel is
        // visible shows that the other two are hidden by themselves.
        EXPECT_FALSE(frm->Move->isVisible()); // a flat dictionary: no folders to move to
        EXPECT_FALSE(frm->catpanel->isVisible());
        EXPECT_TRUE(frm->DetailPanel->isVisible());
        frm->SearchEdit->setText(QStringLiteral("зав"));
        frm->BitBtn3->click();
    });
    // Without a folder table the window is flat. Leaving it through BitBtn3 returns -1 instead of
    // a key, but the search text is still remembered in the context.
    EXPECT_EQ(ShowDictionary(services, nullptr, items.ds.get(), false, nullptr, QString(), {}, true,
                             QString(), nullptr, false),
              -1);
    EXPECT_EQ(ctx.rememberedSearch, QStringLiteral("зав"));
}

TEST_F(UiTest, DraggedColumnMovesItsFieldAndKeepsTheHeaderInModelOrder) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    showGrid(g);
    ASSERT_TRUE(g.AllowColumnDrag());
    // moveSection changes only the header's visual order. The grid must turn that into a move of
    // the column and its field and then set the header back, or CITY would be displaced twice.
    g.horizontalHeader()->moveSection(2, 0); // the user drops CITY in front
    EXPECT_EQ(g.Columns().GetColumn(0)->FieldName(), QStringLiteral("CITY"));
    EXPECT_EQ(t->field(0).name(), QStringLiteral("CITY"));
    // Logical and visual position agree again, so code that uses a header section as a column
    // number stays correct.
    EXPECT_EQ(g.horizontalHeader()->visualIndex(0), 0);
    EXPECT_EQ(g.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CITY"));
    EXPECT_EQ(g.horizontalHeader()->sectionSize(0), 150);
}

TEST_F(UiTest, CellDrawingEventSeesRowColumnAndDefaultDrawing) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    QStringList seen;
    // The handler is set before the grid is shown, so that it also sees the first painting.
    g.OnDrawColumnCell = [&](DrawColumnCellArgs& a) {
        if (a.column.FieldName() == QStringLiteral("NAME"))
            seen << t->displayTextAt(a.row, *a.column.GetField());
        if (a.row == 1)
            a.painter.fillRect(a.rect, QColor(0, 200, 0));
    };
    showGrid(g);
    const QImage img = g.viewport()->grab().toImage();
    EXPECT_TRUE(seen.contains(QStringLiteral("Сидоров")));
    const QRect r = g.visualRect(g.model()->index(1, 1));
    // The fill has to survive in the middle of the cell, so the grid must not draw its own text or
    // background over it after the handler.
    EXPECT_EQ(img.pixelColor(r.center()), QColor(0, 200, 0));
}

TEST_F(UiTest, ShiftArrowsExtendTheSelection) {
    Table t = clientsTable();
    DataGrid g;
    g.setOptions(g.Options() | dgMultiSelect);
    g.setDataSource(t.ds.get());
    showGrid(g);
    g.setFocus();
    t->first();
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    // The starting row counts too: two steps down from the first row select rows 1 to 3. recNo()
    // counts from 1, so the cursor is on record 3.
    EXPECT_EQ(g.SelectedRows().GetCount(), 3);
    EXPECT_EQ(t->recNo(), 3);
    // An arrow without Shift ends the selection, just as a plain click does.
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.SelectedRows().GetCount(), 0);
}

TEST_F(UiTest, CellEditsGoThroughTheDatasetAndRefusalsAreReported) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    QStringList refused;
    g.OnEditError = [&](const QString& m) { refused << m; };
    showGrid(g);
    // A cell edit is posted at once: lookup finds the new name with no post() in the test.
    ASSERT_TRUE(g.model()->setData(g.model()->index(2, 1), QStringLiteral("Сидорова")));
    EXPECT_EQ(t->lookup(QStringLiteral("id"), 3, QStringLiteral("NAME")).toString(),
              QStringLiteral("Сидорова"));
    // An EDatabaseError thrown before the post counts as a refusal: setData returns false, the
    // handler gets the message, and the edit is cancelled, so the state is Browse and the old name
    // remains.
    t->beforePost = [](dataset::DataSet&) { throw dataset::EDatabaseError(QStringLiteral("Имя занято")); };
    EXPECT_FALSE(g.model()->setData(g.model()->index(0, 1), QStringLiteral("Х")));
    EXPECT_EQ(refused, QStringList{"Имя занято"});
    EXPECT_EQ(t->state(), dataset::DataSetState::Browse);
    EXPECT_EQ(t->lookup(QStringLiteral("id"), 1, QStringLiteral("NAME")).toString(),
              QStringLiteral("Петров"));
    g.setReadOnly(true);
    EXPECT_FALSE(g.model()->flags(g.model()->index(0, 1)) & Qt::ItemIsEditable);
}

// Without it the grid of orders let an error of the database layer out of its edit (a lost server
// during the readiness check before the post): Qt aborted the program and the typed value was lost.
TEST_F(UiTest, AnEditTheDatabaseCouldNotCheckIsReportedAndKeptForTheNextPost) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    QStringList refused;
    g.OnEditError = [&](const QString& m) { refused << m; };
    showGrid(g);
    // The handler reads this flag by reference, so one assignment later brings the server back
    // without replacing the handler.
    bool serverDown = true;
    t->beforePost = [&](dataset::DataSet&) {
        if (serverDown)
            throw std::runtime_error("Связь с сервером базы данных потеряна");
    };
    bool thrown = false;
    // The catch turns an escaping exception into a plain failed check, and the checks after it
    // still run.
    try {
        EXPECT_FALSE(g.model()->setData(g.model()->index(0, 1), QStringLiteral("Иванова")));
    } catch (...) {
        thrown = true;
    }
    EXPECT_FALSE(thrown);
    EXPECT_EQ(refused, QStringList{"Связь с сервером базы данных потеряна"});
    // Unlike an EDatabaseError, this failure says nothing about the value itself. The record stays
    // in Edit and the grid shows the typed name, while lookup still finds the stored one.
    EXPECT_EQ(t->state(), dataset::DataSetState::Edit);
    EXPECT_EQ(g.model()->data(g.model()->index(0, 1)).toString(), QStringLiteral("Иванова"));
    EXPECT_EQ(t->lookup(QStringLiteral("id"), 1, QStringLiteral("NAME")).toString(), QStringLiteral("Петров"))
        << "not posted while the check could not run";

    serverDown = false;
    // The edit goes to another row, which forces the pending record to be posted before the cursor
    // can leave it. Both names must then be stored.
    ASSERT_TRUE(g.model()->setData(g.model()->index(1, 1), QStringLiteral("Кузнецов")))
        << "the next edit posts the kept one first";
    EXPECT_EQ(t->lookup(QStringLiteral("id"), 1, QStringLiteral("NAME")).toString(), QStringLiteral("Иванова"));
    EXPECT_EQ(t->lookup(QStringLiteral("id"), 2, QStringLiteral("NAME")).toString(), QStringLiteral("Кузнецов"));
}

// The focused cell's edit button was painted over the end of its text: a length of 4800 read
// "48" beside the button. The focused cell is laid out in what the button leaves; the others keep
// the whole cell.
TEST_F(UiTest, TheFocusedCellsTextStandsBesideItsEditButton) {
    Table t = clientsTable();
    DataGrid g;
    g.setDataSource(t.ds.get());
    // Each column gets the button style, so the difference between the two rows measured below
    // comes from the focus alone.
    for (int i = 0; i < g.Columns().count(); ++i)
        g.Columns().GetColumn(i)->SetButtonStyle(ColumnButtonStyle::Ellipsis);
    std::map<std::pair<int, QString>, QRect> drawn; // by row and field
    g.OnDrawColumnCell = [&](DrawColumnCellArgs& a) { drawn[{a.row, a.column.FieldName()}] = a.rect; };
    showGrid(g);
    const QString field = g.Columns().GetColumn(1)->FieldName();
    const QModelIndex focused = g.model()->index(1, 1);
    g.setCurrentIndex(focused);
    // Forgets the rectangles from the earlier painting, when another cell may have had the focus.
    // The grab then paints the cells anew and fills the map before it returns.
    drawn.clear();
    g.viewport()->grab();
    const QRect cell = g.visualRect(focused);
    ASSERT_TRUE(drawn.count(std::make_pair(1, field)));
    // The button is as wide as the cell is high, at most 18 pixels, at the cell's right end.
    const int button = std::min(cell.height(), 18);
    const QRect focusedText = drawn[std::make_pair(1, field)];
    // The text ends where the button begins: with a right edge of 298 and a cell 24 high, the
    // button takes 18 and the text ends at 280. The left edge must not move.
    EXPECT_EQ(focusedText.right(), cell.right() - button);
    EXPECT_EQ(focusedText.left(), cell.left());
    ASSERT_TRUE(drawn.count(std::make_pair(2, field)));
    // The same column one row below has no focus, so its text keeps the full width although its
    // column has a button style too.
    const QRect other = drawn[std::make_pair(2, field)];
    EXPECT_EQ(other.right(), g.visualRect(g.model()->index(2, 1)).right());
}
