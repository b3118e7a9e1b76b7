/*
 * Lets the user gather order numbers in a text box and select the matching orders of a grid. The
 * list in the shared marking state is the working data and Memo1 its editable view: a button reads
 * the text into the state, calls a state method, and the add and clear buttons then show the list
 * again. The state, data module and selection are held by reference, so they must outlive the
 * window.
 */
#include "orders/ui/selectbynumberwindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orders {

SelectByNumberWindow::SelectByNumberWindow(TMrkState& state, data::TDM& dm, components::TBookmarkList& selection, QWidget* parent)
    : QDialog(parent), state_(state), dm_(dm), selection_(selection) {
    setWindowTitle(QStringLiteral("Форма выделения заказов по №"));
    auto* root = new QVBoxLayout(this);
    auto* input = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    auto* add = new QPushButton(QStringLiteral("Добавить"), this);
    input->addWidget(Edit1, 1);
    input->addWidget(add);
    root->addLayout(input);
    Memo1 = new QPlainTextEdit(this);
    root->addWidget(Memo1, 1);
    append = new QCheckBox(QStringLiteral("Довыделить"), this);
    root->addWidget(append);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    auto* select = new QPushButton(QStringLiteral("Выделить"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    for (QPushButton* b : {clear, select, ok}) {
        // Push buttons in a dialog are auto-default; left so, Enter in Edit1 could press one of
        // them besides emitting returnPressed.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    add->setAutoDefault(false);
    root->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &SelectByNumberWindow::BitBtn3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &SelectByNumberWindow::BitBtn3Click);
    connect(clear, &QPushButton::clicked, this, [this] {
        readLines();
        state_.BitBtn2Click();
        showLines();
    });
    connect(select, &QPushButton::clicked, this, &SelectByNumberWindow::BitBtn4Click);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Lines the state already holds are shown again in a new window.
    showLines();
}

void SelectByNumberWindow::readLines() {
    state_.lines = Memo1->toPlainText().split(u'\n');
    // Text ending in a newline splits into an extra empty entry: "1\n2\n" gives "1", "2" and "".
    // Just that last one is dropped, so blank lines in between stay.
    if (!state_.lines.isEmpty() && state_.lines.last().isEmpty())
        state_.lines.removeLast();
}

void SelectByNumberWindow::showLines() {
    Memo1->setPlainText(state_.lines.join(u'\n'));
}

void SelectByNumberWindow::BitBtn3Click() {
    // Reading first keeps what was typed straight into Memo1, which showLines would otherwise
    // overwrite with the older list.
    readLines();
    state_.BitBtn3Click(Edit1->text());
    showLines();
    Edit1->selectAll();
    Edit1->setFocus();
}

void SelectByNumberWindow::BitBtn4Click() {
    readLines();
    state_.BitBtn4Click(dm_, selection_, append->isChecked());
}

} // namespace orders
