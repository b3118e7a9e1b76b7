#pragma once
// Preview of prepared pages with printing and export to PDF, PNG and the stored page file. Every
// page is painted by the report renderer; this window only shows the pictures and asks for files.

#include "platform/report/preparedreport.h"

#include <QDialog>
#include <functional>

class QLabel;
class QScrollArea;
class QSpinBox;

namespace reports {

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(report::PreparedReport pages, QWidget* parent = nullptr);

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

private:
    void print();
    void askExportPdf();
    void askExportPng();
    void askSave();
    void askLoad();
    void refresh();
    void failed(const QString& message);

    report::PreparedReport pages_;
    int page_ = 0;
    double zoom_ = 1.0;
    QScrollArea* scroll_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* pageLabel_ = nullptr;
};

} // namespace reports
