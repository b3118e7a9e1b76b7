// Without these, the glass cutting dialog could forget the trolley size between uses, take a damaged
// registry value for a number, or lose the values when the user cancels.
#include "platform/settings/registry.h"
#include "reports/glasscuttingoptions.h"
#include "reports/ui/glasscuttingdialog.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Tests the options for glass cutting, first as a plain object and then through the dialog and the
// AskPaneCutting call that a script uses. Each test gets its own registry file in a temporary
// folder. Values go in through FormCreate, are changed by setters or widgets, and come back out
// through the registry, so most checks compare what the options hold with what was stored. The
// cell count and the ungroup flag are the values checked in storage.
class GlassCuttingTest : public ::testing::Test {
protected:
    QString stored(const QString& name) {
        return registry.readString(GlassCuttingOptions::kRegistryKey, name)
            .value_or(QStringLiteral("<none>"));
    }
    testsupport::TempFolder dir;
    // Must stay declared after dir: members are initialised in order, and the file's path comes
    // from the folder.
    settings::Registry registry{dir.file(QStringLiteral("registry.ini"))};
};

} // namespace

TEST_F(GlassCuttingTest, FirstUseStartsFromDefaultsAndCreatesTheKeyOnClose) {
    GlassCuttingOptions o;
    o.FormCreate(registry);
    EXPECT_EQ(o.cells(), 0);
    EXPECT_FALSE(o.ungroupPositions());
    EXPECT_EQ(o.startTrolley(), 1);
    EXPECT_EQ(o.startCell(), 1);
    EXPECT_FALSE(registry.keyExists(GlassCuttingOptions::kRegistryKey)); // reading creates nothing
    // Closing is the step that writes: the key did not exist a line earlier, and now even
    // untouched defaults are stored as "0".
    EXPECT_TRUE(o.FormDestroy(registry));
    EXPECT_EQ(stored(QStringLiteral("Cells")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("UngroupPos")), QStringLiteral("0"));
}

