#pragma once
// The partition ("Перегородка"): a wall of glazed bays between posts with an optional gap above.
// The dialog's fields live in PartitionParams; BuildPartition turns them into the outline, the
// inner posts as model lines and the posts and rails as ExtraLines in millimetres.

#include "geometry/modelgeometry.h"

#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace geometry {

struct PartitionParams {
    int Height = 1000; // "Высота"
    int Width = 1000;  // "Ширина"
    int N = 1;         // number of bays
    int Dy = 0;        // gap above the partition
    bool LeftPost = true, RightPost = true;
    bool LeftOuter = true, RightOuter = true; // "Крайняя" (else "Внутренняя")
    bool Solid = true;                        // "Цельный низ/верх"
    std::vector<int> BayWidths;               // bays 1..N-1; the last bay takes the rest
};

enum class PartitionField { Height, Width, N, Dy };

// The dialog's logic: typed values, the bay fields that follow N, "Равномерно".
class PartitionState {
public:
    PartitionParams params;

    // Returns the message when the typed value is refused; nothing changes then.
    std::optional<QString> setField(PartitionField f, const QString& typed);
    std::optional<QString> setBayWidth(int bay, const QString& typed); // 1-based
    // Keeps N - 1 bay fields: extra ones go, missing ones come with 0.
    void setN(int n);
    // "Равномерно": every bay field gets W div N.
    void Even();
    // Closing without OK abandons the model.
    static void cancel(ModelGeometry& m);
};

struct PartitionResult {
    double Area = 0; // m²
    double Width = 0, Height = 0;
    QSize Picture;
};

// Builds the partition into the model. Refuses (with the message, model unchanged) bay widths
// that run past the partition's width or sizes out of range.
std::optional<PartitionResult> BuildPartition(ModelGeometry& m, const PartitionParams& p,
                                              QString* message = nullptr);

} // namespace geometry
