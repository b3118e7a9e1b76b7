/*
 * Reads report templates from JSON into bands and objects, writes them back, and splits the text
 * of function calls into arguments. fromJson checks the format mark and version first, then the
 * page, then descends through readBand and readObject; toJson goes the same way through bandJson
 * and objectJson. The two directions mirror each other: many values equal to the reader's default
 * are left out when writing, so a default changed on one side must change on the other. Damaged
 * content raises EReportError through fail, which never returns. The two parenthesis functions at
 * the end work on plain strings and share the same quoting rules.
 */
#include "platform/report/reporttemplate.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace report {

namespace {

const QString kFormat = QStringLiteral("ramoset-report");
constexpr int kVersion = 1;
// Deeper nesting than this is no real report and would only exhaust the stack.
constexpr int kMaxBandDepth = 16;

// The noreturn mark matters to readObject and bandType, which end in a call to fail instead of a
// return value.
[[noreturn]] void fail(const QString& what) {
    throw EReportError(QStringLiteral("Шаблон отчета поврежден: %1").arg(what));
}

// Only a missing key yields the fallback. A key that is present with a string, or even null, is
// refused, so a mistyped number does not silently become 0.
double number(const QJsonObject& o, const char* key, double fallback = 0) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    if (!v.isDouble())
        fail(QStringLiteral("поле \"%1\" не является числом").arg(QLatin1String(key)));
    return v.toDouble();
}

// An absent key gives the fallback, which may itself be an invalid colour meaning none, as for the
// fill of a text. A value that is present must parse as a colour.
QColor colour(const QJsonObject& o, const char* key, QColor fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return fallback;
    const QColor c = QColor::fromString(v.toString());
    if (!c.isValid())
        fail(QStringLiteral("неверный цвет \"%1\"").arg(v.toString()));
    return c;
}

// Keys that are missing keep the defaults of FontSpec, except bold and italic, which become false.
FontSpec readFont(const QJsonObject& o) {
    FontSpec f;
    f.family = o.value(QLatin1String("family")).toString(f.family);
    f.size = number(o, "size", f.size);
    // The size is later divided and multiplied into line widths and heights, so zero and negative
    // values must not get through.
    if (f.size <= 0 || f.size > 400)
        fail(QStringLiteral("неверный размер шрифта"));
    f.bold = o.value(QLatin1String("bold")).toBool();
    f.italic = o.value(QLatin1String("italic")).toBool();
    return f;
}

// Accepts either a boolean for all sides or none, or a list of side names: a list of left and top
// gives FrameLeft | FrameTop. A missing value reads as an empty list, hence no frame.
quint8 readFrame(const QJsonValue& v) {
    if (v.isBool())
        return v.toBool() ? FrameAll : 0;
    quint8 mask = 0;
    for (const QJsonValue& side : v.toArray()) {
        const QString s = side.toString();
        if (s == u"left")
            mask |= FrameLeft;
        else if (s == u"top")
            mask |= FrameTop;
        else if (s == u"right")
            mask |= FrameRight;
        else if (s == u"bottom")
            mask |= FrameBottom;
        else
            fail(QStringLiteral("неизвестная сторона рамки \"%1\"").arg(s));
    }
    return mask;
}

// The type decides which fields are read, and coordinates left out become 0. An unknown type is an
// error, so an object is never dropped silently from a template.
ReportObject readObject(const QJsonObject& o) {
    const QString type = o.value(QLatin1String("type")).toString();
    if (type == u"text") {
        TextObject t;
        t.x = number(o, "x"), t.y = number(o, "y"), t.w = number(o, "w"), t.h = number(o, "h");
        t.text = o.value(QLatin1String("text")).toString();
        if (o.contains(QLatin1String("font")))
            t.font = readFont(o.value(QLatin1String("font")).toObject());
        const QString a = o.value(QLatin1String("align")).toString(QStringLiteral("left"));
        // Unlike frame sides, an unknown alignment word is not an error and falls back to left;
        // the vertical one falls back to top.
        t.align = a == u"center" ? HAlign::Center : a == u"right" ? HAlign::Right : a == u"justify" ? HAlign::Justify : HAlign::Left;
        const QString va = o.value(QLatin1String("valign")).toString(QStringLiteral("top"));
        t.valign = va == u"center" ? VAlign::Center : va == u"bottom" ? VAlign::Bottom : VAlign::Top;
        t.wrap = o.value(QLatin1String("wrap")).toBool(true);
        t.frame = readFrame(o.value(QLatin1String("frame")));
        t.frameWidth = number(o, "frameWidth", t.frameWidth);
        t.color = colour(o, "color", Qt::black);
        t.fill = colour(o, "fill", QColor());
        return t;
    }
    if (type == u"picture") {
        PictureObject p;
        p.x = number(o, "x"), p.y = number(o, "y"), p.w = number(o, "w"), p.h = number(o, "h");
        p.source = o.value(QLatin1String("source")).toString();
        p.keepAspect = o.value(QLatin1String("keepAspect")).toBool(true);
        const QString data = o.value(QLatin1String("data")).toString();
        // Embedded pictures are PNG in base64, the same form objectJson writes. Without data the
        // image stays null and the object keeps only its source.
        if (!data.isEmpty() && !p.image.loadFromData(QByteArray::fromBase64(data.toLatin1()), "PNG"))
            fail(QStringLiteral("встроенный рисунок не читается"));
        return p;
    }
    if (type == u"line") {
        LineObject l;
        l.x1 = number(o, "x1"), l.y1 = number(o, "y1"), l.x2 = number(o, "x2"), l.y2 = number(o, "y2");
        l.width = number(o, "width", l.width);
        l.color = colour(o, "color", Qt::black);
        return l;
    }
    fail(QStringLiteral("неизвестный объект \"%1\"").arg(type));
}

