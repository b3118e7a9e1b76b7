#pragma once
// The order browser without its window: which orders it lists (orders or calculations), its
// period, sort-field and day filters, the totals line and load chart of the planning panel, the
// colours of grid rows, the selection helpers and the list of its actions with whether each can
// run in this build. The window shows this state and calls its methods.

#include "browsercommon.h"
#include "components/bookmarklist.h"
#include "data/tdm.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace data {
class TRMSRV;
}
namespace base {
class Prompt;
}

namespace orders {

// What the browser lists: 0 orders, 1 calculations.
enum OffersViewMode : int { ViewOrders = 0, ViewCalculations = 1 };

// The browser options of the program's settings (kept in the registry by the main window).
struct BrowserOptions {
    int ColCountInOffers = 2;
    quint8 ViewByReady = 1;
    int ShowPDays = 10;
    int ViewQTY = 1;
    quint8 StartFromCurrent = 1;
};

// Subsystems some actions hand their work to. An absent one leaves its actions disabled.
class ConstructionEditor { // the construction panel opened on a stored construction
public:
    virtual ~ConstructionEditor() = default;
    // Whether the action is one this editor runs; the others stay disabled.
    virtual bool handles(const QString& action) const {
        (void)action;
        return true;
    }
    virtual void openStoredConstruction(const QString& action) = 0;
};
class OfferBufferWindow { // the offer buffer window
public:
    virtual ~OfferBufferWindow() = default;
    virtual void run(const QString& action) = 0;
};
class ProductionTransfer { // the production window and the order documents
public:
    virtual ~ProductionTransfer() = default;
    virtual void run(const QString& action) = 0;
};
class OrderFiles { // writing and reading order files
public:
    virtual ~OrderFiles() = default;
    virtual void run(const QString& action) = 0;
};

class OrderPrints { // printing stored orders through the offer buffer's templates
public:
    virtual ~OrderPrints() = default;
    virtual void run(const QString& action) = 0;
};

class OrderBatches { // batch changes, store and payment checks, manufacture mark and waybills
public:
    virtual ~OrderBatches() = default;
    virtual void run(const QString& action) = 0;
};

class OrderDocumentActions { // the order documents, reports and exports
public:
    virtual ~OrderDocumentActions() = default;
    virtual bool handles(const QString& action) const = 0;
    virtual void run(const QString& action) = 0;
};

struct BrowserSubsystems {
    ConstructionEditor* editor = nullptr;
    OfferBufferWindow* buffer = nullptr;
    ProductionTransfer* production = nullptr;
    OrderFiles* orderFiles = nullptr;
    OrderPrints* printing = nullptr;
    OrderBatches* batches = nullptr;
    OrderDocumentActions* documents = nullptr;
    ProductionTransfer* manufacture = nullptr; // the production window and the commercial information
};

// One action of the browser as the window offers it.
struct BrowserAction {
    QString name;    // ViewCurOfferA, DeleteA, ...
    QString caption; // as the user sees it
    int tag = 0;
    bool visible = true;
    bool enabled = true;
    QString hint; // why a disabled action cannot run
};

// Colours of a grid cell.
struct CellColours {
    std::optional<QColor> background; // none: the grid's own
    std::optional<QColor> font;
    bool highlight = false; // the system highlight colours
};

// One bar of the load chart.
struct LoadBar {
    int x = 0; // 1 .. days
    QDate day;
    QString label; // "пн  5.3"
    QColor colour;
    double value = 0; // 0: an empty day
    bool hasBar = true;
};

// A menu item of the statuses and types (S10) or colour groups (s11).
struct MenuItem {
    long long tag = 0;
    QString caption;
    bool separator = false;
    QColor colour; // colour groups only
};

// A client picked in the dictionary for an order header ("Справочник"): its ID, telephone and
// address; nothing for no pick or a client that is not in the table.
struct ChosenClient {
    int id = 0;
    QString tel, address;
};
std::optional<ChosenClient> chosenClient(data::TDM& dm, long long clientId);

class OfferBrowserState : public data::TDMOfferBrowser {
public:
    OfferBrowserState(data::TDM& dm, data::TRMSRV& srv, base::Prompt& prompt, BrowserOptions& options,
                      int viewMode, BrowserSubsystems subsystems = {});
    ~OfferBrowserState() override;
    OfferBrowserState(const OfferBrowserState&) = delete;
    OfferBrowserState& operator=(const OfferBrowserState&) = delete;

    // Today for the period, the calendar and the chart; the clock by default.
    std::function<QDate()> today;
    // The window's panels Panel1 and Panel2.
    PanelSwitch panels;

    data::TDM& dm() { return dm_; }
    int viewMode() const { return viewMode_; }
    components::TBookmarkList& selection() { return *selectionUsed_; }
    const components::TBookmarkList& selection() const { return *selectionUsed_; }
    // The window's grid keeps the selection the actions walk.
    void useSelection(components::TBookmarkList& s) { selectionUsed_ = &s; }

