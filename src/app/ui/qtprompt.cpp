// Questions and messages of the program shown as dialogs.
#include "app/ui/qtprompt.h"

#include "app/ui/passworddialog.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace app {

namespace {
// Asks or tells the user something in a modal dialog over parent_ and returns once it is closed,
// so the calling code waits for the answer. Button presses are turned into the plain values of
// base::Prompt, which keeps Qt's button types out of the callers. The title is read anew for each
// box built here, so a display name set later shows in the next one.
QString title() {
    return QApplication::applicationDisplayName();
}
} // namespace

void QtPrompt::info(const QString& message) {
    QMessageBox::information(parent_, title(), message);
}

void QtPrompt::confirmation(const QString& message) {
    QMessageBox box(QMessageBox::Question, title(), message, QMessageBox::Ok, parent_);
    box.exec();
}

void QtPrompt::warning(const QString& message) {
    QMessageBox::warning(parent_, title(), message);
}

void QtPrompt::error(const QString& message) {
    QMessageBox::critical(parent_, title(), message);
}

bool QtPrompt::question(const QString& message) {
    return QMessageBox::question(parent_, title(), message, QMessageBox::Yes | QMessageBox::Cancel) ==
           QMessageBox::Yes;
}

base::Prompt::Answer QtPrompt::questionForAll(const QString& message) {
    switch (QMessageBox::question(parent_, title(), message,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::YesToAll:
        return Answer::YesToAll;
    case QMessageBox::NoToAll:
        return Answer::NoToAll;
    // Any result other than the three above counts as a refusal of this one item only.
    default:
        return Answer::No;
    }
}

// Returns the position of the pressed button in the list: with three buttons, the middle one gives
// 1, and Escape gives 2, the same as pressing the last.
int QtPrompt::choice(const QString& message, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Warning, title(), message, QMessageBox::NoButton, parent_);
    std::vector<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i)
        added.push_back(box.addButton(buttons[i], i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                          : QMessageBox::AcceptRole));
    // An empty list has no last button, and calling back() on an empty vector is undefined.
    if (!added.empty())
        box.setEscapeButton(added.back());
    box.exec();
    for (size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i])
            return int(i);
    // Reached with an empty list: Qt then adds an OK button of its own, which is not among the
    // added ones.
    return -1;
}

std::optional<QString> QtPrompt::textInput(const QString& caption, const QString& label,
                                           const QString& text) {
    bool ok = false;
    const QString typed = QInputDialog::getText(parent_, caption.isEmpty() ? title() : caption, label,
                                                QLineEdit::Normal, text, &ok);
    // The flag tells a cancelled dialog from an accepted empty text: the first gives nullopt, the
    // second an empty string.
    if (!ok)
        return std::nullopt;
    return typed;
}

bool QtPrompt::password(const base::PasswordRequest& request) {
    PasswordDialog dialog(request, parent_);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace app
