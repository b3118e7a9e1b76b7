#pragma once
// Report templates in the program's own JSON format: a page, bands printed in order (title, page
// header, data bands repeated per row of a named dataset with nested bands, page footer, summary),
// and on each band texts with [NAME] variables, pictures and lines. Sizes are millimetres.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace report {

// A template, prepared report or export that cannot be read or written. what() is UTF-8.
class EReportError : public std::runtime_error {
public:
    explicit EReportError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Justify: the lines of a paragraph reach both sides, its last line stays on the left.
enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// Whether an object moves down when an object above it in its band grows with its text: never,
// always (wherever it stands across), or only when the grown object stands over it.
enum class ShiftMode { Never, Always, WhenOverlapped };

// Frame sides of a text box.
enum FrameSide : quint8 { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10.0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};

// How the values of a text's bracketed expressions are shown.
struct DisplayFormat {
    enum class Kind { Text, Numeric, DateTime, Boolean } kind = Kind::Text;
    QString format;                // "%2.2n", "dd.mm.yyyy", "Нет,Да"
    QChar decimalSeparator = u','; // numbers
    bool operator==(const DisplayFormat&) const = default;
};

// A conditional highlight: when its condition (an expression of the template, in which Value is
// the text's value) is true, the text prints in this style.
struct Highlight {
    QString condition;
    bool applyFont = true;
    bool applyFill = true;
    FontSpec font;
    QColor color = Qt::black; // the font's colour
    QColor fill;              // invalid: transparent
    bool visible = true;      // false: the text does not print
    bool operator==(const Highlight&) const = default;
};

// A text printed as a barcode of its value.
struct BarcodeSpec {
    QString kind;         // the format's name of the symbology: "bcCode128", "bcCodeEAN13", "bcCodeQR" …
    bool showText = true; // the value under the bars of a linear symbol
    bool calcCheckSum = false; // add the check character where the symbology's is optional
    double wideBarRatio = 0;   // wide:narrow of two-width symbologies; 0: the encoder's own
    // true: modules of zoom pixels (96 to the inch; pixelSize of them for a matrix), the box follows
    // the symbol; false: the symbol fills the box (a matrix with square modules)
    bool autoSize = false;
    double zoom = 1;
    int pixelSize = 4;
    int quietZone = 0; // blank modules around the symbol
    bool operator==(const BarcodeSpec&) const = default;
};

struct TextObject {
    double x = 0, y = 0, w = 0, h = 0;
    QString name;
    QString text; // may hold [NAME] variables
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    quint8 frame = 0;
    double frameWidth = 0.2;
    QColor color = Qt::black;
    QColor fill; // invalid: transparent
    QColor frameColor = Qt::black;
    bool visible = true;
    int rotation = 0;        // degrees counter-clockwise: 0, 90, 180, 270
    bool autoWidth = false;  // the box takes the width of its text
    bool stretch = false;    // grows to hold its wrapped text, and its band with it
    bool stretchToBottom = false; // with stretch: then reaches down to its band's bottom
    ShiftMode shift = ShiftMode::Never;
    bool hideZeros = false;  // a value that is zero prints nothing
    bool expressions = true; // false: brackets print as written
    DisplayFormat format;
    // Checked in order once the text is made; every one whose condition holds is applied.
    std::vector<Highlight> highlights;
    std::optional<BarcodeSpec> barcode; // set: the value prints as this barcode
    double cornerRadius = 0;            // a framed box with rounded corners (mm), holding no text
    // Handlers of the template's script: before the text is made, after its values are in.
    QString onBeforePrint, onAfterData;
};

// A picture is either embedded (PNG in the template) or named: the data source supplies it at
// preparation (the firm logo, a construction picture of the current row).
struct PictureObject {
    double x = 0, y = 0, w = 0, h = 0;
    QString name;
    bool visible = true;
    QString onBeforePrint;
    QString source;
    QImage image;
    bool keepAspect = true;
    ShiftMode shift = ShiftMode::Never;
};

struct LineObject {
    QString name; // shapes drawn as several lines share their name
    bool visible = true;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.2;
    QColor color = Qt::black;
    ShiftMode shift = ShiftMode::Never;
};

using ReportObject = std::variant<TextObject, PictureObject, LineObject>;

enum class BandType {
    ReportTitle,
    PageHeader,
    Data,
    Child,
    PageFooter,
    ReportSummary,
    ColumnHeader, // below the page header, at the top of every column
    ColumnFooter, // above the page footer
    DataHeader,   // before the first row of its data band (the band's headers)
    DataFooter,   // after its last row (the band's footers)
    GroupHeader,  // a data band's groups: printed when its condition's value changes
    GroupFooter,  // a group header's footers: printed when the group ends
    Overlay,      // on every page, under the page's other bands (or over them: printOnTop)
};

struct Band {
    BandType type = BandType::Child;
    QString name;
    double height = 0;
    QString dataset;           // data bands: printed once per row of this dataset; child bands
                               // (a section's heading): printed only when it has rows
    bool startNewPage = false; // data bands: every row after the first starts a page
    // The band grows to hold its wrapped texts; framed texts that reach its bottom grow with it.
    bool stretch = false;
    std::vector<ReportObject> objects;
    std::vector<Band> bands; // data bands: printed after each row, inside it; any band: its child bands

