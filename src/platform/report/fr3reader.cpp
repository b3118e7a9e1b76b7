#include "platform/report/fr3reader.h"

#include "platform/report/barcode.h"

#include "platform/text/text.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>

namespace report {

namespace {

// Deeper XML than this is no real template and would only exhaust the stack.
constexpr int kMaxDepth = 64;
// Nothing on paper is larger than this (millimetres); larger numbers are damage.
constexpr double kMaxMm = 10000;

class Reader {
public:
    Reader(const QByteArray& xml, const QString& name) : xml_(xml), name_(name) {}

    Fr3Reading read() {
        if (xml_.trimmed().isEmpty())
            fail(QStringLiteral("пустой файл"));
        QXmlStreamReader x(xml_);
        if (!x.readNextStartElement())
            fail(x.hasError() ? xmlError(x) : QStringLiteral("пустой файл"));
        if (x.name() != u"TfrxReport")
            fail(QStringLiteral("это не шаблон отчета (корневой элемент «%1»)").arg(x.name().toString()));
        readReportAttributes(x.attributes());
        bool pageRead = false;
        while (x.readNextStartElement()) {
            const QString element = x.name().toString();
            if (element == u"TfrxReportPage") {
                // A page cut short is damage, whatever its bands would make.
                if (!pageRead) {
                    readPage(x, out_.report.page);
                    if (x.hasError())
                        fail(xmlError(x));
                    assemble(out_.report.bands);
                } else {
                    TemplatePage later;
                    later.page = out_.report.page;
                    later.printOnPreviousPage = flag(x.attributes(), "PrintOnPreviousPage", false);
                    readPage(x, later.page);
                    if (x.hasError())
                        fail(xmlError(x));
                    assemble(later.bands);
                    out_.report.laterPages.push_back(std::move(later));
                }
                pageRead = true;
            } else if (element == u"Variables") {
                readVariables(x);
            } else {
                // Datasets, styles, dialog pages and data pages hold nothing to print.
                skip(x);
            }
        }
        if (x.hasError())
            fail(xmlError(x));
        out_.report.name = name_;
        return std::move(out_);
    }

private:
    // A band as read, before the bands are put together by their places on the page.
    struct Node {
        QString cls;
        Band band;
        double top = 0;
        int order = 0;
        int level = 0; // data bands: 0 master, 1 detail, 2 subdetail ...
        QString child; // the name of its child band
    };

    [[noreturn]] void fail(const QString& what) const {
        throw EReportError(QStringLiteral("Шаблон отчета «%1» не читается: %2").arg(name_, what));
    }

    static QString xmlError(const QXmlStreamReader& x) {
        return QStringLiteral("ошибка XML в строке %1, позиция %2: %3")
            .arg(x.lineNumber())
            .arg(x.columnNumber())
            .arg(x.errorString());
    }

    void skip(QXmlStreamReader& x) {
        // skipCurrentElement recurses on nothing, so depth is no danger here.
        x.skipCurrentElement();
    }

    // ---------------------------------------------------------------- values
    double number(const QXmlStreamAttributes& a, const char* key, double fallback = 0) const {
        const QStringView v = a.value(QLatin1String(key));
        if (v.isEmpty())
            return fallback;
        const std::optional<double> d = text::parseNumber(v);
        if (!d || !std::isfinite(*d) || std::abs(*d) > 1e7)
            fail(QStringLiteral("«%1» не число: «%2»").arg(QLatin1String(key), v.toString()));
        return *d;
    }

    double mm(const QXmlStreamAttributes& a, const char* key) const {
        return std::clamp(number(a, key) * kFr3UnitMm, -kMaxMm, kMaxMm);
    }

    static bool flag(const QXmlStreamAttributes& a, const char* key, bool fallback) {
        const QStringView v = a.value(QLatin1String(key));
        if (v.isEmpty())
            return fallback;
        return v.compare(u"True", Qt::CaseInsensitive) == 0 || v == u"1";
    }

    static QString string(const QXmlStreamAttributes& a, const char* key) {
        return a.value(QLatin1String(key)).toString();
    }

    // An object moves down under a grown one unless told otherwise, as the format's designer has it.
    static ShiftMode shiftMode(const QXmlStreamAttributes& a) {
        const QStringView v = a.value(QLatin1String("ShiftMode"));
        return v == u"smDontShift" ? ShiftMode::Never : v == u"smWhenOverlapped" ? ShiftMode::WhenOverlapped
                                                                                 : ShiftMode::Always;
    }

