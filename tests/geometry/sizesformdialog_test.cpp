// Without these, the sizes window could show stale values or close without building the outline.
#include "geometry/ui/sizesformdialog.h"
#include "platform/settings/registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

using namespace geometry;

TEST(SizesFormDialog, TypedSizesReachTheOutlineOnOk) {
    SizesFormState state;
    ModelGeometry m;
    SizesFormDialog dialog(state, m);
    QLineEdit* width = dialog.field(SizesField::RWidth);
    EXPECT_EQ(width->text(), "1000");
    width->setText("1600,0");
    // setText alone does not emit editingFinished, so the signal is raised by hand to make the
    // dialog pass the text on to the state.
    emit width->editingFinished();
    EXPECT_DOUBLE_EQ(state.value(SizesField::RWidth), 1600);
    EXPECT_FALSE(dialog.preview()->pixmap().isNull());
    // Called directly in place of a click on OK. The dialog builds the outline from the state into
    // m and keeps the outcome for acceptResult.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.acceptResult().Ok);
    EXPECT_DOUBLE_EQ(m.ModelScale, 10);
}

TEST(SizesFormDialog, CancelAbandonsTheModel) {
    SizesFormState state;
    ModelGeometry m;
    SizesFormDialog dialog(state, m);
    // Closing without OK must leave the same flags in the model as SizesFormState::cancel does.
    dialog.reject();
    EXPECT_EQ(m.SizesCancelled, 1);
    EXPECT_EQ(m.EditorMode, 1);
}

// In a Qt dialog, Return normally presses the default button, which here would accept half-entered
// sizes. The key has to finish the field and nothing more.
TEST(SizesFormDialog, EnterInASizeMovesOnWithoutClosing) {
    SizesFormState state;
    ModelGeometry m;
    SizesFormDialog dialog(state, m);
    dialog.show();
    QLineEdit* width = dialog.field(SizesField::RWidth);
    width->setFocus();
    width->setText("1500");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the checks below need no event loop.
    QApplication::sendEvent(width, &enter);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // A fresh model has a scale of 0, and building an outline sets it.
    EXPECT_DOUBLE_EQ(m.ModelScale, 0); // nothing built yet
    EXPECT_DOUBLE_EQ(state.value(SizesField::RWidth), 1500);
}

TEST(SizesFormDialog, InputOrderKeptBetweenOpenings) {
    QTemporaryDir dir;
    settings::Registry registry(dir.filePath("registry.ini"));
    ModelGeometry m;
    {
        // The inner scope destroys the first dialog and its state, so only the registry can carry
        // the choice to the second pair.
        SizesFormState state;
        SizesFormDialog dialog(state, m, nullptr, &registry, 3);
        // The button is found by its caption, so renaming the caption makes the next check fail.
        for (QRadioButton* b : dialog.findChildren<QRadioButton*>()) {
            if (b->text() == "Высота-Ширина") {
                b->setChecked(true);
            }
        }
        EXPECT_TRUE(state.heightFirst());
    }
    SizesFormState next;
    // The constructor loads the stored order into the state it is given; the number 3 must match
    // the one used above.
    SizesFormDialog again(next, m, nullptr, &registry, 3);
    EXPECT_TRUE(next.heightFirst());
}

// Before, on a 1024 × 768 screen the tab bar hid "Арочное" and "Круг" behind scroll arrows and the
// balcony fields were too narrow for a four-digit size.
TEST(SizesFormDialog, AllTabsAndFourDigitSizesFitA1024By768Screen) {
    SizesFormState state;
    ModelGeometry m;
    SizesFormDialog dialog(state, m);
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_FALSE(tabs->usesScrollButtons());
    EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
    const QSize needed = dialog.minimumSizeHint();
    EXPECT_LE(needed.width(), 1024);
    EXPECT_LE(needed.height(), 740); // the screen less a task bar
    // The window is tested at its minimum, where captions and fields have the least room.
    dialog.resize(needed);
    dialog.show();
    // Lets the pending layout and show events run; before that the widths read below would not be
    // the final ones.
    QApplication::processEvents();
    // Every tab's caption shows whole at the smallest size the window takes.
    QTabBar* bar = tabs->tabBar();
    int captions = 0;
    for (int i = 0; i < bar->count(); ++i)
        captions += bar->tabRect(i).width();
    EXPECT_LE(captions, tabs->width());
    for (const SizesField f : {SizesField::BLeftHeight, SizesField::BLeftWidth, SizesField::BDoorWidth,
                               SizesField::BRightHeight, SizesField::BRightWidth}) {
        QLineEdit* e = dialog.field(f);
        // The width is measured with five digits, which leaves some room around a four-digit size
        // for the frame and the cursor.
        EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QStringLiteral("10000"))) << int(f);
    }
}
