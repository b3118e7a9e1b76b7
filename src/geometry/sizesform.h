#pragma once
// State of the "Создание конструкции" form: the sizes of every tab, the chosen tab, the order in
// which sizes are typed and the polygon's intermediate points. OK builds the outline of the active
// tab into the model. Typed values are checked here, so a wrong number gets a message and changes
// nothing; the window only shows this state.

#include "geometry/canvas.h"
#include "geometry/constructionsummary.h"
#include "geometry/modelgeometry.h"
#include "geometry/outline.h"

#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace settings {
class Registry;
}

namespace geometry {

// Every size field of the form, by the name of the edit it stands for.
enum class SizesField {
    RWidth,        // RSpinEdit2 "Ширина"
    RHeight,       // RSpinEdit1 "Высота"
    BLeftHeight,   // BSpinEdit1
    BLeftWidth,    // BSpinEdit2
    BRightHeight,  // BSpinEdit3
    BRightWidth,   // BSpinEdit4
    BDoorHeight,   // BSpinEdit5
    BDoorWidth,    // BSpinEdit6
    MTopLeftX,     // MSpinEdit1
    MTopLeftY,     // MSpinEdit2
    MBottomLeftX,  // MSpinEdit3
    MBottomLeftY,  // MSpinEdit4
    MBottomRightX, // MSpinEdit5
    MBottomRightY, // MSpinEdit6
    MTopRightX,    // MSpinEdit7
    MTopRightY,    // MSpinEdit8
    MLeftRadius,   // MSpinEdit10
    MRightRadius,  // MSpinEdit11
    MBottomRadius, // MSpinEdit12
    MTopRadius,    // MSpinEdit13
    MPointCount,   // MSpinEdit9 "Промежуточные"
    AHeight,       // ASpinEdit1 "Габаритная высота"
    AWidth,        // ASpinEdit2 "Габаритная ширина"
    ARectHeight,   // ASpinEdit3 "Высота окна без арки"
    KRadius,       // KSpinEdit1 "Радиус"
};

// Which value of an intermediate point an edit holds.
enum class PointValue { X, Y, R };

struct FieldRange {
    std::optional<double> Min, Max; // no limit when empty
};

// What OK did.
struct SizesAcceptResult {
    bool Ok = false;
    QString Message; // why the outline was refused
    QSize Picture;   // new size of the editor's picture
    ArchOutline Arch;
    ConstructionSummary Summary;
};

class SizesFormState {
public:
    static constexpr int MaxIntermediatePoints = 25;
    static constexpr const char* CircleFailure = "Невозможно провести окружность через промежуточные точки!";

    SizesFormState();

    // --- Tabs ---------------------------------------------------------------------------------
    int activeTab() const { return activeTab_; }
    // False when the tab is hidden or unknown.
    bool setActiveTab(int tag);
    bool tabVisible(int tag) const;
    std::vector<int> visibleTabs() const;
    // Shows only the tab of the model type. For a balcony block the window choice comes from the
    // catalogue row and cannot be changed, unless the loader changes the sides itself.
    void SetByModelTIP(int modelType, bool zleft, bool zright, bool batchChangesSides = false);

    // --- Values -------------------------------------------------------------------------------
    double value(SizesField f) const;
    FieldRange range(SizesField f) const;
    // Parses a typed value ("," or "."), checks its range and stores it. Returns the message for
    // the user when the value is refused; nothing changes then.
    std::optional<QString> setField(SizesField f, const QString& typed);
    std::optional<QString> setPointField(int point, PointValue which, const QString& typed);

    BalconyWindows balconyWindows() const { return values_.Balcony.Windows; }
    bool balconyWindowsEnabled() const { return balconyWindowsEnabled_; }
    void setBalconyWindows(BalconyWindows w);
    bool leftWindowEnabled() const { return values_.Balcony.hasLeft(); }
    bool rightWindowEnabled() const { return values_.Balcony.hasRight(); }

    bool seamMullion() const { return values_.Arch.SeamMullion; }
    void setSeamMullion(bool on) { values_.Arch.SeamMullion = on; }

    int intermediateCount() const { return static_cast<int>(values_.Polygon.Intermediate.size()); }
    const PolygonPoint& intermediatePoint(int n) const; // 1-based
    // Removes the points above the count or adds new ones at the last remaining point (the
    // top-left corner when none remains). False for a count outside 0..25.
    bool setIntermediateCount(int count);
    // "Провести окружность": replaces the intermediate points by one arc from corner to corner.
    // Returns the message when no circle passes through them; nothing changes then.
    std::optional<QString> drawCircleThroughPoints();

    const SizesFormValues& values() const { return values_; }

    // --- Input order --------------------------------------------------------------------------
    bool heightFirst() const { return heightFirst_; }
    void setHeightFirst(bool on) { heightFirst_ = on; }
    // The size fields of a tab in the order Enter moves through them.
    std::vector<SizesField> fieldOrder(int tag) const;
    static QString registryKey(int clientNumber);
    // Reads the stored order without creating the key; the default (width first) stays when absent.
    void loadOrder(const settings::Registry& registry, int clientNumber);
    void storeOrder(settings::Registry& registry, int clientNumber) const;

    // --- Closing ------------------------------------------------------------------------------
    // OK: builds the outline of the active tab, sets ModelType and fills the summary. A refused
    // outline leaves the model as it was and returns the message.
    SizesAcceptResult accept(ModelGeometry& m, QSize picture) const;
    // Closing without OK abandons the model in the editor.
    static void cancel(ModelGeometry& m);

    // --- Preview ------------------------------------------------------------------------------
    // Draws the tab's shape so that its larger extent fits 180 pixels with a 10-pixel margin;
    // returns the bitmap size (empty when nothing could be drawn).
    QSize drawPreview(Canvas& canvas, int tag) const;
    QSize previewSize(int tag) const;

private:
    double& slot(SizesField f);
    void clampArch();

    SizesFormValues values_;
    int activeTab_ = TabRectangle;
    std::vector<int> visible_;
    bool balconyWindowsEnabled_ = true;
    bool heightFirst_ = false;
    double scratch_ = 0; // target for fields without a value of their own
};

} // namespace geometry
