#pragma once
// Preview of prepared pages with printing, page setup, find and export to PDF, PNG, a workbook and
// the stored page file. Every page is painted by the report renderer; this window only shows the
// pictures and asks for files. With editing allowed, a double click changes a printed text.

#include "platform/report/preparedreport.h"
#include "reports/previewpages.h"

#include <QDialog>
#include <QPointF>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;

namespace reports {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(report::PreparedReport pages, QWidget* parent = nullptr);
    ~ReportPreview() override;

    const report::PreparedReport& pages() const { return pages_; }
    int currentPage() const { return page_; }
    double zoom() const { return zoom_; }

    void showPage(int index);
    void setZoom(double zoom);

    // Where failures are told; by default an error box. Batch runs and tests route them elsewhere.
    std::function<void(const QString&)> errorSink;
    // Runs after the pages went to the printer (a grouped offer writes its print log here).
    std::function<void()> onPrinted;

    // Each returns false and tells the user when the file cannot be written.
    bool exportPdfTo(const QString& fileName);
    bool exportPngTo(const QString& fileName);
    bool savePagesTo(const QString& fileName);
    bool loadPagesFrom(const QString& fileName);
    bool exportXlsxTo(const QString& fileName);
    bool exportHtmlTo(const QString& fileName);
    bool exportTiffTo(const QString& fileName);
    // The pages as PDF in a temporary folder, attached to a new message of the desktop's mail
    // program; false (and told) when there is no mail program or the file cannot be written.
    bool sendByMail();
    // Starts the mail program (tests replace it); false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startMail;

    // Shows the next page holding the text and marks it; false when no text of the pages has it.
    bool findNext(const QString& text);
    PageTextRef found() const { return found_; }

    // Editing of the prepared texts (the report editor); off for ordinary previews.
    void setEditable(bool editable) { editable_ = editable; }
    bool editable() const { return editable_; }
    // Replaces the text under a point of the current page (millimetres); false when editing is
    // off or there is no text there.
    bool editTextAt(QPointF mm, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void print();
    void askExportPdf();
    void askExportPng();
    void askSave();
    void askLoad();
    void askExportXlsx();
    void askExportHtml();
    void askExportTiff();
    void pageSetup();
    void refresh();
    void failed(const QString& message);

    report::PreparedReport pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
    PageTextRef found_;
    bool editable_ = false;
};

} // namespace reports