    // Delphi colours: $00BBGGRR as a number, the cl… names, clNone; system colours by their use.
    std::optional<QColor> colour(QStringView v) const {
        if (v.isEmpty())
            return std::nullopt;
        static const QHash<QString, QColor> names{
            {QStringLiteral("clblack"), QColor(0, 0, 0)},
            {QStringLiteral("clmaroon"), QColor(128, 0, 0)},
            {QStringLiteral("clgreen"), QColor(0, 128, 0)},
            {QStringLiteral("clolive"), QColor(128, 128, 0)},
            {QStringLiteral("clnavy"), QColor(0, 0, 128)},
            {QStringLiteral("clpurple"), QColor(128, 0, 128)},
            {QStringLiteral("clteal"), QColor(0, 128, 128)},
            {QStringLiteral("clgray"), QColor(128, 128, 128)},
            {QStringLiteral("clsilver"), QColor(192, 192, 192)},
            {QStringLiteral("clred"), QColor(255, 0, 0)},
            {QStringLiteral("cllime"), QColor(0, 255, 0)},
            {QStringLiteral("clyellow"), QColor(255, 255, 0)},
            {QStringLiteral("clblue"), QColor(0, 0, 255)},
            {QStringLiteral("clfuchsia"), QColor(255, 0, 255)},
            {QStringLiteral("claqua"), QColor(0, 255, 255)},
            {QStringLiteral("clwhite"), QColor(255, 255, 255)},
            {QStringLiteral("clwindow"), QColor(255, 255, 255)},
            {QStringLiteral("clwindowtext"), QColor(0, 0, 0)},
            {QStringLiteral("clbtnface"), QColor(240, 240, 240)},
            {QStringLiteral("clcream"), QColor(255, 251, 240)},
            {QStringLiteral("clmoneygreen"), QColor(192, 220, 192)},
            {QStringLiteral("clskyblue"), QColor(166, 202, 240)},
        };
        const QString s = v.toString().trimmed();
        if (s.compare(u"clNone", Qt::CaseInsensitive) == 0)
            return QColor();
        if (s.startsWith(u"cl", Qt::CaseInsensitive)) {
            const auto it = names.constFind(s.toLower());
            return it == names.cend() ? QColor(Qt::black) : *it;
        }
        bool ok = false;
        const long long n = s.startsWith(u'$') ? s.mid(1).toLongLong(&ok, 16) : s.toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("неверный цвет «%1»").arg(s));
        if (n == 0x1FFFFFFF || n == 0x20000000)
            return QColor(); // none, transparent
        if (n < 0 || n > 0xFFFFFF) {
            // System colours: the window's background is white, everything else black.
            const long long index = n & 0xFF;
            return index == 5 ? QColor(Qt::white) : QColor(Qt::black);
        }
        return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    }

    QColor colourOr(const QXmlStreamAttributes& a, const char* key, QColor fallback) const {
        const std::optional<QColor> c = colour(a.value(QLatin1String(key)));
        return c ? *c : fallback;
    }

    // The text of a memo: Text in later versions, Memo.UTF8(W) or Memo.Text in earlier ones.
    static QString memoText(const QXmlStreamAttributes& a) {
        for (const char* key : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text", "Memo"}) {
            if (a.hasAttribute(QLatin1String(key))) {
                QString t = a.value(QLatin1String(key)).toString();
                t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                t.replace(u'\r', u'\n');
                if (t.endsWith(u'\n'))
                    t.chop(1);
                return t;
            }
        }
        return {};
    }

    // Bytes of a hex-written property (pictures, rich texts); null when it is not hex.
    std::optional<QByteArray> hexBytes(QStringView hex) const {
        if (hex.size() % 2 != 0)
            return std::nullopt;
        for (const QChar c : hex)
            if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
                return std::nullopt;
        return QByteArray::fromHex(hex.toLatin1());
    }

    // A picture held in the template: its class name, then the picture's own bytes, sometimes
    // after their length. The bytes are found by their signature.
    QImage embeddedPicture(QStringView hex, const QString& object) const {
        const std::optional<QByteArray> bytes = hexBytes(hex);
        if (!bytes || bytes->isEmpty())
            fail(QStringLiteral("рисунок «%1» поврежден").arg(object));
        static const std::vector<QByteArray> signatures{QByteArray("\x89PNG", 4),
                                                        QByteArray("\xFF\xD8\xFF", 3), QByteArray("BM", 2),
                                                        QByteArray("GIF8", 4)};
        for (const QByteArray& sig : signatures) {
            const qsizetype at = bytes->indexOf(sig);
            if (at < 0)
                continue;
            QImage image;
            if (image.loadFromData(bytes->mid(at)))
                return image;
        }
        fail(QStringLiteral("рисунок «%1» поврежден или в формате, который программа не читает").arg(object));
    }

    // ---------------------------------------------------------------- report, page, variables
    void readReportAttributes(const QXmlStreamAttributes& a) {
        ReportScript& s = out_.report.script;
        s.used = true;
        s.text = string(a, "ScriptText.Text");
        s.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.onStartReport = string(a, "OnStartReport");
        s.onStopReport = string(a, "OnStopReport");
        s.onStartPage = string(a, "OnStartPage");
        s.doublePass = flag(a, "EngineOptions.DoublePass", false);
        const QString language = string(a, "ScriptLanguage");
        if (!language.isEmpty() && language.compare(u"PascalScript", Qt::CaseInsensitive) != 0)
            fail(QStringLiteral(
                     "сценарий шаблона написан на языке %1, программа выполняет только PascalScript")
                     .arg(language));
    }

    void readVariables(QXmlStreamReader& x) {
        while (x.readNextStartElement()) {
            const QXmlStreamAttributes a = x.attributes();
            const QString name = string(a, "Name");
            // A name that starts with a blank is a category.
            if (x.name() == u"item" && !name.startsWith(u' ') && !name.isEmpty())
                out_.report.script.variables.emplace_back(name, string(a, "Value"));
            skip(x);
        }
    }

