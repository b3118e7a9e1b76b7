#pragma once
// The small windows of the order browser's batch actions: the progress of a run with its stop
// button, the store choice of the availability check and the partial issue of the combined waybill.

#include "orders/orderbatch.h"
#include "orders/storechecks.h"
#include "orders/waybill.h"

#include <QDialog>
#include <QElapsedTimer>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QListWidget;

namespace orders {

// Shown while a run works; "Остановить" ends it before the next construction.
class BatchProgressWindow : public QDialog, public BatchProgress {
public:
    explicit BatchProgressWindow(QWidget* parent = nullptr);
    void start(const QString& caption, int count) override;
    bool next(int index, const QString& text) override;
    void finish() override;
    bool stopRequested() const { return stop_; }

private:
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    bool stop_ = false;
    QElapsedTimer shown_; // since the bar and text were last shown
};

// "Выбор складов": every store, all checked at first.
class TSelectStoresF : public QDialog {
public:
    TSelectStoresF(StoreChoice& choice, QWidget* parent = nullptr);
    QListWidget* CheckListBox1 = nullptr;

protected:
    void done(int result) override;

private:
    StoreChoice& choice_;
};

// "Подготовка общей накладной": the quantities of this issue of every waybill line.
class TTNHistoryF : public QDialog {
public:
    TTNHistoryF(WaybillHistory& history, WaybillLists& lists, std::function<void()> clearHistory,
                base::Prompt& prompt, QWidget* parent = nullptr);
    QTableWidget* grid = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    void BitBtn1Click();
    WaybillHistory& history_;
    WaybillLists& lists_;
    base::Prompt& prompt_;
};

} // namespace orders