// The inverse of bandTypeName: the words in both must match exactly, or a saved template cannot be
// loaded again. A new band type needs an entry in each.
BandType bandType(const QString& s) {
    if (s == u"reportTitle")
        return BandType::ReportTitle;
    if (s == u"pageHeader")
        return BandType::PageHeader;
    if (s == u"data")
        return BandType::Data;
    if (s == u"child")
        return BandType::Child;
    if (s == u"pageFooter")
        return BandType::PageFooter;
    if (s == u"reportSummary")
        return BandType::ReportSummary;
    if (s == u"columnHeader")
        return BandType::ColumnHeader;
    if (s == u"columnFooter")
        return BandType::ColumnFooter;
    if (s == u"dataHeader")
        return BandType::DataHeader;
    if (s == u"dataFooter")
        return BandType::DataFooter;
    if (s == u"groupHeader")
        return BandType::GroupHeader;
    if (s == u"groupFooter")
        return BandType::GroupFooter;
    if (s == u"overlay")
        return BandType::Overlay;
    fail(QStringLiteral("неизвестный бэнд \"%1\"").arg(s));
}

QString bandTypeName(BandType t) {
    // Without a default label, a compiler can warn when an enumerator has no case; the empty
    // result below serves only values outside the enumeration.
    switch (t) {
    case BandType::ReportTitle:
        return QStringLiteral("reportTitle");
    case BandType::PageHeader:
        return QStringLiteral("pageHeader");
    case BandType::Data:
        return QStringLiteral("data");
    case BandType::Child:
        return QStringLiteral("child");
    case BandType::PageFooter:
        return QStringLiteral("pageFooter");
    case BandType::ReportSummary:
        return QStringLiteral("reportSummary");
    case BandType::ColumnHeader:
        return QStringLiteral("columnHeader");
    case BandType::ColumnFooter:
        return QStringLiteral("columnFooter");
    case BandType::DataHeader:
        return QStringLiteral("dataHeader");
    case BandType::DataFooter:
        return QStringLiteral("dataFooter");
    case BandType::GroupHeader:
        return QStringLiteral("groupHeader");
    case BandType::GroupFooter:
        return QStringLiteral("groupFooter");
    case BandType::Overlay:
        return QStringLiteral("overlay");
    }
    return {};
}

// Reads a band and, through recursion, the bands inside it. Top-level bands start at depth 0 and
// the limit itself is allowed, so at most 17 levels are accepted.
Band readBand(const QJsonObject& o, int depth) {
    if (depth > kMaxBandDepth)
        fail(QStringLiteral("слишком глубокое вложение бэндов"));
    Band b;
    b.type = bandType(o.value(QLatin1String("type")).toString());
    b.name = o.value(QLatin1String("name")).toString();
    b.height = number(o, "height");
    if (b.height < 0)
        fail(QStringLiteral("отрицательная высота бэнда"));
    b.dataset = o.value(QLatin1String("dataset")).toString();
    // Only data bands must name a dataset; other types may carry one, and it is kept.
    if (b.type == BandType::Data && b.dataset.isEmpty())
        fail(QStringLiteral("бэнд данных без набора данных"));
    b.startNewPage = o.value(QLatin1String("startNewPage")).toBool();
    b.stretch = o.value(QLatin1String("stretch")).toBool();
    for (const QJsonValue& v : o.value(QLatin1String("objects")).toArray())
        b.objects.push_back(readObject(v.toObject()));
    for (const QJsonValue& v : o.value(QLatin1String("bands")).toArray()) {
        // Tested inside the loop, so an empty list of nested bands is accepted on any band type.
        if (b.type != BandType::Data)
            fail(QStringLiteral("вложенные бэнды бывают только у бэнда данных"));
        b.bands.push_back(readBand(v.toObject(), depth + 1));
    }
    return b;
}

