/*
 * Finds mullions shared by two turning sashes, first to let the user put a shtulp on them and
 * second to reject two sashes hinged on the same one. Both checks collect vertical box sides of
 * turning cells as entries, let pair() keep those with an opposite counterpart, and then go
 * through the survivors with the prompt. They differ in which side of the box a turn direction
 * contributes. The cells and their opening codes have to be in the model beforehand.
 */
#include "geometry/shtulps.h"

#include "geometry/geometrykernel.h"

#include <vector>

namespace geometry {

namespace {

// A vertical side of a cell's box that may meet the side of another cell.
struct SideEntry {
    Segment side;
    // a marks a side contributed by a left-turning cell, b one by a right-turning cell; a cell
    // with both turn bits can yield an entry for each.
    bool a = false, b = false;
    // Cell numbers; partner stays 0 until pair() finds a match.
    int own = 0, partner = 0;
};

// Comparing the ends in order is enough: both callers build their sides from MinY to MaxY.
bool sameExactly(const Segment& p, const Segment& q) {
    return p.X1 == q.X1 && p.Y1 == q.Y1 && p.X2 == q.X2 && p.Y2 == q.Y2;
}

bool sameEitherWay(const LineRecord& l, const Segment& s) {
    return (cmp(l.X1, s.X1) && cmp(l.Y1, s.Y1) && cmp(l.X2, s.X2) && cmp(l.Y2, s.Y2)) ||
           (cmp(l.X1, s.X2) && cmp(l.Y1, s.Y2) && cmp(l.X2, s.X1) && cmp(l.Y2, s.Y1));
}

// An entry survives when a later entry on exactly the same side has the opposite flag.
void pair(std::vector<SideEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool matched = false;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (!sameExactly(entries[i].side, entries[j].side)) {
                continue;
            }
            // Of two entries on one side, the later finds nothing after it and is cleared below,
            // so the two cells are handled once, through the one with the lower number.
            matched = true;
            const bool a = entries[i].a && entries[j].b;
            const bool b = entries[i].b && entries[j].a;
            entries[i].a = a;
            entries[i].b = b;
            entries[i].partner = entries[j].own;
        }
        if (!matched) {
            entries[i].a = entries[i].b = false;
        }
    }
}

bool turns(byte code) {
    return (code & (OpeningTurnLeft | OpeningTurnRight)) != 0;
}

} // namespace

void SetupShtulp(ModelGeometry& m, EditorPrompt& prompt) {
    for (int i = 1; i <= m.LineCount; ++i) {
        m.LineRecords[i].Shtulp = 0;
    }
    m.ResetCellNumberMap();
    std::vector<SideEntry> entries;
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        const byte code = m.OpeningCode[c];
        const auto box = turns(code) ? GetDimOfSTVORKA(m, c) : std::nullopt;
        if (!box) {
            continue;
        }
        const auto add = [&](const Segment& side, bool a, bool b) {
            // A side counts only where a model line coincides with it, in either direction.
            for (int i = 1; i <= m.LineCount; ++i) {
                if (sameEitherWay(m.LineRecords[i], side)) {
                    entries.push_back({side, a, b, c, 0});
                }
            }
        };
        if (code & OpeningTurnLeft) {
            add({box->MaxX, box->MinY, box->MaxX, box->MaxY}, true, false);
        }
        if (code & OpeningTurnRight) {
            add({box->MinX, box->MinY, box->MinX, box->MaxY}, false, true);
        }
    }
    pair(entries);
    for (const SideEntry& e : entries) {
        if (!e.a && !e.b) {
            continue;
        }
        prompt.highlight(e.side, true);
        // The sash that carries the shtulp must not tilt.
        const bool left = (m.OpeningCode[e.own] & OpeningTilt) == 0;
        const bool right = (m.OpeningCode[e.partner] & OpeningTilt) == 0;
        ShtulpSide choice = ShtulpNone;
        if (left || right) {
            choice = prompt.chooseShtulp(e.side, left, right);
            // A side that was not offered cannot be taken.
            if ((choice == ShtulpLeft && !left) || (choice == ShtulpRight && !right)) {
                choice = ShtulpNone;
            }
        }
        prompt.highlight(e.side, false);
        if (choice == ShtulpNone) {
            prompt.redraw();
            continue;
        }
        // Cell1 takes the sash that carries the shtulp. With own = 1, partner = 2 and ShtulpRight,
        // Cell1 is 2, Cell2 is 1 and CellNumberMap[2] becomes 1.
        for (int i = 1; i <= m.LineCount; ++i) {
            LineRecord& line = m.LineRecords[i];
            if (!sameEitherWay(line, e.side)) {
                continue;
            }
            line.Cell1 = choice == ShtulpLeft ? e.own : e.partner;
            line.Cell2 = choice == ShtulpLeft ? e.partner : e.own;
            m.CellNumberMap[line.Cell1] = line.Cell2;
            line.Shtulp = 1;
        }
        prompt.redraw();
    }
}

bool CheckPOS(ModelGeometry& m, EditorPrompt& prompt) {
    std::vector<SideEntry> entries;
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        const byte code = m.OpeningCode[c];
        const auto box = turns(code) ? GetDimOfSTVORKA(m, c) : std::nullopt;
        if (!box) {
            continue;
        }
        // The sides are swapped compared with SetupShtulp: a right turn gives MaxX and a left turn
        // MinX, the hinge sides. Model lines are not consulted here.
        if (code & OpeningTurnRight) {
            entries.push_back({{box->MaxX, box->MinY, box->MaxX, box->MaxY}, false, true, c, 0});
        }
        if (code & OpeningTurnLeft) {
            entries.push_back({{box->MinX, box->MinY, box->MinX, box->MaxY}, true, false, c, 0});
        }
    }
    pair(entries);
    bool ok = true;
    for (const SideEntry& e : entries) {
        if (!e.a && !e.b) {
            continue;
        }
        prompt.highlight(e.side, true);
        prompt.error(QStringLiteral("Невозможно установить две створки петлями на один импост!"));
        m.SizesCancelled = 1;
        m.SizeEntryCancelled = 1;
        prompt.highlight(e.side, false);
        ok = false;
    }
    return ok;
}

} // namespace geometry
