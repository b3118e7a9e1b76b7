#pragma once
// The production side of cutting: how many pieces of a construction go into a rack batch, the
// cutting job of one profile entry of a batch, and what its result means for the profile's
// figures and the leftover table.
//
// UR of an optimised profile is read as one thing everywhere: the trim allowance, the
// millimetres a bar end loses when it is squared. The optimiser takes it off the start of every
// bar; a remainder keeps (remainder − UR) usable millimetres when it is stored as a leftover; and
// the profile's second stock length, which the catalogue gives as its usable length, goes to the
// job sheet with UR added (the bar as bought).

#include "platform/optimiser/optimiser.h"

#include <QString>
#include <optional>
#include <vector>

namespace orders {

// The cell rule of a rack batch. A batch holds A frame cells and B sash cells; a piece takes F
// frame and S sash cells. Returns how many of the R pieces left go into the batch (0: open a new
// batch), aiming at C cells and never above C + D.
int BatchQuantity(int R, int A, int B, int C, int D, int F, int S);
// Whether one piece fits an empty batch at all; a piece that does not is refused, since a new
// batch would not take it either.
bool PieceFitsEmptyBatch(int C, int D, int F, int S);

// Settings of the cutting that are ours (the optimiser of the original kept them itself).
struct CuttingSettings {
    int kerf = 4;            // saw kerf, mm
    int leftoverStep = 100;  // "Шаг обрезков": leftovers are booked in multiples of it
    int minLeftover = 300;   // smallest remainder kept as a leftover, at least one step
    int forbiddenFrom = 0;   // remainders in [forbiddenFrom, forbiddenTo) are to be avoided
    int forbiddenTo = 0;
    bool doubleCut = false;  // "рез в два профиля"
    int effectiveMinLeftover() const { return std::max(minLeftover, std::max(1, leftoverStep)); }
};

// A piece row of a profile entry's sheet.
struct CutPiece {
    int length = 0;
    int quantity = 1;
    int row = 0; // the row of the sheet, handed back in the patterns
};

// A stored leftover row of the profile, colour and side being cut.
struct StoredLeftover {
    long long id = 0;
    int length = 0;
    int quantity = 0;
    QString mark;
};

// The profile row the entry is cut for (optimised profiles table).
struct CutProfile {
    QString zLength; // stock lengths joined by "-", the standard bar first
    int unGroup = 0;
    int ur = 0;      // trim allowance, mm
};

// The stock lengths of ZLength in order; the second gets UR added. Texts that are not whole
// positive numbers are left out.
std::vector<int> StockLengths(const CutProfile& profile);
// Double cut for a profile: the setting or the tens digit of UnGroup being 1, unless the units
// digit is 1.
bool DoubleCutFor(const CutProfile& profile, bool setting);

optimiser::Job MakeCuttingJob(const std::vector<CutPiece>& pieces, const CutProfile& profile,
                              const std::vector<StoredLeftover>& leftovers, const CuttingSettings& settings);

// Figures 1..7 of a profile entry (index 0, 8 and 9 stay 0).
struct ProfileFigures {
    double value[10] = {};
};

// A leftover to book: `bars` bars of `length` mm. Never zero or negative.
struct LeftoverBooking {
    int length = 0;
    int bars = 0;
};
// Stored leftovers taken: `bars` of the row `id`.
struct LeftoverTake {
    long long id = 0;
    int bars = 0;
};

struct CuttingOutcome {
    ProfileFigures figures;
    std::vector<LeftoverBooking> bookings; // merged by length
    std::vector<LeftoverTake> takes;
    int bars = 0;
    double wastePercent = 0;        // everything not a piece, of the bars used
    double wasteKeepingPercent = 0; // the same without the remainders kept as leftovers
};

// Reads a result: new bars in figures 2 and 3, stored leftovers in 4 and 5, remainders that
// leave a usable length in 6 and 7; the leftover made of a remainder r is
// floor((r − UR) / step) × step when that is at least the smallest usable leftover.
CuttingOutcome ReadCuttingResult(const optimiser::Job& job, const optimiser::Result& result, const CutProfile& profile,
                                 const std::vector<StoredLeftover>& leftovers, const CuttingSettings& settings,
                                 double pieceMetres);

// The length booked for a remainder, or nullopt when it is not worth keeping.
std::optional<int> LeftoverLength(int remainder, int ur, const CuttingSettings& settings);

} // namespace orders
