#pragma once
// Report templates in the program's own JSON format: a page, bands printed in order (title, page
// header, data bands repeated per row of a named dataset with nested bands, page footer, summary),
// and on each band texts with [NAME] variables, pictures and lines. Sizes are millimetres.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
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

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

// Frame sides of a text box.
enum FrameSide : quint8 { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct FontSpec {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10.0; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const FontSpec&) const = default;
};

struct TextObject {
    double x = 0, y = 0, w = 0, h = 0;
    QString text; // may hold [NAME] variables
    FontSpec font;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = true;
    quint8 frame = 0;
    double frameWidth = 0.2;
    QColor color = Qt::black;
    QColor fill; // invalid: transparent
};

// A picture is either embedded (PNG in the template) or named: the data source supplies it at
// preparation (the firm logo, a construction picture of the current row).
struct PictureObject {
    double x = 0, y = 0, w = 0, h = 0;
    QString source;
    QImage image;
    bool keepAspect = true;
};

struct LineObject {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0.2;
    QColor color = Qt::black;
};

using ReportObject = std::variant<TextObject, PictureObject, LineObject>;

enum class BandType { ReportTitle, PageHeader, Data, Child, PageFooter, ReportSummary };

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
    std::vector<Band> bands; // data bands: printed after each row, inside it
};

struct PageSetup {
    double width = 210, height = 297;
    double left = 10, top = 10, right = 10, bottom = 10;
    bool operator==(const PageSetup&) const = default;
};

class ReportTemplate {
public:
    QString name;
    PageSetup page;
    std::vector<Band> bands;

    bool isEmpty() const { return bands.empty(); }
    // Back to a blank report: no bands, page as it was.
    void clear() { bands.clear(); }

    // Reads a template; a text that is not a template of ours raises EReportError.
    static ReportTemplate fromJson(const QByteArray& json);
    QByteArray toJson() const;
};

} // namespace report
