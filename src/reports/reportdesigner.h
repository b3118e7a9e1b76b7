#pragma once
// The report designer without its window: one template of ours opened through the report centre,
// its bands laid one under another on the canvas, the selected item moved, resized and edited, the
// report variables offered for texts, and the result saved where the next print reads it.

#include "platform/report/reporttemplate.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

namespace reports {

class TReportsF;

class ReportDesigner {
public:
    // `centre` may be null: then only files can be opened and saved.
    explicit ReportDesigner(TReportsF* centre = nullptr);

    // The template names the report centre holds.
    QStringList templateNames() const;
    // Opens a template as the next print would prepare it (built-in or its override). Raises
    // EReportError for an unknown name or a damaged override; the open template stays then.
    void open(const QString& name);
    // Saves into the REPORTS folder as <name>.json, where every later print reads it from, and
    // gives the report centre the new layout at once. Returns the file written; raises on failure.
    QString save();
    void openFile(const QString& fileName);
    void saveFile(const QString& fileName) const;

    const report::ReportTemplate& reportTemplate() const { return template_; }
    bool modified() const { return modified_; }

    // Bands in printing order, nested data bands after their parent; the captions indent them.
    int bandCount() const { return int(bands_.size()); }
    QStringList bandCaptions() const;
    report::Band& band(int index);
    // Top of a band on the canvas, millimetres from the top of the page's printable area.
    double bandTop(int index) const;
    double canvasHeight() const;
    void addBand(report::BandType type, const QString& name, double height);
    // A new band after the current top-level band (at the end when none is selected), selected;
    // a data band prints once per row of `dataset`.
    void insertBand(report::BandType type, double height, const QString& dataset = {});
    void setBandDataset(int index, const QString& dataset);
    // The kinds of band a user can add, with their captions.
    static const std::vector<std::pair<report::BandType, QString>>& bandKinds();
    void removeBand(int index);
    void setBandHeight(int index, double height);

    // Selection: a band and an item of it (-1 for none).
    int currentBand() const { return band_; }
    int currentItem() const { return item_; }
    void select(int band, int item = -1);
    // Selects the topmost item under a canvas point (millimetres); false when there is none.
    bool selectAt(QPointF canvasMm);

    // An item's box on the band (a line's bounding box); the canvas box adds the band's top.
    static QRectF itemRect(const report::ReportObject& item);
    QRectF canvasRect(int band, int item) const;

    // New items go onto the current band (the first band when none is selected) and are selected.
    void addText(const QString& text);
    void addPicture(const QString& source);
    void addLine();
    void removeSelected();
    // Moves by a distance, clamped to the band; resizes with a minimum size of 1 mm.
    void moveSelected(double dx, double dy);
    void resizeSelected(double width, double height);
    void setSelectedRect(const QRectF& rect);
    // Properties of the selected text (ignored for other items).
    QString selectedText() const;
    void setSelectedText(const QString& text);
    void setSelectedFontSize(double points);
    void setSelectedBold(bool bold);
    void setSelectedPictureSource(const QString& source);
    // Puts [NAME] at the end of the selected text, or into a new text when no text is selected.
    void insertVariable(const QString& name);

    // The names a template's texts can use in brackets: the report variables of an order.
    static QStringList variableNames();

private:
    void reindex();
    report::ReportObject* selected();
    const report::ReportObject* selected() const;
    void changed() { modified_ = true; }

    TReportsF* centre_;
    report::ReportTemplate template_;
    std::vector<report::Band*> bands_;
    std::vector<int> depth_;
    int band_ = -1;
    int item_ = -1;
    bool modified_ = false;
};

} // namespace reports
