#include "platform/report/reportengine.h"

#include "platform/report/barcode.h"
#include "platform/report/reportrenderer.h"

#include "platform/text/formatpatterns.h"
#include "platform/text/text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <map>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QString kTotalPagesMarker = QStringLiteral("\u0001TOTALPAGES\u0001");

// No box holds more characters than this, even a whole page at the smallest font; a longer text
// (a script's runaway value) is cut here rather than measured and laid out whole.
constexpr qsizetype kMaxLaidOutCharacters = 100'000;

QString normalised(const QString& call) {
    QString out;
    QChar quote;
    for (const QChar c : call) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c.isSpace()) {
            continue;
        }
        out += quote.isNull() && c != u'\'' && c != u'"' ? c.toUpper() : c;
    }
    return out;
}

std::optional<double> numberOf(const QString& v) {
    QString t = v.trimmed();
    t.remove(QChar(0x00A0));
    t.remove(u' ');
    return text::parseNumber(t);
}

// One aggregate call of one band: what it sums and over which data band's rows.
struct Aggregate {
    QString function; // SUM COUNT MIN MAX AVG
    QString expression;
    const Band* target = nullptr;
    double sum = 0, min = 0, max = 0;
    long long count = 0;

    void reset() {
        sum = min = max = 0;
        count = 0;
    }
    QString value() const {
        if (function == u"COUNT")
            return QString::number(count);
        if (function == u"AVG")
            return text::formatNumber(count ? sum / double(count) : 0.0);
        if (function == u"MIN")
            return text::formatNumber(min);
        if (function == u"MAX")
            return text::formatNumber(max);
        return text::formatNumber(sum);
    }
};

// A text as it will print: its words and the highlights whose conditions held.
struct MadeText {
    QString text;
    std::vector<const Highlight*> highlights;
};

bool isTrue(const std::optional<QString>& v) {
    if (!v)
        return false;
    const QString t = v->trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<double> x = numberOf(t);
    return x && *x != 0;
}

bool printsInColumns(BandType t) {
    return t != BandType::ReportTitle && t != BandType::ReportSummary && t != BandType::PageHeader &&
           t != BandType::PageFooter && t != BandType::ColumnFooter && t != BandType::Overlay;
}

class Layout : public ReportRun {
public:
    Layout(const ReportTemplate& t, ReportDataSource& data, QStringList* notes)
        : t_(t), data_(data), notes_(notes) {
        for (const Band& b : t_.bands)
            collectAggregates(b, nullptr);
        for (const TemplatePage& later : t_.laterPages)
            for (const Band& b : later.bands)
                collectAggregates(b, nullptr);
        setSection(t_.page, t_.bands);
    }

    PreparedReport run() {
        if (t_.isEmpty())
            return {};
        data_.startReport(*this);
        // A title above the page header prints with the first page, before any data band takes
        // its first row: it reads what the report's start gives, not the first row's values.
        if (titleFirst_)
            newPage();
        runSection(t_.bands);
        // Each further page of the template starts a sheet of its own setup.
        for (std::size_t i = 0; i < t_.laterPages.size() && !stopped_; ++i) {
            // The page before gave at least its sheet (a title alone opens none until it is closed).
            if (!pageOpen_)
                newPage();
            const TemplatePage& later = t_.laterPages[i];
            if (later.printOnPreviousPage) {
                // Below what is on the sheet, in the setup of the page before.
                setSection(later.page, later.bands, true);
            } else {
                finishPage(false);
                setSection(later.page, later.bands, false);
                newPage();
            }
            runSection(later.bands);
        }
        if (!pageOpen_)
            newPage();
        finishPage(true);
        data_.stopReport();
        noteRefusedBarcodes();
        const QString total = QString::number(out_.pageCount());
        for (PreparedPage& page : out_.pages)
            for (PreparedItem& item : page.items)
                if (auto* text = std::get_if<PreparedText>(&item))
                    text->text.replace(kTotalPagesMarker, total);
        return std::move(out_);
    }

    ReportTemplate& live() override { return t_; }
    void stopReport() override { stopped_ = true; }
    QString currentValue() const override { return lastValue_; }
    std::optional<QString> engineValue(const QString& expression) override {
        const QString upper = expression.trimmed().toUpper();
        if (upper == kPageNumberVariable)
            return QString::number(std::max(1, out_.pageCount()));
        if (upper == kTotalPagesVariable)
            return kTotalPagesMarker;
        if (upper == kLineVariable)
            return QString::number(line_);
        if (placing_) {
            const auto it = aggregates_.find({placing_, normalised(expression)});
            if (it != aggregates_.end())
                return it->second.value();
        }
        return std::nullopt;
    }

private:
    // The page setup and the page-wide bands of one page of the template.
    // continuing: the bands go on below those already on the open sheet (its title in the flow).
    void setSection(const PageSetup& page, const std::vector<Band>& bands, bool continuing = false) {
        if (!continuing)
            page_ = page;
        header_ = footer_ = columnHeader_ = columnFooter_ = titleFirst_ = overlay_ = nullptr;
        for (const Band& b : bands) {
            if (b.type == BandType::PageHeader && !header_)
                header_ = &b;
            else if (b.type == BandType::PageFooter && !footer_)
                footer_ = &b;
            else if (b.type == BandType::ColumnHeader && !columnHeader_)
                columnHeader_ = &b;
            else if (b.type == BandType::ColumnFooter && !columnFooter_)
                columnFooter_ = &b;
            else if (b.type == BandType::Overlay && !overlay_)
                overlay_ = &b;
        }
        if (page_.titleBeforeHeader && !continuing)
            for (const Band& b : bands)
                if (b.type == BandType::ReportTitle) {
                    titleFirst_ = &b;
                    break;
                }
        const int columns = std::max(1, page_.columns);
        columnWidth_ =
            page_.columnWidth > 0 ? page_.columnWidth : (page_.width - page_.left - page_.right) / columns;
        sectionFirstPage_ = out_.pageCount() + 1;
    }

