#pragma once
// The main window: the model catalogue with its filters and thumbnails, the configuration grid,
// the menus and buttons that open the other windows, and the tray icon. It shows the state objects
// of the catalogue and calls their methods.

#include "base/appsettings.h"
#include "catalogue/configurationgrid.h"
#include "app/mainwindowstate.h"
#include "catalogue/modelcatalogue.h"

#include <QMainWindow>
#include <functional>
#include <map>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;

namespace catalogue {
class ModelWindows;
}

namespace base {
class Prompt;
}

namespace app {

struct MainWindowSetup {
    catalogue::ModelCatalogue& catalogue;
    MainWindowState& state;
    base::AppSettings& settings;
    base::Prompt& prompt;
    catalogue::ModelWindows* modelWindows = nullptr;    // null until the per-model windows exist
    catalogue::ModelCatalogue::Generator generateModel; // empty until the standard model generator exists
    std::function<int()> offerBufferCount;   // constructions in the offer buffer
    int serverSetNo = 1;
    int buildNo = 0;
    bool localMode = false; // databases in a local folder through the embedded engine
    QString updateStamp;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the window maximised and runs until it closes: the user's working loop.
    void execModal(bool startHidden = false);

    // Widgets by their program names, for tests.
    QAction* action(MainAction a) const { return actions_.at(a); }
    QLineEdit* Edit1() const { return edit1_; }
    QLineEdit* Edit2() const { return edit2_; }
    QListWidget* DBGrid1() const { return grid_; }
    QCheckBox* CheckBox1() const { return checkBox1_; }
    QCheckBox* CheckBox2() const { return checkBox2_; }
    QRadioButton* RadioButton1() const { return radio1_; }
    QSpinBox* SpinEdit1() const { return spinEdit1_; }
    QTableWidget* SG1() const { return sg1_; }
    QRadioButton* RadioButton4() const { return radio4_; }
    QLabel* Image2() const { return image2_; }
    QLabel* Image3() const { return image3_; }
    QLabel* Label9() const { return label9_; }
    QPushButton* BitBtn1() const { return bitBtn1_; }
    catalogue::ConfigurationGrid& configurationGrid() { return config_; }

    // Handlers the widgets call; public so that tests drive them as a user would.
    void F1Click(const QString& code); // a code picked from the grid's popup
    void N1Click();                    // "Очистить"
    void FindModelExecute();
    void BitBtn1Click(); // "Загрузить"
    void NewModelAExecute();
    void BitBtn4Click(); // "Удалить"
    void SpeedButtonClick(int count);
    void Timer2Timer();
    void PurgeStandardModels();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QWidget* buildCatalogue();
    QWidget* buildConfiguration();
    QWidget* buildBottom();
    void refreshList();
    void currentChanged();
    void ApplyFilter();
    void drawThumbnails();
    void drawCell(int row, int col);
    void runAction(MainAction a);
    void ClickOnTray();

    MainWindowSetup setup_;
    catalogue::ConfigurationGrid config_;
    TrayState tray_;
    HelpLinksTimer helpTimer_;
    bool catalogueNameSync_ = true;
    bool updating_ = false;
    bool closing_ = false;
    std::map<MainAction, QAction*> actions_;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QListWidget* grid_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QRadioButton* radio1_ = nullptr;
    QRadioButton* radio2_ = nullptr;
    QSpinBox* spinEdit1_ = nullptr;
    QTableWidget* sg1_ = nullptr;
    QRadioButton* radio3_ = nullptr;
    QRadioButton* radio4_ = nullptr;
    QLabel* image2_ = nullptr;
    QLabel* image3_ = nullptr;
    QLabel* panel23_ = nullptr;
    QLabel* label9_ = nullptr;
    QLabel* label10_ = nullptr;
    std::vector<QLabel*> helpLabels_;
    QPushButton* bitBtn1_ = nullptr;
    QTimer* timer2_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    QString templateText_; // the configuration text shown under "Будет загружена", empty for the model
};

} // namespace app
