// Without these, the editor's windows could lose the state they show: the pointer mapped to the
// wrong model point, a typed size not reaching the placement, opening buttons out of step.
#include "components/formplacement.h"
#include "geometry/cellfinder.h"
#include "geometry/outline.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/openingeditordialog.h"
#include "geometry/ui/partitiondialog.h"
#include "platform/settings/registry.h"

#include "editortestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

using namespace geometry;

namespace {

// Searches nested children too and compares the whole label, giving null when none matches. The
// tests use the result directly, so a label changed in a widget must be changed here as well.
QPushButton* buttonWithText(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}
} // namespace

// One model unit is 10 mm here, so the pointer works in units (50) while the prompt answers in
// millimetres (700).
TEST(EditorView, PointerFollowsModelUnitsAndPlacesOnDoubleClick) {
    ModelGeometry m;
    CreateRWM(m, {1600, 1000});
    LinePlacer placer(m);
    geometry::testing::ScriptedPrompt prompt;
    EditorView view(placer, prompt);
    view.resize(600, 600);
    placer.y_lineExecute();
    const QPoint at = view.toPixel({50, 40});
    EXPECT_DOUBLE_EQ(view.toModel(at).X, 50);
    EXPECT_DOUBLE_EQ(view.toModel(at).Y, 40);
    // sendEvent delivers the event before it returns, so the placer can be checked on the next
    // line without running an event loop.
    QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    ASSERT_TRUE(placer.hasCandidate());
    EXPECT_DOUBLE_EQ(m.CandidateLine.X1, 50);
    // The answer must be queued before the double click, because the scripted prompt cancels when
    // it has none left.
    prompt.sizes = {700};
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&view, &dbl);
    ASSERT_EQ(m.LineCount, 1);
    // The typed size wins over the pointer: the candidate stood at 50, but 700 mm puts the line at
    // 70.
    EXPECT_DOUBLE_EQ(m.LineRecords[1].X1, 70);
    EXPECT_NE(view.sketch().pixel(70 * 3 + 5, 50 * 3 + 5), QColor(Qt::white).rgb()); // the new line is drawn
}

TEST(SizeEntryDialog, SharesAndTypedValue) {
    SizeRequest request;
    request.Length = 1599;
    request.Maximum = 1600;
    request.Default = 800;
    SizeEntryDialog dialog(request);
    EXPECT_EQ(dialog.edit()->text(), "800");
    buttonWithText(dialog, "4")->click();
    EXPECT_EQ(dialog.edit()->text(), "400");
    buttonWithText(dialog, "-")->click();
    EXPECT_EQ(dialog.edit()->text(), "1200");
    dialog.edit()->setText("700,0");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.value(), 700);
}

// The constructor takes whether the left and the right side are offered. The third button answers
// ShtulpNone even when both sides are available.
TEST(ShtulpDialog, DisabledSideAndAnswers) {
    ShtulpDialog dialog(false, true);
    EXPECT_FALSE(buttonWithText(dialog, "Левый")->isEnabled());
    buttonWithText(dialog, "Правый")->click();
    EXPECT_EQ(dialog.choice(), ShtulpRight);
    ShtulpDialog none(true, true);
    buttonWithText(none, "Импост")->click();
    EXPECT_EQ(none.choice(), ShtulpNone);
}