    void runSection(const std::vector<Band>& bands) {
        for (const Band& b : bands) {
            if (stopped_)
                break;
            switch (b.type) {
            case BandType::PageHeader:
            case BandType::PageFooter:
            case BandType::ColumnHeader:
            case BandType::ColumnFooter:
            case BandType::Overlay:
                continue;
            case BandType::Data:
                runData(b);
                break;
            case BandType::Child:
                if (b.dataset.isEmpty() || data_.rowCount(b.dataset) > 0)
                    printBand(b);
                break;
            case BandType::ReportTitle:
                if (&b != titleFirst_)
                    printBand(b);
                break;
            default:
                printBand(b);
            }
        }
    }

    // ------------------------------------------------------------------ aggregates
    // Every aggregate call of the band's texts; `owner` is the data band the band belongs to.
    void collectAggregates(const Band& b, const Band* owner) {
        const Band* dataBand = b.type == BandType::Data ? &b : owner;
        for (const ReportObject& o : b.objects)
            if (const auto* t = std::get_if<TextObject>(&o))
                for (const QString& call : aggregateCalls(t->text))
                    addAggregate(b, dataBand, call);
        for (const Band& n : b.bands)
            collectAggregates(n, dataBand);
        for (const Band& n : b.headers)
            collectAggregates(n, dataBand);
        for (const Band& n : b.footers)
            collectAggregates(n, dataBand);
        for (const Band& n : b.groups)
            collectAggregates(n, dataBand);
    }

