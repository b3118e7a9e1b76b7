#pragma once
#include <QDialog>

namespace app {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(int buildNo, QWidget* parent = nullptr);
};

} // namespace app
