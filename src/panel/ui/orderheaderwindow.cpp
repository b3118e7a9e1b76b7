/*
 * Builds the order header's widgets as two loose panels and moves values between them and an
 * OrderHeaderForm held by reference. toControls() loads the widgets and rebuilds both combo boxes,
 * and fromControls() writes the widgets back, so edits reach the form only when fromControls()
 * runs. The client button joins the two: it saves the widgets, lets the form take the picked
 * client, then reloads. The form must outlive this object.
 */
#include "panel/ui/orderheaderwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

namespace panel {

OrderHeaderWindow::OrderHeaderWindow(OrderHeaderForm& state, QObject* parent) : QObject(parent), state_(state) {
    // Made without a parent, because a plain QObject cannot be a widget's parent. Until a host
    // window adopts the panel, the destructor is what frees it.
    PanelA = new QWidget;
    auto* a = new QFormLayout(PanelA);
    dt = new QDateEdit(PanelA);
    dt->setCalendarPopup(true);
    dt->setLocale(QLocale(QLocale::Russian, QLocale::Russia)); // month and day names
    SpinEdit2 = new QSpinBox(PanelA);
    SpinEdit2->setRange(0, 999999999);
    Edit2 = new QLineEdit(PanelA);
    Edit8 = new QComboBox(PanelA);
    auto* pick = new QPushButton(QStringLiteral("Справочник"), PanelA);
    a->addRow(QStringLiteral("Дата заказа"), dt);
    a->addRow(QStringLiteral("№ заказа"), SpinEdit2);
    a->addRow(QStringLiteral("№ текстовый"), Edit2);
    a->addRow(QStringLiteral("Заказчик"), Edit8);
    a->addRow(pick);

    PanelB = new QWidget;
    auto* b = new QFormLayout(PanelB);
    td1 = new QDateEdit(PanelB);
    td1->setCalendarPopup(true);
    edit44 = new QLineEdit(PanelB);
    edit44->setObjectName(QStringLiteral("edit44"));
    edit7 = new QComboBox(PanelB);
    Edit11 = new QLineEdit(PanelB);
    Edit14 = new QLineEdit(PanelB);
    SpinEdit4 = new QSpinBox(PanelB);
    SpinEdit4->setRange(0, 999);
    b->addRow(QStringLiteral("Готовность"), td1);
    b->addRow(QStringLiteral("Менеджер"), edit44);
    b->addRow(QStringLiteral("Укомплектовал"), edit7);
    b->addRow(QStringLiteral("Адрес"), Edit11);
    b->addRow(QStringLiteral("Телефон"), Edit14);
    b->addRow(QStringLiteral("Цех"), SpinEdit4);

    connect(pick, &QPushButton::clicked, this, [this] {
        if (!pickClient)
            return;
        // Saves what has been typed so far. toControls() below rewrites every field from the
        // state, so without this step unsaved edits would vanish after a pick.
        fromControls();
        if (const auto picked = pickClient()) {
            state_.clientChosen(std::get<0>(*picked), std::get<1>(*picked), std::get<2>(*picked));
            toControls();
        }
    });
}

OrderHeaderWindow::~OrderHeaderWindow() {
    // The panels may be borrowed by another window; they go only when nobody holds them.
    for (QWidget* w : {PanelA, PanelB})
        if (w && !w->parent())
            delete w;
}

void OrderHeaderWindow::toControls() {
    // An unset date is shown as today, so the next fromControls() stores today's date in the
    // state.
    dt->setDate(state_.dt.isValid() ? state_.dt : QDate::currentDate());
    td1->setDate(state_.td1.isValid() ? state_.td1 : QDate::currentDate());
    SpinEdit2->setValue(state_.SpinEdit2);
    SpinEdit4->setValue(state_.SpinEdit4);
    Edit2->setText(state_.Edit2);
    edit44->setText(state_.edit44);
    Edit11->setText(state_.Edit11);
    Edit14->setText(state_.Edit14);
    Edit8->clear();
    // The blank first row carries an invalid QVariant, which fromControls() reads back as "no
    // client".
    Edit8->addItem(QString(), QVariant());
    if (clients)
        for (const auto& [id, name] : clients())
            Edit8->addItem(name, id);
    // findData gives -1 for a key that is not in the list; max turns that into row 0, the blank
    // one.
    Edit8->setCurrentIndex(state_.Edit8Key ? std::max(0, Edit8->findData(*state_.Edit8Key)) : 0);
    edit7->clear();
    edit7->addItem(QString(), QVariant());
    for (const Assembler& as : state_.assemblers)
        edit7->addItem(as.name, as.id);
    edit7->setCurrentIndex(state_.edit7Key ? std::max(0, edit7->findData(*state_.edit7Key)) : 0);
}

void OrderHeaderWindow::fromControls() {
    state_.dt = dt->date();
    state_.td1 = td1->date();
    state_.SpinEdit2 = SpinEdit2->value();
    state_.SpinEdit4 = SpinEdit4->value();
    state_.Edit2 = Edit2->text();
    state_.edit44 = edit44->text();
    state_.Edit11 = Edit11->text();
    state_.Edit14 = Edit14->text();
    const QVariant client = Edit8->currentData();
    // Validity is tested rather than the number, so a client whose ID is 0 stays distinct from no
    // client.
    state_.Edit8Key = client.isValid() ? std::optional<int>(client.toInt()) : std::nullopt;
    const QVariant assembler = edit7->currentData();
    state_.edit7Key = assembler.isValid() ? std::optional<int>(assembler.toInt()) : std::nullopt;
}

} // namespace panel
