#pragma once
// The small field search dialog: each typed text moves the dataset to the first record whose field
// begins with it; OK or Escape close it and leave the found record current.

#include "components/fieldsearch.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace components {

class FieldSearchDialog : public QDialog {
    Q_OBJECT
public:
    FieldSearchDialog(FieldSearch& search, QWidget* parent = nullptr);
    QLineEdit* Edit1() const { return edit1_; }
    QPushButton* BitBtn1() const { return bitBtn1_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    FieldSearch& search_;
    QLineEdit* edit1_;
    QPushButton* bitBtn1_;
};

// Shows the dialog modally for one search.
void ShowFindKey(dataset::DataSet* ds, const QString& fieldName, const QString& fieldLabel,
                 QWidget* parent = nullptr);

} // namespace components
