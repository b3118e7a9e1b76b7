#include "production/ui/commercialinfowindow.h"

#include "platform/text/text.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orders {

namespace {

QTableWidgetItem* cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QString money(double v) {
    return text::formatNumber(v, 2);
}

} // namespace

CommercialInfoWindow::CommercialInfoWindow(CommercialInfo info, std::vector<CommercialCutting::Profile> jobs, QWidget* parent)
    : QDialog(parent), info_(std::move(info)), jobs_(std::move(jobs)) {
    setWindowTitle(QStringLiteral("Коммерческая информация"));
    auto* root = new QVBoxLayout(this);
    CheckBox1 = new QCheckBox(this);
    CheckBox2 = new QCheckBox(this);
    CheckBox3 = new QCheckBox(this);
    for (QCheckBox* c : {CheckBox1, CheckBox2, CheckBox3}) {
        c->setChecked(true);
        connect(c, &QCheckBox::toggled, this, [this] { ChSum(); });
    }
    Constr = new QTableWidget(0, 2, this);
    Constr->setHorizontalHeaderLabels({QStringLiteral("Позиция"), QStringLiteral("Стоимость")});
    OptRes = new QTableWidget(0, 6, this);
    OptRes->setHorizontalHeaderLabels({QStringLiteral("Профиль"), QStringLiteral("Цена"),
                                       QStringLiteral("Количество"), QStringLiteral("%"), QStringLiteral("%"),
                                       QStringLiteral("Сумма")});
    for (QTableWidget* t : {Constr, OptRes})
        t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    root->addWidget(CheckBox1);
    root->addWidget(Constr, 1);
    root->addWidget(CheckBox2);
    root->addWidget(OptRes, 2);
    auto* spendingRow = new QHBoxLayout;
    spendingRow->addWidget(CheckBox3);
    Spending = new QLineEdit(QStringLiteral("0"), this);
    spendingRow->addWidget(Spending);
    root->addLayout(spendingRow);
    auto* form = new QFormLayout;
    Edit6 = new QLineEdit(this);
    Edit6->setReadOnly(true);
    Edit7 = new QLineEdit(info_.percentText, this);
    Edit8 = new QLineEdit(this);
    form->addRow(QStringLiteral("Итого"), Edit6);
    form->addRow(QStringLiteral("%"), Edit7);
    form->addRow(QStringLiteral("Цена"), Edit8);
    root->addLayout(form);
    resize(760, 620);

    fillTables();
    connect(Edit7, &QLineEdit::textEdited, this, [this](const QString& t) {
        info_.driver = CommercialInfo::Driver::Percent;
        info_.percentText = t;
        ChSum();
    });
    connect(Edit8, &QLineEdit::textEdited, this, [this](const QString& t) {
        info_.driver = CommercialInfo::Driver::Price;
        info_.priceText = t;
        ChSum();
    });
    connect(Spending, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (const auto v = text::parseNumber(t)) {
            info_.spending = *v;
            ChSum();
        }
    });
    // An edited cost or saving changes its group's total.
    connect(Constr, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (writing_ || item->column() != 1)
            return;
        if (const auto v = text::parseNumber(item->text()))
            info_.constructions[size_t(item->row())].value = *v;
        ChSum();
    });
    connect(OptRes, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (writing_ || item->column() != 5)
            return;
        if (const auto v = text::parseNumber(item->text()))
            info_.cutting[size_t(item->row())].sum = *v;
        ChSum();
    });
    ChSum();
}

CommercialInfoWindow::~CommercialInfoWindow() = default; // the cutter stops and waits before the tables go

void CommercialInfoWindow::fillTables() {
    writing_ = true;
    Constr->setRowCount(int(info_.constructions.size()));
    for (size_t i = 0; i < info_.constructions.size(); ++i) {
        Constr->setItem(int(i), 0, cell(info_.constructions[i].name, false));
        Constr->setItem(int(i), 1, cell(money(info_.constructions[i].value), true));
    }
    OptRes->setRowCount(int(info_.cutting.size()));
    for (size_t i = 0; i < info_.cutting.size(); ++i)
        showRow(int(i));
    writing_ = false;
}

void CommercialInfoWindow::showRow(int row) {
    const bool was = writing_;
    writing_ = true;
    const CuttingRow& r = info_.cutting[size_t(row)];
    OptRes->setItem(row, 0, cell(r.name, false));
    OptRes->setItem(row, 1, cell(money(r.price), false));
    OptRes->setItem(row, 2, cell(text::formatNumber(r.metres, 3), false));
    OptRes->setItem(row, 3, cell(money(r.catalogueWaste), false));
    OptRes->setItem(row, 4, cell(r.done ? money(r.achievedWaste) : QString(), false));
    OptRes->setItem(row, 5, cell(money(r.sum), true));
    writing_ = was;
}

void CommercialInfoWindow::captions() {
    CheckBox1->setText(QStringLiteral("Конструкции: ") + money(info_.constructionsTotal()));
    CheckBox2->setText(QStringLiteral("Порезка: ") + money(info_.cuttingTotal()));
    CheckBox3->setText(QStringLiteral("Траты: ") + money(info_.spending));
}

void CommercialInfoWindow::ChSum() {
    info_.useConstructions = CheckBox1->isChecked();
    info_.useCutting = CheckBox2->isChecked();
    info_.useSpending = CheckBox3->isChecked();
    captions();
    Edit6->setText(info_.totalText());
    info_.recompute();
    // Writing the driven edit does not count as the user's change.
    if (info_.driver == CommercialInfo::Driver::Percent)
        Edit8->setText(info_.priceText);
    else
        Edit7->setText(info_.percentText);
}

void CommercialInfoWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (started_)
        return;
    started_ = true;
    if (jobs_.empty())
        return;
    OptRes->setEnabled(false);
    cutter_.start(
        jobs_, this,
        [this](int row, double metres, double waste) {
            CuttingRow& r = info_.cutting[size_t(row)];
            r.metres = metres;
            r.achievedWaste = waste;
            r.sum = CuttingRow::Saving(r.catalogueWaste, waste, r.price, metres);
            r.done = true;
            showRow(row);
            ChSum();
        },
        [this](const QString& error) {
            if (!error.isEmpty())
                setWindowTitle(error);
            OptRes->setEnabled(true);
        });
}

} // namespace orders