    // A page's setup (a later page starts from the first one's) and its bands.
    void readPage(QXmlStreamReader& x, PageSetup& p) {
        const QXmlStreamAttributes a = x.attributes();
        {
            p.width = number(a, "PaperWidth", 210);
            p.height = number(a, "PaperHeight", 297);
            if (string(a, "Orientation") == u"poLandscape" && p.width < p.height)
                std::swap(p.width, p.height);
            p.left = number(a, "LeftMargin", 10);
            p.top = number(a, "TopMargin", 10);
            p.right = number(a, "RightMargin", 10);
            p.bottom = number(a, "BottomMargin", 10);
            p.columns = int(number(a, "Columns", 1));
            p.columnWidth = number(a, "ColumnWidth", 0);
            p.titleBeforeHeader = flag(a, "TitleBeforeHeader", true);
            if (p.width < 10 || p.height < 10 || p.width > 5000 || p.height > 5000 || p.left < 0 ||
                p.top < 0 || p.right < 0 || p.bottom < 0 || p.left + p.right >= p.width ||
                p.top + p.bottom >= p.height)
                fail(QStringLiteral("неверный размер страницы или полей"));
            if (p.columns < 1 || p.columns > 50 || p.columnWidth < 0 || p.columnWidth > p.width)
                fail(QStringLiteral("неверное число или ширина колонок"));
            if (&p == &out_.report.page && out_.report.script.onStartPage.isEmpty())
                out_.report.script.onStartPage = string(a, "OnBeforePrint");
        }
        while (x.readNextStartElement()) {
            const QString cls = x.name().toString();
            if (!cls.startsWith(u"Tfrx")) {
                skip(x);
                continue;
            }
            readBand(x, cls);
        }
    }

    // ---------------------------------------------------------------- bands
    void readBand(QXmlStreamReader& x, const QString& cls) {
        static const QHash<QString, BandType> types{
            {QStringLiteral("TfrxReportTitle"), BandType::ReportTitle},
            {QStringLiteral("TfrxReportSummary"), BandType::ReportSummary},
            {QStringLiteral("TfrxPageHeader"), BandType::PageHeader},
            {QStringLiteral("TfrxPageFooter"), BandType::PageFooter},
            {QStringLiteral("TfrxColumnHeader"), BandType::ColumnHeader},
            {QStringLiteral("TfrxColumnFooter"), BandType::ColumnFooter},
            {QStringLiteral("TfrxHeader"), BandType::DataHeader},
            {QStringLiteral("TfrxFooter"), BandType::DataFooter},
            {QStringLiteral("TfrxGroupHeader"), BandType::GroupHeader},
            {QStringLiteral("TfrxGroupFooter"), BandType::GroupFooter},
            {QStringLiteral("TfrxChild"), BandType::Child},
            {QStringLiteral("TfrxOverlay"), BandType::Overlay},
            {QStringLiteral("TfrxMasterData"), BandType::Data},
            {QStringLiteral("TfrxDetailData"), BandType::Data},
            {QStringLiteral("TfrxSubdetailData"), BandType::Data},
            {QStringLiteral("TfrxDataBand4"), BandType::Data},
            {QStringLiteral("TfrxDataBand5"), BandType::Data},
            {QStringLiteral("TfrxDataBand6"), BandType::Data},
        };
        const QXmlStreamAttributes a = x.attributes();
        const QString bandName = string(a, "Name");
        const auto type = types.constFind(cls);
        if (type == types.cend()) {
            // An object put straight on the page, outside any band: the engine ignores it too.
            if (bandName.isEmpty() || cls.endsWith(u"View")) {
                out_.approximations << QStringLiteral("объект %1 вне бэнда не печатается").arg(bandName);
                skip(x);
                return;
            }
            fail(QStringLiteral("неизвестный бэнд «%1» (%2)").arg(cls, bandName));
        }
        Node n;
        n.cls = cls;
        n.order = int(nodes_.size());
        Band& b = n.band;
        b.type = *type;
        b.name = bandName;
        b.height = std::max(0.0, mm(a, "Height"));
        n.top = number(a, "Top");
        b.visible = flag(a, "Visible", true);
        b.stretch = flag(a, "Stretched", false);
        b.startNewPage = flag(a, "StartNewPage", false);
        b.printOnFirstPage = flag(a, "PrintOnFirstPage", true);
        b.printOnLastPage = flag(a, "PrintOnLastPage", true);
        b.reprintOnNewPage = flag(a, "ReprintOnNewPage", false);
        b.printOnTop = flag(a, "PrintOnTop", false);
        b.onBeforePrint = string(a, "OnBeforePrint");
        b.onAfterPrint = string(a, "OnAfterPrint");
        n.child = string(a, "Child");
        if (b.type == BandType::Data) {
            b.dataset = string(a, "DataSetName");
            if (b.dataset.isEmpty())
                b.dataset = string(a, "DataSet");
            b.rowCount = int(number(a, "RowCount", 0));
            if (b.rowCount < 0 || b.rowCount > 1000000)
                fail(QStringLiteral("неверное число строк бэнда %1").arg(bandName));
            b.columns = std::max(1, int(number(a, "Columns", 1)));
            b.columnWidth = mm(a, "ColumnWidth");
            b.columnGap = mm(a, "ColumnGap");
            if (b.columns > 50 || b.columnWidth < 0 || b.columnGap < 0)
                fail(QStringLiteral("неверное число или ширина колонок бэнда %1").arg(bandName));
            static const QStringList levels{
                QStringLiteral("TfrxMasterData"),    QStringLiteral("TfrxDetailData"),
                QStringLiteral("TfrxSubdetailData"), QStringLiteral("TfrxDataBand4"),
                QStringLiteral("TfrxDataBand5"),     QStringLiteral("TfrxDataBand6")};
            n.level = int(levels.indexOf(cls));
        }
        if (b.type == BandType::GroupHeader) {
            b.condition = string(a, "Condition");
            if (b.condition.trimmed().isEmpty())
                fail(QStringLiteral("у заголовка группы %1 нет условия").arg(bandName));
        }
        readObjects(x, b, 1);
        nodes_.push_back(std::move(n));
    }

