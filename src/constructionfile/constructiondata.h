#pragma once
// What a construction file holds besides the model and the panel's choices: the values of the
// per-model windows around the panel. Both construction readers, the current one and the one for
// the older format, fill these and report failure the same way.

#include "calculation/panelchoices.h"
#include "geometry/constructionsummary.h"
#include "geometry/modelgeometry.h"
#include "geometry/outline.h"

#include <QString>
#include <array>
#include <stdexcept>
#include <vector>

namespace catalogue {

// Values of the per-model windows around the panel that the file carries: the editor's picture,
// the sizes form and the partition dialog, the construction summary and the arch values.
struct ModelTypeSizes {
    std::array<int, 2> rectangle{};               // RSpinEdit1 (height), RSpinEdit2 (width)
    std::array<int, 13> polygon{};                // MSpinEdit1..MSpinEdit13; [8] is the point count
    std::vector<std::array<int, 3>> points;       // "_1SP"+k, "_2SP"+k, "_3SP"+k
    std::array<int, 6> balcony{};                 // BSpinEdit1..BSpinEdit6
    std::array<bool, 3> balconyWindows{};         // RadioButton1..RadioButton3
    std::array<int, 3> arch{};                    // ASpinEdit1..ASpinEdit3
    bool archSeamMullion = true;                  // ACheckBox1
    std::array<int, 4> partition{};               // TPeregf SpinEdit1..SpinEdit4; [2] is the bay count
    int partitionRadio1 = 0, partitionRadio2 = 0; // RadioGroup1, RadioGroup2 item indexes
    std::array<bool, 3> partitionChecks{};        // CheckBox1..CheckBox3
    std::vector<int> posts;                       // "_SP1"+k, k = 1..bays-1
    int circleRadius = 0;                         // KSpinEdit1

    bool operator==(const ModelTypeSizes&) const = default;
};

inline constexpr int kMaxPolygonPoints = 25;
// The editor's drawing: the cell finder works on at most 1000 segments; a file with ten times as
// many is damaged, and reading it would only cost time.
inline constexpr int kMaxEditorRows = 10 * geometry::MaxRecords;

struct ConstructionSideValues {
    int pictureWidth = 0, pictureHeight = 0; // the editor's drawing picture, pixels
    QString sizeText;                        // "1200x1400" or "непр."
    double width = 0, height = 0;            // mm
    double area = 0;                         // m²
    double ArchSideExtension = 0, ArchSeamMullionY = 0, ArchHeight = 0;
    ModelTypeSizes sizes;
    // The group markups the file was saved with; the current ones stay with the session.
    std::array<int, panel::kGroupCount> storedGroupMarkups{};

    bool operator==(const ConstructionSideValues&) const = default;
};

// The arch tab's sizes and the arch's own values, as the side values of a file carry them. A
// construction whose sizes make no arch keeps what the side values held.
void SetArchSideValues(ConstructionSideValues& side, const geometry::ArchSizes& arch);
// The arch tab's sizes a file was written with: ASpinEdit1 the height, 2 the width, 3 the height
// without the arch.
geometry::ArchSizes ArchSizesOf(const ModelTypeSizes& sizes);
// The balcony block's window choice the three radio buttons hold ("Левое окно", "Правое окно",
// "Оба окна"); a file written with more than one of them checked means both windows.
geometry::BalconyWindows BalconyWindowsOf(const std::array<bool, 3>& radios);
// The sizes form's values as a file carries them, for every tab: a stored construction is
// summed up, drawn and calculated from these when it is read back without its sizes form.
geometry::SizesFormValues SizesFormValuesOf(const ModelTypeSizes& sizes);
// The sizes of every tab of the form into the side values a file is written with; the arch's own
// values only for an arch (`modelType` 4), whose outline they describe.
void SetSizesFormSideValues(ConstructionSideValues& side, const geometry::SizesFormValues& form,
                            int modelType);

// Reading failed. The model, the choices and the side values are then untouched.
class EConstructionFile : public std::runtime_error {
public:
    enum class Kind { WrongFormat, NewerVersion, Damaged };
    EConstructionFile(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    Kind kind() const { return kind_; }
    // A newer file must not be stored back over its order item.
    bool newerVersion() const { return kind_ == Kind::NewerVersion; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

} // namespace catalogue
