#pragma once
// The catalogue and the editor in the logged-in program: the model catalogue, the construction
// being edited, "Загрузить конструкцию" and the model choice of the batch changes.

#include "catalogue/modelcatalogue.h"
#include "geometry/modelgeometry.h"

#include <functional>
#include <optional>

namespace catalogue {
class PerModelWindows;
}

namespace app {

class Session;
struct MainWindowRun;
struct RunSettings;

struct CatalogueWiring {
    // The catalogue is read at once; when it cannot be, the user is told and it stays empty.
    CatalogueWiring(Session& session, data::TRMSRV& server);
    CatalogueWiring(const CatalogueWiring&) = delete;
    CatalogueWiring& operator=(const CatalogueWiring&) = delete;

    catalogue::ModelCatalogue models;
    // The construction being edited lives while the main window runs; the per-model windows work on it.
    geometry::ModelGeometry model;
};

// "Загрузить конструкцию": a construction file of the current format, opened in the editor and
// the panel.
std::function<void()> loadFromFileWindow(Session& session, const RunSettings& basics,
                                         catalogue::PerModelWindows& perModel);

// "Изменить модель" of the batch changes: the run's choice (tests) or the catalogue's dialog.
std::function<std::optional<int>()> chooseModelWindow(catalogue::ModelCatalogue& models,
                                                      const MainWindowRun& run);

} // namespace app