    // ---- Lifecycle
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // ---- Filters
    bool periodShown() const { return periodShown_; }
    bool sortPanelShown() const { return sortPanelShown_; }
    QDate dt1, dt2;
    QString Edit2; // the sort-field filter text
    QString panel5Caption;
    QString panel10Caption;
    // "Спрятать/показать период ..." with the sender's tag (0 date, 2 readiness, 3 sort field).
    void ShowHideFilter(int tag);
    void OffersFilterApply();
    // "<--": the month before dt1.
    void BitBtn21Click();
    // "Спрятать/показать фильтр по сортировочному полю".
    void N124Click();
    // "Задать фильтр": the value typed, or nullopt when the user cancelled.
    void MakeFiltOnSortA(const std::optional<QString>& value);

    // ---- Planning panel (shown when the browser opens as "Производство")
    bool planningVisible = false;
    QDate MonthCalendar1;
    QString workshop;           // ComboBox1
    bool byManufacture = false; // RadioButton4 "Дата изготовления" (else "Готовность")
    QString Label8;             // the totals line
    void MonthCalendar1Click();
    void CalcOfParams() override;
    // Chart choices.
    int chartValue = 1;          // 1 quantity, 2 area, otherwise units
    bool chartFromToday = true;  // RadioButton8 "Текущей"
    int chartDays = 10;          // SpinEdit1
    bool loadPageActive = false; // the page "Загрузка" is shown
    std::vector<LoadBar> loadChart();
    // A click on bar x: the calendar moves to that day and the day filter runs.
    void chartClick(int x);
    std::function<void()> chartChanged; // the window redraws the chart

    QStringList workshops() const;

    // ---- Grid
    CellColours cellColours(int row, int column) const;

    // ---- Selection helpers and list
    void SelectOBeforeA();
    void SelectOAfterA();
    void CancelSort();
    void ShowHideIDA();
    void RefreshA();

    // ---- Menus and actions
    std::vector<MenuItem> statusMenu() const;
    std::vector<MenuItem> colourMenu() const;
    // Captions "Пометить <label>" / "Заполнить <label>" for the reserve fields that exist.
    std::vector<std::pair<int, QString>> reserveMenu(const QString& verb) const;
    const std::vector<BrowserAction>& actions() const { return actions_; }
    const BrowserAction* action(const QString& name) const;
    // Runs an action handed to another subsystem; false when it is not available.
    bool runDelegated(const QString& name);
    // The current order's header for the order header values of a recalculation.
    struct OrderHeaderValues {
        QString ACTDATE, NONAKL, NoText, NOBILL, CUSTOMERTEL, CUSTOMERADDR, ClientID, MENEGERNAME;
        std::optional<QString> CONSTRUCTNAME; // only when the orders have the field
    };
    OrderHeaderValues LoadParFOf() const;

    // ---- Edit buttons of the client and maker columns
    // Whether a column of this field gets the ellipsis button.
    static bool hasPicker(const QString& fieldName);
    // The client picked for the current order (an ID <= 0 changes nothing); the order is posted.
    bool clientPicked(long long clientId);
    bool makerPicked(long long makerId);

    // After the browser opened as "Производство" is closed: the day filter goes, filtering is
    // switched off and the order that was current before returns (when it still exists).
    static void leaveProduction(data::TDM& dm, long long rememberedOrder);

    // "Показывать конструкции по" 2, 3 or 4 rows.
    void RadioButton2Click(int tag) { options_.ColCountInOffers = tag; }

    // ---- The first activation after the program started, on 1 April: the list looks empty for a
    // few seconds. firstActivation is the main window's flag; it is cleared here.
    bool FormActivate(bool& firstActivation);
    void hideRowsForJoke();
    void restoreRowsAfterJoke();

    // TDMOfferBrowser
    std::optional<std::pair<QDate, QDate>> dateRange() const override;
    std::optional<QString> searchText() const override;

private:
    QDate now() const { return today ? today() : QDate::currentDate(); }
    void buildActions();
    void refilterKeeping();
    void backToOrder(const QVariant& id);

    data::TDM& dm_;
    data::TRMSRV& srv_;
    base::Prompt& prompt_;
    BrowserOptions& options_;
    int viewMode_;
    int savedZTypeFilter_;
    BrowserSubsystems subsystems_;
    components::TBookmarkList selection_;
    components::TBookmarkList* selectionUsed_ = &selection_;
    bool periodShown_ = false;
    bool sortPanelShown_ = false;
    std::vector<BrowserAction> actions_;
    std::optional<std::pair<QString, bool>> jokeSaved_;
};

// Whether the action belongs to the batch actions (OrderBatches).
bool isBatchAction(const QString& name);

// Texts of the totals line.
QString totalsLine(long long quantity, double area, double oe);
// The month before the month of `day`: its first and last day.
std::pair<QDate, QDate> monthBefore(QDate day);
// Short date text as the filters compare it.
QString shortDate(QDate d);

} // namespace orders