    // Read from templates of the report engine's XML format; our JSON templates leave them as they are.
    bool visible = true;
    int rowCount = 0;             // data bands without a dataset: printed this many times
    // Data bands: rows side by side in this many columns (labels across a sheet), each column
    // `columnWidth` wide plus `columnGap` (millimetres; a width of 0 shares the printable width).
    int columns = 1;
    double columnWidth = 0, columnGap = 0;
    QString condition;            // group headers: the expression whose value makes the groups
    bool printOnFirstPage = true; // page headers and footers
    bool printOnLastPage = true;
    bool reprintOnNewPage = false;       // data and group headers: again at the top of each new page
    bool printOnTop = false;             // overlays: over the page's other bands
    std::vector<Band> headers;           // data bands: their header
    std::vector<Band> footers;           // data bands: their footer; group headers: their group footer
    std::vector<Band> groups;            // data bands: group headers, the outermost first
    QString onBeforePrint, onAfterPrint; // handlers of the template's script
};

struct PageSetup {
    double width = 210, height = 297;
    double left = 10, top = 10, right = 10, bottom = 10;
    int columns = 1;        // data bands fill the columns of a page one after another
    double columnWidth = 0; // 0: the printable width divided by the columns
    // The report title above the page header on the first page (templates of the XML format).
    bool titleBeforeHeader = false;
    bool operator==(const PageSetup&) const = default;
};

// The template's script in the installations' dialect and the report's own handlers.
struct ReportScript {
    // The template's brackets are expressions of this script's dialect (templates of the report
    // engine's XML format), not the program's variable names.
    bool used = false;
    QString text;
    QString onStartReport, onStartPage, onStopReport;
    // The report is prepared twice, so that the script knows the page count in the second pass.
    bool doublePass = false;
    // Variables declared in the template with their expressions (a category has none).
    std::vector<std::pair<QString, QString>> variables;
    bool isEmpty() const { return text.trimmed().isEmpty(); }
};

// A further page of a template: its bands start on a new sheet with their own setup after the
// bands of the pages before it.
struct TemplatePage {
    PageSetup page;
    std::vector<Band> bands;
    bool printOnPreviousPage = false; // its bands go on below those of the page before instead
};

class ReportTemplate {
public:
    QString name;
    PageSetup page;
    std::vector<Band> bands;
    std::vector<TemplatePage> laterPages;
    ReportScript script;
    // Where the template came from, for messages ("файл ...", "запись USERPARAMS 650").
    QString source;

    bool isEmpty() const { return bands.empty() && laterPages.empty(); }
    // Back to a blank report: no bands, no script, page as it was.
    void clear() {
        bands.clear();
        laterPages.clear();
        script = {};
    }

    // Reads a template; a text that is not a template of ours raises EReportError.
    static ReportTemplate fromJson(const QByteArray& json);
    QByteArray toJson() const;
};

// The closing parenthesis of the one opened at `open` in an expression, skipping quoted texts;
// -1 when unclosed.
qsizetype closingParenthesis(const QString& s, qsizetype open);

// The arguments of a call such as "SUM(<a>, 2)", split on the commas outside parentheses and
// quotes and trimmed; none when the call has no closed parenthesis.
QStringList callArguments(const QString& call);

} // namespace report
