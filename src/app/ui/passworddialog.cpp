// The password dialog of protected actions.
#include "app/ui/passworddialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

PasswordDialog::PasswordDialog(const base::PasswordRequest& request, QWidget* parent) : QDialog(parent), request_(request) {
    setWindowTitle(request.caption);
    auto* layout = new QVBoxLayout(this); // owned by the dialog
    Panel2 = new QLabel(request.prompt, this);
    Panel2->setWordWrap(true);
    Panel2->setVisible(!request.prompt.isEmpty());
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setProperty("tag", request.tag);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setDefault(true); // Enter in the field presses it
    layout->addWidget(Panel2);
    layout->addWidget(MaskEdit1);
    layout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &PasswordDialog::BitBtn1Click);
}

void PasswordDialog::BitBtn1Click() {
    if (request_.accept && request_.accept(MaskEdit1->text()))
        accept();
    // A wrong text leaves the dialog open.
}

} // namespace app
