#include "reports/ui/reportpreview.h"

#include "platform/report/reportrenderer.h"
#include "reports/reportcentre.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reports {

namespace {
constexpr double kScreenDpi = 96;
const QString kPagesFilter = QStringLiteral("Подготовленный отчет (*.rmp)");
} // namespace

ReportPreview::ReportPreview(report::PreparedReport pages, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)) {
    setWindowTitle(QStringLiteral("Просмотр"));
    resize(900, 1000);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Печать"), &ReportPreview::print);
    button(QStringLiteral("PDF"), &ReportPreview::askExportPdf);
    button(QStringLiteral("PNG"), &ReportPreview::askExportPng);
    button(QStringLiteral("Сохранить"), &ReportPreview::askSave);
    button(QStringLiteral("Открыть"), &ReportPreview::askLoad);
    button(QStringLiteral("−"), [this] { setZoom(zoom_ / 1.25); });
    button(QStringLiteral("+"), [this] { setZoom(zoom_ * 1.25); });
    button(QStringLiteral("<"), [this] { showPage(page_ - 1); });
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    button(QStringLiteral(">"), [this] { showPage(page_ + 1); });
    bar->addStretch();
    layout->addLayout(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    picture_ = new QLabel(scroll_);
    scroll_->setWidget(picture_);
    layout->addWidget(scroll_);
    refresh();
}

void ReportPreview::showPage(int index) {
    if (pages_.isEmpty())
        return;
    page_ = std::clamp(index, 0, pages_.pageCount() - 1);
    refresh();
}

void ReportPreview::setZoom(double zoom) {
    zoom_ = std::clamp(zoom, 0.25, 4.0);
    refresh();
}

void ReportPreview::refresh() {
    if (pages_.isEmpty()) {
        picture_->setText(QStringLiteral("В отчете нет страниц"));
        pageLabel_->setText(QString());
    } else {
        const QImage image = report::renderPage(pages_.pages[size_t(page_)], kScreenDpi * zoom_);
        picture_->setPixmap(QPixmap::fromImage(image));
        pageLabel_->setText(QStringLiteral("%1 из %2").arg(page_ + 1).arg(pages_.pageCount()));
    }
    picture_->adjustSize();
}

void ReportPreview::failed(const QString& message) {
    if (errorSink)
        errorSink(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

bool ReportPreview::exportPdfTo(const QString& fileName) {
    try {
        report::exportPdf(pages_, fileName);
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::exportPngTo(const QString& fileName) {
    try {
        report::exportPng(pages_, fileName);
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::savePagesTo(const QString& fileName) {
    try {
        TReportsF::SavePreparedFile(pages_, fileName);
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::loadPagesFrom(const QString& fileName) {
    try {
        pages_ = TReportsF::LoadPreparedFile(fileName);
        page_ = 0;
        refresh();
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

void ReportPreview::print() {
    if (pages_.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        report::paintReport(pages_, printer);
        if (onPrinted)
            onPrinted();
    } catch (const report::EReportError& e) {
        failed(e.message());
    }
}

void ReportPreview::askExportPdf() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в PDF"), QString(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!name.isEmpty())
        exportPdfTo(name);
}

void ReportPreview::askExportPng() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в PNG"), QString(),
                                                      QStringLiteral("PNG (*.png)"));
    if (!name.isEmpty())
        exportPngTo(name);
}

void ReportPreview::askSave() {
    const QString name =
        QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить"), QString(), kPagesFilter);
    if (!name.isEmpty())
        savePagesTo(name);
}

void ReportPreview::askLoad() {
    const QString name =
        QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), QString(), kPagesFilter);
    if (!name.isEmpty())
        loadPagesFrom(name);
}

} // namespace reports
