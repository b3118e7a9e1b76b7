#include "components/ui/fieldsearchdialog.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace components {

FieldSearchDialog::FieldSearchDialog(FieldSearch& search, QWidget* parent) : QDialog(parent), search_(search) {
    setObjectName(QStringLiteral("TFindKeyf"));
    setWindowTitle(search.caption());
    setFixedSize(329, 118);
    auto* layout = new QVBoxLayout(this);
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    edit1_->setFixedWidth(313);
    edit1_->setFrame(false);
    layout->addWidget(edit1_);
    layout->addStretch();
    bitBtn1_ = new QPushButton(QStringLiteral("OK"), this);
    bitBtn1_->setObjectName(QStringLiteral("BitBtn1"));
    bitBtn1_->setDefault(true);
    layout->addWidget(bitBtn1_, 0, Qt::AlignHCenter);
    connect(bitBtn1_, &QPushButton::clicked, this, &QDialog::accept);
    connect(edit1_, &QLineEdit::textChanged, this, [this](const QString& t) { search_.textChanged(t); });
}

void FieldSearchDialog::keyPressEvent(QKeyEvent* e) {
    // Escape closes like OK: the record found stays current either way.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowFindKey(dataset::DataSet* ds, const QString& fieldName, const QString& fieldLabel, QWidget* parent) {
    FieldSearch search(ds, fieldName, fieldLabel);
    FieldSearchDialog dlg(search, parent);
    dlg.exec();
}

} // namespace components