    const Band* findDataBand(const QString& name) const {
        std::function<const Band*(const std::vector<Band>&)> find =
            [&](const std::vector<Band>& bands) -> const Band* {
            for (const Band& b : bands) {
                if (b.type == BandType::Data && b.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &b;
                if (const Band* n = find(b.bands))
                    return n;
            }
            return nullptr;
        };
        if (const Band* b = find(t_.bands))
            return b;
        for (const TemplatePage& later : t_.laterPages)
            if (const Band* b = find(later.bands))
                return b;
        return nullptr;
    }

    const Band* firstDataBand() const {
        for (const Band& b : t_.bands)
            if (b.type == BandType::Data)
                return &b;
        for (const TemplatePage& later : t_.laterPages)
            for (const Band& b : later.bands)
                if (b.type == BandType::Data)
                    return &b;
        return nullptr;
    }

    void addAggregate(const Band& in, const Band* owner, const QString& call) {
        Aggregate a;
        a.function = call.left(call.indexOf(u'(')).trimmed().toUpper();
        const QStringList args = callArguments(call);
        QString bandName;
        if (a.function == u"COUNT") {
            // COUNT(band) counts the band's rows; COUNT(expression, band) the rows too.
            if (!args.isEmpty() && findDataBand(args[0]))
                bandName = args[0];
            else if (args.size() > 1)
                bandName = args[1];
        } else {
            a.expression = args.value(0);
            bandName = args.value(1);
        }
        a.target = !bandName.isEmpty() ? findDataBand(bandName) : nullptr;
        if (!a.target)
            a.target = owner ? owner : firstDataBand();
        aggregates_.emplace(std::make_pair(&in, normalised(call)), a);
    }

    // The aggregates printed by the band start again (its group or data band starts).
    void resetAggregates(const Band& b) {
        for (auto& [k, a] : aggregates_)
            if (k.first == &b)
                a.reset();
        for (const Band& n : b.bands)
            if (n.type == BandType::Child)
                resetAggregates(n);
    }

    void accumulate(const Band& dataBand) {
        for (auto& [k, a] : aggregates_) {
            if (a.target != &dataBand)
                continue;
            if (a.function == u"COUNT") {
                ++a.count;
                continue;
            }
            const std::optional<QString> v = evaluate(a.expression);
            const std::optional<double> x = v ? numberOf(*v) : std::nullopt;
            if (!x)
                continue;
            a.min = a.count ? std::min(a.min, *x) : *x;
            a.max = a.count ? std::max(a.max, *x) : *x;
            a.sum += *x;
            ++a.count;
        }
    }

    // ------------------------------------------------------------------ pages
    double contentBottom() const {
        return page_.height - page_.bottom - (footer_ && footer_->visible ? footer_->height : 0) -
               (columnFooter_ ? columnFooter_->height : 0);
    }

    void newPage() {
        if (pageOpen_)
            finishPage(false);
        PreparedPage page;
        page.size = QSizeF(page_.width, page_.height);
        out_.pages.push_back(std::move(page));
        pageOpen_ = true;
        column_ = 0;
        y_ = page_.top;
        data_.startPage();
        for (auto& [k, a] : aggregates_)
            if (k.first->type == BandType::PageFooter || k.first->type == BandType::ColumnFooter)
                a.reset();
        // An overlay lies under everything else of the page: it is laid first.
        if (overlay_ && !overlay_->printOnTop)
            placeBand(*overlay_, page_.top);
        if (titleFirst_ && out_.pageCount() == sectionFirstPage_) {
            // The title above the page header: laid out as the first band of the first page.
            pageStart_ = columnStart_ = y_;
            printBand(*titleFirst_);
        }
        if (header_ && (out_.pageCount() > 1 || header_->printOnFirstPage))
            y_ += placeBand(*header_, y_);
        pageStart_ = y_;
        startColumn();
    }

    void startColumn() {
        if (columnHeader_)
            y_ += placeBand(*columnHeader_, y_);
        // Headers of the rows under way are printed again where they ask to be.
        for (const Band* b : reprint_)
            y_ += placeBand(*b, y_);
        columnStart_ = y_;
    }

    void finishPage(bool last) {
        if (columnFooter_)
            placeBand(*columnFooter_, contentBottom());
        if (footer_ && (!last || footer_->printOnLastPage || out_.pageCount() == 1))
            placeBand(*footer_, page_.height - page_.bottom - footer_->height);
        if (overlay_ && overlay_->printOnTop)
            placeBand(*overlay_, page_.top);
        pageOpen_ = false;
    }

    // Room for `height` below the last band: the next column, or a new page.
    void makeRoom(double height, BandType type) {
        if (y_ + height <= contentBottom() + 1e-9 || y_ <= columnStart_ + 1e-9)
            return;
        if (printsInColumns(type) && column_ + 1 < std::max(1, page_.columns)) {
            ++column_;
            y_ = pageStart_;
            startColumn();
            return;
        }
        newPage();
    }

    // ------------------------------------------------------------------ bands
    // Prints the band (its handler first; an invisible band prints nothing) and then its children.
    bool printBand(const Band& b) {
        if (stopped_)
            return false;
        if (!pageOpen_)
            newPage();
        if (!b.onBeforePrint.isEmpty())
            data_.event(b.onBeforePrint, b.name);
        if (!b.visible || stopped_)
            return false;
        std::vector<MadeText> texts = makeTexts(b);
        BandLayout layout{b.height, {}};
        double height = b.height;
        if (b.stretch) {
            layout = stretchedLayout(b, texts);
            height = std::min(layout.height, contentBottom() - pageStart_);
        }
        // A band taller than a whole page is printed clipped rather than breaking pages forever.
        makeRoom(height, b.type);
        if ((b.type == BandType::DataHeader || b.type == BandType::GroupHeader) && b.reprintOnNewPage)
            reprint_.push_back(&b);
        placedTop_ = y_;
        place(b, y_, height, &texts, &layout.objects);
        y_ += height;
        if (!b.onAfterPrint.isEmpty())
            data_.event(b.onAfterPrint, b.name);
        // A data band's nested bands print in their order after each row (runData).
        if (b.type != BandType::Data)
            for (const Band& child : b.bands)
                if (child.type == BandType::Child)
                    printBand(child);
        return true;
    }

    // Places a band that was laid out already (page and column headers and footers); returns its height.
    double placeBand(const Band& b, double top) {
        if (!b.onBeforePrint.isEmpty())
            data_.event(b.onBeforePrint, b.name);
        if (!b.visible)
            return 0;
        std::vector<MadeText> texts = makeTexts(b);
        place(b, top, b.height, &texts);
        return b.height;
    }

    void runData(const Band& b) {
        const int rows = b.dataset.isEmpty() ? b.rowCount : data_.rowCount(b.dataset);
        if (rows <= 0 || stopped_)
            return;
        for (const Band& h : b.headers)
            resetAggregates(h);
        for (const Band& f : b.footers)
            resetAggregates(f);
        const std::size_t reprintMark = reprint_.size();
        for (const Band& h : b.headers)
            printBand(h);
        CellLine across;
        across.columns = std::max(1, b.columns);
        across.base = cellShift_; // a detail band prints in its master's column
        if (across.columns > 1) {
            const double printable = page_.width - page_.left - page_.right;
            across.step = (b.columnWidth > 0 ? b.columnWidth : printable / across.columns) + b.columnGap;
        }
        std::vector<std::optional<QString>> groupValues(b.groups.size());
        std::vector<std::size_t> groupMarks(b.groups.size(), reprint_.size());
        const int savedLine = line_;
        for (int r = 0; r < rows && !stopped_; ++r) {
            if (!b.dataset.isEmpty())
                data_.moveTo(b.dataset, r);
            line_ = r + 1;
            // The outermost group whose value changed, and all inside it, start again.
            std::size_t changed = b.groups.size();
            std::vector<std::optional<QString>> values(b.groups.size());
            for (std::size_t g = 0; g < b.groups.size(); ++g) {
                values[g] = evaluate(b.groups[g].condition);
                if (changed == b.groups.size() && (r == 0 || values[g] != groupValues[g]))
                    changed = g;
            }
            if (changed < b.groups.size())
                endCellLine(across);
            if (r > 0 && changed < b.groups.size()) {
                // The footers belong to the group's last row.
                if (!b.dataset.isEmpty())
                    data_.returnTo(b.dataset, r - 1);
                line_ = r;
                closeGroups(b, changed, groupMarks);
                if (!b.dataset.isEmpty())
                    data_.returnTo(b.dataset, r);
                line_ = r + 1;
            }
            for (std::size_t g = changed; g < b.groups.size() && !stopped_; ++g) {
                groupValues[g] = values[g];
                const Band& gh = b.groups[g];
                for (const Band& f : gh.footers)
                    resetAggregates(f);
                resetAggregates(gh);
                groupMarks[g] = reprint_.size();
                if (gh.startNewPage && (r > 0 || g > changed) && pageOpen_ && y_ > pageStart_ + 1e-9)
                    newPage();
                printBand(gh);
            }
            if (b.startNewPage && r > 0 && !stopped_) {
                endCellLine(across);
                newPage();
            }
            if (across.columns > 1)
                startCell(across);
            if (!printBand(b)) {
                if (across.columns > 1)
                    endCell(across, std::nullopt);
                continue;
            }
            const double cellTop = placedTop_;
            accumulate(b);
            for (const Band& nested : b.bands) {
                if (stopped_)
                    break;
                if (nested.type == BandType::Data)
                    runData(nested);
                else
                    printBand(nested);
            }
            if (across.columns > 1)
                endCell(across, cellTop);
            if (data_.stopRequested())
                stopped_ = true;
        }
        endCellLine(across);
        if (!b.groups.empty())
            closeGroups(b, 0, groupMarks);
        reprint_.resize(std::min(reprint_.size(), reprintMark));
        for (const Band& f : b.footers)
            printBand(f);
        line_ = savedLine;
    }

    // Rows of a data band printed side by side: each row (with its child and detail bands) is a
    // cell of a line; the line is as tall as its tallest cell.
    struct CellLine {
        int columns = 1;
        double step = 0; // from one column's left edge to the next
        int cell = 0;    // the next cell of the line
        bool open = false;
        double top = 0, bottom = 0;
        int page = 0;
        double base = 0; // the column the band itself prints in
    };

    void startCell(CellLine& line) {
        if (line.open && line.page == out_.pageCount()) {
            y_ = line.top;
            cellShift_ = line.base + line.cell * line.step;
        } else {
            line.open = false;
            line.cell = 0;
            cellShift_ = line.base;
        }
    }

    // top: where the row's band was placed; none when it did not print.
    void endCell(CellLine& line, std::optional<double> top) {
        if (!top) {
            // A row that did not print takes no cell.
            if (line.open)
                y_ = line.top;
            cellShift_ = line.base;
            return;
        }
        if (!line.open || line.page != out_.pageCount()) {
            line.open = true;
            line.top = *top;
            line.bottom = y_;
            line.page = out_.pageCount();
            line.cell = 0;
        }
        line.bottom = std::max(line.bottom, y_);
        cellShift_ = line.base;
        if (++line.cell >= line.columns)
            endCellLine(line);
        else
            y_ = line.top;
    }

    void endCellLine(CellLine& line) {
        cellShift_ = line.base;
        if (!line.open)
            return;
        if (line.page == out_.pageCount())
            y_ = std::max(y_, line.bottom);
        line.open = false;
        line.cell = 0;
    }

    // Prints the footers of groups `from` and inside it, the innermost first.
    void closeGroups(const Band& b, std::size_t from, const std::vector<std::size_t>& marks) {
        for (std::size_t g = b.groups.size(); g-- > from;) {
            reprint_.resize(std::min(reprint_.size(), marks[g]));
            const bool wasStopped = stopped_;
            stopped_ = false; // the last group's footer prints even when the report was stopped
            for (const Band& f : b.groups[g].footers)
                printBand(f);
            stopped_ = wasStopped || stopped_;
        }
    }

    // ------------------------------------------------------------------ texts
    std::optional<QString> evaluate(const QString& expression) {
        if (expression.trimmed().isEmpty())
            return std::nullopt;
        if (const std::optional<QString> v = engineValue(expression))
            return v;
        return data_.value(expression);
    }

    QString makeText(const TextObject& t) {
        lastValue_.clear();
        // A text far longer than any box holds is not copied whole on its way to being cut.
        const QString text =
            t.text.size() > 10 * kMaxLaidOutCharacters ? t.text.left(10 * kMaxLaidOutCharacters) : t.text;
        if (!t.expressions)
            return text;
        return substituteVariables(text, [this, &t](const QString& n) -> std::optional<QString> {
            std::optional<QString> v = evaluate(n);
            if (!v)
                return v;
            lastValue_ = *v;
            if (t.hideZeros) {
                const std::optional<double> x = numberOf(*v);
                if (x && *x == 0)
                    return QString();
            }
            if (t.format.kind != DisplayFormat::Kind::Text)
                return formatValue(*v, t.format);
            return v;
        });
    }

    // The band's texts in the order of its text objects; an invisible one gets a null text.
    std::vector<MadeText> makeTexts(const Band& b) {
        std::vector<MadeText> texts;
        placing_ = &b;
        for (ReportObject& object : const_cast<Band&>(b).objects) {
            auto* t = std::get_if<TextObject>(&object);
            if (!t)
                continue;
            if (!t->onBeforePrint.isEmpty())
                data_.event(t->onBeforePrint, t->name);
            if (!t->visible) {
                texts.push_back({});
                continue;
            }
            MadeText made{makeText(*t), {}};
            if (made.text.size() > kMaxLaidOutCharacters)
                made.text.truncate(kMaxLaidOutCharacters);
            if (!t->onAfterData.isEmpty()) {
                // The handler sees and may change the text as it will print.
                const QString written = t->text;
                t->text = made.text;
                data_.event(t->onAfterData, t->name);
                made.text = t->text;
                t->text = written;
            }
            // The conditions see the text's value through Value.
            for (const Highlight& h : t->highlights)
                if (isTrue(evaluate(h.condition)))
                    made.highlights.push_back(&h);
            texts.push_back(std::move(made));
        }
        placing_ = nullptr;
        return texts;
    }

    // Where the objects of a stretched band print: each text set to stretch is as tall as its
    // text (never shorter than drawn), the objects under a grown one move down by as much as it
    // grew, and the band reaches the lowest of them. Without such texts, the band alone grows to
    // its wrapped texts.
    struct ObjectPlace {
        double shift = 0;   // moved down by
        double height = -1; // a grown text's height; -1 as drawn
    };
    struct BandLayout {
        double height = 0;
        std::vector<ObjectPlace> objects; // by the band's objects; empty: all as drawn
    };

    BandLayout stretchedLayout(const Band& b, const std::vector<MadeText>& texts) const {
        BandLayout out{b.height, std::vector<ObjectPlace>(b.objects.size())};
        bool anyStretching = false;
        for (const ReportObject& object : b.objects)
            if (const auto* t = std::get_if<TextObject>(&object))
                anyStretching = anyStretching || t->stretch;
        struct Box {
            double top = 0, bottom = 0, left = 0, right = 0;
            ShiftMode shift = ShiftMode::Never;
            bool visible = true;
        };
        std::vector<Box> boxes;
        boxes.reserve(b.objects.size());
        std::size_t i = 0;
        for (std::size_t k = 0; k < b.objects.size(); ++k) {
            const ReportObject& object = b.objects[k];
            if (const auto* t = std::get_if<TextObject>(&object)) {
                boxes.push_back({t->y, t->y + t->h, t->x, t->x + t->w, t->shift, t->visible});
                const MadeText& made = texts[i++];
                FontSpec font = t->font;
                for (const Highlight* h : made.highlights)
                    if (h->applyFont)
                        font = h->font;
                if (!t->visible || t->rotation % 180 != 0 || (anyStretching ? !t->stretch : !t->wrap))
                    continue;
                // A text that does not wrap still takes a line for each of its own lines.
                const double needed = wrappedTextHeight(made.text, font, t->wrap ? t->w : 1e4) + 0.5;
                if (anyStretching)
                    out.objects[k].height = std::max(t->h, needed);
                else
                    out.height = std::max(out.height, t->y + needed);
            } else if (const auto* p = std::get_if<PictureObject>(&object)) {
                boxes.push_back({p->y, p->y + p->h, p->x, p->x + p->w, p->shift, p->visible});
            } else {
                const auto& l = std::get<LineObject>(object);
                boxes.push_back({std::min(l.y1, l.y2), std::max(l.y1, l.y2), std::min(l.x1, l.x2),
                                 std::max(l.x1, l.x2), l.shift, l.visible});
            }
        }
        if (!anyStretching)
            return out;
        // From the top down, so that what an object moves by is known before the objects under it.
        std::vector<std::size_t> order(b.objects.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return boxes[x].top < boxes[y].top || (boxes[x].top == boxes[y].top && boxes[x].bottom < boxes[y].bottom);
        });
        const auto grownBy = [&](std::size_t k) {
            const double h = out.objects[k].height >= 0 ? out.objects[k].height : boxes[k].bottom - boxes[k].top;
            return out.objects[k].shift + boxes[k].top + h - boxes[k].bottom;
        };
        std::vector<std::size_t> grown; // only these move what is under them
        for (const std::size_t j : order) {
            const Box& below = boxes[j];
            if (!below.visible)
                continue;
            if (below.shift != ShiftMode::Never)
                for (const std::size_t i : grown) {
                    const Box& above = boxes[i];
                    if (above.bottom > below.top + 1e-6)
                        continue;
                    if (below.shift == ShiftMode::WhenOverlapped &&
                        !(above.left < below.right && below.left < above.right))
                        continue;
                    out.objects[j].shift = std::max(out.objects[j].shift, grownBy(i));
                }
            if (grownBy(j) > 1e-9) {
                grown.push_back(j);
                out.height = std::max(out.height, below.bottom + grownBy(j));
            }
        }
        return out;
    }

