#pragma once
// The geometry editor's line placing: the tools, the candidate line that follows the pointer
// between the nearest segments on either side, the size entry that fixes its exact position in
// millimetres, the placement that splits the segments it ends on, and undo. Generators drive the
// same machinery with positions they compute (MoveTo + AddImpExecute).
//
// Positions are model units; the window converts its pixels (3 per unit) before calling.

#include "geometry/editorprompt.h"
#include "geometry/modelgeometry.h"

#include <QString>
#include <optional>
#include <vector>

namespace geometry {

// The balcony block's sill, from the sizes form: a horizontal line placed exactly at the sill of
// the windows is moved 1 mm up so that it does not meet the door's threshold.
struct BalconySill {
    bool Left = false, Right = false;
    double LeftHeight = 0, RightHeight = 0; // mm
    double DoorHeight = 0;                  // mm
    int OpeningCells = 0;                   // stored cells with any opening bit
};

// The size entry's own logic ("Введите размер в мм."): a whole number of millimetres in 0..Maximum.
class SizeEntryState {
public:
    SizeEntryState(int length, int divisor);
    int maximum() const { return maximum_; }
    int value() const { return value_; }
    QString totalText() const; // "Длина всего отрезка " + length + 1
    // Buttons "2".."5": an equal share of the segment.
    void divide(int n);
    // Button "-": the rest of the segment.
    void complement() { value_ = maximum_ - value_; }
    // Returns the message when the text is not a whole number in range; the value stays then.
    std::optional<QString> setText(const QString& typed);

private:
    int maximum_ = 0;
    int value_ = 0;
};

class LinePlacer {
public:
    explicit LinePlacer(ModelGeometry& model);

    ModelGeometry& model() { return m_; }

    // --- Tools --------------------------------------------------------------------------------
    void X_lineExecute() { m_.DrawTool = 1; }
    void y_lineExecute() { m_.DrawTool = 2; }
    // Slanted tool; the angle text is taken when it is a whole number (reduced to 0..179).
    // Returns false when the text was not taken.
    bool C_lineExecute(const QString& angleText);
    // Right button held with the slanted tool: one degree on, 179 continues at 0.
    void RotateStep();

    // --- Candidate ----------------------------------------------------------------------------
    // Recomputes the candidate through the model point for the current tool.
    void MoveTo(Point p);
    // The same from editor pixels (3 per model unit).
    void Movef(double px, double py) { MoveTo({px / 3, py / 3}); }
    bool hasCandidate() const { return m_.CandidateHitIds[0] >= 0 && m_.CandidateHitIds[1] >= 0; }
    // "px py" of the last pointer position, for the window caption.
    QString caption() const { return caption_; }

    // --- Placement ----------------------------------------------------------------------------
    // Places the candidate after asking its position on the segment(s) it ends on. False when
    // nothing was placed (no candidate, entry cancelled, refused).
    bool Place(EditorPrompt& prompt);
    // Places the candidate as it stands, without sizes and without an undo step.
    bool AddImpExecute();
    // Undo of the last placement; false when there is nothing to undo.
    bool CanceldExecute();

    int EnteredSize = 0;
    int SizeDefaultDivisor = 2;
    // The size entry proposes equal parts of the segment (the replay of stored models) instead of
    // the place the user pointed at.
    bool ProposeEqualParts = false;
    bool ExtraDrawingSizes = false; // setting CfgExtraDrawingSizes
    std::optional<BalconySill> Sill;
    // Glazing-bar placement in BarDrawMode marks the cells it crosses; mullions never do.

private:
    struct Split {
        int NewId = 0;
        double Angle = 0;
    };
    struct UndoStep {
        bool BarLine = false;
        int NodeIds[2] = {0, 0};
    };

    std::optional<int> askSize(EditorPrompt& prompt, int segmentId, Point candidatePoint);
    bool insideOpeningCell(Point mid) const;
    // Splits segment `id` at p; returns the new piece's ID and the angle to the new line.
    Split splitAt(int id, Point p, const Segment& line);
    void swapCandidate();
    // Returns the number of segment rows appended.
    int commit(bool placement);

    ModelGeometry& m_;
    Point pointer_;
    QString caption_;
    std::vector<UndoStep> undo_;
    bool captureNext_ = false; // the sill line's rows go to CaptureIds and CapturePoints
};

} // namespace geometry
