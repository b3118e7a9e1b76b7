#pragma once
// How the geometry editor's logic asks the user: the size of a new line on a segment, the side of
// a shtulp, error messages. The window answers with dialogs; tests and generators answer in code.

#include "geometry/geometrykernel.h"

#include <QString>
#include <optional>

namespace geometry {

// One size entry: the position of the new line on a segment, in millimetres from its first point.
struct SizeRequest {
    int SegmentId = 0;
    int Length = 0;    // whole segment length - 1, as the entry works with it
    int Maximum = 0;   // Length + 1
    int Default = 0;   // proposed value
    Segment Dimension; // from the segment's first point to the candidate point (model units)
};

// The shtulp dialog's answers.
enum ShtulpSide { ShtulpLeft = 0, ShtulpRight = 1, ShtulpNone = 2 };

class EditorPrompt {
public:
    virtual ~EditorPrompt() = default;
    // Empty when the entry was cancelled.
    virtual std::optional<int> askSize(const SizeRequest& request) = 0;
    virtual void error(const QString& message) = 0;
    // "Левый", "Правый" or "Импост"; a side that is not possible is not offered.
    virtual ShtulpSide chooseShtulp(const Segment& line, bool leftPossible, bool rightPossible) {
        (void)line;
        (void)leftPossible;
        (void)rightPossible;
        return ShtulpNone;
    }
    // Shows (or stops showing) a line the question or message is about.
    virtual void highlight(const Segment& line, bool on) {
        (void)line;
        (void)on;
    }
    // The drawing changed and should be painted again.
    virtual void redraw() {}
};

} // namespace geometry
