#include "app/ui/xlsreadwait.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace app {

namespace {

// A read that ends within this time shows no window: it only keeps the others painted.
constexpr qint64 QuietMs = 400;

class XlsReadWindow : public QDialog {
public:
    XlsReadWindow(const QString& path, qint64 limitMs) {
        setObjectName(QStringLiteral("XlsReadWindow"));
        setWindowTitle(QStringLiteral("Чтение книги"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("Чтение книги %1…").arg(QFileInfo(path).fileName()), this);
        label->setMinimumWidth(320);
        layout->addWidget(label);
        progress_ = new QProgressBar(this);
        progress_->setRange(0, int(std::max<qint64>(limitMs / 100, 1)));
        progress_->setTextVisible(false);
        layout->addWidget(progress_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* stop = new QPushButton(QStringLiteral("Прервать"), this);
        stop->setObjectName(QStringLiteral("stopButton"));
        buttons->addWidget(stop);
        buttons->addStretch();
        layout->addLayout(buttons);
        connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    }
    void showTime(qint64 elapsedMs) { progress_->setValue(int(elapsedMs / 100)); }
    bool stopped() const { return stopped_; }

    // Escape and the window's close button stop the read as "Прервать" does.
    void done(int result) override {
        stopped_ = true;
        QDialog::done(result);
    }

private:
    QProgressBar* progress_;
    bool stopped_ = false;
};

class XlsReadWatch : public workbook::ReadWatch {
public:
    explicit XlsReadWatch(QString path) : path_(std::move(path)) {}
    ~XlsReadWatch() override {
        if (window_)
            delete window_.data();
    }

    bool waiting(qint64 elapsedMs, qint64 limitMs) override {
        if (!window_ && elapsedMs >= QuietMs) {
            window_ = new XlsReadWindow(path_, limitMs);
            window_->show();
        }
        if (window_) {
            window_->showTime(elapsedMs);
            // The wait window is modal: only it takes the user's input.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return !window_ || !window_->stopped();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        return true;
    }

private:
    QString path_;
    QPointer<XlsReadWindow> window_;
};

} // namespace

std::unique_ptr<workbook::ReadWatch> makeXlsReadWatch(const QString& path) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    return std::make_unique<XlsReadWatch>(path);
}

void installXlsReadWait(QApplication&) {
    workbook::setReadWatchMaker(&makeXlsReadWatch);
}

} // namespace app
