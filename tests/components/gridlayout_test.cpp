// Without these, a grid could forget or scramble its columns, mix the layouts of profiles or programs,
// or stop at a damaged override file.
#include "components/gridlayout.h"
#include "platform/text/text.h"
#include "testdata.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace components;

namespace {

QStringList order(const TDBGridColumns& c) {
    QStringList l;
    for (int i = 0; i < c.count(); ++i)
        l << c.GetColumn(i)->FieldName();
    return l;
}

// ctx uses the members above it, which are built first because members are initialised in
// declaration order. The profile is read through a callback, so a test switches profiles by
// assigning to the string.
class GridLayoutTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    QString profile = QStringLiteral("-1");
    GridLayoutContext ctx{&reg, QStringLiteral("ramoset"), dir.path(), [this] { return profile; }};

    void writeOverride(const QString& text) {
        // The name has to match what gridLayoutOverrideFile gives for this form and grid, and the
        // folder is the one passed in ctx. The file is closed when f goes out of scope.
        QFile f(dir.filePath(QStringLiteral("TDictFrm_DBGrid1.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text::toCp1251(text));
    }
};

} // namespace

TEST(GridLayoutKeys, NameProgramFormGridAndProfile) {
    EXPECT_EQ(gridLayoutKey(QStringLiteral("ramoset"), QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"),
                            QStringLiteral("-1")),
              QStringLiteral("\\Software\\K\\Vov\\ramoset\\TDictFrm\\DBGrid1\\-1"));
    EXPECT_EQ(gridLayoutOverrideFile(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1")),
              QStringLiteral("TDictFrm_DBGrid1.ini"));
}

TEST(GridLayoutKeys, OverrideLinesSplitAtTheFirstComma) {
    EXPECT_FALSE(parseLayoutOverrideLine(QStringLiteral("//NAME,10")));
    const auto a = parseLayoutOverrideLine(QStringLiteral("NAME,120"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, QStringLiteral("NAME"));
    EXPECT_EQ(a->width, 120);
    // Split at the first comma, the width part is "12,5", which is not a whole number. The line
    // still counts for its name, with no width.
    const auto b = parseLayoutOverrideLine(QStringLiteral("NAME,12,5"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, QStringLiteral("NAME"));
    EXPECT_FALSE(b->width);
    const auto c = parseLayoutOverrideLine(QStringLiteral("CITY"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->name, QStringLiteral("CITY"));
    EXPECT_FALSE(c->width);
}

TEST_F(GridLayoutTest, SavedLayoutComesBackInOrderWithWidthsAndIndex) {
    {
        Table t = clientsTable();
        TDBGridColumns cols;
        cols.setDataSet(t.ds.get());
        GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
        // Writing now would replace a stored layout with the grid's starting one.
        layout.save(ctx, cols); // not loaded yet: nothing is written
        EXPECT_FALSE(reg.keyExists(gridLayoutKey(QStringLiteral("ramoset"), QStringLiteral("TDictFrm"),
                                                 QStringLiteral("DBGrid1"), QStringLiteral("-1"))));
        layout.load(ctx, cols);
        ASSERT_TRUE(layout.LayoutLoaded());
        // The columns are id, NAME and CITY here, so the widths 30, 150 and 90 belong to those
        // fields and must follow them when CITY moves to the front.
        cols.GetColumn(0)->SetWidth(30);
        cols.GetColumn(1)->SetWidth(150);
        cols.GetColumn(2)->SetWidth(90);
        // The user drags CITY to the front and sorts by name.
        t->moveField(t->fieldByName(QStringLiteral("CITY")), 0);
        // Tells the columns about the changed field order, so that save sees CITY in front.
        cols.fieldsChanged();
        t->setIndexFieldNames(QStringLiteral("NAME"));
        layout.save(ctx, cols);
    }
    Table t = clientsTable();
    t->locate(QStringLiteral("id"), 3);
    TDBGridColumns cols;
    cols.setDataSet(t.ds.get());
    GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
    layout.load(ctx, cols);
    EXPECT_EQ(order(cols), (QStringList{"CITY", "id", "NAME"}));
    EXPECT_EQ(t->field(0).name(), QStringLiteral("CITY"));
    EXPECT_EQ(cols.GetColumn(0)->Width(), 90);
    EXPECT_EQ(cols.GetColumn(2)->Width(), 150);
    EXPECT_EQ(t->indexFieldNames(), QStringLiteral("NAME"));
    // Applying the stored index sorts the rows again, and the record chosen before the load stays
    // current.
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
}

TEST_F(GridLayoutTest, ProfilesAndProgramsKeepSeparateLayouts) {
    auto saveWidth = [&](int w) {
        Table t = clientsTable();
        TDBGridColumns cols;
        cols.setDataSet(t.ds.get());
        GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
        // The load can't be left out, even with nothing stored: save writes nothing until a layout
        // has been loaded.
        layout.load(ctx, cols);
        cols.GetColumn(1)->SetWidth(w);
        layout.save(ctx, cols);
    };
    auto loadWidth = [&] {
        Table t = clientsTable();
        TDBGridColumns cols;
        cols.setDataSet(t.ds.get());
        GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
        layout.load(ctx, cols);
        return cols.GetColumn(1)->Width();
    };
    saveWidth(111);
    profile = QStringLiteral("2");
    // A width of -1 means none was set: profile 2 has no layout yet and doesn't inherit the 111.
    EXPECT_EQ(loadWidth(), -1);
    saveWidth(222);
    ctx.programName = QStringLiteral("ramoset2");
    EXPECT_EQ(loadWidth(), -1);
    ctx.programName = QStringLiteral("ramoset");
    EXPECT_EQ(loadWidth(), 222);
    profile = QStringLiteral("-1");
    EXPECT_EQ(loadWidth(), 111);
}

TEST_F(GridLayoutTest, MissingValuesLeaveColumnsAsTheyAre) {
    const QString key =
        gridLayoutKey(ctx.programName, QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"), profile);
    // P with a field name holds the position, W with a field name the width. NAME goes to 0, the
    // others follow in their old order, and a WCITY that is not a number leaves the 77 alone.
    reg.writeInteger(key, QStringLiteral("PNAME"), 0);
    reg.writeString(key, QStringLiteral("WCITY"), QStringLiteral("широкая"));
    Table t = clientsTable();
    t->setIndexFieldNames(QStringLiteral("CITY"));
    TDBGridColumns cols;
    cols.setDataSet(t.ds.get());
    cols.GetColumn(2)->SetWidth(77);
    GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
    layout.load(ctx, cols);
    EXPECT_EQ(order(cols), (QStringList{"NAME", "id", "CITY"}));
    EXPECT_EQ(cols.GetColumn(2)->Width(), 77);
    EXPECT_EQ(t->indexFieldNames(), QString()); // no stored index clears it
}

// Odd lines don't stop the file from being used: the comment and the unknown NOSUCH are skipped,
// city matches CITY in any case, and NAME takes second place though its width is unusable. id
// isn't listed and goes last.
TEST_F(GridLayoutTest, OverrideFileOrdersAndSizesColumns) {
    writeOverride(QStringLiteral("// порядок для склада\r\ncity,80\r\nNOSUCH,10\r\nNAME,широкая\r\n"));
    Table t = clientsTable();
    TDBGridColumns cols;
    cols.setDataSet(t.ds.get());
    cols.GetColumn(1)->SetWidth(64);
    GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
    layout.load(ctx, cols);
    EXPECT_EQ(order(cols), (QStringList{"CITY", "NAME", "id"}));
    EXPECT_EQ(cols.GetColumn(0)->Width(), 80);
    EXPECT_EQ(cols.GetColumn(1)->Width(), 64); // not a number: the width stays
    EXPECT_TRUE(layout.LayoutLoaded());
}

TEST_F(GridLayoutTest, CustomColumnsMoveWithTheirFields) {
    Table t = clientsTable();
    TDBGridColumns cols;
    cols.setDataSet(t.ds.get());
    cols.add(QStringLiteral("NAME")).Title().SetCaption(QStringLiteral("Имя"));
    cols.add(QStringLiteral("CITY"));
    writeOverride(QStringLiteral("CITY,50\nNAME,70\n"));
    GridLayout layout(QStringLiteral("TDictFrm"), QStringLiteral("DBGrid1"));
    layout.load(ctx, cols);
    // The grid has two columns of its own and none for id, and loading must not add one.
    EXPECT_EQ(order(cols), (QStringList{"CITY", "NAME"}));
    // The caption moves with its column; CITY was given none and shows the field name.
    EXPECT_EQ(cols.GetColumn(1)->Title().GetCaption(), QStringLiteral("Имя"));
    EXPECT_EQ(cols.GetColumn(0)->Title().GetCaption(), QStringLiteral("CITY"));
    // The fields of the data set are reordered too, not just the columns.
    EXPECT_EQ(t->field(0).name(), QStringLiteral("CITY"));
}
