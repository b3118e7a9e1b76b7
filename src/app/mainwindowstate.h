#pragma once
// The main window's behaviour without the window: which actions can run, what runs before and
// after them, the tray icon and the one-shot help timer, the close question, the texts of the
// version and update labels, and the buffer files offered for reload at start.

#include "panel/orderheader.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace base {
class Prompt;
}
namespace data {
class TRMSRV;
}

namespace app {

enum class MainAction {
    LoadFromFile, // "Загрузить конструкцию"
    EditReport,   // "Редактор отчета"
    DesignReport, // "Дизайнер отчетов"
    ChCurr,       // "Валюта"
    Settings,     // "Настройки"
    About,        // "О программе"
    ViewBuf,      // "Буфер"
    OffersView,   // "Заказы"
    CalcsView,    // "Просчеты"
    ManView,      // "Производство"
    Count
};

// The windows the main window opens. Each is shown modally and freed when its function returns;
// an empty function means the window is not part of the program yet.
struct MainWindows {
    std::function<void()> loadFromFile;
    std::function<void(bool allowEdit)> reportPreview; // the report centre's editable template preview
    std::function<void()> reportDesigner;
    std::function<void()> currency;
    std::function<void()> settings;
    std::function<void()> about;
    std::function<void()> offerBuffer;
    std::function<void()> offers; // reads the offers view mode
    std::function<void()> production;
};

// Why an action whose window is not connected is disabled: the work it waits for. Kept in one
// place, so that each line goes when its window arrives.
QString pendingWindowReason(MainAction action);

class MainWindowState {
public:
    // `checkAccess` asks for the password of an access slot (true when granted).
    MainWindowState(MainWindows windows, std::function<bool(int slot)> checkAccess);

    // The orders dataset has the production field "MANDATA".
    void setProductionDataPresent(bool present) { productionData_ = present; }

    bool enabled(MainAction action) const;
    // Why a disabled action cannot run; empty for an enabled one.
    QString disabledReason(MainAction action) const;
    // Runs the action's window; false when it is disabled or the access check refused.
    bool execute(MainAction action);

    // 0 orders, 1 calculations; read by the offer browser.
    int OffersViewMode() const { return offersViewMode_; }

    // Closing with constructions in the offer buffer asks first; false keeps the window open.
    static bool FormCloseQuery(int offerBufferCount, base::Prompt& prompt);

private:
    const std::function<void()>* plain(MainAction action) const;

    MainWindows windows_;
    std::function<bool(int slot)> checkAccess_;
    bool productionData_ = false;
    int offersViewMode_ = 0;
};

// The tray icon and minimising: minimising hides the window, a tray click toggles it unless
// another of the program's windows is active in front of it.
class TrayState {
public:
    bool windowVisible() const { return visible_; }
    void setWindowVisible(bool v) { visible_ = v; }
    void minimizeRequested() { visible_ = false; }
    // Returns true when the window's visibility changed (it is then also brought to the front).
    bool ClickOnTray(bool otherWindowActive);

private:
    bool visible_ = true;
};

// The help links and the local-mode notices disappear after the first 60 seconds.
class HelpLinksTimer {
public:
    static constexpr int IntervalMs = 60000;
    bool running() const { return running_; }
    bool linksVisible() const { return linksVisible_; }
    // Returns true when the links are to be hidden now (the first tick only).
    bool Timer2Timer();

private:
    bool running_ = true;
    bool linksVisible_ = true;
};

// "3.0 Сборка 424"
QString versionLabel(int buildNo);
// "№" + the update number and " ( " + the update date + " )", or "N/A" without an update number.
QString updateStampLabel(const std::optional<QString>& number, const std::optional<QString>& date);
// Label2 from the update rows of the reference data (params ids -1 and 0).
QString updateStampFromParams(data::TRMSRV& server);
// Application title with the database set number.
QString mainTitle(const QString& title, int serverSetNo);
QString trayTip(int serverSetNo);

// The tray balloon greets the user once per logon session: the marker lives in the session's
// runtime folder, which the system empties at logout. True when the balloon is due now.
bool firstStartThisLogon(const QString& runtimeFolder);
inline const QString kBalloonTitle = QStringLiteral("Программа расчета окон Ramoset");

inline const QString kBufferReloadQuestion =
    QStringLiteral("Содержимое папки буфера не пустое. Загрузить конструкции в буфер?");
// Offers the buffer files for reload, in the order they were buffered. `load` reloads one file into
// the offer buffer and returns whether it succeeded; a reloaded file is deleted, one that failed
// stays for the next start. The order header kept with the files goes into `header` first, so that
// the constructions are priced for their customer again. Returns the number of files reloaded.
int reloadBufferFiles(const QString& bufferFolder, bool ignoreBuffer, base::Prompt& prompt,
                      const std::function<bool(const QString& path)>& load,
                      panel::OrderHeaderVars* header = nullptr);

// The material the calculation prices arch bending with, or the defaults when it is missing.
struct ArchBendingMaterial {
    int Id = -1;
    double CostPrice = 15.0;
    double SalePrice = 25.0;
};

} // namespace app
