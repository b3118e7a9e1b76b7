#pragma once
// The choices a glass cutting export asks for: glass type, cells per trolley, where numbering
// starts and whether positions stay grouped. Cells and the ungroup switch are remembered in the
// registry between uses.

#include <QString>
#include <QStringList>

namespace settings {
class Registry;
}

namespace reports {

class GlassCuttingOptions {
public:
    static inline const QString kRegistryKey = QStringLiteral("\\Software\\K\\Sklarix");
    static constexpr int kMaxCells = 1000;
    static constexpr int kMaxStart = 1000;

    QStringList glassTypes;
    // Which panels the dialog shows; the calling script decides.
    bool showCells = false;
    bool showUngroup = false;
    bool showStart = false;

    int selectedType() const { return selectedType_; }
    QString selectedGlassType() const;
    int cells() const { return cells_; }
    bool ungroupPositions() const { return ungroup_; }
    int startTrolley() const { return startTrolley_; }
    int startCell() const { return startCell_; }

    // Out-of-range values are brought into range, as the spin boxes do.
    void setSelectedType(int index);
    void setCells(int value);
    void setUngroupPositions(bool value) { ungroup_ = value; }
    void setStartTrolley(int value);
    void setStartCell(int value);

    // Reads the remembered values when the key exists; unreadable values keep the defaults.
    void FormCreate(const settings::Registry& registry);
    // The first glass type is selected whenever the dialog is shown.
    void FormShow();
    // Writes the remembered values, creating the key, whichever button closed the dialog.
    // False when the registry file cannot be written.
    bool FormDestroy(settings::Registry& registry) const;

private:
    int selectedType_ = -1;
    int cells_ = 0;
    bool ungroup_ = false;
    int startTrolley_ = 1;
    int startCell_ = 1;
};

} // namespace reports
