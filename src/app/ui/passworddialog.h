#pragma once
// The password dialog of protected actions: stays open until an accepted text or Escape.

#include "base/prompt.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(const base::PasswordRequest& request, QWidget* parent = nullptr);

    QLineEdit* maskEdit1() const { return MaskEdit1; }
    void BitBtn1Click();

private:
    base::PasswordRequest request_;
    QLabel* Panel2;
    QLineEdit* MaskEdit1;
    QPushButton* BitBtn1;
};

} // namespace app
