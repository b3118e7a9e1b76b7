// The catalogue and the editor wired into the logged-in program.
#include "app/ui/cataloguewiring.h"

#include "app/session.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/settingswiring.h"
#include "catalogue/constructionreload.h"
#include "catalogue/ui/modeleditorwindow.h"
#include "panel/panelsession.h"

#include <QApplication>
#include <exception>

namespace app {

CatalogueWiring::CatalogueWiring(Session& session, data::TRMSRV& server) : models(server) {
    try {
        models.refresh();
    } catch (const std::exception& e) {
        session.prompt().error(
            QStringLiteral("Каталог моделей недоступен: %1").arg(QString::fromUtf8(e.what())));
    }
}

std::function<void()> loadFromFileWindow(Session& session, const RunSettings& basics,
                                         catalogue::PerModelWindows& perModel) {
    return [&session, &basics, &perModel] {
        const QString name =
            basics.fileName(QStringLiteral("Загрузить конструкцию"),
                            QStringLiteral("Ramoset Model files or Bufer Files (*.rmm *.tmp)"), false);
        if (name.isEmpty())
            return;
        try {
            catalogue::ConstructionReloader(basics.panels.batch).openUserFile(name, perModel.reloadWindows());
        } catch (const catalogue::EConstructionFile& e) {
            session.prompt().error(e.message());
        }
    };
}

std::function<std::optional<int>()> chooseModelWindow(catalogue::ModelCatalogue& models,
                                                      const MainWindowRun& run) {
    return [&models, &run]() -> std::optional<int> {
        if (run.chooseModel)
            return run.chooseModel(models);
        return catalogue::ChooseCatalogueModel(models, QApplication::activeWindow());
    };
}

} // namespace app