    // height: the band's height on the page (a stretched band grows); texts: the band's texts
    // already made, in the order of its text objects; places: where a stretched band's objects go.
    void place(const Band& b, double bandTop, double height, const std::vector<MadeText>* texts,
               const std::vector<ObjectPlace>* places = nullptr) {
        PreparedPage& page = out_.pages.back();
        const double left = page_.left + (printsInColumns(b.type) ? column_ * columnWidth_ : 0) + cellShift_;
        const double grown = height > b.height ? height - b.height : 0;
        std::size_t textIndex = 0;
        for (std::size_t k = 0; k < b.objects.size(); ++k) {
            const ReportObject& object = b.objects[k];
            const ObjectPlace* at = places && k < places->size() ? &(*places)[k] : nullptr;
            const double shift = at ? at->shift : 0;
            const double top = bandTop + shift;
            if (const auto* t = std::get_if<TextObject>(&object)) {
                const std::size_t index = textIndex++;
                if (!t->visible)
                    continue;
                PreparedText p;
                // A text that reaches the band's bottom (a table cell) reaches it still.
                double h = t->y + t->h >= b.height - 0.01 && shift <= 0 ? t->h + grown : t->h;
                if (at && at->height >= 0)
                    h = std::max(h, at->height);
                if (at && t->stretch && t->stretchToBottom)
                    h = std::max(h, height - shift - t->y);
                if (t->cornerRadius > 0) {
                    page.items.push_back(PreparedBox{QRectF(left + t->x, top + t->y, t->w, h), t->fill,
                                                     t->frame ? t->frameColor : QColor(), t->frameWidth,
                                                     t->cornerRadius});
                    continue;
                }
                const MadeText* made = texts && index < texts->size() ? &(*texts)[index] : nullptr;
                p.text = made ? made->text : makeText(*t);
                if (t->barcode && placeBarcode(page, QRectF(left + t->x, top + t->y, t->w, h), p.text, *t))
                    continue;
                double w = t->w;
                if (t->autoWidth)
                    w = textWidth(p.text, t->font) + 2 * 0.5 + 0.5;
                p.rect = QRectF(left + t->x, top + t->y, w, h);
                p.font = t->font;
                p.align = t->align;
                p.valign = t->valign;
                p.wrap = t->wrap;
                p.frame = t->frame;
                p.frameWidth = t->frameWidth;
                p.frameColor = t->frameColor;
                p.color = t->color;
                p.fill = t->fill;
                p.rotation = t->rotation;
                bool shown = true;
                for (const Highlight* hl : made ? made->highlights : std::vector<const Highlight*>{}) {
                    if (hl->applyFont) {
                        p.font = hl->font;
                        p.color = hl->color;
                    }
                    if (hl->applyFill)
                        p.fill = hl->fill;
                    shown = shown && hl->visible;
                }
                if (!shown)
                    continue;
                if (t->autoWidth && made && !made->highlights.empty())
                    p.rect.setWidth(textWidth(p.text, p.font) + 2 * 0.5 + 0.5);
                page.items.push_back(std::move(p));
            } else if (const auto* pic = std::get_if<PictureObject>(&object)) {
                if (!pic->onBeforePrint.isEmpty())
                    data_.event(pic->onBeforePrint, pic->name);
                if (!pic->visible)
                    continue;
                QImage image = pic->image;
                if (image.isNull() && !pic->source.isEmpty())
                    image = data_.picture(pic->source);
                if (image.isNull())
                    continue;
                page.items.push_back(PreparedImage{QRectF(left + pic->x, top + pic->y, pic->w, pic->h), image,
                                                   pic->keepAspect});
            } else {
                const auto& l = std::get<LineObject>(object);
                if (!l.visible)
                    continue;
                page.items.push_back(PreparedLine{QPointF(left + l.x1, top + l.y1),
                                                  QPointF(left + l.x2, top + l.y2), l.width, l.color});
            }
        }
    }

