/*
 * Moves models between the catalogue tables and the editor's geometry. Reading collects the model,
 * line and cell rows; replaying does not copy coordinates but places every mullion again on an
 * outline that must already exist, so the stored order and segment numbers matter. Storing goes
 * the other way: the geometry becomes rows, the name is settled with the user, and everything is
 * inserted in one transaction. Generated standard models use the same insert through
 * CatalogueModelStore. Names are trimmed and put in capitals before storing, and looked up without
 * regard to letter case.
 */
#include "catalogue/storedmodel.h"

#include "data/trmsrv.h"
#include "geometry/cellfinder.h"
#include "geometry/geometrykernel.h"
#include "geometry/lineplacer.h"
#include "geometry/polygonregion.h"
#include "geometry/shtulps.h"
#include "geometry/tolerance.h"
#include "platform/fb/fb.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace catalogue {

using namespace geometry;

namespace {

int intOf(const QVariant& v) {
    return v.isNull() ? 0 : v.toInt();
}
double realOf(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
// Keeps NULL apart from 0, unlike intOf, because frame edges are stored without segment numbers or
// a sash flag.
std::optional<int> optionalInt(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    return v.toInt();
}

bool onSash(const StoredLine& l) {
    return l.NASTVOR.value_or(0) != 0;
}

std::optional<Point> midpointOf(const ModelGeometry& m, int id) {
    const SegmentRow* s = m.t1.findById(id);
    if (s == nullptr)
        return std::nullopt;
    return Point{(s->X1 + s->X2) / 2, (s->Y1 + s->Y2) / 2};
}

// The cell whose polygon (in editor pixels, 3 per unit) holds the point; 0 when none does.
int cellAt(const ModelGeometry& m, Point p, int first, int last) {
    for (int cell = first; cell <= last; ++cell) {
        std::vector<QPoint> v;
        for (int k = 0; k < ContourVertexCount(m, cell); ++k)
            if (const auto q = ContourVertex(m, cell, k))
                v.emplace_back(RoundToInt(q->X * 3), RoundToInt(q->Y * 3));
        if (v.size() >= 3 && PolygonRegion(v).contains(RoundToInt(p.X * 3), RoundToInt(p.Y * 3)))
            return cell;
    }
    return 0;
}

// Places one stored line the way the user would: tool, pointer between the two hit segments, size.
// Returns false when the size entry was cancelled.
bool replayLine(ModelGeometry& m, LinePlacer& placer, const std::vector<const StoredLine*>& pass,
                std::size_t index, EditorPrompt& prompt, bool sashPass) {
    const StoredLine& row = *pass[index];
    int later = 0;
    // Counts the lines still to come that end at the same heights, in either direction. Three such
    // lines get the divisors 4, 3 and 2, which gives four equal parts when each is applied to the
    // space still left.
    for (std::size_t j = index + 1; j < pass.size(); ++j) {
        const StoredLine& o = *pass[j];
        if ((cmp(o.Y1, row.Y1) && cmp(o.Y2, row.Y2)) || (cmp(o.Y1, row.Y2) && cmp(o.Y2, row.Y1)))
            ++later;
    }
    placer.ProposeEqualParts = true;
    placer.SizeDefaultDivisor = 2 + later;
    const int id1 = row.ID1.value_or(0), id2 = row.ID2.value_or(0);
    const auto a = midpointOf(m, id1), b = midpointOf(m, id2);
    if (!a || !b) {
        // The row names segments the outline does not have: the stored model does not fit it.
        prompt.error(QStringLiteral("Линия модели не найдена на контуре. Модель повреждена."));
        return false;
    }
    // Aims halfway between the middles of the two segments the line ends on. When these coincide,
    // the pointer is moved 10 units up, off that shared point.
    Point pointer{(a->X + b->X) / 2, (a->Y + b->Y) / 2};
    if (cmp(a->X, b->X) && cmp(a->Y, b->Y))
        pointer.Y -= 10;
    const bool slanted = !cmp(row.X1, row.X2) && !cmp(row.Y1, row.Y2);
    if (slanted && !sashPass) {
        // A slanted frame line needs no pointer: its ends and the segments it hits are set
        // directly, and Place takes it from there.
        m.DrawTool = 3;
        m.CandidateLine = {a->X, a->Y, b->X, b->Y};
        m.CandidateHitIds = {id1, id2};
    } else {
        if (slanted) {
            // Y grows downwards, so it is negated to get the usual angle. A line from (0, 0) to
            // (10, 10) gives -45, then 45, 315 and finally 135; drawn from the other end it gives
            // 135 as well.
            double angle = std::atan2(-(b->Y - a->Y), b->X - a->X) * 180 / std::numbers::pi;
            int deg = RoundToInt(std::fabs(angle));
            if (b->Y > a->Y)
                deg = 360 - deg;
            if (deg > 179)
                deg -= 180;
            m.LineAngle = deg;
            m.DrawTool = 3;
        } else {
            // Equal Y at both ends means a horizontal line, tool 1; otherwise the line is
            // vertical, tool 2.
            m.DrawTool = cmp(row.Y1, row.Y2) ? 1 : 2;
        }
        // The placer's pointer is in editor pixels, 3 per model unit.
        placer.Movef(pointer.X * 3, pointer.Y * 3);
    }
    if (sashPass)
        if (const int cell = cellAt(m, pointer, 1, m.ModelCellCount))
            m.FixedAllowed[cell] = 0;
    // A line that could not be placed is passed over and the replay goes on; a cancelled size
    // entry is what stops it.
    if (!placer.Place(prompt))
        return m.SizeEntryCancelled == 0;
    return true;
}

} // namespace

std::optional<StoredModel> ReadStoredModel(data::TRMSRV& server, int modelId) {
    // The three queries share one transaction, so the model, its lines and its cells are read in
    // the same context.
    fb::Transaction& tr = server.transaction(data::DbModels);
    StoredModel model;
    {
        fb::Statement s(
            tr, QStringLiteral("select ID, NAME, TIP, COLSTV, TYP, ZRIGHT, ZLEFT from MODELI where ID = ?"));
        s.bind(0, modelId);
        s.execute();
        if (!s.next())
            return std::nullopt;
        model.Row.ID = intOf(s.value(0));
        model.Row.NAME = s.value(1).toString();
        model.Row.TIP = intOf(s.value(2));
        model.Row.COLSTV = intOf(s.value(3));
        model.Row.TYP = intOf(s.value(4));
        model.Row.ZRIGHT = intOf(s.value(5));
        model.Row.ZLEFT = intOf(s.value(6));
    }
    {
        // Read by ID, which InsertModelRows draws line by line. The order counts: a later line may
        // end on a segment that an earlier one created.
        fb::Statement s(tr, QStringLiteral("select X1, Y1, X2, Y2, R, ID1, ID2, TYP, NASTVOR from LINII "
                                           "where PARENTID = ? order by ID"));
        s.bind(0, modelId);
        s.execute();
        while (s.next()) {
            StoredLine l;
            l.X1 = realOf(s.value(0));
            l.Y1 = realOf(s.value(1));
            l.X2 = realOf(s.value(2));
            l.Y2 = realOf(s.value(3));
            l.R = realOf(s.value(4));
            l.ID1 = optionalInt(s.value(5));
            l.ID2 = optionalInt(s.value(6));
            l.TYP = intOf(s.value(7));
            l.NASTVOR = optionalInt(s.value(8));
            model.Lines.push_back(l);
        }
    }
    {
        fb::Statement s(tr,
                        QStringLiteral("select NOUG, TIP, U90, XL, YL, XR, YR from UGOLS where PARENTID = ? "
                                       "order by ID"));
        s.bind(0, modelId);
        s.execute();
        while (s.next())
            model.Cells.push_back({intOf(s.value(0)), intOf(s.value(1)), intOf(s.value(2)), intOf(s.value(3)),
                                   intOf(s.value(4)), intOf(s.value(5)), intOf(s.value(6))});
    }
    return model;
}

bool ReplayStoredModel(ModelGeometry& m, const StoredModel& model, EditorPrompt& prompt) {
    LinePlacer placer(m);
    // Failures of the replay leave through here. SizesCancelled tells the editor to close, and the
    // tool is dropped so that the half-built model takes no more lines.
    const auto abandon = [&m] {
        m.SizesCancelled = 1;
        m.DrawTool = 0;
        return false;
    };
    // Frame lines and sash lines are replayed separately, since the cells a sash line falls into
    // exist once all the frame lines are placed. The pointers refer into model.Lines, which must
    // stay unchanged meanwhile.
    std::vector<const StoredLine*> first, second;
    for (const StoredLine& l : model.Lines) {
        // Type -1 marks frame edges and extra posts; the outline is already drawn, so they are not
        // placed again.
        if (l.TYP == -1)
            continue;
        (onSash(l) ? second : first).push_back(&l);
    }
    m.NextLineOnSash = 0;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (!replayLine(m, placer, first, i, prompt, false))
            return abandon();

    for (const StoredCell& c : model.Cells) {
        // NOUG comes from the database and is used as an array index, so rows outside the contour
        // range are skipped. Negative numbers within it are valid.
        if (c.NOUG < -MaxContour || c.NOUG > MaxContour)
            continue;
        // Opening codes are attached by cell number, which relies on FindUgols numbering the
        // redrawn cells as it did when the model was stored.
        m.OpeningCode[c.NOUG] = static_cast<byte>(c.TIP);
        m.CellIsOrthogonal[c.NOUG] = static_cast<byte>(c.U90);
    }
    m.ModelCellCount = 0;
    FindUgols(m);
    for (int cell = 1; cell <= m.ModelCellCount; ++cell)
        m.FixedAllowed[cell] = 1;

    m.NextLineOnSash = 1;
    const int linesBefore = m.LineCount;
    for (std::size_t i = 0; i < second.size(); ++i)
        if (!replayLine(m, placer, second, i, prompt, true))
            return abandon();

    m.ContourCount = m.ModelCellCount;
    // Compares the line count instead of looking at `second`, because a sash line may have been
    // passed over without being placed.
    if (m.LineCount > linesBefore) {
        // The pieces of sashes split by inner mullions are numbered after the stored cells.
        const int old = m.ModelCellCount;
        FindUgols(m);
        const int found = m.ModelCellCount;
        m.ContourCount = found;
        m.ModelCellCount = old;
        for (int cell = old + 1; cell <= found; ++cell) {
            m.OpeningCode[cell] = OpeningFixed;
            m.FixedAllowed[cell] = 1;
        }
    }
    m.DrawTool = 0;
    m.CandidateLine = {};
    // The hinge check comes last, after the lines, openings and sash settings are in place.
    // Save_model runs the same check before storing.
    SetupShtulp(m, prompt);
    if (!CheckPOS(m, prompt))
        return abandon();
    return true;
}

// Types without a letter get an empty prefix, so the suggested name is the bare number: ID 57
// gives "П57" for type 0 and "57" for type 1.
QString ModelNamePrefix(int modelType) {
    switch (modelType) {
    case 0:
        return QStringLiteral("П");
    case 2:
        return QStringLiteral("М");
    case 3:
        return QStringLiteral("ББ");
    case 4:
        return QStringLiteral("А");
    case 6:
        return QStringLiteral("К");
    default:
        return {};
    }
}

GeneratedModel DrawnModelRows(const ModelGeometry& m) {
    // StoredRows sets type 0 and leaves the radii of frame edges at zero; both are filled in here.
    GeneratedModel g = StoredRows(m, m.ModelName);
    g.TIP = m.ModelType;
    // Frame edges carry their radii, so that arcs come back as arcs.
    std::size_t edge = static_cast<std::size_t>(m.LineCount);
    for (int c = m.CurveLow; c <= 0; ++c) {
        const int n = ContourVertexCount(m, c);
        const QStringList& arcs = m.ContourArcs[c];
        for (int p = 0; p + 1 < n; ++p) {
            if (!ContourVertex(m, c, p) || !ContourVertex(m, c, p + 1))
                continue;
            if (edge < g.Lines.size())
                g.Lines[edge].R = p < arcs.size() ? ContourValue(arcs[p]).value_or(0) : 0;
            // Advances for exactly the edges StoredRows wrote, starting at index LineCount just
            // after the mullions. Pairs with a missing vertex are skipped in both places,
            // otherwise radii would land on the wrong edges.
            ++edge;
        }
    }
    // Extra lines are kept in scaled coordinates and are divided back to model units: 750 at scale
    // 9.375 becomes 80. The scale must not be zero, which StoreDrawnModel checks beforehand.
    for (int i = 1; i <= m.ExtraLineCount; ++i) {
        const ExtraLine& e = m.ExtraLines[i];
        StoredLine post;
        post.X1 = e.X1 / m.ModelScale;
        post.Y1 = e.Y1 / m.ModelScale;
        post.X2 = e.X2 / m.ModelScale;
        post.Y2 = e.Y2 / m.ModelScale;
        post.TYP = -1;
        g.Lines.push_back(post);
    }
    return g;
}

bool ModelNameExists(data::TRMSRV& server, const QString& name) {
    fb::Statement s(server.transaction(data::DbModels),
                    QStringLiteral("select count(*) from MODELI where upper(NAME) = upper(?)"));
    s.bind(0, name);
    s.execute();
    return s.next() && intOf(s.value(0)) > 0;
}

std::optional<StoredModel> FindStoredModel(data::TRMSRV& server, const QString& name) {
    fb::Statement s(server.transaction(data::DbModels),
                    QStringLiteral("select ID from MODELI where upper(NAME) = upper(?) order by ID"));
    // Only the ends are trimmed, since the query ignores letter case itself. If several models
    // share the name, the one with the lowest ID is returned.
    s.bind(0, name.trimmed());
    s.execute();
    if (!s.next())
        return std::nullopt;
    return ReadStoredModel(server, intOf(s.value(0)));
}

QString CatalogueModelName(const QString& typed) {
    // The cut to 80 characters comes last because putting a text in capitals can make it longer.
    return typed.trimmed().toUpper().left(80);
}

void InsertModelRows(data::TRMSRV& server, const ModelRow& row, const GeneratedModel& rows) {
    fb::Transaction& tr = server.transaction(data::DbModels);
    // The model is written whole or not at all: one transaction covers the header, the lines and
    // the cells, and any database error undoes them together.
    try {
        {
            fb::Statement s(tr,
                            QStringLiteral("insert into MODELI (ID, NAME, TIP, COLSTV, TYP, ZRIGHT, ZLEFT) "
                                           "values (?, ?, ?, ?, ?, ?, ?)"));
            const QVariantList values{row.ID, row.NAME, row.TIP, row.COLSTV, row.TYP, row.ZRIGHT, row.ZLEFT};
            for (int i = 0; i < values.size(); ++i)
                s.bind(i, values[i]);
            s.execute();
        }
        // Clears lines and cells already filed under this ID, which would otherwise be read back
        // as part of the new model.
        for (const char* sql :
             {"delete from LINII where PARENTID = ?", "delete from UGOLS where PARENTID = ?"}) {
            fb::Statement s(tr, QString::fromLatin1(sql));
            s.bind(0, row.ID);
            s.execute();
        }
        for (const StoredLine& l : rows.Lines) {
            fb::Statement s(
                tr, QStringLiteral("insert into LINII (ID, X1, Y1, X2, Y2, R, ID1, ID2, TYP, PARENTID, "
                                   "NASTVOR) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            // An empty value is written as NULL, so that optionalInt reads it back as empty and
            // not as segment 0.
            const auto opt = [](const std::optional<int>& v) { return v ? QVariant(*v) : QVariant(); };
            const QVariantList values{static_cast<int>(server.GenIdModels(QStringLiteral("LINII"))),
                                      l.X1,
                                      l.Y1,
                                      l.X2,
                                      l.Y2,
                                      l.R,
                                      opt(l.ID1),
                                      opt(l.ID2),
                                      l.TYP,
                                      row.ID,
                                      opt(l.NASTVOR)};
            for (int i = 0; i < values.size(); ++i)
                s.bind(i, values[i]);
            s.execute();
        }
        for (const StoredCell& c : rows.Cells) {
            fb::Statement s(tr,
                            QStringLiteral("insert into UGOLS (ID, NOUG, TIP, U90, XL, YL, XR, YR, PARENTID) "
                                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            const QVariantList values{static_cast<int>(server.GenIdModels(QStringLiteral("UGOLS"))),
                                      c.NOUG,
                                      c.TIP,
                                      c.U90,
                                      c.XL,
                                      c.YL,
                                      c.XR,
                                      c.YR,
                                      row.ID};
            for (int i = 0; i < values.size(); ++i)
                s.bind(i, values[i]);
            s.execute();
        }
        // Commits but keeps the transaction usable, as the server object goes on handing it out
        // for later queries.
        tr.commitRetaining();
    } catch (const fb::EDatabaseError&) {
        // The transaction belongs to the server object, so other uncommitted work in it is undone
        // too. The error is passed on for the caller to reset its own state.
        tr.rollback();
        throw;
    }
}

void SetBalconySides(DrawnModelSides& sides, geometry::BalconyWindows windows) {
    using geometry::BalconyWindows;
    // Both sets the two sides, and a value naming neither side clears them, so flags from an
    // earlier choice do not linger.
    sides.zleft = windows == BalconyWindows::Left || windows == BalconyWindows::Both;
    sides.zright = windows == BalconyWindows::Right || windows == BalconyWindows::Both;
}

bool StoreDrawnModel(data::TRMSRV& server, ModelGeometry& m, const DrawnModelSides& sides,
                     const NameModel& name, const std::function<void(const QString&)>& refused) {
    // Checked before an ID is drawn or the user is asked for a name. Without extra lines nothing
    // is divided by the scale, so it may then be unset.
    if (m.ExtraLineCount > 0 && m.ModelScale <= 0)
        throw std::invalid_argument("model scale is not set");
    ModelRow row;
    // Drawn before the naming dialog because the suggested name contains it; when the user
    // cancels, the number simply stays unused.
    row.ID = static_cast<int>(server.GenIdModels(QStringLiteral("MODELI")));
    row.COLSTV = m.ModelCellCount;
    row.TIP = m.ModelType;
    // The column has two meanings: for type 4 it holds the arch seam, for other types the right
    // side. Readers must look at TIP first.
    row.ZRIGHT = m.ModelType == 4 ? sides.archSeam : sides.zright;
    row.ZLEFT = sides.zleft;
    row.NAME = ModelNamePrefix(m.ModelType) + QString::number(row.ID);
    m.ModelId = row.ID;
    // The catalogue finds models by name, so a name is stored once: the dialog asks again until
    // the name is new or the user cancels.
    for (;;) {
        // A missing callback counts as a cancel. ModelId goes back to 0, so the model does not
        // claim a row that was not written.
        if (!name || !name(row)) {
            m.ModelId = 0;
            return false;
        }
        // Normalised before the check and the insert, so both see the name as it will be stored. A
        // name of blanks becomes empty and brings the dialog back.
        row.NAME = CatalogueModelName(row.NAME);
        if (row.NAME.isEmpty())
            continue;
        if (!ModelNameExists(server, row.NAME))
            break;
        if (refused)
            refused(QString::fromUtf8(kModelExistsMessage));
        else {
            // Without a way to report the refusal, asking again would give the user no reason for
            // it, so a taken name ends the attempt.
            m.ModelId = 0;
            return false;
        }
    }
    // Set before the rows are built, since DrawnModelRows takes the name from the geometry.
    m.ModelName = row.NAME;
    const GeneratedModel rows = DrawnModelRows(m);
    try {
        InsertModelRows(server, row, rows);
    } catch (const fb::EDatabaseError&) {
        m.ModelId = 0;
        throw;
    }
    // Reached after a committed insert; closeButton reads this flag and no longer offers to save.
    m.ModelSaved = 1;
    return true;
}

bool CatalogueModelStore::store(const GeneratedModel& model) {
    const QString name = CatalogueModelName(model.Name);
    // An existing name is refused and not overwritten, so a standard model enters the catalogue
    // once.
    if (name.isEmpty() || ModelNameExists(server_, name))
        return false;
    ModelRow row;
    row.ID = static_cast<int>(server_.GenIdModels(QStringLiteral("MODELI")));
    row.NAME = name;
    row.TIP = model.TIP;
    row.COLSTV = model.COLSTV;
    try {
        InsertModelRows(server_, row, model);
    } catch (const fb::EDatabaseError&) {
        // A database error is reported as a plain false here, unlike in StoreDrawnModel, which
        // passes it on.
        return false;
    }
    return true;
}

ModelCatalogue::Generator StandardModelGenerator(data::TRMSRV& server) {
    // The returned function holds the server by reference, so the server must outlive it.
    return [&server](const QString& text) {
        // Generation replaces whatever the geometry held, so it works on a scratch model of its
        // own, freed on return, and leaves a model open in the editor alone.
        auto scratch = std::make_unique<ModelGeometry>();
        CatalogueModelStore store(server);
        // The parser knows capital letters only; normalising the text first lets "1fo" be built as
        // "1FO" and stored under that name.
        return GenerateAndStoreModel(*scratch, CatalogueModelName(text), store);
    };
}

} // namespace catalogue