TEST(OpeningEditorDialog, ButtonsFollowTheCurrentCell) {
    ModelGeometry m;
    CreateRWM(m, {1400, 1500});
    LinePlacer placer(m);
    placer.y_lineExecute();
    placer.MoveTo({700 / m.ModelScale, 80});
    placer.AddImpExecute();
    // Counting restarts from zero so that the two halves become cells 1 and 2, which the lines
    // below index directly.
    m.ModelCellCount = 0;
    FindUgols(m);
    m.FixedAllowed[1] = m.FixedAllowed[2] = 1;
    m.OpeningCode[2] = OpeningTurnRight | OpeningTilt;
    OpeningEditorDialog dialog(m);
    dialog.show();
    // The buttons say which opening they set, not the bit they stand for ("1" .. "16" before).
    const char* names[] = {"Влево", "Вправо", "Вниз", "Вверх", "Глухое"};
    for (int b = 1; b <= 5; ++b)
        EXPECT_EQ(dialog.button(b)->text(), QString::fromUtf8(names[b - 1])) << b;
    EXPECT_EQ(dialog.list()->count(), 2);
    // No opening was set for cell 1, so the fifth button is down. Choosing a direction must
    // release it.
    EXPECT_TRUE(dialog.button(5)->isChecked());
    dialog.button(1)->click();
    EXPECT_FALSE(dialog.button(5)->isChecked());
    // List rows count from 0 and cells from 1, so row 1 is cell 2. After the switch cell 1 must
    // hold its new code, and the buttons must show both bits of cell 2.
    dialog.list()->setCurrentRow(1);
    EXPECT_EQ(m.OpeningCode[1], 1);
    EXPECT_TRUE(dialog.button(2)->isChecked());
    EXPECT_TRUE(dialog.button(4)->isChecked());
    dialog.accept();
    EXPECT_TRUE(dialog.switchedToSaving());
    EXPECT_EQ(m.EditorMode, 2);
}

// N counts the bays: three bays are parted by two lines, hence two fields and a LineCount of 2.
TEST(PartitionDialog, BayFieldsFollowNAndOkBuilds) {
    PartitionState state;
    ModelGeometry m;
    PartitionDialog dialog(state, m);
    dialog.field(PartitionField::N)->setText("3");
    // setText does not emit editingFinished, which Qt sends on Enter or loss of focus, so the test
    // emits it itself.
    emit dialog.field(PartitionField::N)->editingFinished();
    ASSERT_EQ(dialog.bayFields().size(), 2u);
    buttonWithText(dialog, "Равномерно")->click();
    // The fields are fetched and counted again after the click, before one is indexed.
    ASSERT_EQ(dialog.bayFields().size(), 2u);
    EXPECT_EQ(dialog.bayFields()[0]->text(), "333");
    dialog.accept();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(m.LineCount, 2);
}

TEST(EditorTools, ToolsAndUndo) {
    ModelGeometry m;
    CreateRWM(m, {1600, 1000});
    LinePlacer placer(m);
    EditorTools tools(placer);
    // Replacing askAngle supplies the angle text without a dialog that would wait for a user.
    tools.askAngle = [] { return std::optional<QString>("30"); };
    buttonWithText(tools, "Произвольная линия")->click();
    EXPECT_EQ(m.DrawTool, 3);
    EXPECT_EQ(m.LineAngle, 30);
    // Text that is not a number must leave the earlier angle of 30 in place.
    tools.askAngle = [] { return std::optional<QString>("тридцать"); };
    buttonWithText(tools, "Произвольная линия")->click();
    EXPECT_EQ(m.LineAngle, 30);
    buttonWithText(tools, "Вертикальная линия")->click();
    EXPECT_EQ(m.DrawTool, 2);
    // Place needs a candidate, which MoveTo provides, and then takes its size from the queued
    // answer.
    placer.MoveTo({50, 40});
    geometry::testing::ScriptedPrompt prompt;
    prompt.sizes = {700};
    ASSERT_TRUE(placer.Place(prompt));
    buttonWithText(tools, "Отменить последнее действие")->click();
    EXPECT_EQ(m.LineCount, 0);
    buttonWithText(tools, "Горизонтальная линия")->click();
    EXPECT_EQ(m.DrawTool, 1);
}

TEST(SizeEntryDialog, OpensWhereItWasLeft) {
    // The registry lives in a temporary folder, so the run neither reads nor changes a user's
    // saved positions.
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath("registry.ini"));
    const components::FormPlacement placement(&registry, "Ramoset", "TEnterSZ");
    SizeRequest request;
    request.Length = 99;
    {
        // The inner scope destroys the first dialog before the second opens. It is left through
        // reject, so a cancelled entry must keep its position too.
        SizeEntryDialog dialog(request, nullptr, &placement);
        dialog.move(123, 45);
        dialog.reject();
    }
    SizeEntryDialog again(request, nullptr, &placement);
    EXPECT_EQ(again.pos(), QPoint(123, 45));
}