    void note(const QString& what) {
        if (notes_ && !notes_->contains(what))
            notes_->append(what);
    }

    // Values a barcode refused, told once per object when the report is made: a label sheet
    // whose every value is refused gives one line, not one per label.
    struct RefusedBarcode {
        QString name;
        QString reason; // of the first value refused
        QStringList first;
        long long count = 0;
    };
    static constexpr int kRefusedShown = 3;

    void refuse(const TextObject& t, const QString& value, const QString& reason) {
        auto [it, added] = refusedIndex_.try_emplace(t.name, refused_.size());
        if (added)
            refused_.push_back({t.name, reason, {}, 0});
        RefusedBarcode& r = refused_[it->second];
        ++r.count;
        if (r.first.size() < kRefusedShown && !r.first.contains(value.left(40)))
            r.first << value.left(40);
    }

    void noteRefusedBarcodes() {
        for (const RefusedBarcode& r : refused_) {
            if (r.count == 1) {
                note(QStringLiteral("штрихкод %1 со значением «%2» печатается текстом: %3")
                         .arg(r.name, r.first.value(0), r.reason));
                continue;
            }
            note(QStringLiteral("штрихкод %1 печатается текстом, значений: %2 (первые: «%3»): %4")
                     .arg(r.name)
                     .arg(r.count)
                     .arg(r.first.join(QStringLiteral("», «")), r.reason));
        }
        refused_.clear();
        refusedIndex_.clear();
    }

