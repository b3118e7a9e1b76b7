#pragma once
// Expansion and special profiles along the outside of the frame: the lines they may lie on (the
// straight frame edges, the partition posts and the top of a balcony block), the placing walk that
// asks the profile dialog per line, the proposal of special profiles on given edges, the labels of
// the tab's pictures, and the exchange with the construction's stored records.

#include "geometry/modelgeometry.h"
#include "geometry/outline.h"
#include "calculation/panelchoices.h"
#include "panel/profilefilter.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace panel {

// An expansion or special profile stack on one straight frame edge, post or balcony line.
struct AddProfileRecord {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0; // model units
    double LengthSetting = 0;              // mm; 0: the line's own length
    std::array<double, 3> SideLength{};
    std::array<double, 3> Width{};
    std::array<double, 3> Extra{};
    std::array<int, 3> Link{};
    std::array<QString, 3> Name; // empty slot: none
    std::array<QString, 3> Description;
    std::array<QString, 3> Comment;
    bool Used = false;
};

// The profile entries 0..kMaxProfileRecords of a panel (entry 0 unused). A construction has a few,
// and a panel is made for every construction a run recalculates: holding all 1001 would clear and
// free some 700 KB each time.
using AddProfileEntries = geometry::HeldArray<AddProfileRecord, std::size_t(kMaxProfileRecords) + 1>;

// A line a profile stack may lie on, model units.
struct ProfileLine {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// The straight edges of the frame and curve contours (CurveLow..0, each edge in order), then the
// drawn partition posts; with `balcony` the top line of a balcony block follows.
std::vector<ProfileLine> AdditionalProfileLines(const geometry::ModelGeometry& m,
                                                const std::optional<geometry::BalconySizes>& balcony);

// The answer of the expansion or special profile dialog for one line.
enum class ProfileDialogResult { Set, Remove, Keep }; // "Установить", "Убрать", "Без изменений"
struct ProfileDialogAnswer {
    ProfileDialogResult result = ProfileDialogResult::Keep;
    std::array<int, 3> items{0, 0, 0}; // chosen item of each list; list 1 item i = row i,
                                       // lists 2 and 3: item 0 = none, item i = row i - 1
    int length = 0;                    // "Длина (если 0 - по размеру)"
};

// The dialog asked for line n (1-based) of `lines`; `presetItem` is the item preset in list 1
// (-1: the list keeps its choice).
using ProfileDialog = std::function<ProfileDialogAnswer(int n, const ProfileLine& line, int presetItem)>;

// The profile arrays as the panel keeps them: entries 1..1000, the count of lines met.
struct ProfileArray {
    AddProfileEntries* entries = nullptr;
    int* count = nullptr;
};

// Walks the lines: asks the dialog per line and writes the entries. In replay nothing is asked:
// each line's end points and side lengths are refreshed and everything the user chose, the typed
// length included, stays. More lines than entries are refused with the message returned.
std::optional<QString>
PlaceAdditionalProfiles(ProfileArray array, const std::vector<ProfileLine>& lines,
                        const std::vector<AdditionalProfileRow>& rows, bool special, double modelScale,
                        bool replay, const ProfileDialog& dialog,
                        const std::function<void(const ProfileLine&, bool red)>& mark = {});

// Proposes special profiles on the frame edge from (x1, y1) to (x2, y2) (either direction); the
// count is recounted over the straight frame edges. Nothing happens without special profile rows.
void Setprics(ProfileArray array, const geometry::ModelGeometry& m,
              const std::vector<AdditionalProfileRow>& rows, int kind, double x1, double y1, double x2,
              double y2, const ProfileDialog& dialog,
              const std::function<void(const ProfileLine&, bool red)>& mark = {});

// The edges on which special profiles are proposed when the tab is shown for a window.
struct ProposedEdge {
    int kind = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
std::vector<ProposedEdge> ProposedSpecialEdges(const geometry::ModelGeometry& m,
                                               const std::optional<geometry::BalconySizes>& balcony);

// The label of a used entry on the tab's picture: each slot's comment, or its name up to the
// first blank, joined by "+", with a blank before and after.
QString ProfileLabel(const AddProfileRecord& r);

// The entries 1..count as the construction stores them, and back.
std::vector<ProfileRecord> ToProfileRecords(const AddProfileEntries& entries, int count);
void FromProfileRecords(const std::vector<ProfileRecord>& records, AddProfileEntries& entries, int& count);

} // namespace panel