TEST_F(GlassCuttingTest, StoredValuesAreReadAndBadOnesIgnored) {
    // Text that is no number gives 0 cells, while a number out of range is clamped: "5000" becomes
    // 1000 and "-3" becomes 0. Blanks around a number are accepted. For the flag "2" counts as
    // set, and "x" or an empty text as not set.
    const struct {
        const char* cells;
        const char* ungroup;
        int expectedCells;
        bool expectedUngroup;
    } cases[] = {
        {"25", "1", 25, true},     {"abc", "0", 0, false}, {"", "x", 0, false},
        {"5000", "2", 1000, true}, {"-3", "", 0, false},   {" 12 ", "0", 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        registry.writeString(GlassCuttingOptions::kRegistryKey, QStringLiteral("Cells"),
                             QString::fromLatin1(c.cells));
        registry.writeString(GlassCuttingOptions::kRegistryKey, QStringLiteral("UngroupPos"),
                             QString::fromLatin1(c.ungroup));
        // A new object for each case, so a rejected value shows the default and not the previous
        // case's result.
        GlassCuttingOptions o;
        o.FormCreate(registry);
        EXPECT_EQ(o.cells(), c.expectedCells);
        EXPECT_EQ(o.ungroupPositions(), c.expectedUngroup);
    }
}

TEST_F(GlassCuttingTest, RangesAreKeptAndTheFirstGlassTypeIsSelectedOnShow) {
    GlassCuttingOptions o;
    // Cells may be 0, but trolley and cell numbers start from 1: -1 becomes 0, 0 becomes 1, and
    // 1001 becomes 1000.
    o.setCells(-1);
    EXPECT_EQ(o.cells(), 0);
    o.setStartTrolley(0);
    o.setStartCell(1001);
    EXPECT_EQ(o.startTrolley(), 1);
    EXPECT_EQ(o.startCell(), 1000);
    // With no glass types there is nothing to select, so the index is -1 and the name is empty.
    o.FormShow();
    EXPECT_EQ(o.selectedType(), -1);
    EXPECT_EQ(o.selectedGlassType(), QString());
    o.glassTypes = QStringList{"4M1", "6M1"};
    // Selects the second type first, so that the next FormShow is seen to reset the choice to
    // "4M1".
    o.setSelectedType(1);
    o.FormShow();
    EXPECT_EQ(o.selectedGlassType(), QStringLiteral("4M1"));
}

TEST_F(GlassCuttingTest, DialogShowsWhatTheCallerAsksAndCancelStillSaves) {
    GlassCuttingOptions o;
    o.glassTypes = QStringList{"4M1", "6M1", "Триплекс"};
    o.showCells = true;
    o.showUngroup = false;
    o.showStart = true;
    registry.writeString(GlassCuttingOptions::kRegistryKey, QStringLiteral("Cells"), QStringLiteral("20"));
    {
        GlassCuttingDialog dialog(o, registry);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Раскрой"));
        dialog.show();
        EXPECT_EQ(dialog.ListBox1->currentRow(), 0);
        EXPECT_EQ(dialog.SpinEdit1->value(), 20);
        EXPECT_TRUE(dialog.SpinEdit1->isVisible());
        EXPECT_FALSE(dialog.CheckBox1->isVisible());
        EXPECT_TRUE(dialog.SpinEdit3->isVisible());
        dialog.ListBox1->setCurrentRow(2);
        dialog.SpinEdit1->setValue(30);
        dialog.SpinEdit2->setValue(4);
        // The box is hidden here, yet its state is still carried to the registry, as the "1"
        // checked below shows.
        dialog.CheckBox1->setChecked(true);
        // The block ends right after the cancel, so the checks below see what remains once the
        // dialog is destroyed.
        dialog.reject();
    }
    EXPECT_EQ(o.selectedGlassType(), QStringLiteral("Триплекс"));
    EXPECT_EQ(o.startTrolley(), 4);
    EXPECT_EQ(stored(QStringLiteral("Cells")), QStringLiteral("30"));
    EXPECT_EQ(stored(QStringLiteral("UngroupPos")), QStringLiteral("1"));
    // A second registry object on the same file shows that the value can be read without the
    // object the dialog wrote through.
    settings::Registry reread(dir.file(QStringLiteral("registry.ini")));
    EXPECT_EQ(reread.readString(GlassCuttingOptions::kRegistryKey, QStringLiteral("Cells")),
              QStringLiteral("30"));
}

// Without this, a script's ShowPaneExpD2 could take a cancelled dialog for a choice, or get the
// trolley and cell it starts from wrong.
TEST_F(GlassCuttingTest, AScriptGetsTheChoiceOrNothingWhenCancelled) {
    PaneCuttingRequest r;
    r.glassTypes = QStringList{"4M1", "6M1"};
    r.askCells = true;
    r.askUngroup = true;
    r.askStart = true;
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        // Queued before the call because AskPaneCutting does not return until the dialog closes;
        // the timer fires in the dialog's own event loop, fills it in and closes it.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<GlassCuttingDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->SpinEdit2->isVisible());
            d->ListBox1->setCurrentRow(1);
            d->SpinEdit1->setValue(12);
            d->SpinEdit2->setValue(3);
            d->SpinEdit3->setValue(7);
            d->CheckBox1->setChecked(true);
            ok ? d->accept() : d->reject();
        });
        const std::optional<PaneCuttingChoice> c = AskPaneCutting(r, registry);
        EXPECT_EQ(stored(QStringLiteral("Cells")), QStringLiteral("12")); // saved either way
        if (!ok) {
            EXPECT_FALSE(c);
            continue;
        }
        ASSERT_TRUE(c);
        // Rows count from 0, so row 1 is the second type.
        EXPECT_EQ(c->glassType, QStringLiteral("6M1"));
        EXPECT_EQ(c->cellsPerTrolley, 12);
        EXPECT_EQ(c->startTrolley, 3);
        EXPECT_EQ(c->startCell, 7);
        EXPECT_TRUE(c->keepPositionsGrouped);
    }
}