    // Draws the text's value as its barcode in the box; false (and a note) when the value cannot be
    // encoded, and the value then prints as text.
    bool placeBarcode(PreparedPage& page, const QRectF& box, const QString& value, const TextObject& t) {
        // A row without a code (a label of a piece that has none) leaves the box empty.
        if (value.trimmed().isEmpty())
            return true;
        const BarcodeSpec& spec = *t.barcode;
        const auto encoded =
            encodeBarcode(spec.kind, value, {spec.calcCheckSum, spec.wideBarRatio, spec.quietZone});
        if (const auto* failure = std::get_if<BarcodeFailure>(&encoded)) {
            refuse(t, value, failure->message);
            return false;
        }
        const BarcodeSymbol& symbol = std::get<BarcodeSymbol>(encoded);
        if (symbol.size.width() <= 0 || symbol.size.height() <= 0)
            return false;
        // Laid out in the unturned box, then turned about it.
        const int turn = ((t.rotation % 360) + 360) % 360;
        QSizeF size = turn % 180 != 0 ? box.size().transposed() : box.size();
        const bool linear = symbol.rows <= 1;
        // The format's pixel, the module of a linear symbol at zoom 1 (a matrix's is pixelSize of them).
        const double pixel = 25.4 / 96.0 * spec.zoom;
        double textHeight = 0;
        double textWide = 0;
        if (linear && spec.showText) {
            textHeight = std::min(size.height() / 2, t.font.size * 25.4 / 72.0 * 1.2);
            textWide = textWidth(symbol.text, t.font) + 2 * 0.5;
        }
        const double barHeight = size.height() - textHeight;
        double kx = size.width() / symbol.size.width();
        double ky = barHeight / symbol.size.height();
        double shift = 0; // of the bars, in modules, under a text wider than they are
        if (!linear) {
            // A matrix keeps its modules square: its own size, or the largest that fits the box.
            kx = ky = spec.autoSize ? pixel * spec.pixelSize : std::min(kx, ky);
            if (spec.autoSize)
                size = QSizeF(symbol.size.width() * kx, symbol.size.height() * ky);
        } else if (spec.autoSize) {
            // The box takes the symbol's width at its zoom, or its text's when that is wider.
            kx = pixel;
            const double bars = symbol.size.width() * kx;
            size.setWidth(std::max(bars, textWide));
            shift = (size.width() - bars) / 2 / kx;
        }
        const QRectF placed(box.topLeft(), turn % 180 != 0 ? size.transposed() : size);
        if (t.fill.isValid())
            page.items.push_back(PreparedBox{placed, t.fill, QColor(), 0, 0});
        PreparedSymbol drawn;
        drawn.box = placed;
        drawn.module = QSizeF(kx, ky);
        drawn.rotation = turn;
        drawn.bars = symbol.bars;
        if (shift > 0)
            for (QRectF& bar : drawn.bars)
                bar.translate(shift, 0);
        page.items.push_back(std::move(drawn));
        if (textHeight > 0) {
            PreparedText p;
            p.rect = turnedInBox(placed, turn, QRectF(0, barHeight, size.width(), textHeight));
            p.text = symbol.text;
            p.font = t.font;
            p.align = HAlign::Center;
            p.valign = VAlign::Center;
            p.wrap = false;
            p.color = t.color;
            p.rotation = turn;
            page.items.push_back(std::move(p));
        }
        return true;
    }

