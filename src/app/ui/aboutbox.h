#pragma once
// The window "О программе": the program's name and build.

#include <QDialog>

namespace app {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(int buildNo, QWidget* parent = nullptr);
};

} // namespace app