    // ---------------------------------------------------------------- objects
    void readObjects(QXmlStreamReader& x, Band& band, int depth) {
        if (depth > kMaxDepth)
            fail(QStringLiteral("слишком глубокое вложение элементов"));
        while (x.readNextStartElement()) {
            const QString cls = x.name().toString();
            const QXmlStreamAttributes a = x.attributes();
            const std::size_t before = band.objects.size();
            if (!readObject(cls, a, band)) {
                // Not printed, nor anything it holds (a chart's series); the rest of the band prints.
                skip(x);
                continue;
            }
            TextObject* text = band.objects.size() > before && cls != u"TfrxShapeView"
                                   ? std::get_if<TextObject>(&band.objects.back())
                                   : nullptr;
            if (text)
                readTextChildren(x, *text, depth + 1, false);
            else
                // Objects may hold objects of their own (a table's cells): read them onto the band.
                readObjects(x, band, depth + 1);
        }
    }

    // What a text holds inside it: its highlights (one element each, or a list of them); display
    // formats of single expressions and the like are passed over.
    void readTextChildren(QXmlStreamReader& x, TextObject& t, int depth, bool inList) {
        if (depth > kMaxDepth)
            fail(QStringLiteral("слишком глубокое вложение элементов"));
        while (x.readNextStartElement()) {
            const QString element = x.name().toString();
            if (element == u"TfrxHighlight" || (element == u"item" && inList)) {
                t.highlights.push_back(highlight(x.attributes(), "", t));
                skip(x);
            } else if (element == u"Highlights") {
                readTextChildren(x, t, depth + 1, true);
            } else {
                skip(x);
            }
        }
    }

    // A highlight from its attributes, each named with `prefix` ("Highlight." in the older form
    // that keeps one highlight on the text itself). The font starts as the text's own, in red.
    Highlight highlight(const QXmlStreamAttributes& a, const char* prefix, const TextObject& t) const {
        const auto key = [prefix](const char* name) { return QByteArray(prefix) + name; };
        Highlight h;
        h.condition = string(a, key("Condition").constData());
        if (h.condition.isEmpty())
            h.condition = string(a, key("Expression").constData());
        h.applyFont = flag(a, key("ApplyFont").constData(), true);
        h.applyFill = flag(a, key("ApplyFill").constData(), true);
        h.visible = flag(a, key("Visible").constData(), true);
        h.font = t.font;
        if (a.hasAttribute(QLatin1String(key("Font.Name"))))
            h.font.family = string(a, key("Font.Name").constData());
        if (a.hasAttribute(QLatin1String(key("Font.Height"))))
            h.font.size = std::abs(number(a, key("Font.Height").constData())) * 72.0 / 96.0;
        else if (a.hasAttribute(QLatin1String(key("Font.Size"))))
            h.font.size = number(a, key("Font.Size").constData());
        if (h.font.size <= 0 || h.font.size > 400)
            fail(QStringLiteral("неверный размер шрифта выделения в «%1»").arg(t.name));
        if (a.hasAttribute(QLatin1String(key("Font.Style")))) {
            const int style = int(number(a, key("Font.Style").constData()));
            h.font.bold = style & 1;
            h.font.italic = style & 2;
            h.font.underline = style & 4;
        }
        h.color = colourOr(a, key("Font.Color").constData(), QColor(Qt::red));
        if (!h.color.isValid())
            h.color = Qt::black;
        h.fill = a.hasAttribute(QLatin1String(key("Fill.BackColor")))
                     ? colourOr(a, key("Fill.BackColor").constData(), QColor())
                     : colourOr(a, key("Color").constData(), QColor());
        return h;
    }

