#pragma once
// The order browser window "Заказы": the order grid, the constructions of the current order, the
// period, sort-field and planning panels and the action menus. All decisions are the state's.

#include "orders/offerbrowserstate.h"
#include "orders/orderdeletion.h"
#include "orders/ordermarking.h"
#include "orders/ordermarks.h"

#include <QDialog>
#include <map>
#include <memory>

class QCalendarWidget;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace base {
class AccessCheck;
}
namespace components {
class DataGrid;
struct DictionaryServices;
struct GridLayoutContext;
} // namespace components

namespace orders {

class SelectByNumberWindow;
class LoadChartView;
class ConstructionPictures;

class OrderBrowserWindow : public QDialog {
    Q_OBJECT
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        base::AccessCheck& access;
        BrowserOptions& options;
        int viewMode = ViewOrders;
        BrowserSubsystems subsystems;
        TMrkState* marking = nullptr;                         // the order-marking list kept for the session
        components::DictionaryServices* dictionary = nullptr; // pickers of the client and maker columns
        bool* firstActivation = nullptr; // the main window's flag of the first browser after start
        std::function<void(OrderBrowserWindow&)> shown{}; // called once the window is shown (tests)
    };

    explicit OrderBrowserWindow(Services services, QWidget* parent = nullptr);
    ~OrderBrowserWindow() override;

    OfferBrowserState& state() { return *state_; }
    // Opens as "Производство": the planning panel shown and the day filter applied.
    void showAsProduction();
    // The window's action by name (for menus and tests).
    QAction* qaction(const QString& name) const;
    components::DataGrid* KDBGrid1 = nullptr;
    QWidget* Panel5 = nullptr;
    QWidget* Panel7 = nullptr;
    QWidget* Panel13 = nullptr;
    ConstructionPictures* Pictures = nullptr;

protected:
    void done(int result) override;
    void showEvent(QShowEvent* e) override;

private:
    // Where the grids keep their layouts and the windows their places: the session's settings.
    components::GridLayoutContext layoutContext() const;
    // The window remembers where the user left it, under the form name.
    void keepPlace(QWidget& window, const char* formName) const;
    void buildActions();
    void run(const QString& name);
    void runAction(const QString& name);
    void guarded(const std::function<void()>& fn);
    void setPanels(bool enabled);
    void syncFromState();
    void statusMenuClicked(const MenuItem& item, bool isType);
    void editButtonClicked();
    void aprilJoke();

    Services services_;
    std::unique_ptr<OfferBrowserState> state_;
    std::unique_ptr<DbConstructionStore> store_;
    std::unique_ptr<OrderMarks> marks_;
    std::unique_ptr<OrderDeletion> deletion_;
    std::map<QString, QAction*> actions_;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QDateEdit* dt1 = nullptr;
    QDateEdit* dt2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Panel10 = nullptr;
    QLabel* panel5Caption = nullptr;
    QCalendarWidget* MonthCalendar1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    LoadChartView* Chart1 = nullptr;
    QMenu* S10 = nullptr;
    QMenu* s11 = nullptr;
    QMenu* reserves = nullptr;
    bool shown_ = false;
};

// The main window's three ways into the browser: "Заказы", "Просчеты" and "Производство". The
// window is shown modally and freed when it closes.
enum class BrowserEntry { Orders, Calculations, Production };
void ShowOffersBrowser(OrderBrowserWindow::Services services, BrowserEntry entry, QWidget* parent = nullptr);

} // namespace orders
