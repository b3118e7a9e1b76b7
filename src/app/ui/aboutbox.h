#pragma once
#include <QDialog>

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(int buildNo, QWidget* parent = nullptr);
};