// Family and size are written in every case, while bold and italic appear only when set, since
// readFont takes their absence as false.
QJsonObject fontJson(const FontSpec& f) {
    QJsonObject o{{QStringLiteral("family"), f.family}, {QStringLiteral("size"), f.size}};
    if (f.bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.italic)
        o.insert(QStringLiteral("italic"), true);
    return o;
}

// Writes one object in the form readObject expects. Position and size are always present;
// alignment, wrapping, frame and colours appear only where they differ from what the reader
// assumes.
QJsonObject objectJson(const ReportObject& object) {
    if (const auto* t = std::get_if<TextObject>(&object)) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("text")},
                      {QStringLiteral("x"), t->x},
                      {QStringLiteral("y"), t->y},
                      {QStringLiteral("w"), t->w},
                      {QStringLiteral("h"), t->h},
                      {QStringLiteral("text"), t->text},
                      {QStringLiteral("font"), fontJson(t->font)}};
        if (t->align != HAlign::Left)
            o.insert(QStringLiteral("align"),
                     t->align == HAlign::Center    ? QStringLiteral("center")
                     : t->align == HAlign::Justify ? QStringLiteral("justify")
                                                   : QStringLiteral("right"));
        if (t->valign != VAlign::Top)
            o.insert(QStringLiteral("valign"),
                     t->valign == VAlign::Center ? QStringLiteral("center") : QStringLiteral("bottom"));
        if (!t->wrap)
            o.insert(QStringLiteral("wrap"), false);
        // Sides are always listed by name, even when all four are set, where the reader would also
        // take true. The frame width is written only along with a frame, so without one it returns
        // to its default on loading.
        if (t->frame) {
            QJsonArray sides;
            if (t->frame & FrameLeft)
                sides.append(QStringLiteral("left"));
            if (t->frame & FrameTop)
                sides.append(QStringLiteral("top"));
            if (t->frame & FrameRight)
                sides.append(QStringLiteral("right"));
            if (t->frame & FrameBottom)
                sides.append(QStringLiteral("bottom"));
            o.insert(QStringLiteral("frame"), sides);
            o.insert(QStringLiteral("frameWidth"), t->frameWidth);
        }
        if (t->color != QColor(Qt::black))
            o.insert(QStringLiteral("color"), t->color.name());
        // An invalid fill means no fill. It is left out because the reader refuses a colour it
        // cannot parse but takes a missing key as none.
        if (t->fill.isValid())
            o.insert(QStringLiteral("fill"), t->fill.name());
        return o;
    }
    if (const auto* p = std::get_if<PictureObject>(&object)) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("picture")},
                      {QStringLiteral("x"), p->x},
                      {QStringLiteral("y"), p->y},
                      {QStringLiteral("w"), p->w},
                      {QStringLiteral("h"), p->h}};
        if (!p->source.isEmpty())
            o.insert(QStringLiteral("source"), p->source);
        if (!p->keepAspect)
            o.insert(QStringLiteral("keepAspect"), false);
        // The picture is encoded again as PNG in memory, whatever it was loaded from, because the
        // reader decodes only PNG.
        if (!p->image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            p->image.save(&buffer, "PNG");
            o.insert(QStringLiteral("data"), QString::fromLatin1(png.toBase64()));
        }
        return o;
    }
    // The last kind needs no test, but std::get throws for anything other than a line, so a new
    // object type needs a branch above this.
    const auto& l = std::get<LineObject>(object);
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("line")},
                  {QStringLiteral("x1"), l.x1},
                  {QStringLiteral("y1"), l.y1},
                  {QStringLiteral("x2"), l.x2},
                  {QStringLiteral("y2"), l.y2},
                  {QStringLiteral("width"), l.width}};
    if (l.color != QColor(Qt::black))
        o.insert(QStringLiteral("color"), l.color.name());
    return o;
}

// Nested bands are written by recursion. The list of objects is present even when empty, while the
// list of bands appears only when there are some.
QJsonObject bandJson(const Band& b) {
    QJsonObject o{{QStringLiteral("type"), bandTypeName(b.type)}, {QStringLiteral("height"), b.height}};
    if (!b.name.isEmpty())
        o.insert(QStringLiteral("name"), b.name);
    if (!b.dataset.isEmpty())
        o.insert(QStringLiteral("dataset"), b.dataset);
    if (b.startNewPage)
        o.insert(QStringLiteral("startNewPage"), true);
    if (b.stretch)
        o.insert(QStringLiteral("stretch"), true);
    QJsonArray objects;
    for (const ReportObject& object : b.objects)
        objects.append(objectJson(object));
    o.insert(QStringLiteral("objects"), objects);
    if (!b.bands.empty()) {
        QJsonArray nested;
        for (const Band& n : b.bands)
            nested.append(bandJson(n));
        o.insert(QStringLiteral("bands"), nested);
    }
    return o;
}

} // namespace

