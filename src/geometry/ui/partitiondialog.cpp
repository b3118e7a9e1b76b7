/*
 * Edits the parameters of a PartitionState and builds a partition from them on OK. Check boxes and
 * combo boxes write straight into state_.params, while typed text goes through the state's
 * setters, which may return a message, and the field then shows the stored number again. The rows
 * for bay widths are thrown away and recreated by rebuildBays() after a commit of N or an even
 * split. accept() closes the window only when BuildPartition gives a result, and reject() runs the
 * state's cancel on the model first.
 */
#include "geometry/ui/partitiondialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace geometry {

// Both references are kept and used by the handlers, so the state and the model must outlive the
// dialog.
PartitionDialog::PartitionDialog(PartitionState& state, ModelGeometry& model, QWidget* parent)
    : QDialog(parent), state_(state), model_(model) {
    setWindowTitle(QStringLiteral("Перегородка"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const std::pair<const char*, PartitionField> names[] = {{"Высота", PartitionField::Height},
                                                            {"Ширина", PartitionField::Width},
                                                            {"N", PartitionField::N},
                                                            {"dy", PartitionField::Dy}};
    // The order here has to match names above and the numeric values of PartitionField, because
    // field() and commit() index by the enum value.
    const int values[] = {state_.params.Height, state_.params.Width, state_.params.N, state_.params.Dy};
    for (int k = 0; k < 4; ++k) {
        auto* edit = new QLineEdit(QString::number(values[k]), this);
        fields_[k] = edit;
        form->addRow(QString::fromUtf8(names[k].first), edit);
        connect(edit, &QLineEdit::editingFinished, this, [this, f = names[k].second] { commit(f); });
    }
    const auto check = [&](const QString& caption, bool& value) {
        auto* box = new QCheckBox(caption, this);
        box->setChecked(value);
        // Capturing by reference binds to the member of state_.params and not to the helper's
        // parameter, so the handler still works after the constructor has returned.
        connect(box, &QCheckBox::toggled, this, [&value](bool on) { value = on; });
        form->addRow(box);
    };
    check(QStringLiteral("Левая "), state_.params.LeftPost);
    check(QStringLiteral("Правая"), state_.params.RightPost);
    const auto kind = [&](const QString& caption, bool& outer) {
        auto* combo = new QComboBox(this);
        combo->addItems({QStringLiteral("Крайняя"), QStringLiteral("Внутренняя")});
        combo->setCurrentIndex(outer ? 0 : 1);
        // Index 0, the first entry, stands for true and index 1 for false, the same mapping as in
        // setCurrentIndex() above.
        connect(combo, &QComboBox::currentIndexChanged, this, [&outer](int i) { outer = i == 0; });
        form->addRow(caption, combo);
    };
    kind(QStringLiteral("Левая стойка"), state_.params.LeftOuter);
    kind(QStringLiteral("Правая стойка"), state_.params.RightOuter);
    check(QStringLiteral("Цельный низ/верх"), state_.params.Solid);
    layout->addLayout(form);
    auto* scroll = new QScrollArea(this);
    auto* host = new QWidget(scroll);
    bayLayout_ = new QVBoxLayout(host);
    scroll->setWidget(host);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* even = new QPushButton(QStringLiteral("Равномерно"), this);
    connect(even, &QPushButton::clicked, this, [this] {
        state_.Even();
        rebuildBays();
    });
    layout->addWidget(even);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PartitionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PartitionDialog::reject);
    layout->addWidget(buttons);
    rebuildBays();
}

QLineEdit* PartitionDialog::field(PartitionField f) const {
    return fields_[static_cast<int>(f)];
}

void PartitionDialog::commit(PartitionField f) {
    QLineEdit* edit = field(f);
    // A returned message is only shown; the code below runs either way and replaces the typed text
    // with the number the state now holds.
    if (const auto message = state_.setField(f, edit->text())) {
        QMessageBox::warning(this, windowTitle(), *message);
    }
    const int values[] = {state_.params.Height, state_.params.Width, state_.params.N, state_.params.Dy};
    edit->setText(QString::number(values[static_cast<int>(f)]));
    // The number of bay rows follows N, so the old rows and their handlers cannot stay.
    if (f == PartitionField::N) {
        rebuildBays();
    }
}

void PartitionDialog::rebuildBays() {
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = bayLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Deleting a row also deleted the edit inside it, so the pointers kept here are already
    // dangling and must go before new ones are added.
    bays_.clear();
    for (std::size_t i = 0; i < state_.params.BayWidths.size(); ++i) {
        auto* row = new QWidget(bayLayout_->parentWidget());
        auto* rowLayout = new QFormLayout(row);
        auto* edit = new QLineEdit(QString::number(state_.params.BayWidths[i]), row);
        rowLayout->addRow(QStringLiteral("x") + QString::number(i + 1), edit);
        // Bays count from 1 for the label and setBayWidth(), while the vector counts from 0: the
        // first row is x1, bay 1, and reads back BayWidths[0].
        const int bay = static_cast<int>(i) + 1;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, bay] {
            if (const auto message = state_.setBayWidth(bay, edit->text())) {
                QMessageBox::warning(this, windowTitle(), *message);
            }
            edit->setText(QString::number(state_.params.BayWidths[static_cast<std::size_t>(bay - 1)]));
        });
        bays_.push_back(edit);
        bayLayout_->addWidget(row);
    }
    bayLayout_->addStretch();
}

void PartitionDialog::accept() {
    QString message;
    result_ = BuildPartition(model_, state_.params, &message);
    // Without a result the window stays open with the entered values, so the user can correct them
    // and press OK again.
    if (!result_) {
        QMessageBox::warning(this, windowTitle(), message);
        return;
    }
    QDialog::accept();
}

void PartitionDialog::reject() {
    PartitionState::cancel(model_);
    QDialog::reject();
}

void PartitionDialog::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QDialog would answer Enter by pressing its default button. Only line edits are exempt;
    // elsewhere the key keeps its usual meaning.
    if (enter && qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        focusNextChild();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace geometry
