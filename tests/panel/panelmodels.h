/*
 * Gives panel tests a geometry model, stub services and a panel to run on them. A test fills a
 * Panel's model, usually through sashesInARow, sets the catalogue rows and service callbacks it
 * needs, and then calls make(), which builds the panel from them. When the panel calculates, its
 * callback counts the run and replaces the glazing units with boxes read back from the contour
 * texts. Messages end up in the prompt's lists, where the test can check them.
 */
#pragma once
// Small models and a panel over them for the tests of the panel's tabs: contours and editor
// segments are written straight into the model (ModelScale 10, so 100 units are 1000 mm), and the
// "calculation" measures the glazing units from the cell contours, so that a moved line shows in
// the next run as it would in the real one.

#include "base/prompt.h"
#include "geometry/modelgeometry.h"
#include "panel/constructionpanel.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

namespace paneltest {

class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    // Reply given to each question; a test sets it to false to take the refusing path.
    bool answer = true;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        questions << m;
        return answer;
    }
    bool password(const base::PasswordRequest&) override { return false; }
};

class Reference : public panel::PanelReference {
public:
    // Filled by the test; the row getters below return copies, so a later change shows only at the
    // next call.
    std::vector<panel::AdditionalProfileRow> expansions, specials;
    std::vector<panel::BarMaterial> bars;
    int profileSystemId() const override { return 1; }
    QString profileSystemName() const override { return QStringLiteral("DEMO 60"); }
    double profileSystemMont() const override { return 0; }
    QString hardwareName() const override { return QStringLiteral("DEMO"); }
    QStringList glazingTypeNames() const override { return {QStringLiteral("4-16-4")}; }
    QStringList sealColourNames() const override { return {QStringLiteral("черный")}; }
    QStringList overlayColourNames() const override { return {}; }
    std::optional<QStringList> laminationColourNames() const override { return std::nullopt; }
    bool throughColoured(const QString&) const override { return false; }
    std::vector<panel::Article> passedArticles(const panel::ConstructionPanelView&) override { return {}; }
    std::vector<panel::Article> allArticles() override { return {}; }
    std::vector<panel::AdditionalProfileRow> expansionProfileRows() override { return expansions; }
    std::vector<panel::AdditionalProfileRow> specialProfileRows() override { return specials; }
    std::vector<panel::BarMaterial> barMaterials() override { return bars; }
};

struct Pt {
    double x, y;
};

// Closes the outline by repeating its first point, so four corners are stored as five entries. pts
// must not be empty. Missing radii become 0, which keeps the three lists equally long.
inline void contour(geometry::ModelGeometry& m, int c, std::vector<Pt> pts, std::vector<double> radii = {}) {
    pts.push_back(pts.front());
    radii.resize(pts.size(), 0);
    QStringList xs, ys, rs;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        xs << geometry::ContourText(pts[i].x);
        ys << geometry::ContourText(pts[i].y);
        rs << geometry::ContourText(radii[i]);
    }
    m.ContourX[c] = xs;
    m.ContourY[c] = ys;
    m.ContourArcs[c] = rs;
}

inline void segment(geometry::ModelGeometry& m, double x1, double y1, double x2, double y2) {
    geometry::SegmentRow r;
    r.ID = m.NewLocalId(QStringLiteral("POINTS"));
    r.X1 = x1;
    r.Y1 = y1;
    r.X2 = x2;
    r.Y2 = y2;
    m.t1.append(r);
}

// Appends a cell and returns its number. The count is raised before use, so cells start at 1 and
// contour 0 stays free for the outer frame.
inline int cell(geometry::ModelGeometry& m, std::vector<Pt> pts, geometry::byte opening) {
    const int c = ++m.ContourCount;
    m.ModelCellCount = c;
    contour(m, c, std::move(pts));
    m.OpeningCode[c] = opening;
    m.FixedAllowed[c] = 1;
    m.CellIsOrthogonal[c] = 1;
    return c;
}

// A frame of w x h units split by vertical mullions at `mullions` into side-by-side sashes.
inline void sashesInARow(geometry::ModelGeometry& m, double w, double h, std::vector<double> mullions) {
    m.ModelScale = 10;
    m.CurveLow = 0;
    contour(m, 0, {{0, 0}, {w, 0}, {w, h}, {0, h}});
    // Cell borders from left to right: w = 120 with a mullion at 50 gives 0, 50, 120, hence cells
    // 0 to 50 and 50 to 120. Mullions must be ascending and lie between 0 and w.
    std::vector<double> xs{0};
    xs.insert(xs.end(), mullions.begin(), mullions.end());
    xs.push_back(w);
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        cell(m, {{xs[i], 0}, {xs[i + 1], 0}, {xs[i + 1], h}, {xs[i], h}}, geometry::OpeningTurnLeft);
        // The horizontal edges are cut at each mullion, one piece per cell. The y = h pieces run
        // backwards, so the outer segments all go round the frame in one direction.
        segment(m, xs[i], 0, xs[i + 1], 0);
        segment(m, xs[i + 1], h, xs[i], h);
    }
    segment(m, w, 0, w, h);
    segment(m, 0, h, 0, 0);
    for (double x : mullions)
        segment(m, x, 0, x, h);
}

// The glazing units measured on the cell contours (no profile offsets).
inline std::vector<panel::GlazingUnitBox> measure(const geometry::ModelGeometry& m) {
    // One extra entry lets a unit be indexed by its cell number; entry 0 stays default.
    std::vector<panel::GlazingUnitBox> units(std::size_t(m.ContourCount + 1));
    for (int c = 1; c <= m.ContourCount; ++c) {
        double x1 = 1e9, y1 = 1e9, x2 = -1e9, y2 = -1e9;
        for (int i = 0; i < m.ContourX[c].size(); ++i) {
            // Text that doesn't parse counts as 0 and stretches the box to the origin.
            const double x = geometry::ContourValue(m.ContourX[c][i]).value_or(0);
            const double y = geometry::ContourValue(m.ContourY[c][i]).value_or(0);
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
        // Sizes are scaled to millimetres while corners stay in model units: a cell from 50 to
        // 120, 100 high, gives 700 x 1000 with corners 50, 0, 120, 100.
        units[std::size_t(c)] = {(x2 - x1) * m.ModelScale, (y2 - y1) * m.ModelScale, x1, y1, x2, y2,
                                 m.CellHasBars[c] != 0};
    }
    return units;
}

struct Panel {
    geometry::ModelGeometry model;
    RecordingPrompt prompt;
    Reference reference;
    int runs = 0;
    std::unique_ptr<panel::ConstructionPanel> panel;
    // The callback captures this, so a Panel must stay at the address where it was built.
    panel::ConstructionPanel::Services services{prompt, reference, [this](panel::ConstructionPanel& p) {
                                                    ++runs;
                                                    p.glazingUnits = measure(p.model);
                                                    return MaterialList{};
                                                }};

    void make() {
        panel::PanelSettings s;
        s.constructionKindNames = {QStringLiteral("Окна и балконные двери")};
        // A second make() destroys the earlier panel, leaving tabs built on it with a dangling
        // reference.
        panel = std::make_unique<panel::ConstructionPanel>(model, s, services);
        panel->FormCreate({});
    }
};

} // namespace paneltest
