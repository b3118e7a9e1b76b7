// The login window's widgets over its state.
#include "app/ui/loginwindow.h"

#include "app/ui/aboutbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

LoginWindow::LoginWindow(app::LoginState& state, int buildNo, QStringList arguments, QWidget* parent)
    : QMainWindow(parent), state_(state), buildNo_(buildNo), arguments_(std::move(arguments)) {
    setObjectName(QStringLiteral("LoginF"));
    setWindowTitle(QStringLiteral("Ramoset 3.0"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);

    PNPanel = new QLabel(central);
    QFont big = PNPanel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    PNPanel->setFont(big);
    SBpanel = new QLabel(central);
    Image1 = new QLabel(central);
    Image1->setVisible(false);
    layout->addWidget(PNPanel);
    layout->addWidget(SBpanel);
    layout->addWidget(Image1);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    Edit1 = new QLineEdit(central);
    form->addRow(QStringLiteral("Пользователь"), Edit1);
    edit2_ = new QLineEdit(central);
    edit2_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль"), edit2_);
    auto* serverRow = new QHBoxLayout;
    Edit3 = new QLineEdit(central);
    Edit3->setMaxLength(255);
    Edit3->setToolTip(QStringLiteral("Выпадающее меню - список использованных ранее серверов"));
    Edit3->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    // Built when shown, so that an entry never removes itself while it runs.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &LoginWindow::rebuildMenu);
    serverMenuButton = new QToolButton(central);
    serverMenuButton->setText(QStringLiteral("…"));
    serverMenuButton->setMenu(PopupMenu1);
    serverMenuButton->setPopupMode(QToolButton::InstantPopup);
    serverRow->addWidget(Edit3);
    serverRow->addWidget(serverMenuButton);
    form->addRow(QStringLiteral("Сервер"), serverRow);
    connect(Edit3, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->exec(Edit3->mapToGlobal(pos)); });

    CheckBox1 = new QCheckBox(QStringLiteral("Игнорировать буфер"), central);
    CheckBox1->setToolTip(QStringLiteral("Игнорировать временные файлы буфера"));
    CheckBox1->setVisible(false);
    layout->addWidget(CheckBox1);
    Gauge1 = new QProgressBar(central);
    Gauge1->setRange(0, 100);
    layout->addWidget(Gauge1);

    auto* buttons = new QHBoxLayout;
    BitBtn2 = new QPushButton(QStringLiteral("Подключиться"), central);
    BitBtn2->setDefault(true);
    BitBtn1 = new QPushButton(QStringLiteral("Выход"), central);
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);
    layout->addLayout(buttons);

    menuBar()->addAction(QStringLiteral("О программе"), this, &LoginWindow::N1Click);

    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& s) {
        const int pos = Edit1->cursorPosition();
        state_.setUserName(s);
        Edit1->setText(state_.userName());
        Edit1->setCursorPosition(pos);
    });
    connect(edit2_, &QLineEdit::textEdited, this, [this](const QString& s) { state_.setPassword(s); });
    connect(Edit3, &QLineEdit::textEdited, this, [this](const QString& s) { state_.setServerText(s); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { state_.setIgnoreBuffer(on); });
    connect(BitBtn2, &QPushButton::clicked, this, &LoginWindow::BitBtn2Click);
    // A main window has no default button of its own: Enter in the password or server field logs in.
    connect(edit2_, &QLineEdit::returnPressed, this, &LoginWindow::BitBtn2Click);
    connect(Edit3, &QLineEdit::returnPressed, this, &LoginWindow::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &LoginWindow::Timer1Timer);

    state_.changed = [this] { showState(); };
    // FormCreate
    resize(420, 300);
    state_.formCreate();
    PNPanel->setText(state_.pnPanelCaption());
    SBpanel->setText(state_.sbPanelCaption());
    Image1->setVisible(true);
    CheckBox1->setVisible(true);
    showState();
    // The window opens in the user field with the remembered name selected, so that a name typed
    // at start replaces it instead of being added to it (a longer name is a new user).
    Edit1->setFocus();
    Edit1->selectAll();
    Timer1->start();
}

LoginWindow::~LoginWindow() {
    state_.changed = nullptr;
    if (!destroyed_)
        state_.formDestroy();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    if (!destroyed_) {
        destroyed_ = true;
        state_.formDestroy();
    }
    event->accept();
}

void LoginWindow::showState() {
    if (Edit1->text() != state_.userName())
        Edit1->setText(state_.userName());
    if (edit2_->text() != state_.password())
        edit2_->setText(state_.password());
    if (Edit3->text() != state_.serverText())
        Edit3->setText(state_.serverText());
    CheckBox1->setChecked(state_.ignoreBuffer());
    Gauge1->setValue(state_.gauge());
    centralWidget()->setEnabled(!state_.busy());
    if (state_.busy())
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

void LoginWindow::rebuildMenu() {
    PopupMenu1->clear();
    for (const app::ServerMenuEntry& e : state_.serverMenu()) {
        if (e.tag == app::ServerMenuEntry::Separator) {
            PopupMenu1->addSeparator();
        } else if (e.tag == app::ServerMenuEntry::ClearList) {
            PopupMenu1->addAction(e.caption, this, [this] { state_.n3Click(); });
        } else {
            const int tag = e.tag;
            PopupMenu1->addAction(e.caption, this, [this, tag] { state_.localhost1Click(tag); });
        }
    }
}

void LoginWindow::BitBtn2Click() {
    const auto result = state_.bitBtn2Click();
    if (result == app::LoginState::LoginResult::Finished)
        close();
}

void LoginWindow::Timer1Timer() {
    Timer1->stop();
    if (state_.timer1Timer(arguments_) == app::LoginState::TimerAction::Quit) {
        exitCode_ = state_.lastLoginSucceeded() ? 0 : 1;
        close();
        QApplication::exit(exitCode_);
    }
}

void LoginWindow::N1Click() {
    AboutBox about(buildNo_, this);
    about.exec();
}

} // namespace app
