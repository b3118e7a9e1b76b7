#pragma once
// The login window: a thin view over app::LoginState.

#include "app/loginstate.h"

#include <QMainWindow>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace app {

class LoginWindow : public QMainWindow {
    Q_OBJECT
public:
    LoginWindow(app::LoginState& state, int buildNo, QStringList arguments, QWidget* parent = nullptr);
    ~LoginWindow() override;

    // Set by /AUTOLOAD: the program ends with this code after the attempt.
    int exitCode() const { return exitCode_; }

    QLineEdit* edit1() const { return Edit1; }
    QLineEdit* edit2() const { return edit2_; }
    QLineEdit* edit3() const { return Edit3; }
    QPushButton* bitBtn2() const { return BitBtn2; }
    QMenu* popupMenu1() const { return PopupMenu1; }
    QProgressBar* gauge1() const { return Gauge1; }

    void BitBtn2Click();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showState();
    void rebuildMenu();
    void N1Click();

    app::LoginState& state_;
    int buildNo_;
    QStringList arguments_;
    int exitCode_ = 0;
    bool destroyed_ = false;

    QLabel* PNPanel;
    QLabel* SBpanel;
    QLabel* Image1;
    QLineEdit* Edit1;
    QLineEdit* edit2_;
    QLineEdit* Edit3;
    QToolButton* serverMenuButton;
    QMenu* PopupMenu1;
    QCheckBox* CheckBox1;
    QProgressBar* Gauge1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
    QTimer* Timer1;
};

} // namespace app
