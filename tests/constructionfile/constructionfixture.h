/*
 * Supplies ready-made inputs for saving and comparing constructions: a model geometry, the panel's
 * choices, the side values and the writer's own data, from four functions that do not call one
 * another. They are tied together by their numbers instead: drawing coordinates times the scale of
 * 10 give the millimetres used in the choices and side values, so 160 x 120 units appear there as
 * 1600 x 1200. A call returns a fresh value, so a test may change its copy freely. The old-format
 * text repeats many of these numbers, so the two fixtures should be changed together.
 */
#pragma once
// A small construction for the file tests: a 1600 x 1200 mm rectangle split by one vertical mullion,
// a fixed pane on the left, a tilt-turn sash on the right, one glazing bar, and a choice in every
// choice section.

#include "constructionfile/constructionfile.h"

#include <QStringList>

namespace fixture {

// The values are decoded as Latin-1, so this suits digits and plain ASCII; Cyrillic text has to be
// given as QStringLiteral.
inline QStringList texts(std::initializer_list<const char*> values) {
    QStringList out;
    for (const char* v : values)
        out.append(QString::fromLatin1(v));
    return out;
}

// Contours are closed: the first point is repeated at the end, which is why a rectangle has five
// texts per list and five zero arcs. A cell also gets four auxiliary values, while the outer
// contour gets an empty list.
inline void setContour(geometry::ModelGeometry& m, int i, QStringList x, QStringList y, bool cell) {
    m.ContourX[i] = x;
    m.ContourY[i] = y;
    m.ContourArcs[i] = texts({"0", "0", "0", "0", "0"});
    m.ContourAux[i] = cell ? texts({"90", "90", "90", "90"}) : QStringList();
}

inline geometry::ModelGeometry rectangleWithMullion() {
    geometry::ModelGeometry m;
    m.ModelType = 0;
    m.ModelName = QStringLiteral("Окно 2 створки");
    m.ModelScale = 10;
    // Segments 1 to 4 run end to end round the rectangle and segment 5 is the mullion at x = 80.
    // The ids must be unique, and the counter below holds the highest one used; the nodes further
    // down follow the same rule.
    m.t1.append({1, 0, 0, 160, 0, 0, 0, 1});
    m.t1.append({2, 160, 0, 160, 120, 0, 0, 1});
    m.t1.append({3, 160, 120, 0, 120, 0, 0, 0});
    m.t1.append({4, 0, 120, 0, 0, 0, 0, 0});
    m.t1.append({5, 80, 0, 80, 120, 0, 0, 0});
    m.SegmentIdCounter = 5;
    m.t.append({1, 0, 0});
    m.t.append({2, 160, 0});
    m.t.append({3, 160, 120});
    m.t.append({4, 0, 120});
    m.t.append({5, 80, 0});
    m.t.append({6, 80, 120});
    m.NodeIdCounter = 6;

    geometry::LineRecord l;
    l.X1 = 80, l.Y1 = 0, l.X2 = 80, l.Y2 = 120;
    l.StartAngle = 90, l.EndAngle = 90;
    l.StartFree = 1, l.EndFree = 1;
    // 1 and 3 are also the ids of the segments at y = 0 and y = 120, where the mullion ends.
    l.ID1 = 1, l.ID2 = 3;
    m.AppendLine(l);

    // The bar crosses the left cell at half its height, 120 / 2 = 60, which is why CellHasBars is
    // set for cell 1 and not for cell 2.
    geometry::ShprossLine bar;
    bar.X1 = 0, bar.Y1 = 60, bar.X2 = 80, bar.Y2 = 60;
    bar.Kind = 1, bar.Width = 26, bar.Name = QStringLiteral("Шпросс 26");
    m.AppendShprossLine(bar);

    m.CurveLow = 0;
    m.ModelCellCount = 2;
    // Counts the cells; contour 0, the outer outline, comes on top, so indexes 0 to 2 are filled.
    m.ContourCount = 2;
    setContour(m, 0, texts({"0", "160", "160", "0", "0"}), texts({"0", "0", "120", "120", "0"}), false);
    setContour(m, 1, texts({"0", "80", "80", "0", "0"}), texts({"0", "0", "120", "120", "0"}), true);
    setContour(m, 2, texts({"80", "160", "160", "80", "80"}), texts({"0", "0", "120", "120", "0"}), true);
    m.OpeningCode[1] = 16;
    m.OpeningCode[2] = 9;
    m.FixedAllowed[1] = 1, m.FixedAllowed[2] = 1;
    m.CellIsOrthogonal[1] = 1, m.CellIsOrthogonal[2] = 1;
    m.CellHasBars[1] = 1;
    return m;
}

inline panel::PanelChoices everyChoice() {
    panel::PanelChoices c;
    c.profileSystemId = 3;
    c.hardwareId = 2;
    c.glazingIndex = 1;
    c.glazingText = QStringLiteral("4-16-4");
    c.laminationColourIndex = 0;
    c.laminationSideIndex = 0;
    c.trimPlacementIndex = 0;
    c.constructionKindIndex = 0;
    c.laminationKind = 1;
    c.glazingVariantText = QStringLiteral("И");
    c.readinessDate = 46000.5;

    // The first layer's length agrees with the line above it: 160 units at scale 10 are 1600 mm.
    // Layers 1 and 2 get one field each, so storing just the first layer would lose data.
    panel::ProfileRecord e;
    e.inUse = true;
    e.X1 = 0, e.Y1 = 120, e.X2 = 160, e.Y2 = 120;
    e.layers[0].length = 1600;
    e.layers[0].width = 30;
    e.layers[0].article = QStringLiteral("РП-30");
    e.layers[0].cornerRule = 1;
    e.layers[1].width = 0.25;
    e.layers[2].lastText = QStringLiteral("x");
    c.expansionProfiles.push_back(e);

    panel::ProfileRecord s;
    s.inUse = true;
    s.X1 = 0, s.Y1 = 0, s.X2 = 0, s.Y2 = 120;
    // Differs on purpose from the drawn length of 120 x 10 = 1200, so a typed length cannot be
    // mistaken for a computed one.
    s.typedLength = 1150;
    s.layers[0].article = QStringLiteral("Ф-10");
    s.layers[0].description = QStringLiteral("Фаска");
    s.layers[0].addition = 12.5;
    s.layers[0].cornerRule = 2;
    c.specialProfiles.push_back(s);

    panel::AccessoryRow a;
    a.PAR1 = 1600, a.PAR2 = 300, a.COL = 1, a.TIP = 4;
    a.MONT = 150, a.DEMONT = 0.5;
    a.SKSSIZE = QStringLiteral("300");
    a.NAME = QStringLiteral("Подоконник 300");
    a.MAT = QStringLiteral("ПВХ");
    // Qt compares a null string equal to an empty one, so an empty line read back still matches.
    a.ZDESC = QString();
    a.PAR3 = 0, a.SKP = 1, a.TN = 2;
    c.accessories.push_back(a);

    // The leading numbers skip 1, so an entry's number cannot be confused with its index.
    c.articles.push_back({0, QStringLiteral("Рама 58"), 101});
    c.articles.push_back({2, QStringLiteral("Створка 58"), 102});

    c.quantity = 2;
    c.discounts = {5, 0, 0, 0, -3, 0};
    c.mounting = true;
    c.costByLastReceipts = true;
    c.position = QStringLiteral("Кухня");
    c.drawingConditions = QStringLiteral("Вид изнутри");
    c.mountingPercent = 7;
    c.dismountingPercent = 3;
    c.trimColourIndex = 1;
    c.trimColourText = QStringLiteral("белый");
    c.mountingPerSquareMetre = QStringLiteral("150");
    c.dismountingPerSquareMetre = QStringLiteral("50");
    // These prices are text: the comma is part of the value and has nothing to do with the
    // writer's decimal separator.
    c.mountingPerMetre = QStringLiteral("20,5");
    c.dismountingPerMetre = QStringLiteral("10");
    c.sealColourIndex = 0;
    c.sealColourText = QStringLiteral("черный");
    c.fictitiousBeads = true;
    return c;
}

inline catalogue::ConstructionSideValues sideValues() {
    catalogue::ConstructionSideValues s;
    s.pictureWidth = 600;
    s.pictureHeight = 500;
    s.sizeText = QStringLiteral("1600x1200");
    s.width = 1600;
    s.height = 1200;
    // 1.6 m x 1.2 m = 1.92 square metres. The rectangle sizes below put the height first, unlike
    // the width and height fields.
    s.area = 1.92;
    s.sizes.rectangle = {1200, 1600};
    return s;
}

// The separator is the decimal sign for written numbers; a test may pass a comma instead of the
// default point.
inline catalogue::ConstructionFileWriterInfo writerInfo(QChar separator = u'.') {
    catalogue::ConstructionFileWriterInfo i;
    i.separator = separator;
    i.clientNumber = 1;
    i.buildNumber = 424;
    i.referenceUpdate = QStringLiteral("№ 15.03.2024");
    i.groupMarkups = {10, 0, 5, 0, 0, 0};
    i.completedBy = QStringLiteral("Иванов");
    return i;
}

} // namespace fixture
