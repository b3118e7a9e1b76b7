#include "reports/ui/reportpreview.h"

#include "platform/report/reportexports.h"
#include "platform/report/reportrenderer.h"
#include "reports/reportcentre.h"

#include "platform/workbook/workbook.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reports {

namespace {
constexpr double kScreenDpi = 96;
const QString kPagesFilter = QStringLiteral("Подготовленный отчет (*.rmp)");
} // namespace

ReportPreview::ReportPreview(report::PreparedReport pages, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setWindowTitle(QStringLiteral("Просмотр"));
    // A page's height where the screen has it, never more than the screen it opens on.
    QSize size(900, 1000);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Печать"), &ReportPreview::print);
    button(QStringLiteral("Параметры страницы"), &ReportPreview::pageSetup);
    button(QStringLiteral("PDF"), &ReportPreview::askExportPdf);
    button(QStringLiteral("PNG"), &ReportPreview::askExportPng);
    button(QStringLiteral("Excel"), &ReportPreview::askExportXlsx);
    {
        // The less used exports share one button, so that the row fits a 1024-pixel screen.
        QPushButton* more = button(QStringLiteral("Экспорт"), [] {});
        auto* menu = new QMenu(more);
        menu->addAction(QStringLiteral("HTML"), this, &ReportPreview::askExportHtml);
        menu->addAction(QStringLiteral("TIFF"), this, &ReportPreview::askExportTiff);
        menu->addAction(QStringLiteral("Отправить по почте (PDF)"), this, [this] { sendByMail(); });
        more->setMenu(menu);
    }
    button(QStringLiteral("Сохранить"), &ReportPreview::askSave);
    button(QStringLiteral("Открыть"), &ReportPreview::askLoad);
    // Zoom, pages and find on a second row, so that the window fits a 1024-pixel screen.
    bar->addStretch();
    layout->addLayout(bar);
    bar = new QHBoxLayout;
    for (auto* b : {button(QStringLiteral("−"), [this] { setZoom(zoom_ / 1.25); }),
                    button(QStringLiteral("+"), [this] { setZoom(zoom_ * 1.25); }),
                    button(QStringLiteral("<"), [this] { showPage(page_ - 1); })})
        b->setMaximumWidth(32);
    pageLabel_ = new QLabel(this);
    bar->addWidget(pageLabel_);
    button(QStringLiteral(">"), [this] { showPage(page_ + 1); })->setMaximumWidth(32);
    findEdit_ = new QLineEdit(this);
    findEdit_->setMinimumWidth(120);
    findEdit_->setPlaceholderText(QStringLiteral("Найти"));
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { findNext(findEdit_->text()); });
    bar->addWidget(findEdit_);
    button(QStringLiteral("Найти"), [this] { findNext(findEdit_->text()); });
    bar->addStretch();
    layout->addLayout(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    picture_ = new QLabel(scroll_);
    picture_->installEventFilter(this);
    scroll_->setWidget(picture_);
    layout->addWidget(scroll_);
    refresh();
}