    // False for an object the program does not print (noted, by its name and class).
    bool readObject(const QString& cls, const QXmlStreamAttributes& a, Band& band) {
        const QString name = string(a, "Name");
        const double x = mm(a, "Left"), y = mm(a, "Top"), w = mm(a, "Width"), h = mm(a, "Height");
        if (cls == u"TfrxMemoView" || cls == u"TfrxSysMemoView" || cls == u"TfrxDMPMemoView" ||
            cls == u"TfrxRichView" || cls == u"TfrxBarCodeView" || cls == u"TfrxBarcode2DView" ||
            cls == u"TfrxCheckBoxView") {
            TextObject t;
            t.name = name;
            t.x = x, t.y = y, t.w = std::max(0.0, w), t.h = std::max(0.0, h);
            readTextAttributes(a, t);
            if (cls == u"TfrxRichView") {
                const QStringView hex = a.value(QLatin1String("RichEdit.PropData"));
                const std::optional<QByteArray> rtf = hexBytes(hex);
                if (!rtf)
                    fail(QStringLiteral("форматированный текст «%1» поврежден").arg(name));
                t.text = plainTextOfRtf(*rtf);
            } else if (cls == u"TfrxBarCodeView" || cls == u"TfrxBarcode2DView") {
                // The value: the expression, else the bound field, else the text written in.
                const QString expression = string(a, "Expression");
                const QString field = string(a, "DataField");
                QString dataset = string(a, "DataSetName");
                if (dataset.isEmpty())
                    dataset = string(a, "DataSet");
                t.text = !expression.isEmpty() ? u'[' + expression + u']'
                         : !field.isEmpty() && !dataset.isEmpty()
                             ? QStringLiteral("[%1.\"%2\"]").arg(dataset, field)
                             : string(a, "Text");
                t.align = HAlign::Center;
                t.valign = VAlign::Bottom;
                t.wrap = false;
                const QString kind = string(a, "BarType").isEmpty() && cls == u"TfrxBarCodeView"
                                         ? QStringLiteral("bcCode39")
                                         : string(a, "BarType");
                if (isDrawableBarcodeKind(kind)) {
                    BarcodeSpec spec{kind, flag(a, "ShowText", true)};
                    // The designer's defaults: sized by the symbol, narrow bars one pixel at zoom 1,
                    // wide bars two narrow ones, a matrix module four pixels, no quiet zone.
                    spec.calcCheckSum = flag(a, "CalcCheckSum", false);
                    spec.wideBarRatio = std::clamp(number(a, "WideBarRatio", 2), 1.0, 10.0);
                    spec.autoSize = flag(a, "AutoSize", true);
                    spec.zoom = std::clamp(number(a, "Zoom", 1), 0.05, 50.0);
                    spec.pixelSize = int(std::clamp(number(a, "BarProperties.PixelSize", 4), 1.0, 100.0));
                    spec.quietZone = int(std::clamp(
                        number(a, "BarProperties.QuietZone", number(a, "QuietZone", 0)), 0.0, 100.0));
                    t.barcode = spec;
                } else
                    out_.approximations
                        << QStringLiteral("штрихкод %1 вида «%2» печатается текстом").arg(name, kind);
            } else if (cls == u"TfrxCheckBoxView") {
                const QString expression = string(a, "Expression");
                t.text = expression.isEmpty() ? (flag(a, "Checked", false) ? QStringLiteral("X") : QString())
                                              : QStringLiteral("[IIF(%1, 'X', '')]").arg(expression);
                t.align = HAlign::Center;
                t.valign = VAlign::Center;
                t.frame = FrameAll;
            }
            band.objects.push_back(std::move(t));
            return true;
        }
        if (cls == u"TfrxPictureView") {
            PictureObject p;
            p.name = name;
            p.x = x, p.y = y, p.w = std::max(0.0, w), p.h = std::max(0.0, h);
            p.visible = flag(a, "Visible", true);
            p.onBeforePrint = string(a, "OnBeforePrint");
            p.keepAspect = flag(a, "KeepAspectRatio", true);
            p.shift = shiftMode(a);
            const QString field = string(a, "DataField");
            QString dataset = string(a, "DataSetName");
            if (dataset.isEmpty())
                dataset = string(a, "DataSet");
            if (!field.isEmpty())
                // The logo dataset's fields are the program's named pictures (LOGO, I1 .. I4).
                p.source = dataset.isEmpty() || dataset.compare(u"ds_logo", Qt::CaseInsensitive) == 0
                               ? field
                               : dataset + u'.' + field;
            const QStringView data = a.value(QLatin1String("Picture.PropData"));
            if (!data.isEmpty())
                p.image = embeddedPicture(data, name);
            band.objects.push_back(std::move(p));
            return true;
        }
        if (cls == u"TfrxLineView") {
            LineObject l = lineStyle(a, name);
            const bool diagonal = flag(a, "Diagonal", false);
            const double x2 = x + w, y2 = y + h;
            l.x1 = x, l.y1 = y;
            l.x2 = diagonal || std::abs(w) > std::abs(h) ? x2 : x;
            l.y2 = diagonal || std::abs(h) >= std::abs(w) ? y2 : y;
            band.objects.push_back(l);
            return true;
        }
        if (cls == u"TfrxShapeView") {
            readShape(a, band, name, QRectF(x, y, w, h));
            return true;
        }
        out_.approximations << QStringLiteral("объект %1 вида «%2» не печатается").arg(name, cls);
        return false;
    }

