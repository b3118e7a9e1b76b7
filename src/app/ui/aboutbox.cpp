// The window "О программе".
#include "app/ui/aboutbox.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace app {

AboutBox::AboutBox(int buildNo, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("О программе"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Программа расчета окон Ramoset"), this));
    layout->addWidget(
        new QLabel(QStringLiteral("Ramoset 3.0, сборка %1").arg(buildNo, 3, 10, QLatin1Char('0')), this));
    // Links open through the desktop's own handlers.
    auto* web =
        new QLabel(QStringLiteral("<a href=\"https://ramoset.example.org/\">ramoset.example.org</a>"), this);
    web->setOpenExternalLinks(true);
    layout->addWidget(web);
    // The phone label leads to the same page, where the current numbers are listed.
    auto* phone =
        new QLabel(QStringLiteral("<a href=\"https://ramoset.example.org/contacts\">Телефоны</a>"), this);
    phone->setOpenExternalLinks(true);
    layout->addWidget(phone);
    auto* mail = new QLabel(
        QStringLiteral("<a href=\"mailto:info@ramoset.example.org\">info@ramoset.example.org</a>"), this);
    mail->setOpenExternalLinks(true);
    layout->addWidget(mail);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace app
