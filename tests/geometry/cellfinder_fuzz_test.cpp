// Without this, an odd drawing could hang the cell search, throw, or leave a cell not closed.
#include "geometry/cellfinder.h"
#include "geometry/geometrykernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace geometry;

namespace {

double jitter(std::mt19937& rng) {
    const int p = std::uniform_int_distribution<int>(0, 99)(rng);
    if (p < 10) {
        return p % 2 == 0 ? 0.000004 : -0.000004; // snapped
    }
    if (p < 14) {
        return 0.0001; // not snapped
    }
    return 0;
}

// Random pieces on a coarse grid, so that ends meet, lines cross without a node, overlap and
// repeat; some ends are moved by less or by more than the tolerance, some pieces are arcs.
void randomPieces(std::mt19937& rng, ModelGeometry& m, bool withArcs) {
    std::uniform_int_distribution<int> gridX(0, 8), gridY(0, 5), count(1, 24), pick(0, 99);
    const double radii[] = {20, 40, 80, 200, -20, -40, -80, -200};
    std::uniform_int_distribution<int> radius(0, 7);
    const int n = count(rng);
    std::vector<Point> ends;
    for (int i = 0; i < n; ++i) {
        const Point a{gridX(rng) * 20.0 + jitter(rng), gridY(rng) * 20.0 + jitter(rng)};
        Point b{gridX(rng) * 20.0 + jitter(rng), gridY(rng) * 20.0 + jitter(rng)};
        if (pick(rng) < 30) {
            b.Y = a.Y; // many horizontal and vertical pieces, as the editor places them
        } else if (pick(rng) < 40) {
            b.X = a.X;
        }
        const double r = withArcs && pick(rng) < 25 ? radii[radius(rng)] : 0;
        m.AddSegment(a.X, a.Y, b.X, b.Y, r);
        ends.push_back(a);
        ends.push_back(b);
    }
    std::shuffle(ends.begin(), ends.end(), rng);
    for (const Point& p : ends) {
        if (pick(rng) < 85) {
            m.AddNode(p.X, p.Y);
        }
    }
}

// A lattice with random edges left out, some diagonals (crossing without a node when both are
// drawn), arcs between neighbours, doubled edges, and nodes at most lattice points: drawings with
// many faces, like a model split by mullions.
void randomLattice(std::mt19937& rng, ModelGeometry& m, bool withArcs) {
    std::uniform_int_distribution<int> size(1, 6), pick(0, 99);
    const int cols = size(rng), rows = size(rng);
    const double step = 160.0 / cols;
    const auto at = [&](int i, int j) { return Point{i * step + jitter(rng), j * 20.0 + jitter(rng)}; };
    const auto edge = [&](Point a, Point b) {
        double r = 0;
        if (withArcs && pick(rng) < 15) {
            r = (pick(rng) < 50 ? 1 : -1) * (pick(rng) < 50 ? 0.5 : 2.0) * std::hypot(b.X - a.X, b.Y - a.Y);
        }
        m.AddSegment(a.X, a.Y, b.X, b.Y, r);
        if (pick(rng) < 3) {
            m.AddSegment(b.X, b.Y, a.X, a.Y, -r); // drawn twice
        }
    };
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            // The outline is always whole; inner edges come and go.
            if (i < cols && (j == 0 || j == rows || pick(rng) < 75)) {
                edge(at(i, j), at(i + 1, j));
            }
            if (j < rows && (i == 0 || i == cols || pick(rng) < 75)) {
                edge(at(i, j), at(i, j + 1));
            }
            if (i < cols && j < rows && pick(rng) < 8) {
                edge(at(i, j), at(i + 1, j + 1));
            }
            if (i < cols && j < rows && pick(rng) < 5) {
                edge(at(i + 1, j), at(i, j + 1));
            }
        }
    }
    for (int j = 0; j <= rows; ++j) {
        for (int i = 0; i <= cols; ++i) {
            if (pick(rng) < 90) {
                const Point p = at(i, j);
                m.AddNode(p.X, p.Y);
            }
        }
    }
}

void expectClosedCells(const ModelGeometry& m) {
    for (int c = 1; c <= m.ModelCellCount; ++c) {
        SCOPED_TRACE(c);
        const QStringList& x = m.ContourX[c];
        const QStringList& y = m.ContourY[c];
        ASSERT_GE(x.size(), 3);
        ASSERT_EQ(y.size(), x.size());
        EXPECT_EQ(x.front(), x.back());
        EXPECT_EQ(y.front(), y.back());
        EXPECT_EQ(m.ContourArcs[c].size(), x.size());
        EXPECT_EQ(m.ContourAux[c].size(), x.size() - 2);
        for (const QStringList* list : {&x, &y, &m.ContourArcs[c], &m.ContourAux[c]}) {
            for (const QString& t : *list) {
                const auto v = ContourValue(t);
                ASSERT_TRUE(v && std::isfinite(*v)) << t.toStdString();
            }
        }
    }
}

} // namespace

TEST(CellFinderFuzz, RandomDrawingsGiveClosedCells) {
    std::mt19937 rng(20261217);
    int totalCells = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        const bool withArcs = round % 2 == 1;
        ModelGeometry m;
        m.ModelScale = 1;
        if (round % 4 < 2) {
            randomPieces(rng, m, withArcs);
        } else {
            randomLattice(rng, m, withArcs);
        }
        m.ModelCellCount = 0;
        ASSERT_NO_THROW(FindUgols(m));
        expectClosedCells(m);
        if (HasFatalFailure()) {
            return;
        }
        // Searching again on the unchanged drawing finds nothing new.
        const int found = m.ModelCellCount;
        totalCells += found;
        ASSERT_NO_THROW(FindUgols(m));
        EXPECT_EQ(m.ModelCellCount, found);
        expectClosedCells(m);
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_GT(totalCells, 1000); // the drawings do have faces
}