    void readTextAttributes(const QXmlStreamAttributes& a, TextObject& t) const {
        t.text = memoText(a);
        t.visible = flag(a, "Visible", true);
        t.font.family =
            a.hasAttribute(QLatin1String("Font.Name")) ? string(a, "Font.Name") : QStringLiteral("Arial");
        if (a.hasAttribute(QLatin1String("Font.Height")))
            t.font.size = std::abs(number(a, "Font.Height")) * 72.0 / 96.0;
        else if (a.hasAttribute(QLatin1String("Font.Size")))
            t.font.size = number(a, "Font.Size");
        if (t.font.size <= 0 || t.font.size > 400)
            fail(QStringLiteral("неверный размер шрифта в «%1»").arg(t.name));
        const int style = int(number(a, "Font.Style", 0));
        t.font.bold = style & 1;
        t.font.italic = style & 2;
        t.font.underline = style & 4;
        t.color = colourOr(a, "Font.Color", Qt::black);
        if (!t.color.isValid())
            t.color = Qt::black;
        t.frame = frameSides(a.value(QLatin1String("Frame.Typ")));
        t.frameWidth = number(a, "Frame.Width", 1) * kFr3UnitMm;
        t.frameColor = colourOr(a, "Frame.Color", Qt::black);
        t.fill = a.hasAttribute(QLatin1String("Fill.BackColor")) ? colourOr(a, "Fill.BackColor", QColor())
                                                                 : colourOr(a, "Color", QColor());
        const QString h = string(a, "HAlign");
        t.align = h == u"haRight" ? HAlign::Right : h == u"haCenter" ? HAlign::Center : h == u"haBlock" ? HAlign::Justify : HAlign::Left;
        const QString v = string(a, "VAlign");
        t.valign = v == u"vaBottom" ? VAlign::Bottom : v == u"vaCenter" ? VAlign::Center : VAlign::Top;
        t.wrap = flag(a, "WordWrap", true);
        t.autoWidth = flag(a, "AutoWidth", false);
        const QString stretch = string(a, "StretchMode");
        t.stretch = stretch == u"smActualHeight" || stretch == u"smMaxHeight";
        t.stretchToBottom = stretch == u"smMaxHeight";
        t.shift = shiftMode(a);
        t.hideZeros = flag(a, "HideZeros", false);
        const int rotation = int(number(a, "Rotation", 0));
        t.rotation = ((rotation % 360) + 360) % 360;
        const QString kind = string(a, "DisplayFormat.Kind");
        t.format.kind = kind == u"fkNumeric"    ? DisplayFormat::Kind::Numeric
                        : kind == u"fkDateTime" ? DisplayFormat::Kind::DateTime
                        : kind == u"fkBoolean"  ? DisplayFormat::Kind::Boolean
                                                : DisplayFormat::Kind::Text;
        t.format.format = string(a, "DisplayFormat.FormatStr");
        const QString separator = string(a, "DisplayFormat.DecimalSeparator");
        t.format.decimalSeparator = separator.isEmpty() ? QChar(u',') : separator.at(0);
        t.onBeforePrint = string(a, "OnBeforePrint");
        t.onAfterData = string(a, "OnAfterData");
        t.expressions = flag(a, "AllowExpressions", true);
        if (!string(a, "Highlight.Condition").trimmed().isEmpty())
            t.highlights.push_back(highlight(a, "Highlight.", t));
    }

    // Frame sides: ftLeft 1, ftRight 2, ftTop 4, ftBottom 8, as a number or as names.
    static quint8 frameSides(QStringView v) {
        if (v.isEmpty())
            return 0;
        bool ok = false;
        const int n = v.toInt(&ok);
        quint8 mask = 0;
        if (ok) {
            if (n & 1)
                mask |= FrameLeft;
            if (n & 2)
                mask |= FrameRight;
            if (n & 4)
                mask |= FrameTop;
            if (n & 8)
                mask |= FrameBottom;
            return mask;
        }
        if (v.contains(u"ftLeft"))
            mask |= FrameLeft;
        if (v.contains(u"ftRight"))
            mask |= FrameRight;
        if (v.contains(u"ftTop"))
            mask |= FrameTop;
        if (v.contains(u"ftBottom"))
            mask |= FrameBottom;
        return mask;
    }

    LineObject lineStyle(const QXmlStreamAttributes& a, const QString& name) const {
        LineObject l;
        l.name = name;
        l.visible = flag(a, "Visible", true);
        l.shift = shiftMode(a);
        l.width = std::max(0.05, number(a, "Frame.Width", 1) * kFr3UnitMm);
        l.color = colourOr(a, "Frame.Color", Qt::black);
        if (!l.color.isValid())
            l.color = Qt::black;
        return l;
    }

