#pragma once
// After login: builds the main window on the session's modules and runs it as the working loop.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace report {
class PreparedReport;
}
namespace orders {
class BatchProgress;
class OrderBrowserWindow;
} // namespace orders
namespace catalogue {
class ModelCatalogue;
class ReloadWindows;
} // namespace catalogue

namespace app {

class MainWindow;
class Session;

struct MainWindowRun {
    int buildNo = 0;
    bool ignoreBuffer = false; // the login window's "Игнорировать временные файлы буфера"
    bool autoHide = false;   // start hidden in the tray (or minimised without one)
    bool unattended = false; // batch run: nobody works in the window, so it is not shown

    // Replace the file dialogs and the report preview (tests); empty: the real dialogs.
    std::function<QString(const QString& caption, const QString& filter, bool save)> fileName{};
    std::function<void(const report::PreparedReport&)> showReport{};
    // Called with the main window once it exists, before its loop starts (tests drive it from here).
    std::function<void(MainWindow&)> started{};
    // Replace the editor the first construction of a batch change shows, the progress window of
    // batch runs and the answers to text inputs (tests); empty: the real windows.
    std::function<void(catalogue::ReloadWindows&)> batchEditor{};
    std::function<std::unique_ptr<orders::BatchProgress>()> batchProgress{};
    std::function<std::optional<QString>(const QString& caption, const QString& label)> input{};
    // Replaces the model choice of "Изменить модель" (tests); empty: the real dialog.
    std::function<std::optional<int>(catalogue::ModelCatalogue&)> chooseModel{};
    // Called with the order browser once it is shown (tests drive it from here).
    std::function<void(orders::OrderBrowserWindow&)> browserShown{};
    // Tests look at the window built on the session instead of running it.
    std::function<void(MainWindow&)> inspect{};
};

// Returns when the user closes the main window; the registry settings are saved by then.
void runMainWindow(Session& session, const MainWindowRun& run);

} // namespace app
