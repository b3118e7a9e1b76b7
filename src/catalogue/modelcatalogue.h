#pragma once
// The model catalogue: the models stored in the user's models database, kept in name order, with
// the name and sash-count filters, the incremental search, the current model's thumbnail rows,
// deletion and the purge of generated standard models.

#include "geometry/arcdrawing.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace data {
class TRMSRV;
}

namespace catalogue {

struct ModelRow {
    int ID = 0;
    QString NAME;
    int TIP = 0;    // model type
    int COLSTV = 0; // cell count
    int TYP = 0;
    int ZRIGHT = 0;
    int ZLEFT = 0;
};

struct CatalogueFilter {
    enum class NameMode { Contains, StartsWith };
    bool nameOn = false; // "Фильтр" of the name
    QString nameText;
    NameMode nameMode = NameMode::StartsWith;
    bool sashOn = false; // "Фильтр" of the sash count
    int sashCount = 1;

    bool active() const { return nameOn || sashOn; }
    bool accepts(const ModelRow& row) const;
};

// What "Загрузить" found for the typed name.
struct LoadDecision {
    std::optional<int> modelId; // the model to open
    QString error;              // shown to the user when no model is opened
    bool generated = false;     // the model was made from the configuration text just now
};

class ModelCatalogue {
public:
    // Builds a standard model from a configuration text and stores it; false for an invalid text.
    using Generator = std::function<bool(const QString& text)>;

    explicit ModelCatalogue(data::TRMSRV& server);

    // Rereads the catalogue from the database, staying on the current model when it is still there.
    void refresh();

    // The visible rows in name order.
    const std::vector<ModelRow>& rows() const { return visible_; }
    int count() const { return int(visible_.size()); }
    bool isEmpty() const { return visible_.empty(); }
    // Index of the current row among the visible rows, -1 on an empty catalogue.
    int currentIndex() const { return current_; }
    const ModelRow* current() const;
    void setCurrentIndex(int index);

    const CatalogueFilter& filter() const { return filter_; }
    // Re-applies the filter and keeps the current model when it still passes it.
    void setFilter(const CatalogueFilter& filter);
    bool filtered() const { return filter_.active(); }

    // Moves to the first name at or after `text` in name order (the search field).
    void findNearest(const QString& text);
    // Moves to the visible model of that name, letter case ignored; false leaves the cursor.
    bool locate(const QString& name);

    // Thumbnail rows of a model.
    std::vector<geometry::CatalogueLine> lines(int modelId) const;
    std::vector<geometry::CatalogueMark> marks(int modelId) const;

    // The "Загрузить" decision for the search text: a stored model, a standard model generated
    // from the text, or the message that explains why nothing opens.
    LoadDecision resolveLoad(const QString& text, const Generator& generate);

    // Gives the current model a new name; false (nothing changed) when another model has it.
    bool renameCurrent(const QString& name);
    // Deletes the current model with its lines and corners.
    void deleteCurrent();
    // Removes a model's lines and corners.
    void DeleteParents(int modelId);
    // Deletes every generated standard model (names starting "1F", "1O", "1P", "1D" that read as a
    // configuration text) and every
    // line and corner row whose model no longer exists. Returns the number of models deleted.
    int purgeStandardModels();

private:
    void applyFilter(std::optional<int> keepId);
    void commit();

    data::TRMSRV& server_;
    std::vector<ModelRow> all_;
    std::vector<ModelRow> visible_;
    CatalogueFilter filter_;
    int current_ = -1;
};

// The name order of the catalogue.
bool catalogueNameLess(const QString& a, const QString& b);

} // namespace catalogue