ReportPreview::~ReportPreview() = default;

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
        picture_->setText(QStringLiteral("В отчете нет страниц. Сохраненный отчет открывается кнопкой «Открыть»."));
        pageLabel_->setText(QString());
    } else {
        QImage image = report::renderPage(pages_.pages[size_t(page_)], kScreenDpi * zoom_);
        if (found_.valid() && found_.page == page_) {
            // The found text gets a frame so that the eye finds it on the page.
            const auto& t = std::get<report::PreparedText>(pages_.pages[size_t(page_)].items[size_t(found_.item)]);
            const double k = kScreenDpi * zoom_ / 25.4;
            QPainter p(&image);
            p.setPen(QPen(Qt::red, 2));
            p.drawRect(QRectF(t.rect.left() * k, t.rect.top() * k, t.rect.width() * k, t.rect.height() * k));
        }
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
        found_ = {};
        page_ = 0;
        refresh();
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::exportXlsxTo(const QString& fileName) {
    try {
        pagesToWorkbook(pages_).save(fileName);
        return true;
    } catch (const workbook::EWorkbookError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::findNext(const QString& text) {
    const PageTextRef hit = findText(pages_, text, found_);
    found_ = hit;
    if (!hit.valid()) {
        refresh();
        return false;
    }
    page_ = hit.page;
    refresh();
    return true;
}

bool ReportPreview::editTextAt(QPointF mm, const QString& text) {
    if (!editable_ || pages_.isEmpty())
        return false;
    report::PreparedPage& page = pages_.pages[size_t(page_)];
    const int item = textItemAt(page, mm);
    if (item < 0)
        return false;
    std::get<report::PreparedText>(page.items[size_t(item)]).text = text;
    refresh();
    return true;
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture_ && editable_ && event->type() == QEvent::MouseButtonDblClick && !pages_.isEmpty()) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const double k = kScreenDpi * zoom_ / 25.4;
        const QPointF mm = me->position() / k;
        const report::PreparedPage& page = pages_.pages[size_t(page_)];
        const int item = textItemAt(page, mm);
        if (item >= 0) {
            bool ok = false;
            const QString text = QInputDialog::getMultiLineText(
                this, QStringLiteral("Текст"), QString(), std::get<report::PreparedText>(page.items[size_t(item)]).text,
                &ok);
            if (ok)
                editTextAt(mm, text);
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::pageSetup() {
    QPageSetupDialog dialog(printer_.get(), this);
    dialog.exec();
}

void ReportPreview::askExportXlsx() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в Excel"), QString(),
                                                      QStringLiteral("Книга Excel (*.xlsx)"));
    if (!name.isEmpty())
        exportXlsxTo(name);
}

void ReportPreview::print() {
    if (pages_.isEmpty())
        return;
    QPrinter& printer = *printer_;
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

bool ReportPreview::exportHtmlTo(const QString& fileName) {
    try {
        report::exportHtml(pages_, fileName, windowTitle());
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportPreview::exportTiffTo(const QString& fileName) {
    try {
        report::exportTiff(pages_, fileName);
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

void ReportPreview::askExportHtml() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в HTML"), QString(),
                                                      QStringLiteral("HTML (*.html *.htm)"));
    if (!name.isEmpty())
        exportHtmlTo(name);
}

void ReportPreview::askExportTiff() {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт в TIFF"), QString(),
                                                      QStringLiteral("TIFF (*.tif *.tiff)"));
    if (!name.isEmpty())
        exportTiffTo(name);
}

bool ReportPreview::sendByMail() {
    if (pages_.isEmpty())
        return false;
    // The file must outlive this window: the mail program reads it after we have gone.
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("ramoset-mail-%1").arg(QDateTime::currentMSecsSinceEpoch()));
    if (!QDir().mkpath(folder)) {
        failed(QStringLiteral("Не удается создать папку %1").arg(folder));
        return false;
    }
    QString base = windowTitle().trimmed();
    base.replace(QRegularExpression(QStringLiteral("[^\\w\\- ]"), QRegularExpression::UseUnicodePropertiesOption),
                 QStringLiteral("_"));
    const QString file = QDir(folder).filePath((base.isEmpty() ? QStringLiteral("report") : base) + QStringLiteral(".pdf"));
    if (!exportPdfTo(file))
        return false;
    const report::MailCommand mail = report::mailWithAttachment(file, windowTitle());
    const bool started = startMail ? startMail(mail.program, mail.arguments)
                         : !QStandardPaths::findExecutable(mail.program).isEmpty() &&
                               QProcess::startDetached(mail.program, mail.arguments);
    if (!started)
        failed(QStringLiteral("Не удается запустить почтовую программу (xdg-email из пакета xdg-utils). "
                              "Отчет сохранен в файл %1.")
                   .arg(file));
    return started;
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
