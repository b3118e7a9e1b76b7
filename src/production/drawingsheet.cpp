#include "drawingsheet.h"

#include "calculation/calculationrun.h"
#include "drawing/constructiondrawing.h"
#include "geometry/modelextract.h"
#include "panel/constructionpanel.h"
#include "panel/editorpicture.h"
#include "reports/reportcentre.h"

#include <QLocale>

namespace orders {

struct DrawingSheetModel {
    geometry::ModelExtract model;
    calc::ProfileParams profile;
};

namespace {

// Rows from the second on (the first is the calculation's own heading), by column.
template <typename Rows>
std::vector<QStringList> byColumn(const Rows& rows, std::size_t columns) {
    std::vector<QStringList> out(columns);
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (std::size_t c = 0; c < columns; ++c)
            out[c] << rows[r][c];
    return out;
}

QString number(double v, int decimals) {
    QString t = QLocale::c().toString(v, 'f', decimals);
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    return t;
}

} // namespace

DrawingSheet DrawingSheetFromPanel(const panel::ConstructionPanel& p) {
    DrawingSheet s;
    reports::DrawingTables& t = s.tables;
    const auto var = [&t](const char* name, const QString& value) {
        t.DrawingVarNames << QString::fromLatin1(name);
        t.DrawingVarValues << value;
    };
    var("Qty", QString::number(std::max(1, p.ConstructionQuantity)));
    var("Rem", p.choices.position);
    // The construction's drawing conditions, under "Примечание".
    var("OCD", p.choices.drawingConditions);
    var("ColorName", p.lamination.colourItems.value(std::max(0, p.lamination.colourIndex)));
    var("PROFNAME", p.reference().profileSystemName());
    var("FURN", p.reference().hardwareName());
    var("PaneType", p.choices.glazingText);
    var("UtypeSTR", p.constructionKindItems.value(p.choices.constructionKindIndex));
    // The lines SPECST1 .. SPECST5: what goes with the construction besides its profiles and glass
    // (its components), one a line, the first five.
    QStringList spec;
    for (const panel::AccessoryRow& a : p.choices.accessories) {
        if (a.NAME.trimmed().isEmpty() || a.NAME.trimmed().compare(QStringLiteral("FIX"), Qt::CaseInsensitive) == 0)
            continue;
        QString line = a.NAME.trimmed();
        if (!a.SKSSIZE.trimmed().isEmpty())
            line += u' ' + a.SKSSIZE.trimmed();
        if (a.COL > 0)
            line += QStringLiteral(", %1 шт.").arg(a.COL);
        spec << line;
    }
    for (int i = 1; i <= 5; ++i) {
        t.DrawingVarNames << QStringLiteral("SPECST%1").arg(i);
        t.DrawingVarValues << spec.value(i - 1);
    }
    const calc::CalculationRun* run = p.lastRun;
    if (run) {
        const geometry::ConstructionSummary& size = run->sizes.summary;
        var("sqr", number(size.Area, 3));
        var("Width", number(size.Width, 1));
        var("Height", number(size.Height, 1));
        // The calculation leaves the type of a unit blank: the sheet names its glass formula there.
        std::vector<calc::GridRow> units = run->glazing.SG2;
        const auto& entries = run->glazing.GlazingUnits;
        for (std::size_t r = 1; r < units.size() && units[r][0] != u"_"; ++r) {
            const int cell = units[r][0].toInt();
            if (units[r][2].trimmed().isEmpty() && cell > 0 && cell < int(entries.size()))
                units[r][2] = entries[std::size_t(cell)].Name;
        }
        t.glazingGrid = byColumn(units, 4);
        std::vector<calc::CutList::Row> cuts;
        for (int r = 0; r < run->sg1.rowCount(); ++r)
            cuts.push_back(run->sg1.row(r));
        t.cutList = byColumn(cuts, calc::CutList::ColFlag);
        s.bentBlanks = run->FrameBentBlanks;
        for (const calc::SubFrameSize& part : run->SubFrameSizes)
            s.parts.emplace_back(part.Height, part.Width);
        if (s.parts.empty())
            s.parts.emplace_back(size.Height, size.Width);
    }
    s.toDraw = std::make_shared<const DrawingSheetModel>(
        DrawingSheetModel{geometry::ModelExtract(p.model), p.profiles.params});
    return s;
}

DrawingSheet DrawnSheet(DrawingSheet s) {
    if (!s.toDraw)
        return s;
    const std::shared_ptr<const DrawingSheetModel> from = std::exchange(s.toDraw, nullptr);
    // The sheet's picture is drawn on a copy: drawing leaves its line copies in the model.
    geometry::ModelGeometry model;
    from->model.restore(model);
    drawing::ConstructionDrawing drawing;
    if (const auto picture = panel::DrawEditorPicture(model, from->profile, drawing))
        s.picture = picture->image;
    // The arched frame edges that drawing found: the bender's details of each arc.
    for (const drawing::ArcImageRecord& arc : drawing.ArcImageList) {
        const std::size_t i = s.tables.ArcImageRecords.size();
        s.tables.ArcImageRecords.push_back({arc.name, arc.length, arc.radius, arc.angle,
                                            i < s.bentBlanks.size() ? s.bentBlanks[i] : std::vector<double>{}});
        s.arcImages.push_back(arc.image);
    }
    return s;
}

report::PreparedReport PrepareDrawingSheets(reports::TReportsF& centre, reports::ReportVariables& vars,
                                            const std::vector<DrawingSheet>& sheets, int variant,
                                            const std::function<reports::OrderReportHeader(long long)>& header) {
    struct Variant {
        reports::TReportsF& c;
        ~Variant() { c.DrawingVariant = 0; }
    } back{centre};
    centre.DrawingVariant = std::max(0, variant);
    report::PreparedReport out;
    for (const DrawingSheet& kept : sheets) {
        const DrawingSheet s = DrawnSheet(kept);
        std::optional<reports::OrderHeaderForPrint> orderHeader;
        if (header)
            orderHeader.emplace(vars, header(s.orderId));
        reports::DrawingTables t = s.tables;
        // The sheets of this print, one a construction.
        t.DrawingVarNames << QStringLiteral("TotPages");
        t.DrawingVarValues << QString::number(sheets.size());
        reports::HandlerDataSource source;
        const auto rows = [](const std::vector<QStringList>& columns) {
            qsizetype n = 0;
            for (const QStringList& c : columns)
                n = std::max(n, c.size());
            return int(n);
        };
        source.setRowCount(QStringLiteral("drawing_u1"), rows(t.glazingGrid));
        source.setRowCount(QStringLiteral("drawing_u3"), rows(t.cutList));
        source.setRowCount(QStringLiteral("drawing_u4"), t.secondSet.size() > 1 ? int(t.secondSet[1].size()) : 0);
        source.setRowCount(QStringLiteral("drawing_u5"), s.picture.isNull() ? 0 : 1);
        source.setRowCount(QStringLiteral("drawing_u6"), int(t.ArcImageRecords.size()));
        source.setPicture(QStringLiteral("I2"), s.picture);
        // Also on going back to a printed row (a group's footer): the values are the row's.
        const auto atRow = [&t, &source, &s](const QString& dataset, int row) {
            const QString ds = dataset.toLower();
            if (ds == u"drawing_u1")
                t.glazingRow = row;
            else if (ds == u"drawing_u3")
                t.cutRow = row;
            else if (ds == u"drawing_u4")
                t.listRow = row;
            else if (ds == u"drawing_u6") {
                t.arcRow = row;
                reports::drawing_u6First(source, row, s.arcImages);
            }
        };
        source.onRow = atRow;
        source.onReturn = atRow;
        source.setHandler([&t, &vars](const QString& name) -> std::optional<QString> {
            // The sheet's own variables first, then the order's and the firm's.
            for (qsizetype i = 0; i < t.DrawingVarNames.size(); ++i)
                if (t.DrawingVarNames[i].compare(name, Qt::CaseInsensitive) == 0)
                    return reports::drawingGetValue(t, name);
            if (auto v = vars.value(name))
                return v;
            return reports::drawingGetValue(t, name);
        });
        centre.AppendPreparedPages(out, centre.Prepare(QStringLiteral("drawing"), source));
    }
    return out;
}

} // namespace orders
