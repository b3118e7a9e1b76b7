/*
 * Shows a PriceDialogState as a dialog and writes each edit back to it at once, so the pricing
 * buttons work on the current values without a separate read step. The constructor fills the
 * controls first and connects them afterwards, which keeps the filling from being taken for user
 * input. The pricing buttons call the state's click methods through run(), which turns errors into
 * messages and then lets the owner refresh through afterAction.
 */
#include "panel/ui/pricewindow.h"

#include "base/errors.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace panel {

// The state and the prompt are held by reference and must outlive the window. Since edits reach
// the state immediately, OK and "Отмена" differ only in the dialog's result; closing with "Отмена"
// does not restore earlier values.
PriceWindow::PriceWindow(PriceDialogState& state, base::Prompt& prompt, QWidget* parent, Mode mode)
    : QDialog(parent), state_(state), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Расчет цены"));
    auto* top = new QVBoxLayout(this);
    auto* groups = new QGridLayout;
    for (int n = 0; n < 6; ++n) {
        Labels[std::size_t(n)] = new QLabel(state.Label[std::size_t(n)], this);
        auto* spin = new QSpinBox(this);
        // Negative values are allowed. The range must come before the value: with the default
        // range of 0 to 99 a value of -10 would be clamped to 0.
        spin->setRange(-100, 100);
        spin->setValue(state.SpinEdit[std::size_t(n)]);
        Spins[std::size_t(n)] = spin;
        // Two groups share a row, each taking a label and a spin box column: n = 3 gives row 1,
        // with the label in column 2 and the spin box in column 3.
        groups->addWidget(Labels[std::size_t(n)], n / 2, (n % 2) * 2);
        groups->addWidget(spin, n / 2, (n % 2) * 2 + 1);
        Labels[std::size_t(n)]->setVisible(state.groupVisible[std::size_t(n)]);
        spin->setVisible(state.groupVisible[std::size_t(n)]);
        // Connected after setValue, so showing the stored value does not call setSpin. The state
        // numbers the groups from 1, hence n + 1; n is captured by value because the loop variable
        // is gone when the signal fires.
        connect(spin, &QSpinBox::valueChanged, this, [this, n](int v) { state_.setSpin(n + 1, v); });
    }
    top->addLayout(groups);

    CheckBox1 = new QCheckBox(QStringLiteral("Монтаж/Демонтаж"), this);
    CheckBox2 = new QCheckBox(QStringLiteral("Монтаж"), this);
    CheckBox3 = new QCheckBox(QStringLiteral("Демонтаж"), this);
    CheckBox4 = new QCheckBox(QStringLiteral("По последним приходам"), this);
    CheckBox4->setToolTip(QStringLiteral("Расчет себестоимости по последним приходам"));
    CheckBox1->setChecked(state.CheckBox1);
    CheckBox2->setChecked(state.CheckBox2);
    CheckBox3->setChecked(state.CheckBox3);
    CheckBox4->setChecked(state.CheckBox4);
    CheckBox1->setVisible(state.CheckBox1Visible);
    CheckBox2->setVisible(state.CheckBox23Visible);
    CheckBox3->setVisible(state.CheckBox23Visible);
    auto* checks = new QHBoxLayout;
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3, CheckBox4}) {
        checks->addWidget(c);
        // One handler serves all four boxes. It copies every box before calling CheckBox2Click, so
        // that method sees the complete current set whichever box was toggled.
        connect(c, &QCheckBox::toggled, this, [this] {
            state_.CheckBox1 = CheckBox1->isChecked();
            state_.CheckBox2 = CheckBox2->isChecked();
            state_.CheckBox3 = CheckBox3->isChecked();
            state_.CheckBox4 = CheckBox4->isChecked();
            state_.CheckBox2Click();
        });
    }
    top->addLayout(checks);

    auto* mount = new QGridLayout;
    SpinEdit7 = new QSpinBox(this);
    SpinEdit8 = new QSpinBox(this);
    SpinEdit7->setRange(0, 100);
    SpinEdit8->setRange(0, 100);
    SpinEdit7->setValue(state.SpinEdit7);
    SpinEdit8->setValue(state.SpinEdit8);
    SpinEdit9 = new QLineEdit(state.SpinEdit9, this);
    SpinEdit10 = new QLineEdit(state.SpinEdit10, this);
    Spinedit11 = new QLineEdit(state.Spinedit11, this);
    Spinedit12 = new QLineEdit(state.Spinedit12, this);
    // Lays out one mounting and dismounting pair. The right half needs both the row's own flag and
    // dismountVisible: with percentVisible true and dismountVisible false, only "% монтажа" and
    // its field are shown.
    const auto row = [&](int r, const QString& a, QWidget* wa, const QString& b, QWidget* wb, bool visible) {
        auto* la = new QLabel(a, this);
        auto* lb = new QLabel(b, this);
        mount->addWidget(la, r, 0);
        mount->addWidget(wa, r, 1);
        mount->addWidget(lb, r, 2);
        mount->addWidget(wb, r, 3);
        la->setVisible(visible);
        wa->setVisible(visible);
        lb->setVisible(visible && state.dismountVisible);
        wb->setVisible(visible && state.dismountVisible);
    };
    row(0, QStringLiteral("% монтажа"), SpinEdit7, QStringLiteral("% демонтажа"), SpinEdit8,
        state.percentVisible);
    row(1, QStringLiteral("монтаж за м.кв."), SpinEdit9, QStringLiteral("демонтаж за м.кв."), SpinEdit10,
        state.squareMetreVisible);
    row(2, QStringLiteral("монтаж за м.пог."), Spinedit11, QStringLiteral("демонтаж за м.пог."), Spinedit12,
        state.runningMetreVisible);
    top->addLayout(mount);
    connect(SpinEdit7, &QSpinBox::valueChanged, this, [this](int v) { state_.SpinEdit7 = v; });
    connect(SpinEdit8, &QSpinBox::valueChanged, this, [this](int v) { state_.SpinEdit8 = v; });
    // textEdited fires for the user's typing but not for setText, so text set by the program does
    // not come back through here. The state receives the raw text, unparsed.
    connect(SpinEdit9, &QLineEdit::textEdited, this, [this](const QString& t) { state_.SpinEdit9 = t; });
    connect(SpinEdit10, &QLineEdit::textEdited, this, [this](const QString& t) { state_.SpinEdit10 = t; });
    connect(Spinedit11, &QLineEdit::textEdited, this, [this](const QString& t) { state_.Spinedit11 = t; });
    connect(Spinedit12, &QLineEdit::textEdited, this, [this](const QString& t) { state_.Spinedit12 = t; });

    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("Цена"), this);
    Button1 = new QPushButton(QStringLiteral("$"), this);
    BitBtn1 = new QPushButton(QStringLiteral("Коммерческое предложение"), this);
    BitBtn6 = new QPushButton(QStringLiteral("Себестоимость"), this);
    BitBtn4 = new QPushButton(QStringLiteral("В буфер"), this);
    BitBtn5 = new QPushButton(QStringLiteral("Изготовить"), this);
    for (QPushButton* b : {BitBtn2, Button1, BitBtn1, BitBtn6, BitBtn4, BitBtn5})
        buttons->addWidget(b);
    // The pricing buttons are hidden rather than left out, so their pointers are valid in both
    // modes. OkButton and CancelButton exist only in this mode and are null otherwise.
    if (mode == Mode::AskOnly) {
        for (QPushButton* b : {BitBtn2, Button1, BitBtn1, BitBtn6, BitBtn4, BitBtn5})
            b->hide();
        buttons->addStretch();
        OkButton = new QPushButton(QStringLiteral("OK"), this);
        OkButton->setDefault(true);
        CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
        buttons->addWidget(OkButton);
        buttons->addWidget(CancelButton);
        connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
        connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    }
    top->addLayout(buttons);
    // Each click goes through run() because an exception must not escape from a slot into Qt's
    // event loop.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { run([this] { state_.Button1Click(); }); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn1Click(); }); });
    connect(BitBtn6, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn6Click(); }); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn4Click(); }); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { run([this] { state_.BitBtn5Click(); }); });
}

// An ECalcError is caught first so that its own message() is shown; other standard exceptions are
// shown by their what() text, read as UTF-8.
void PriceWindow::run(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECalcError& e) {
        prompt_.error(e.message());
    } catch (const std::exception& e) {
        prompt_.error(QString::fromUtf8(e.what()));
    }
    // Reached after a reported error too, so the owner also refreshes when an action stopped
    // halfway. The test is needed because calling an empty std::function throws.
    if (afterAction)
        afterAction();
}

} // namespace panel