    ReportTemplate t_; // the working copy: the template's script may change it
    ReportDataSource& data_;
    QStringList* notes_ = nullptr;
    std::vector<RefusedBarcode> refused_;
    std::map<QString, std::size_t> refusedIndex_;
    PageSetup page_; // of the page of the template being printed
    int sectionFirstPage_ = 1;
    const Band* overlay_ = nullptr;
    const Band* header_ = nullptr;
    const Band* footer_ = nullptr;
    const Band* columnHeader_ = nullptr;
    const Band* columnFooter_ = nullptr;
    const Band* titleFirst_ = nullptr; // printed by the first page, above its header
    PreparedReport out_;
    bool pageOpen_ = false;
    bool stopped_ = false;
    double y_ = 0;
    double pageStart_ = 0;   // below the page header
    double columnStart_ = 0; // below the column header and the reprinted headers
    int column_ = 0;
    double columnWidth_ = 0;
    double cellShift_ = 0; // the data band's own column of the row being printed
    double placedTop_ = 0; // where the last band printed by printBand stands
    int line_ = 0;
    QString lastValue_;
    const Band* placing_ = nullptr;
    std::map<std::pair<const Band*, QString>, Aggregate> aggregates_;
    std::vector<const Band*> reprint_;
};

} // namespace

