/*
 * Builds a geometry model in memory, gives it a fixed profile system and wraps both in a
 * calculation run that tests can drive without a database or a window. A test draws the frame and
 * cells through Model, adjusts the run through CalcRun's operators and then compares the cut list
 * as plain texts. Contour 0 holds the frame and cells take the following numbers, so the numbers
 * returned while drawing are the ones to use later. Messages raised through the run's prompt are
 * collected in lists instead of being shown.
 */
#pragma once
// Small constructions built in code for the calculation tests: contours are written straight into
// the model (ModelScale 10, so 100 units are 1000 mm) with a profile system like the demo "DEMO 60".

#include "calculation/calcprompt.h"
#include "calculation/calculationrun.h"
#include "geometry/modelgeometry.h"

#include <QStringList>
#include <initializer_list>
#include <memory>
#include <vector>

namespace calctest {

using geometry::Point;

// Keeps the messages in the order they arrive, so a test can check both their text and their
// number.
struct RecordingPrompt : CalcPrompt {
    QStringList warnings;
    QStringList errors;
    void warning(const QString& text) override { warnings << text; }
    void error(const QString& text) override { errors << text; }
};

inline panel::AccessoryRow accessory(int par1, int tip, const QString& name, const QString& mat) {
    panel::AccessoryRow row;
    row.PAR1 = par1;
    row.TIP = tip;
    row.NAME = name;
    row.MAT = mat;
    return row;
}

// The model stores coordinates and radii as text, so the numbers go through the geometry code's
// own formatter.
inline QStringList texts(const std::vector<double>& values) {
    QStringList out;
    for (double v : values)
        out << geometry::ContourText(v);
    return out;
}

// Writes a closed contour (the first point repeated at the end).
inline void setContour(geometry::ModelGeometry& m, int c, std::vector<Point> pts,
                       std::vector<double> radii = {}) {
    // Needs at least one point, since front() of an empty vector is undefined. Four corners become
    // five entries.
    pts.push_back(pts.front());
    std::vector<double> xs, ys;
    for (const Point& p : pts) {
        xs.push_back(p.X);
        ys.push_back(p.Y);
    }
    m.ContourX[c] = texts(xs);
    m.ContourY[c] = texts(ys);
    // Brings the radii to the length of the closed contour: one radius given for four corners
    // becomes five entries, the last four 0. Surplus radii are cut off.
    radii.resize(pts.size(), 0);
    m.ContourArcs[c] = texts(radii);
    // Drops what an earlier contour with this number may have left behind.
    m.ContourAux[c].clear();
}

struct Model {
    geometry::ModelGeometry m;

