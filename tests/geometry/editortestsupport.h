#pragma once
// A prompt that answers the editor from a script and records what it was told.

#include "geometry/editorprompt.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace geometry::testing {

class ScriptedPrompt : public EditorPrompt {
public:
    std::deque<std::optional<int>> sizes;       // answers to size entries; empty answer = cancel
    std::deque<ShtulpSide> sides;               // answers to the shtulp question
    std::vector<SizeRequest> requests;          // size entries asked
    std::vector<std::pair<bool, bool>> offered; // shtulp sides offered (left, right)
    QStringList errors;
    int redraws = 0;

    std::optional<int> askSize(const SizeRequest& request) override {
        requests.push_back(request);
        if (sizes.empty()) {
            return std::nullopt;
        }
        const auto answer = sizes.front();
        sizes.pop_front();
        return answer;
    }
    void error(const QString& message) override { errors << message; }
    ShtulpSide chooseShtulp(const Segment&, bool left, bool right) override {
        offered.emplace_back(left, right);
        if (sides.empty()) {
            return ShtulpNone;
        }
        const ShtulpSide side = sides.front();
        sides.pop_front();
        return side;
    }
    void redraw() override { ++redraws; }
};

} // namespace geometry::testing