ReportTemplate ReportTemplate::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("%1 (позиция %2)").arg(error.errorString()).arg(error.offset));
    // A document whose root is an array gives an empty object here, so it is turned away by the
    // format check that follows.
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != kFormat)
        throw EReportError(QStringLiteral("Файл не является шаблоном отчета"));
    // Checked before any content is read, so a newer file gets this message and not a complaint
    // about some unknown band. A missing version reads as 0 and passes.
    if (root.value(QLatin1String("version")).toInt() > kVersion)
        throw EReportError(QStringLiteral("Шаблон отчета создан более новой версией программы"));

    ReportTemplate t;
    t.name = root.value(QLatin1String("name")).toString();
    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    t.page.width = number(page, "width", t.page.width);
    t.page.height = number(page, "height", t.page.height);
    // Swaps only when the sizes are still upright: 210 by 297 marked landscape becomes 297 by 210,
    // while sizes given as 297 by 210 stay as they are.
    if (page.value(QLatin1String("orientation")).toString() == u"landscape" && t.page.width < t.page.height)
        std::swap(t.page.width, t.page.height);
    const QJsonArray margins = page.value(QLatin1String("margins")).toArray();
    // The order is left, top, right, bottom, as toJson writes it. A missing or empty list keeps
    // the default margins, and an entry that is not a number counts as 0.
    if (!margins.isEmpty()) {
        if (margins.size() != 4)
            fail(QStringLiteral("поля страницы: нужно четыре числа"));
        t.page.left = margins[0].toDouble(), t.page.top = margins[1].toDouble();
        t.page.right = margins[2].toDouble(), t.page.bottom = margins[3].toDouble();
    }
    // Runs after the swap and the margins, so it judges the final page. Sides must lie between 10
    // and 5000, and the margins must leave some room: a width of 210 with 105 on both sides is
    // refused.
    if (t.page.width < 10 || t.page.height < 10 || t.page.width > 5000 || t.page.height > 5000 ||
        t.page.left + t.page.right >= t.page.width || t.page.top + t.page.bottom >= t.page.height)
        fail(QStringLiteral("неверный размер страницы"));
    for (const QJsonValue& v : root.value(QLatin1String("bands")).toArray())
        t.bands.push_back(readBand(v.toObject(), 0));
    return t;
}

// No orientation is written, because width and height are already stored as turned and fromJson
// would leave them alone.
QByteArray ReportTemplate::toJson() const {
    QJsonArray bandArray;
    for (const Band& b : bands)
        bandArray.append(bandJson(b));
    const QJsonObject root{
        {QStringLiteral("format"), kFormat},
        {QStringLiteral("version"), kVersion},
        {QStringLiteral("name"), name},
        {QStringLiteral("page"),
         QJsonObject{{QStringLiteral("width"), page.width},
                     {QStringLiteral("height"), page.height},
                     {QStringLiteral("margins"), QJsonArray{page.left, page.top, page.right, page.bottom}}}},
        {QStringLiteral("bands"), bandArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Finds the parenthesis that closes the one at open, or -1 if none does. Counting starts at open
// itself, so depth is 1 after the first character. In f(a(b), ')') with open at 1, the inner pair
// returns to depth 1, the quoted one is skipped, and the result is 11.
qsizetype closingParenthesis(const QString& s, qsizetype open) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s[i];
        // Inside quotes only the same quote character ends the string, so a double quote within
        // single quotes is plain text. There is no escape character.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// Splits at the commas of the outermost call only: f(a, 'b,c', g(d, e)) gives a, 'b,c' and g(d,
// e). Quotes stay part of the argument. An opening parenthesis that is never closed gives an empty
// list.
QStringList callArguments(const QString& call) {
    const qsizetype open = call.indexOf(u'(');
    const qsizetype close = closingParenthesis(call, open);
    QStringList args;
    if (open < 0 || close < 0)
        return args;
    // Depth starts at 0 here because the scan begins after the opening parenthesis, whereas
    // closingParenthesis counts that one too.
    int depth = 0;
    QChar quote;
    QString cur;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = call[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            args << cur.trimmed();
            cur.clear();
            // Skips the append below, so the separating comma ends up in neither argument.
            continue;
        }
        cur += c;
    }
    // The last argument has no comma after it and is added here. A call with nothing between its
    // parentheses therefore yields one empty argument, not an empty list.
    args << cur.trimmed();
    return args;
}

} // namespace report