    // CurveLow and the scale are the same for each model; only the type varies.
    explicit Model(int modelType = 0) {
        m.ModelType = modelType;
        m.ModelScale = 10;
        m.CurveLow = 0;
    }
    void frame(std::vector<Point> pts, std::vector<double> radii = {}) {
        setContour(m, 0, std::move(pts), std::move(radii));
    }
    // A glazing cell of the outline (or, with inner, one made by an inner mullion).
    int cell(std::vector<Point> pts, geometry::byte opening = geometry::OpeningFixed, bool orthogonal = true,
             bool inner = false) {
        // Incremented before use, so number 0 stays free for the frame.
        const int c = ++m.ContourCount;
        // Stores the number of the latest outline cell, so add outline cells before inner ones.
        // Two outline cells and then an inner one give a ContourCount of 3 and a ModelCellCount of
        // 2.
        if (!inner)
            m.ModelCellCount = c;
        setContour(m, c, std::move(pts));
        m.OpeningCode[c] = opening;
        m.FixedAllowed[c] = 1;
        m.CellIsOrthogonal[c] = orthogonal ? 1 : 0;
        return c;
    }
    int line(double x1, double y1, double x2, double y2) {
        geometry::LineRecord l;
        l.X1 = x1, l.Y1 = y1, l.X2 = x2, l.Y2 = y2;
        // Both ends get 90 whatever the slope of the line; a test that needs other angles sets
        // them on the record afterwards.
        l.StartAngle = l.EndAngle = 90;
        return m.AppendLine(l);
    }
    // cell1 and cell2 are contour numbers as returned by cell(), so create the cells first.
    int shtulp(double x1, double y1, double x2, double y2, int cell1, int cell2) {
        const int i = line(x1, y1, x2, y2);
        m.LineRecords[i].Shtulp = 1;
        m.LineRecords[i].Cell1 = cell1;
        m.LineRecords[i].Cell2 = cell2;
        return i;
    }
    // Draws the outline only; glazing cells have to be added with cell().
    void rectangleFrame(double w, double h) { frame({{0, 0}, {w, 0}, {w, h}, {0, h}}); }
};

// The three SashPar1 values differ (60 frame, 65 impost, 70 threshold), so a calculation that
// takes the wrong neighbour gives another length.
inline calc::ProfileParams demoProfile() {
    calc::ProfileParams p;
    p.FrameArticle = QStringLiteral("R60");
    p.FramePar1 = 50;
    p.FramePar2 = 10;
    p.FramePar3 = 5;
    p.FramePar4 = 20;
    p.FramePar5 = 15;
    p.ThresholdArticle = p.FrameArticle; // no threshold unless a test chooses one
    p.ImpostArticle = QStringLiteral("I60");
    p.ImpostPar1 = 80;
    p.ImpostPar2 = 40;
    p.ImpostPar3 = 5;
    p.ImpostPar4 = 25;
    p.ImpostPar5 = 10;
    p.InnerImpostArticle = QStringLiteral("II60");
    p.InnerImpostPar1 = 60;
    p.InnerImpostPar3 = 30;
    p.InnerImpostPar4 = 12;
    p.SashArticle = QStringLiteral("S60");
    p.SashProfileId = 3;
    p.SashPar1Frame = 60;
    p.SashPar1Impost = 65;
    p.SashPar1Threshold = 70;
    p.SashPar3Frame = 35;
    p.SashPar3Impost = 45;
    p.ShtulpArticle = QStringLiteral("SH60");
    p.ShtulpPar1 = 10;
    p.ShtulpPar1Sash1 = 50;
    p.ShtulpPar1Sash3 = 33;
    p.ShtulpPar3 = 5;
    p.SashBeadArticle = QStringLiteral("SB");
    p.FrameBeadArticle = QStringLiteral("FB");
    p.PanelSashBeadArticle = QStringLiteral("PSB");
    p.PanelFixedBeadArticle = QStringLiteral("PFB");
    return p;
}

// A calculation run over a model with the demo profile system and the constructions' defaults.
struct CalcRun {
    // Declared before form, so it is built first and destroyed last; the run is constructed from
    // model.m.
    Model model;
    std::unique_ptr<calc::CalculationRun> form;
    RecordingPrompt prompt;

    explicit CalcRun(int modelType = 0) : model(modelType) {
        form = std::make_unique<calc::CalculationRun>(model.m);
        calc::CalculationRun& f = *form;
        f.profile = demoProfile();
        f.reference.profileSystem.id = 7;
        f.reference.profileSystem.PROFNAME = QStringLiteral("DEMO 60");
        f.reference.profileSystem.SV = 60;
        // The order matters, because constructionKindIndex selects by position: 0 is the first
        // name.
        f.reference.constructionKindNames = {QStringLiteral("Окна и балконные двери"),
                                             QStringLiteral("Фасадные двери"),
                                             QStringLiteral("Фасадные двери наружу"),
                                             QStringLiteral("Офисные двери"),
                                             QStringLiteral("Офисные двери наружу"),
                                             QStringLiteral("Раздвижная система"),
                                             QStringLiteral("Перегородка")};
        f.choices.constructionKindIndex = 0;
        f.choices.quantity = 1;
        // Set apart from the contours: drawing a frame of another size leaves this at 1000 by
        // 1000, so such a test must change it too.
        f.sizes.form.Rectangle = {1000, 1000};
        // The run keeps the address of this object's member, so a CalcRun must stay where it was
        // created and not be moved.
        f.prompt = &prompt;
    }
    calc::CalculationRun& operator*() { return *form; }
    calc::CalculationRun* operator->() { return form.get(); }
};

// Rows of the cut list as "article mark length a1 a2 quantity" texts, without the header.
inline QStringList rows(const calc::CutList& cut) {
    QStringList out;
    // Row 0 is the header.
    for (int r = 1; r < cut.rowCount(); ++r) {
        const auto& row = cut.row(r);
        // Columns 0 and 2 are left out, so changes in them don't show in the compared texts.
        out << QStringList{row[1], row[3], row[4], row[5], row[6], row[7]}.join(u' ');
    }
    return out;
}

} // namespace calctest