    // Shapes: a rectangle is a framed box (with its fill); other shapes are drawn with lines.
    void readShape(const QXmlStreamAttributes& a, Band& band, const QString& name, const QRectF& r) {
        const QString shape = string(a, "Shape");
        if (shape.isEmpty() || shape == u"skRectangle" || shape == u"skRoundRectangle") {
            TextObject t;
            t.name = name;
            t.x = r.x(), t.y = r.y(), t.w = r.width(), t.h = r.height();
            t.visible = flag(a, "Visible", true);
            t.shift = shiftMode(a);
            t.frame = FrameAll;
            t.frameWidth = number(a, "Frame.Width", 1) * kFr3UnitMm;
            t.frameColor = colourOr(a, "Frame.Color", Qt::black);
            t.fill = colourOr(a, "Fill.BackColor", colourOr(a, "Color", QColor()));
            if (shape == u"skRoundRectangle") {
                // Curve is the corner's radius in the format's units; none: a quarter of the shorter side.
                const double shorter = std::min(std::abs(r.width()), std::abs(r.height()));
                const double curve = number(a, "Curve", 0) * kFr3UnitMm;
                t.cornerRadius = std::min(curve > 0 ? curve : shorter / 4, shorter / 2);
                if (t.cornerRadius <= 0)
                    t.cornerRadius = 0;
            }
            band.objects.push_back(std::move(t));
            return;
        }
        std::vector<QPointF> points;
        if (shape == u"skEllipse") {
            constexpr int kSegments = 48;
            for (int i = 0; i <= kSegments; ++i) {
                const double angle = 2 * std::numbers::pi * i / kSegments;
                points.emplace_back(r.center().x() + r.width() / 2 * std::cos(angle),
                                    r.center().y() + r.height() / 2 * std::sin(angle));
            }
        } else if (shape == u"skTriangle") {
            points = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft(),
                      QPointF(r.center().x(), r.top())};
        } else if (shape == u"skDiamond") {
            points = {QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                      QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y()),
                      QPointF(r.center().x(), r.top())};
        } else if (shape == u"skDiagonal1") {
            points = {r.bottomLeft(), r.topRight()};
        } else if (shape == u"skDiagonal2") {
            points = {r.topLeft(), r.bottomRight()};
        } else {
            fail(QStringLiteral("неизвестная фигура «%1» (%2)").arg(shape, name));
        }
        const LineObject style = lineStyle(a, name);
        for (std::size_t i = 1; i < points.size(); ++i) {
            LineObject l = style;
            l.x1 = points[i - 1].x(), l.y1 = points[i - 1].y();
            l.x2 = points[i].x(), l.y2 = points[i].y();
            band.objects.push_back(l);
        }
    }

    // ---------------------------------------------------------------- putting bands together
    // Bands are placed by their order on the page: a header belongs to the data band below it,
    // group headers above a data band group its rows (the first the outermost), footers below it
    // close the innermost open group first, then the data band; a detail band belongs to the
    // nearest band of the level above it; child bands hang on the band that names them.
    void assemble(std::vector<Band>& bands) {
        std::stable_sort(nodes_.begin(), nodes_.end(),
                         [](const Node& a, const Node& b) { return a.top < b.top; });
        QHash<QString, std::size_t> byName;
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (!nodes_[i].band.name.isEmpty())
                byName.insert(nodes_[i].band.name.toLower(), i);
        // Child bands first, deepest chains last to first, so each is complete when it is moved.
        std::vector<bool> isChild(nodes_.size(), false);
        for (const Node& n : nodes_)
            if (!n.child.isEmpty()) {
                const auto it = byName.constFind(n.child.toLower());
                if (it == byName.cend() || nodes_[*it].band.type != BandType::Child)
                    fail(QStringLiteral("бэнд %1 ссылается на дочерний бэнд %2, которого нет")
                             .arg(n.band.name, n.child));
                isChild[*it] = true;
            }
        std::vector<Band> resolved(nodes_.size());
        std::vector<int> state(nodes_.size(), 0); // 0 not yet, 1 under way, 2 done
        std::function<Band(std::size_t)> withChildren = [&](std::size_t i) -> Band {
            if (state[i] == 1)
                fail(QStringLiteral("дочерние бэнды ссылаются друг на друга по кругу (%1)")
                         .arg(nodes_[i].band.name));
            if (state[i] == 2)
                return resolved[i];
            state[i] = 1;
            Band b = nodes_[i].band;
            if (!nodes_[i].child.isEmpty())
                b.bands.push_back(withChildren(byName.value(nodes_[i].child.toLower())));
            state[i] = 2;
            resolved[i] = b;
            return b;
        };

        // The tree is built with indices into `data` so that nothing moves while it grows.
        struct DataNode {
            Band band;
            std::vector<std::size_t> details;
            int level = 0;
            int groupFootersLeft = 0;
            bool footerTaken = false;
        };
        std::deque<DataNode> data;
        std::vector<std::pair<bool, std::size_t>> top; // (is data node, index into data or nodes_)
        std::vector<std::size_t> chain;                // open data nodes, master first
        std::vector<Band> pendingHeaders, pendingGroups;
        std::vector<std::size_t> summaries;
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (isChild[i])
                continue;
            Band b = withChildren(i);
            switch (b.type) {
            case BandType::DataHeader:
                pendingHeaders.push_back(std::move(b));
                break;
            case BandType::GroupHeader:
                pendingGroups.push_back(std::move(b));
                break;
            case BandType::Data: {
                const int level = nodes_[i].level;
                while (!chain.empty() && data[chain.back()].level >= level)
                    chain.pop_back();
                DataNode d;
                d.level = level;
                d.band = std::move(b);
                d.band.headers = std::move(pendingHeaders);
                d.band.groups = std::move(pendingGroups);
                d.groupFootersLeft = int(d.band.groups.size());
                pendingHeaders.clear();
                pendingGroups.clear();
                data.push_back(std::move(d));
                const std::size_t index = data.size() - 1;
                if (chain.empty())
                    top.emplace_back(true, index);
                else
                    data[chain.back()].details.push_back(index);
                chain.push_back(index);
                break;
            }
            case BandType::GroupFooter:
            case BandType::DataFooter: {
                // The innermost open data band that still waits for such a footer.
                bool placed = false;
                for (std::size_t k = chain.size(); k-- > 0;) {
                    DataNode& d = data[chain[k]];
                    if (b.type == BandType::GroupFooter && d.groupFootersLeft > 0) {
                        d.band.groups[std::size_t(--d.groupFootersLeft)].footers.push_back(std::move(b));
                        placed = true;
                        break;
                    }
                    if (b.type == BandType::DataFooter && !d.footerTaken) {
                        d.band.footers.push_back(std::move(b));
                        d.footerTaken = true;
                        placed = true;
                        break;
                    }
                }
                if (!placed)
                    fail(QStringLiteral("подвал %1 не относится ни к одному бэнду данных")
                             .arg(nodes_[i].band.name));
                break;
            }
            case BandType::ReportSummary:
                summaries.push_back(i);
                break;
            case BandType::ReportTitle:
                titles_.push_back(std::move(b));
                break;
            default:
                others_.push_back(std::move(b));
                top.emplace_back(false, others_.size() - 1);
            }
        }
        if (!pendingHeaders.empty() || !pendingGroups.empty())
            fail(QStringLiteral("заголовок %1 не относится ни к одному бэнду данных")
                     .arg((pendingHeaders.empty() ? pendingGroups : pendingHeaders).front().name));

        std::function<Band(std::size_t)> build = [&](std::size_t index) -> Band {
            Band b = std::move(data[index].band);
            // Detail bands follow the row's own child bands.
            for (std::size_t d : data[index].details)
                b.bands.push_back(build(d));
            return b;
        };
        for (Band& b : titles_)
            bands.push_back(std::move(b));
        for (const auto& [isData, index] : top)
            bands.push_back(isData ? build(index) : std::move(others_[index]));
        for (std::size_t i : summaries)
            bands.push_back(withChildren(i));
        // The next page's bands are put together on their own.
        nodes_.clear();
        titles_.clear();
        others_.clear();
    }

    const QByteArray& xml_;
    QString name_;
    Fr3Reading out_;
    std::vector<Node> nodes_;
    std::vector<Band> titles_, others_;
};

