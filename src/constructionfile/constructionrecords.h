#pragma once
// Record layouts that the current and the old construction readers share. Each helper takes the
// reader: anything with integer(), real(), byteValue(), contourList() and damaged().

#include "constructionfile/constructiondata.h"
#include "geometry/modelgeometry.h"
#include "calculation/panelchoices.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace catalogue::records {

// Runs read over copies of the caller's objects, which change only when it completes. A value too
// large for the model's tables is a damaged file like any other.
template <class Read>
void readAllOrNothing(geometry::ModelGeometry& model, panel::PanelChoices& choices,
                      ConstructionSideValues& side, Read read) {
    geometry::ModelGeometry m = model;
    panel::PanelChoices c = choices;
    ConstructionSideValues s = side;
    try {
        read(m, c, s);
    } catch (const geometry::EGeometryRange& e) {
        throw EConstructionFile(
            EConstructionFile::Kind::Damaged,
            QStringLiteral("Файл конструкции поврежден: %1").arg(QString::fromStdString(e.what())));
    }
    model = std::move(m);
    choices = std::move(c);
    side = std::move(s);
}

template <class Reader> void readLineRecord(Reader& r, geometry::LineRecord& l) {
    l.X1 = r.real(), l.Y1 = r.real(), l.X2 = r.real(), l.Y2 = r.real();
    l.Y2 = r.real(); // written twice; the second one counts
    l.R = r.real(), l.StartAngle = r.real(), l.EndAngle = r.real();
    l.StartFree = r.byteValue(), l.EndFree = r.byteValue();
    l.StartOnPlain = r.byteValue(), l.EndOnPlain = r.byteValue();
    l.StartOnShtulp = r.byteValue(), l.EndOnShtulp = r.byteValue();
    l.NASTVOR = r.byteValue(), l.Shtulp = r.byteValue();
    l.TYP = r.integer(), l.Cell1 = r.integer(), l.Cell2 = r.integer();
}

template <class Reader> void readExtraLine(Reader& r, geometry::ExtraLine& e) {
    e.X1 = r.real(), e.Y1 = r.real(), e.X2 = r.real(), e.Y2 = r.real();
    e.ArticleKey = r.integer(), e.Kind = r.integer();
    e.Flag1 = r.byteValue(), e.Flag2 = r.byteValue(), e.Outer = r.byteValue(), e.Present = r.byteValue();
}

// Editor segments; the stored length is computed from the end points again, so skipLength only
// passes over it. The editor picture grows to hold them: it draws 3 pixels per model unit.
template <class Reader, class SkipLength>
void readSegments(Reader& r, int count, geometry::ModelGeometry& m, ConstructionSideValues& side,
                  SkipLength skipLength) {
    m.ClearEditorTables();
    int largestId = 0;
    double largestX = 0, largestY = 0;
    for (int k = 0; k < count; ++k) {
        geometry::SegmentRow s;
        s.ID = r.integer();
        s.X1 = r.real(), s.Y1 = r.real(), s.X2 = r.real(), s.Y2 = r.real(), s.R = r.real();
        skipLength();
        s.AI = r.integer();
        s.RASM = r.integer();
        m.t1.append(s);
        largestId = std::max(largestId, s.ID);
        largestX = std::max({largestX, std::nearbyint(s.X1), std::nearbyint(s.X2)});
        largestY = std::max({largestY, std::nearbyint(s.Y1), std::nearbyint(s.Y2)});
    }
    if (side.pictureWidth < 3 * largestX + 5)
        side.pictureWidth = int(std::min(3 * largestX + 10, double(std::numeric_limits<int>::max())));
    if (side.pictureHeight < 3 * largestY + 5)
        side.pictureHeight = int(std::min(3 * largestY + 10, double(std::numeric_limits<int>::max())));
    m.SegmentIdCounter = largestId;
}

template <class Reader> void readNodes(Reader& r, int count, geometry::ModelGeometry& m) {
    int largestNode = 0;
    for (int k = 0; k < count; ++k) {
        geometry::NodeRow n;
        n.ID = r.integer();
        n.X = r.real(), n.Y = r.real();
        m.t.append(n);
        largestNode = std::max(largestNode, n.ID);
    }
    m.NodeIdCounter = largestNode;
}

// Checked before anything is sized by these numbers.
template <class Reader> void checkContourNumbering(Reader& r, int curveLow, int cellCount, int contourCount) {
    if (curveLow < -geometry::MaxContour || curveLow > 1)
        r.damaged(QStringLiteral("недопустимый номер контура рамы %1").arg(curveLow));
    if (contourCount < 0 || contourCount > geometry::MaxContour)
        r.damaged(QStringLiteral("недопустимое число контуров %1").arg(contourCount));
    if (cellCount < 0 || cellCount > contourCount)
        r.damaged(QStringLiteral("недопустимое число ячеек %1").arg(cellCount));
}

// The numbering and then the per-cell tables, one table after the other.
template <class Reader>
void readCellTables(Reader& r, int curveLow, int cellCount, int contourCount, geometry::ModelGeometry& m) {
    m.CurveLow = curveLow, m.ModelCellCount = cellCount, m.ContourCount = contourCount;
    for (int k = 1; k <= contourCount; ++k)
        m.OpeningCode[k] = r.byteValue();
    for (int k = 1; k <= contourCount; ++k)
        m.CellNumberMap[k] = r.integer();
    for (int k = 1; k <= contourCount; ++k)
        m.FixedAllowed[k] = r.byteValue();
    for (int k = 1; k <= contourCount; ++k)
        m.CellIsOrthogonal[k] = r.byteValue();
    for (int k = 1; k <= contourCount; ++k)
        m.CellHasBars[k] = r.byteValue();
}

// Contours CurveLow..ContourCount; the frame's and those below it have no auxiliary list.
template <class Reader> void readContourLists(Reader& r, geometry::ModelGeometry& m) {
    for (int k = m.CurveLow; k <= m.ContourCount; ++k) {
        m.ContourX[k] = r.contourList();
        m.ContourY[k] = r.contourList();
        m.ContourArcs[k] = r.contourList();
        if (k > 0)
            m.ContourAux[k] = r.contourList();
    }
}

// A snapshot's body, after the mark that says it is there. Nothing of an earlier snapshot stays.
template <class Reader> void readSnapshotContours(Reader& r, geometry::ContourSnapshot& snap) {
    const int count = r.integer();
    if (count < 0 || count > 2)
        r.damaged(QStringLiteral("недопустимое число контуров %1").arg(count));
    snap = geometry::ContourSnapshot{};
    snap.Count = count;
    snap.Flag1 = r.byteValue();
    snap.Flag2 = r.byteValue();
    for (int k = 0; k <= count; ++k) {
        snap.X[size_t(k)] = r.contourList();
        snap.Y[size_t(k)] = r.contourList();
        snap.Arcs[size_t(k)] = r.contourList();
        if (k > 0)
            snap.Aux[size_t(k)] = r.contourList();
    }
}

} // namespace catalogue::records
