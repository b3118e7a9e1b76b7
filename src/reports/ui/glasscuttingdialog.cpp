#include "reports/ui/glasscuttingdialog.h"

#include "platform/settings/registry.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace reports {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

GlassCuttingDialog::GlassCuttingDialog(GlassCuttingOptions& options, settings::Registry& registry, QWidget* parent)
    : QDialog(parent), options_(options), registry_(registry) {
    setWindowTitle(QStringLiteral("Раскрой"));
    options_.FormCreate(registry_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Выберите тип стекла для раскроя"), this));
    ListBox1 = new QListWidget(this);
    ListBox1->addItems(options_.glassTypes);
    layout->addWidget(ListBox1);

    cellsHeading_ = heading(QStringLiteral("Выберите количество ячеек в тележке"), this);
    layout->addWidget(cellsHeading_);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setRange(0, GlassCuttingOptions::kMaxCells);
    SpinEdit1->setValue(options_.cells());
    layout->addWidget(SpinEdit1);
    cellsHeading_->setVisible(options_.showCells);
    SpinEdit1->setVisible(options_.showCells);

    CheckBox1 = new QCheckBox(QStringLiteral("Не разгруппировывать позиции"), this);
    CheckBox1->setChecked(options_.ungroupPositions());
    CheckBox1->setVisible(options_.showUngroup);
    layout->addWidget(CheckBox1);

    startHeading_ = heading(QStringLiteral("Выберите начальный номер тележки и ячейки"), this);
    layout->addWidget(startHeading_);
    auto* start = new QHBoxLayout;
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setRange(1, GlassCuttingOptions::kMaxStart);
    SpinEdit2->setValue(options_.startTrolley());
    SpinEdit3 = new QSpinBox(this);
    SpinEdit3->setRange(1, GlassCuttingOptions::kMaxStart);
    SpinEdit3->setValue(options_.startCell());
    start->addWidget(SpinEdit2);
    start->addWidget(SpinEdit3);
    layout->addLayout(start);
    startHeading_->setVisible(options_.showStart);
    SpinEdit2->setVisible(options_.showStart);
    SpinEdit3->setVisible(options_.showStart);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(this, &QDialog::finished, this, [this] { takeValues(); });
}

GlassCuttingDialog::~GlassCuttingDialog() {
    takeValues();
    options_.FormDestroy(registry_);
}

void GlassCuttingDialog::showEvent(QShowEvent* event) {
    options_.FormShow();
    ListBox1->setCurrentRow(options_.selectedType());
    QDialog::showEvent(event);
}

void GlassCuttingDialog::takeValues() {
    options_.setSelectedType(ListBox1->currentRow());
    options_.setCells(SpinEdit1->value());
    options_.setUngroupPositions(CheckBox1->isChecked());
    options_.setStartTrolley(SpinEdit2->value());
    options_.setStartCell(SpinEdit3->value());
}

std::optional<PaneCuttingChoice> AskPaneCutting(const PaneCuttingRequest& request, settings::Registry& registry,
                                                QWidget* parent) {
    GlassCuttingOptions options;
    options.glassTypes = request.glassTypes;
    options.showCells = request.askCells;
    options.showUngroup = request.askUngroup;
    options.showStart = request.askStart;
    bool accepted = false;
    {
        // The remembered values are written when the dialog goes, also after Cancel.
        GlassCuttingDialog dialog(options, registry, parent);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return std::nullopt;
    PaneCuttingChoice c;
    c.cellsPerTrolley = options.cells();
    c.startTrolley = options.startTrolley();
    c.startCell = options.startCell();
    c.glassType = options.selectedGlassType();
    c.keepPositionsGrouped = options.ungroupPositions();
    return c;
}

} // namespace reports