// Skips an RTF group that holds no text for the reader (fonts, colours, pictures, styles).
bool isDestinationToSkip(const QByteArray& word) {
    static const QList<QByteArray> skipped{
        "fonttbl",   "colortbl",  "stylesheet",        "info",      "pict",      "header",
        "footer",    "listtable", "listoverridetable", "generator", "themedata", "latentstyles",
        "datastore", "xmlnstbl",  "rsidtbl",           "mmathPr"};
    return skipped.contains(word);
}

} // namespace

bool isFr3Template(const QByteArray& bytes) {
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i < bytes.size() && bytes[i] == '<';
}

Fr3Reading readFr3Template(const QByteArray& xml, const QString& templateName) {
    return Reader(xml, templateName).read();
}

QString plainTextOfRtf(const QByteArray& rtf) {
    QString out;
    QByteArray pendingBytes; // \'hh bytes of the current code page (cp1251)
    auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            out += text::fromCp1251(pendingBytes);
            pendingBytes.clear();
        }
    };
    std::vector<bool> skipStack{false};
    int ucSkip = 1, toSkip = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        const bool skipping = skipStack.back();
        if (c == '{') {
            flushBytes();
            if (skipStack.size() > 512)
                break;
            skipStack.push_back(skipping);
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (skipStack.size() > 1)
                skipStack.pop_back();
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= rtf.size())
                break;
            const char n = rtf[i + 1];
            if (n == '\'' && i + 3 < rtf.size()) {
                bool ok = false;
                const int byte = rtf.mid(i + 2, 2).toInt(&ok, 16);
                i += 3;
                if (toSkip > 0) {
                    --toSkip;
                    continue;
                }
                if (ok && !skipping)
                    pendingBytes += char(byte);
                continue;
            }
            if (n == '\\' || n == '{' || n == '}') {
                flushBytes();
                if (!skipping)
                    out += QChar(n);
                ++i;
                continue;
            }
            if (n == '*') {
                skipStack.back() = true;
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k]))))
                ++k;
            while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k])))
                ++k;
            const QByteArray param = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf[k] == ' ')
                ++k;
            i = k - 1;
            if (word.isEmpty()) // a control symbol such as \~ or \-
                continue;
            flushBytes();
            if (isDestinationToSkip(word)) {
                skipStack.back() = true;
            } else if (word == "par" || word == "line") {
                if (!skipping)
                    out += u'\n';
            } else if (word == "tab") {
                if (!skipping)
                    out += u'\t';
            } else if (word == "uc") {
                ucSkip = param.toInt();
            } else if (word == "u") {
                if (!skipping) {
                    int code = param.toInt();
                    if (code < 0)
                        code += 65536;
                    out += QChar(char16_t(code));
                }
                toSkip = ucSkip;
            }
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        if (toSkip > 0) {
            --toSkip;
            continue;
        }
        if (!skipping) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                pendingBytes += c;
            } else {
                flushBytes();
                out += QChar(c);
            }
        }
    }
    flushBytes();
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace report
