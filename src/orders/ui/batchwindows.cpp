#include "batchwindows.h"

#include "base/prompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orders {

BatchProgressWindow::BatchProgressWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Выполнение"));
    setWindowModality(Qt::ApplicationModal);
    auto* l = new QVBoxLayout(this);
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    stopButton_ = new QPushButton(QStringLiteral("Остановить"), this);
    l->addWidget(label_);
    l->addWidget(bar_);
    l->addWidget(stopButton_, 0, Qt::AlignRight);
    connect(stopButton_, &QPushButton::clicked, this, [this] {
        stop_ = true;
        label_->setText(QStringLiteral("Остановка после текущей конструкции..."));
    });
    resize(420, 120);
}

void BatchProgressWindow::start(const QString& caption, int count) {
    setWindowTitle(caption);
    bar_->setRange(0, std::max(1, count));
    bar_->setValue(0);
    stop_ = false;
    shown_.invalidate();
    show();
    QApplication::processEvents();
}

bool BatchProgressWindow::next(int index, const QString& text) {
    // Shown a few times a second: the bar repaints at once, which costs more than a construction
    // once the constructions come fast.
    if (!shown_.isValid() || shown_.elapsed() >= 100) {
        bar_->setValue(index);
        if (!stop_)
            label_->setText(text);
        shown_.start();
    }
    // The window stays alive between constructions, and the stop button is heard here.
    QApplication::processEvents();
    return !stop_;
}

void BatchProgressWindow::finish() {
    bar_->setValue(bar_->maximum());
    hide();
}

TSelectStoresF::TSelectStoresF(StoreChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    setWindowTitle(QStringLiteral("Выбор складов"));
    auto* l = new QVBoxLayout(this);
    CheckListBox1 = new QListWidget(this);
    for (const StoreEntry& s : choice_.stores()) {
        auto* item = new QListWidgetItem(s.name, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(s.checked ? Qt::Checked : Qt::Unchecked);
    }
    l->addWidget(CheckListBox1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
}

void TSelectStoresF::done(int result) {
    for (int i = 0; i < CheckListBox1->count() && i < int(choice_.stores().size()); ++i)
        choice_.stores()[std::size_t(i)].checked = CheckListBox1->item(i)->checkState() == Qt::Checked;
    QDialog::done(result);
}

TTNHistoryF::TTNHistoryF(WaybillHistory& history, WaybillLists& lists, std::function<void()> clearHistory,
                         base::Prompt& prompt, QWidget* parent)
    : QDialog(parent), history_(history), lists_(lists), prompt_(prompt) {
    setWindowTitle(QStringLiteral("Подготовка общей накладной"));
    auto* l = new QVBoxLayout(this);
    grid = new QTableWidget(int(history_.rows.size()), 4 + kMaxWaybillIssues, this);
    QStringList heads{QStringLiteral("Наименование"), QStringLiteral("Х-ка"), QStringLiteral("Кол-во"),
                      QStringLiteral("Выдано")};
    for (int i = 1; i <= kMaxWaybillIssues; ++i)
        heads << QString::number(i);
    grid->setHorizontalHeaderLabels(heads);
    for (int r = 0; r < int(history_.rows.size()); ++r) {
        const WaybillHistoryRow& row = history_.rows[std::size_t(r)];
        const auto [name, dsc] = WaybillItemTexts(lists_, row.RID);
        const auto cell = [&](int c, const QString& t, bool editable) {
            auto* it = new QTableWidgetItem(t);
            if (!editable)
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            grid->setItem(r, c, it);
        };
        cell(0, name, false);
        cell(1, dsc, false);
        cell(2, WaybillQuantityText(row.zqty), false);
        cell(3, WaybillQuantityText(row.issued()), false);
        for (int i = 0; i < kMaxWaybillIssues; ++i)
            cell(4 + i, i <= row.CS ? WaybillQuantityText(row.i[std::size_t(i)]) : QString(), i == row.CS);
    }
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    l->addWidget(grid);
    auto* row = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Очистить"), this);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setEnabled(history_.okEnabled);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    row->addWidget(clear);
    row->addStretch(1);
    row->addWidget(BitBtn1);
    row->addWidget(cancel);
    l->addLayout(row);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(clear, &QPushButton::clicked, this, [this, clearHistory] {
        if (!prompt_.question(kClearWaybillHistory))
            return;
        if (clearHistory)
            clearHistory();
        reject();
    });
    resize(900, 500);
}

void TTNHistoryF::BitBtn1Click() {
    for (int r = 0; r < int(history_.rows.size()); ++r) {
        WaybillHistoryRow& row = history_.rows[std::size_t(r)];
        if (double* v = row.current())
            if (QTableWidgetItem* it = grid->item(r, 4 + row.CS)) {
                const std::optional<double> typed = ParseWaybillQuantity(it->text());
                if (!typed) {
                    grid->setCurrentItem(it);
                    prompt_.error(kIssueNotANumber.arg(it->text().trimmed()));
                    return;
                }
                *v = *typed;
            }
    }
    const WaybillIssue issue = RecordWaybillIssue(history_, lists_);
    if (!issue.error.isEmpty()) {
        prompt_.error(issue.error);
        return;
    }
    accept();
}

} // namespace orders