QStringList aggregateCalls(const QString& text) {
    static const QRegularExpression call(QStringLiteral("\\b(SUM|COUNT|MIN|MAX|AVG)\\s*\\("),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList calls;
    // Only inside brackets: a plain word "Sum(" in a caption is not a call.
    qsizetype i = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        const QString inner = text.mid(open + 1, close - open - 1);
        auto it = call.globalMatch(inner);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype paren = m.capturedEnd() - 1;
            const qsizetype end = closingParenthesis(inner, paren);
            if (end > 0)
                calls << inner.mid(m.capturedStart(), end - m.capturedStart() + 1);
        }
        i = close + 1;
    }
    return calls;
}

namespace {

// Delphi's Format for one number: %d, %f, %n (thousands), %m (money), %g, %e with width and
// precision; a format without "%" is FormatFloat's ("#,##0.00").
QString formatNumeric(double x, const QString& format, QChar separator) {
    static const QRegularExpression spec(QStringLiteral("%(-?\\d*)(?:\\.(\\d+))?([dDfFnNmMgGeE])"));
    const QRegularExpressionMatch m = spec.match(format);
    if (!m.hasMatch()) {
        if (format.contains(u'0') || format.contains(u'#'))
            return text::formatFloatPattern(format, x, separator);
        return text::formatNumber(x, -1, separator);
    }
    const QChar kind = m.captured(3).at(0).toLower();
    const bool hasPrecision = !m.captured(2).isEmpty();
    const int precision = m.captured(2).toInt();
    QString body;
    if (kind == u'd') {
        body = QString::number(qRound64(x));
    } else if (kind == u'g' || kind == u'e') {
        body = text::formatNumber(x, -1, separator);
    } else {
        const int decimals = std::clamp(hasPrecision ? precision : 2, 0, 15);
        // Halves away from zero, as the format's own engine rounds.
        const double scale = std::pow(10.0, decimals);
        const double scaled = x * scale;
        const double rounded =
            std::round(scaled + std::copysign(1e-9 * std::max(1.0, std::abs(scaled)), scaled));
        body = text::formatNumber(rounded / scale, decimals, separator);
        if (kind == u'n' || kind == u'm') {
            const qsizetype point = body.indexOf(separator);
            const bool negative = body.startsWith(u'-');
            const QString digits = body.mid(negative ? 1 : 0, (point < 0 ? body.size() : point) - (negative ? 1 : 0));
            body = (negative ? QStringLiteral("-") : QString()) + text::groupThousands(digits, text::kThousandSeparator) +
                   (point < 0 ? QString() : body.mid(point));
        }
        if (kind == u'm')
            body = text::withCurrencySign(body);
    }
    return format.left(m.capturedStart()) + body + format.mid(m.capturedEnd());
}

} // namespace

QString formatValue(const QString& value, const DisplayFormat& format) {
    switch (format.kind) {
    case DisplayFormat::Kind::Text:
        return value;
    case DisplayFormat::Kind::Numeric: {
        const std::optional<double> x = numberOf(value);
        if (!x)
            return value;
        return formatNumeric(*x, format.format.isEmpty() ? QStringLiteral("%g") : format.format,
                             format.decimalSeparator.isNull() ? QChar(u',') : format.decimalSeparator);
    }
    case DisplayFormat::Kind::DateTime: {
        QDateTime d;
        for (const QString& f : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yyyy hh:mm:ss"),
                                 QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-ddThh:mm:ss")}) {
            d = QDateTime::fromString(value.trimmed(), f);
            if (d.isValid())
                break;
        }
        if (!d.isValid())
            return value;
        return text::formatDateTimePattern(format.format.isEmpty() ? QStringLiteral("dd.mm.yyyy") : format.format,
                                           d.date(), d.time());
    }
    case DisplayFormat::Kind::Boolean: {
        const QStringList words = format.format.split(u',');
        if (words.size() != 2)
            return value;
        const QString v = value.trimmed().toLower();
        const std::optional<double> x = numberOf(v);
        const bool yes = v == u"true" || (x && *x != 0);
        return yes ? words[1] : words[0];
    }
    }
    return value;
}

std::optional<QString> MapDataSource::value(const QString& name) {
    const auto it = values_.constFind(name.toUpper());
    if (it == values_.cend())
        return std::nullopt;
    return *it;
}

QString substituteVariables(const QString& text,
                            const std::function<std::optional<QString>(const QString&)>& lookup) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'[', i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        const QStringView inner = QStringView(text).mid(open + 1, close - open - 1);
        const QString name = inner.trimmed().toString();
        if (name.isEmpty() || name.contains(u'[') || name.contains(u'\n')) {
            // Not a variable: keep the opening bracket and look again just after it.
            out += u'[';
            i = open + 1;
            continue;
        }
        if (const std::optional<QString> v = lookup(name))
            out += *v;
        i = close + 1;
    }
    return out;
}

PreparedReport prepareReport(const ReportTemplate& report, ReportDataSource& data, QStringList* notes) {
    return Layout(report, data, notes).run();
}

} // namespace report
