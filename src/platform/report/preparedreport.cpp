/*
 * Turns a prepared report into one binary stream and back, and works out where the bars of a
 * turned barcode symbol lie on the page. The stream holds a header (magic number, format version,
 * page count), then for each page its size, item count and items, where a kind byte tells the
 * reader which fields follow. save() and load() must keep the same field order, because nothing in
 * the stream names a field or gives an item's length. The version read from the header decides
 * which fields and kinds load() accepts, and data it can't accept raises EReportError.
 */
#include "platform/report/preparedreport.h"

#include <QBuffer>
#include <QDataStream>

namespace report {

namespace {

constexpr quint32 kMagic = 0x524D5050; // "RMPP"
// 2: underlined fonts, frame colours and turned texts. 3: boxes (barcode bars, rounded rectangles).
// 4: barcode symbols as one item each (older files hold their bars as boxes, and load as such).
constexpr quint16 kVersion = 4;
// These numbers are stored in saved reports, so a new kind needs a new number and existing ones
// must not change.
enum ItemKind : quint8 { KindText = 1, KindImage = 2, KindLine = 3, KindBox = 4, KindSymbol = 5 };

[[noreturn]] void damaged() {
    throw EReportError(QStringLiteral("Подготовленный отчет поврежден"));
}

// Underline is left out here: it came with version 2 and follows later in the text item, so
// version 1 data still reads with the same font layout.
void writeFont(QDataStream& s, const FontSpec& f) {
    s << f.family << f.size << f.bold << f.italic;
}

void readFont(QDataStream& s, FontSpec& f) {
    s >> f.family >> f.size >> f.bold >> f.italic;
}

// QDataStream keeps its first error until it is reset, so one check after a run of reads covers
// them all.
void checkStream(const QDataStream& s) {
    if (s.status() != QDataStream::Ok)
        damaged();
}

} // namespace

// Maps `r`, given in the unturned content's own coordinates, onto the page. With a box of 10 x 40
// at (5, 5) and rotation 90, the content is 40 x 10; r = (0, 0, 8, 10) has its corners sent to (0,
// 40) and (10, 32), which gives (5, 37, 10, 8) on the page. The content thus runs from bottom to
// top.
QRectF turnedInBox(const QRectF& box, int rotation, const QRectF& r) {
    // Brings negative and large angles into 0..359, so -90 becomes 270. Angles other than 90, 180
    // and 270 leave the rectangle unturned.
    const int turn = ((rotation % 360) + 360) % 360;
    const QSizeF size = turn % 180 != 0 ? box.size().transposed() : box.size();
    const auto point = [&](QPointF q) {
        switch (turn) {
        case 90:
            return QPointF(q.y(), size.width() - q.x());
        case 180:
            return QPointF(size.width() - q.x(), size.height() - q.y());
        case 270:
            return QPointF(size.height() - q.y(), q.x());
        default:
            return q;
        }
    };
    // Turning swaps which corner is top left, so the rectangle would have a negative width or
    // height without normalized().
    return QRectF(point(r.topLeft()), point(r.bottomRight())).normalized().translated(box.topLeft());
}

// Bars are stored in modules and scaled before turning: with a module of 0.5 x 10, the bar (4, 0,
// 2, 1) becomes (2, 0, 1, 10) within the box.
QRectF PreparedSymbol::barOnPage(const QRectF& bar) const {
    return turnedInBox(box, rotation,
                       QRectF(bar.x() * module.width(), bar.y() * module.height(),
                              bar.width() * module.width(), bar.height() * module.height()));
}

void PreparedReport::append(const PreparedReport& other) {
    pages.insert(pages.end(), other.pages.begin(), other.pages.end());
}

QByteArray PreparedReport::save() const {
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // Fixes how Qt types such as QRectF and QColor are encoded, whatever Qt the program is built
    // with; load() must set the same value.
    s.setVersion(QDataStream::Qt_6_0);
    // Pages without a barcode symbol are written as version 3, which programs of the version
    // before read too (a firm's workstations are not all updated on one day).
    bool symbols = false;
    // The version stands ahead of the pages in the stream, so the items are searched before
    // anything is written.
    for (const PreparedPage& page : pages)
        for (const PreparedItem& item : page.items)
            symbols = symbols || std::holds_alternative<PreparedSymbol>(item);
    s << kMagic << quint16(symbols ? kVersion : 3) << quint32(pages.size());
    for (const PreparedPage& page : pages) {
        s << page.size << quint32(page.items.size());
        for (const PreparedItem& item : page.items) {
            if (const auto* t = std::get_if<PreparedText>(&item)) {
                s << quint8(KindText) << t->rect << t->text;
                writeFont(s, t->font);
                // The fields from underline on belong to version 2 and later, and come last so
                // that a version 1 text is simply a shorter one.
                s << quint8(t->align) << quint8(t->valign) << t->wrap << t->frame << t->frameWidth << t->color
                  << t->fill << t->font.underline << t->frameColor << qint16(t->rotation);
            } else if (const auto* i = std::get_if<PreparedImage>(&item)) {
                // A null image is written as an empty byte array, which load() turns back into a
                // null image.
                QByteArray png;
                if (!i->image.isNull()) {
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    i->image.save(&buffer, "PNG");
                }
                s << quint8(KindImage) << i->rect << png << i->keepAspect;
            } else if (const auto* l = std::get_if<PreparedLine>(&item)) {
                s << quint8(KindLine) << l->p1 << l->p2 << l->width << l->color;
            } else if (const auto* b = std::get_if<PreparedBox>(&item)) {
                s << quint8(KindBox) << b->rect << b->fill << b->frameColor << b->frameWidth << b->radius;
            } else {
                // The last branch takes whatever is left; a new item type in the variant needs its
                // own branch before it, or std::get throws here.
                const auto& y = std::get<PreparedSymbol>(item);
                s << quint8(KindSymbol) << y.box << y.module << qint16(y.rotation) << y.color
                  << quint32(y.bars.size());
                for (const QRectF& bar : y.bars)
                    s << bar;
            }
        }
    }
    return bytes;
}

PreparedReport PreparedReport::load(const QByteArray& bytes) {
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint16 version = 0;
    quint32 pageCount = 0;
    s >> magic >> version >> pageCount;
    // Data shorter than the 10 header bytes, empty data included, is reported as damaged before
    // the magic number is looked at.
    checkStream(s);
    if (magic != kMagic)
        throw EReportError(QStringLiteral("Данные не являются подготовленным отчетом"));
    if (version > kVersion)
        throw EReportError(QStringLiteral("Подготовленный отчет создан более новой версией программы"));
    PreparedReport report;
    // Counts come from the data: never reserve by them, a damaged count must not allocate.
    for (quint32 p = 0; p < pageCount; ++p) {
        PreparedPage page;
        quint32 itemCount = 0;
        s >> page.size >> itemCount;
        checkStream(s);
        for (quint32 k = 0; k < itemCount; ++k) {
            quint8 kind = 0;
            s >> kind;
            checkStream(s);
            if (kind == KindText) {
                PreparedText t;
                quint8 align = 0, valign = 0;
                s >> t.rect >> t.text;
                readFont(s, t.font);
                s >> align >> valign >> t.wrap >> t.frame >> t.frameWidth >> t.color >> t.fill;
                // In version 1 data these fields don't exist, and reading them would consume the
                // next item's bytes; the text keeps its defaults instead.
                if (version >= 2) {
                    qint16 rotation = 0;
                    s >> t.font.underline >> t.frameColor >> rotation;
                    t.rotation = rotation;
                }
                // The bytes are checked before the casts, so no value beyond the last enumerator
                // reaches the report.
                if (align > quint8(HAlign::Justify) || valign > quint8(VAlign::Bottom))
                    damaged();
                t.align = HAlign(align);
                t.valign = VAlign(valign);
                page.items.push_back(std::move(t));
            } else if (kind == KindImage) {
                PreparedImage i;
                QByteArray png;
                s >> i.rect >> png >> i.keepAspect;
                // Checked before decoding, so a cut-off picture is reported as damaged rather than
                // taken for an empty one.
                checkStream(s);
                if (!png.isEmpty() && !i.image.loadFromData(png, "PNG"))
                    damaged();
                page.items.push_back(std::move(i));
            } else if (kind == KindLine) {
                PreparedLine l;
                s >> l.p1 >> l.p2 >> l.width >> l.color;
                page.items.push_back(l);
            } else if (kind == KindBox && version >= 3) {
                PreparedBox b;
                s >> b.rect >> b.fill >> b.frameColor >> b.frameWidth >> b.radius;
                page.items.push_back(b);
            } else if (kind == KindSymbol && version >= 4) {
                PreparedSymbol y;
                qint16 rotation = 0;
                quint32 barCount = 0;
                s >> y.box >> y.module >> rotation >> y.color >> barCount;
                checkStream(s);
                y.rotation = rotation;
                // Read bar by bar: a damaged count ends at the stream's end, never allocates ahead.
                for (quint32 n = 0; n < barCount; ++n) {
                    QRectF bar;
                    s >> bar;
                    checkStream(s);
                    y.bars.push_back(bar);
                }
                page.items.push_back(std::move(y));
            } else {
                // An unknown kind can't be skipped, since its length isn't stored. A box in
                // version 2 data or a symbol in version 3 data ends here too.
                damaged();
            }
            // Covers the text, line and box branches, which don't check the stream after their
            // last read. An item built from failed reads is dropped with the local report when
            // this throws.
            checkStream(s);
        }
        report.pages.push_back(std::move(page));
    }
    return report;
}

} // namespace report
