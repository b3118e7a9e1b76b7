#pragma once
// Models of the catalogue as the geometry editor uses them: reading a model's rows, replaying its
// stored lines onto the outline the sizes form has built (the user confirms each line's size), and
// storing a model the user has drawn.

#include "catalogue/modelcatalogue.h"
#include "catalogue/modelgenerator.h"
#include "geometry/editorprompt.h"
#include "geometry/modelgeometry.h"
#include "geometry/outline.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace data {
class TRMSRV;
}

namespace catalogue {

// A model's catalogue row with its lines (ID order) and cells.
struct StoredModel {
    ModelRow Row;
    std::vector<StoredLine> Lines;
    std::vector<StoredCell> Cells;
};

// Empty when no catalogue row has this ID.
std::optional<StoredModel> ReadStoredModel(data::TRMSRV& server, int modelId);
// The catalogue model of that name, letter case ignored; empty when there is none.
std::optional<StoredModel> FindStoredModel(data::TRMSRV& server, const QString& name);

// Replays the stored lines onto the outline already in `m` (frame contours and the editor tables
// of the frame): mullions first, then the cells with their opening codes, then the lines standing
// on sashes, the shtulps and the hinge check. Each line's size is asked through `prompt`, its
// proposed value an equal division among the lines sharing its height. Returns false when the user
// cancelled a size entry or the hinge check refused the model; SizesCancelled is then set.
bool ReplayStoredModel(geometry::ModelGeometry& m, const StoredModel& model, geometry::EditorPrompt& prompt);

// The name prefix of a drawn model by type; a partition and unknown types have none.
QString ModelNamePrefix(int modelType);

// The sides the sizes form set for a drawn model.
struct DrawnModelSides {
    bool zright = false;   // RadioButton2
    bool zleft = false;    // RadioButton1
    bool archSeam = false; // ACheckBox1, taken as ZRIGHT of an arch
};

// The sides of a balcony block as its catalogue row keeps them: a window on both sides sets both,
// which is how reopening the model tells "Оба окна" from a block with one window.
void SetBalconySides(DrawnModelSides& sides, geometry::BalconyWindows windows);

// The rows stored for a drawn model: line records, frame contour edges with their radii, partition
// posts in model units, and one cell row per cell with its label anchor.
GeneratedModel DrawnModelRows(const geometry::ModelGeometry& m);

// Asks the user for the new model's name; the row holds the proposed one. False on cancel.
using NameModel = std::function<bool(ModelRow& row)>;

inline constexpr const char* kModelExistsMessage = "Такая модель уже существует!";

// True when the catalogue holds a model of this name, letter case ignored.
bool ModelNameExists(data::TRMSRV& server, const QString& name);
// The name as the catalogue keeps it: trimmed, upper case, at most 80 characters.
QString CatalogueModelName(const QString& typed);
// Writes a model's catalogue row, lines and cells in one go; a database error rolls the models
// database back and passes on.
void InsertModelRows(data::TRMSRV& server, const ModelRow& row, const GeneratedModel& rows);

// Stores the drawn model under a new catalogue key. Nothing is written when naming is cancelled
// (ModelId becomes 0). A name that exists already is told through `refused` and asked again (without
// `refused` the save is refused); on success ModelId, ModelName and ModelSaved are set. A database
// error rolls the models database back and passes on.
bool StoreDrawnModel(data::TRMSRV& server, geometry::ModelGeometry& m, const DrawnModelSides& sides,
                     const NameModel& name, const std::function<void(const QString&)>& refused = {});

// Generated standard models go into the catalogue under their configuration text; a text already
// stored is not stored again.
class CatalogueModelStore : public GeneratedModelStore {
public:
    explicit CatalogueModelStore(data::TRMSRV& server) : server_(server) {}
    bool store(const GeneratedModel& model) override;

private:
    data::TRMSRV& server_;
};

// What "Загрузить" generates a missing standard model with: builds it on a scratch model of its
// own (the construction being edited stays as it is) and stores it in the catalogue.
ModelCatalogue::Generator StandardModelGenerator(data::TRMSRV& server);

} // namespace catalogue
