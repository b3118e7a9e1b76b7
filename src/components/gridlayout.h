#pragma once
// A grid's column layout (order, widths, index order) kept per user in the registry under
// "\Software\K\Vov\<program>\<form>\<grid>\<profile>", and a text file "<form>_<grid>.ini" in the
// current folder that overrides order and widths. Registry and file errors are ignored: the grid
// keeps what was applied so far.

#include "gridcolumns.h"
#include "platform/settings/registry.h"

#include <QLoggingCategory>
#include <QString>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcComponents)

namespace components {

// Where the layouts of one run are kept. The profile text is set by the client data module and
// read at every load and save ("-1" until it is set).
struct GridLayoutContext {
    settings::Registry* registry = nullptr;
    QString programName;   // the program file's name without folder
    QString currentFolder; // where override files are looked for
    std::function<QString()> profile;
};

QString gridLayoutKey(const QString& programName, const QString& formName, const QString& gridName,
                      const QString& profile);
QString gridLayoutOverrideFile(const QString& formName, const QString& gridName);

// One line of an override file: the name up to the first comma and the width after it. Comment
// lines ("//...") give nothing; a width that is not an integer gives no width.
struct LayoutOverrideLine {
    QString name;
    std::optional<int> width;
};
std::optional<LayoutOverrideLine> parseLayoutOverrideLine(const QString& line);

class GridLayout {
public:
    GridLayout(QString formName, QString gridName)
        : formName_(std::move(formName)), gridName_(std::move(gridName)) {}

    // Applies the registry layout, then the override file; marks the layout loaded.
    void load(const GridLayoutContext& ctx, TDBGridColumns& columns);
    // Writes the layout, only once it has been loaded.
    void save(const GridLayoutContext& ctx, const TDBGridColumns& columns) const;
    bool LayoutLoaded() const { return loaded_; }

    static void loadFromRegistry(settings::Registry& reg, const QString& key, TDBGridColumns& columns);
    static void applyOverride(const QString& filePath, TDBGridColumns& columns);
    // The same over the file's bytes (filePath only names it in the log).
    static void applyOverrideText(const QByteArray& bytes, TDBGridColumns& columns, const QString& filePath = {});
    static void saveToRegistry(settings::Registry& reg, const QString& key, const TDBGridColumns& columns);

private:
    QString formName_;
    QString gridName_;
    bool loaded_ = false;
};

} // namespace components
