#include "platform/report/reportengine.h"

#include "platform/report/reportrenderer.h"

#include <algorithm>

namespace report {

namespace {

// Stands for the page count until the last page is known.
const QString kTotalPagesMarker = QStringLiteral("\u0001TOTALPAGES\u0001");

class Layout {
public:
    Layout(const ReportTemplate& t, ReportDataSource& data) : t_(t), data_(data) {
        for (const Band& b : t.bands) {
            if (b.type == BandType::PageHeader && !header_)
                header_ = &b;
            else if (b.type == BandType::PageFooter && !footer_)
                footer_ = &b;
        }
    }

    PreparedReport run() {
        if (t_.bands.empty())
            return {};
        for (const Band& b : t_.bands) {
            if (stopped_)
                break;
            if (b.type == BandType::PageHeader || b.type == BandType::PageFooter)
                continue;
            if (b.type == BandType::Data)
                runData(b);
            else if (b.type != BandType::Child || b.dataset.isEmpty() || data_.rowCount(b.dataset) > 0)
                printBand(b);
        }
        if (!pageOpen_)
            newPage();
        finishPage();
        const QString total = QString::number(out_.pageCount());
        for (PreparedPage& page : out_.pages)
            for (PreparedItem& item : page.items)
                if (auto* text = std::get_if<PreparedText>(&item))
                    text->text.replace(kTotalPagesMarker, total);
        return std::move(out_);
    }

private:
    double contentBottom() const { return t_.page.height - t_.page.bottom - (footer_ ? footer_->height : 0); }

    void newPage() {
        if (pageOpen_)
            finishPage();
        PreparedPage page;
        page.size = QSizeF(t_.page.width, t_.page.height);
        out_.pages.push_back(std::move(page));
        pageOpen_ = true;
        y_ = t_.page.top;
        if (header_) {
            place(*header_, y_);
            y_ += header_->height;
        }
        pageStart_ = y_;
    }

    void finishPage() {
        if (footer_)
            place(*footer_, t_.page.height - t_.page.bottom - footer_->height);
        pageOpen_ = false;
    }

    void printBand(const Band& b) {
        if (!pageOpen_)
            newPage();
        double height = b.height;
        std::vector<QString> texts;
        if (b.stretch) {
            // Each variable is asked once: its texts are made here and measured.
            for (const ReportObject& object : b.objects)
                if (const auto* t = std::get_if<TextObject>(&object)) {
                    texts.push_back(substituteVariables(t->text, [this](const QString& n) { return lookup(n); }));
                    if (t->wrap)
                        height = std::max(height, t->y + wrappedTextHeight(texts.back(), t->font, t->w) + 0.5);
                }
            height = std::min(height, contentBottom() - pageStart_);
        }
        // A band taller than a whole page is printed clipped rather than breaking pages forever.
        if (y_ + height > contentBottom() + 1e-9 && y_ > pageStart_)
            newPage();
        place(b, y_, height, b.stretch ? &texts : nullptr);
        y_ += height;
    }

    void runData(const Band& b) {
        const int rows = data_.rowCount(b.dataset);
        for (int r = 0; r < rows && !stopped_; ++r) {
            data_.moveTo(b.dataset, r);
            if (b.startNewPage && r > 0)
                newPage();
            printBand(b);
            for (const Band& nested : b.bands) {
                if (stopped_)
                    break;
                if (nested.type == BandType::Data)
                    runData(nested);
                else
                    printBand(nested);
            }
            if (data_.stopRequested())
                stopped_ = true;
        }
    }

    std::optional<QString> lookup(const QString& name) {
        const QString upper = name.toUpper();
        if (upper == kPageNumberVariable)
            return QString::number(out_.pageCount());
        if (upper == kTotalPagesVariable)
            return kTotalPagesMarker;
        return data_.value(name);
    }

    // height: the band's height on the page (a stretched band grows); texts: the band's texts
    // already made, in the order of its text objects.
    void place(const Band& b, double top, double height = -1, const std::vector<QString>* texts = nullptr) {
        PreparedPage& page = out_.pages.back();
        const double left = t_.page.left;
        const double grown = height > b.height ? height - b.height : 0;
        std::size_t textIndex = 0;
        for (const ReportObject& object : b.objects) {
            if (const auto* t = std::get_if<TextObject>(&object)) {
                PreparedText p;
                // A text that reaches the band's bottom (a table cell) reaches it still.
                const double h = t->y + t->h >= b.height - 0.01 ? t->h + grown : t->h;
                p.rect = QRectF(left + t->x, top + t->y, t->w, h);
                p.text = texts && textIndex < texts->size()
                             ? (*texts)[textIndex]
                             : substituteVariables(t->text, [this](const QString& n) { return lookup(n); });
                ++textIndex;
                p.font = t->font;
                p.align = t->align;
                p.valign = t->valign;
                p.wrap = t->wrap;
                p.frame = t->frame;
                p.frameWidth = t->frameWidth;
                p.color = t->color;
                p.fill = t->fill;
                page.items.push_back(std::move(p));
            } else if (const auto* pic = std::get_if<PictureObject>(&object)) {
                QImage image = pic->image;
                if (image.isNull() && !pic->source.isEmpty())
                    image = data_.picture(pic->source);
                if (image.isNull())
                    continue;
                page.items.push_back(PreparedImage{QRectF(left + pic->x, top + pic->y, pic->w, pic->h), image,
                                                   pic->keepAspect});
            } else {
                const auto& l = std::get<LineObject>(object);
                page.items.push_back(PreparedLine{QPointF(left + l.x1, top + l.y1),
                                                  QPointF(left + l.x2, top + l.y2), l.width, l.color});
            }
        }
    }

    const ReportTemplate& t_;
    ReportDataSource& data_;
    const Band* header_ = nullptr;
    const Band* footer_ = nullptr;
    PreparedReport out_;
    bool pageOpen_ = false;
    bool stopped_ = false;
    double y_ = 0;
    double pageStart_ = 0;
};

} // namespace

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

PreparedReport prepareReport(const ReportTemplate& report, ReportDataSource& data) {
    return Layout(report, data).run();
}

} // namespace report
