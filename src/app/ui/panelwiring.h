#pragma once
// The construction panels in the logged-in program: the session's panels and the per-model
// windows they open with, the dialogs "Валюта" and "Настройки", and the headless reading of
// stored constructions that production and the exports share.

#include "app/ui/sessionpanels.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace panel {
struct PanelSessionState;
}

namespace app {

class Session;
struct CatalogueWiring;
struct MainWindowRun;
struct MainWindows;
struct RunSettings;

struct PanelWiring {
    PanelWiring(Session& session, const MainWindowRun& run, const RunSettings& basics,
                CatalogueWiring& catalogueWiring);
    PanelWiring(const PanelWiring&) = delete;
    PanelWiring& operator=(const PanelWiring&) = delete;

    // The panels' own buttons open these; the main window's menu sets them later.
    std::function<void()> currencyDialog;
    std::function<void()> settingsDialog;
    std::function<void()> bufferWindow; // made once the order windows exist
    // The requisites "Настройки" prints on documents for this run.
    QString firmRequisites;
    const QString referenceUpdate;
    std::unique_ptr<SessionPanels> sessionPanels; // none without the client data module
    // Without the client data module there is no panel: the editor alone.
    catalogue::PerModelWindows bare;
    catalogue::PerModelWindows& perModel;

    orders::BufferRecalculator* recalculator() const {
        return sessionPanels ? &sessionPanels->recalculator() : nullptr;
    }
    // Reads a stored construction into the per-model windows without showing them and frees them.
    std::function<void(const QByteArray&)> reader(panel::PanelSessionState& panels);
};

// "Валюта" and "Настройки" of the main window's menu, which the panels open as well.
void wirePanelWindows(PanelWiring& wiring, Session& session, RunSettings& basics, MainWindows& windows);

} // namespace app
