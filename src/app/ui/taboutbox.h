#pragma once
#include <QDialog>

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(int buildNo, QWidget* parent = nullptr);
};
