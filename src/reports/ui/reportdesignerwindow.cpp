#include "reports/ui/reportdesignerwindow.h"

#include "reports/reportcentre.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace reports {

// Paints the bands one under another at a fixed scale; a press picks an item, a drag moves it, a
// drag from its lower right corner sizes it.
class DesignerCanvas : public QWidget {
public:
    static constexpr double kPixelsPerMm = 3.0;

    DesignerCanvas(ReportDesigner& d, std::function<void()> changed, QWidget* parent)
        : QWidget(parent), d_(d), changed_(std::move(changed)) {
        setMouseTracking(true);
        updateSize();
    }
    void updateSize() {
        const auto& page = d_.reportTemplate().page;
        const double width = page.width - page.left - page.right;
        setFixedSize(int(width * kPixelsPerMm) + 1, int(std::max(d_.canvasHeight(), 20.0) * kPixelsPerMm) + 1);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const double k = kPixelsPerMm;
        for (int b = 0; b < d_.bandCount(); ++b) {
            const report::Band& band = d_.band(b);
            const QRectF r(0, d_.bandTop(b) * k, width() - 1, band.height * k);
            p.setPen(QPen(b == d_.currentBand() ? QColor(0, 90, 200) : Qt::lightGray, 1, Qt::DashLine));
            p.drawRect(r);
            p.setPen(Qt::gray);
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignBottom, d_.bandCaptions().at(b).trimmed());
            for (int i = 0; i < int(band.objects.size()); ++i) {
                const QRectF box = scaled(d_.canvasRect(b, i));
                const report::ReportObject& item = band.objects[size_t(i)];
                if (const auto* t = std::get_if<report::TextObject>(&item)) {
                    QFont f(t->font.family);
                    f.setPixelSize(std::max(6, int(t->font.size * 0.3528 * k)));
                    f.setBold(t->font.bold);
                    p.setFont(f);
                    p.setPen(t->color);
                    p.drawText(box, Qt::TextWordWrap, t->text);
                    p.setPen(QPen(Qt::lightGray, 0));
                    p.drawRect(box);
                } else if (const auto* pic = std::get_if<report::PictureObject>(&item)) {
                    if (!pic->image.isNull())
                        p.drawImage(box, pic->image);
                    p.setPen(QPen(Qt::darkGreen, 0, Qt::DotLine));
                    p.drawRect(box);
                    p.drawText(box, Qt::AlignCenter, pic->source.isEmpty() ? QStringLiteral("Рисунок") : pic->source);
                } else {
                    const auto& l = std::get<report::LineObject>(item);
                    const double top = d_.bandTop(b);
                    p.setPen(QPen(l.color, std::max(1.0, l.width * k)));
                    p.drawLine(QPointF(l.x1 * k, (l.y1 + top) * k), QPointF(l.x2 * k, (l.y2 + top) * k));
                }
                if (b == d_.currentBand() && i == d_.currentItem()) {
                    p.setPen(QPen(Qt::blue, 1));
                    p.drawRect(box.adjusted(-1, -1, 1, 1));
                    p.fillRect(QRectF(box.bottomRight() - QPointF(3, 3), QSizeF(6, 6)), Qt::blue);
                }
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPointF mm = e->position() / kPixelsPerMm;
        // The corner grip of the selected item sizes it; elsewhere a press picks.
        resizing_ = false;
        if (d_.currentItem() >= 0) {
            const QRectF box = d_.canvasRect(d_.currentBand(), d_.currentItem());
            resizing_ = QLineF(box.bottomRight(), mm).length() <= 2.0;
        }
        if (!resizing_)
            d_.selectAt(mm);
        last_ = mm;
        changed_();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton) || d_.currentItem() < 0)
            return;
        const QPointF mm = e->position() / kPixelsPerMm;
        const QPointF delta = mm - last_;
        last_ = mm;
        if (resizing_) {
            const QRectF box = d_.canvasRect(d_.currentBand(), d_.currentItem());
            d_.resizeSelected(box.width() + delta.x(), box.height() + delta.y());
        } else {
            d_.moveSelected(delta.x(), delta.y());
        }
        changed_();
    }

private:
    QRectF scaled(const QRectF& mm) const {
        return {mm.left() * kPixelsPerMm, mm.top() * kPixelsPerMm, mm.width() * kPixelsPerMm,
                mm.height() * kPixelsPerMm};
    }
    ReportDesigner& d_;
    std::function<void()> changed_;
    QPointF last_;
    bool resizing_ = false;
};

namespace {
QDoubleSpinBox* spin(QWidget* parent, double max) {
    auto* s = new QDoubleSpinBox(parent);
    s->setRange(0, max);
    s->setDecimals(1);
    s->setSuffix(QStringLiteral(" мм"));
    return s;
}
} // namespace

ReportDesignerWindow::ReportDesignerWindow(TReportsF* centre, QWidget* parent)
    : QDialog(parent), designer_(centre) {
    setWindowTitle(QStringLiteral("Дизайнер отчетов"));
    resize(1200, 800);
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    templates_ = new QComboBox(this);
    templates_->addItems(designer_.templateNames());
    bar->addWidget(new QLabel(QStringLiteral("Шаблон"), this));
    bar->addWidget(templates_);
    const auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Открыть"), [this] { openTemplate(templates_->currentText()); });
    button(QStringLiteral("Сохранить"), [this] { saveTemplate(); });
    button(QStringLiteral("Текст"), [this] {
        designer_.addText(QStringLiteral("Текст"));
        refresh();
    });
    button(QStringLiteral("Рисунок"), [this] {
        designer_.addPicture(QString());
        refresh();
    });
    button(QStringLiteral("Линия"), [this] {
        designer_.addLine();
        refresh();
    });
    button(QStringLiteral("Удалить"), [this] {
        designer_.removeSelected();
        refresh();
    });

    bar->addStretch();
    layout->addLayout(bar);

    auto* body = new QHBoxLayout;
    // The bands: the kind to add, add and remove, and the list.
    auto* left = new QVBoxLayout;
    bandKind_ = new QComboBox(this);
    bandKind_->setMaximumWidth(240);
    for (const auto& [kind, caption] : ReportDesigner::bandKinds())
        bandKind_->addItem(caption, int(kind));
    left->addWidget(bandKind_);
    auto* bandButtons = new QHBoxLayout;
    auto* addBandButton = new QPushButton(QStringLiteral("Добавить бэнд"), this);
    auto* removeBandButton = new QPushButton(QStringLiteral("Удалить бэнд"), this);
    connect(addBandButton, &QPushButton::clicked, this, [this] { addBand(); });
    connect(removeBandButton, &QPushButton::clicked, this, [this] {
        designer_.removeBand(designer_.currentBand());
        refresh();
    });
    bandButtons->addWidget(addBandButton);
    bandButtons->addWidget(removeBandButton);
    left->addLayout(bandButtons);
    bands_ = new QListWidget(this);
    bands_->setMaximumWidth(240);
    connect(bands_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (updating_)
            return;
        designer_.select(row);
        refresh();
    });
    left->addWidget(bands_, 1);
    body->addLayout(left);

    canvas_ = new DesignerCanvas(designer_, [this] { refresh(); }, this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(canvas_);
    body->addWidget(scroll, 1);

    auto* side = new QVBoxLayout;
    auto* form = new QFormLayout;
    x_ = spin(this, 1000);
    y_ = spin(this, 1000);
    w_ = spin(this, 1000);
    h_ = spin(this, 1000);
    bandHeight_ = spin(this, 1000);
    text_ = new QLineEdit(this);
    fontSize_ = new QDoubleSpinBox(this);
    fontSize_->setRange(4, 72);
    bold_ = new QCheckBox(QStringLiteral("Жирный"), this);
    source_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Высота бэнда"), bandHeight_);
    dataset_ = new QLineEdit(this);
    dataset_->setToolTip(QStringLiteral("Бэнд данных печатается по строке набора данных с этим именем"));
    form->addRow(QStringLiteral("Набор данных"), dataset_);
    connect(dataset_, &QLineEdit::editingFinished, this, [this] {
        if (updating_)
            return;
        designer_.setBandDataset(designer_.currentBand(), dataset_->text());
        refresh();
    });
    form->addRow(QStringLiteral("Слева"), x_);
    form->addRow(QStringLiteral("Сверху"), y_);
    form->addRow(QStringLiteral("Ширина"), w_);
    form->addRow(QStringLiteral("Высота"), h_);
    form->addRow(QStringLiteral("Текст"), text_);
    form->addRow(QStringLiteral("Шрифт"), fontSize_);
    form->addRow(QString(), bold_);
    form->addRow(QStringLiteral("Рисунок"), source_);
    side->addLayout(form);
    for (QDoubleSpinBox* s : {x_, y_, w_, h_, bandHeight_, fontSize_})
        connect(s, &QDoubleSpinBox::editingFinished, this, &ReportDesignerWindow::propertiesChanged);
    connect(text_, &QLineEdit::editingFinished, this, &ReportDesignerWindow::propertiesChanged);
    connect(source_, &QLineEdit::editingFinished, this, &ReportDesignerWindow::propertiesChanged);
    connect(bold_, &QCheckBox::toggled, this, &ReportDesignerWindow::propertiesChanged);

    side->addWidget(new QLabel(QStringLiteral("Переменные (двойной щелчок вставляет)"), this));
    variables_ = new QListWidget(this);
    variables_->addItems(ReportDesigner::variableNames());
    connect(variables_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        designer_.insertVariable(item->text());
        refresh();
    });
    side->addWidget(variables_, 1);
    auto* sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setMaximumWidth(320);
    body->addWidget(sideBox);
    layout->addLayout(body, 1);

    // The designer starts on the empty collector, as a blank page to lay out a new report on.
    const int start = templates_->findText(QStringLiteral("TREP2"));
    if (start >= 0) {
        templates_->setCurrentIndex(start);
        openTemplate(templates_->currentText());
    }
    refresh();
}

void ReportDesignerWindow::failed(const QString& message) {
    if (errorSink)
        errorSink(message);
    else
        QMessageBox::critical(this, windowTitle(), message);
}

bool ReportDesignerWindow::openTemplate(const QString& name) {
    try {
        designer_.open(name);
        refresh();
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

bool ReportDesignerWindow::saveTemplate() {
    try {
        designer_.save();
        refresh();
        return true;
    } catch (const report::EReportError& e) {
        failed(e.message());
        return false;
    }
}

void ReportDesignerWindow::addBand() {
    const auto kind = report::BandType(bandKind_->currentData().toInt());
    designer_.insertBand(kind, 10);
    refresh();
}

void ReportDesignerWindow::propertiesChanged() {
    if (updating_)
        return;
    const int band = designer_.currentBand();
    if (band >= 0 && !qFuzzyCompare(designer_.band(band).height, bandHeight_->value()))
        designer_.setBandHeight(band, bandHeight_->value());
    if (designer_.currentItem() >= 0) {
        const QRectF now = designer_.canvasRect(band, designer_.currentItem()).translated(0, -designer_.bandTop(band));
        const QRectF asked(x_->value(), y_->value(), w_->value(), h_->value());
        if (asked != now)
            designer_.setSelectedRect(asked);
        if (designer_.selectedText() != text_->text())
            designer_.setSelectedText(text_->text());
        const auto& item = designer_.band(band).objects[size_t(designer_.currentItem())];
        if (const auto* t = std::get_if<report::TextObject>(&item)) {
            if (!qFuzzyCompare(t->font.size, fontSize_->value()))
                designer_.setSelectedFontSize(fontSize_->value());
            if (t->font.bold != bold_->isChecked())
                designer_.setSelectedBold(bold_->isChecked());
        } else if (const auto* p = std::get_if<report::PictureObject>(&item); p && p->source != source_->text()) {
            designer_.setSelectedPictureSource(source_->text());
        }
    }
    refresh();
}

void ReportDesignerWindow::refresh() {
    updating_ = true;
    const QStringList captions = designer_.bandCaptions();
    if (bands_->count() != captions.size()) {
        bands_->clear();
        bands_->addItems(captions);
    } else {
        for (int i = 0; i < captions.size(); ++i)
            bands_->item(i)->setText(captions[i]);
    }
    bands_->setCurrentRow(designer_.currentBand());
    const int band = designer_.currentBand();
    const int item = designer_.currentItem();
    bandHeight_->setEnabled(band >= 0);
    const bool dataBand = band >= 0 && designer_.band(band).type == report::BandType::Data;
    dataset_->setEnabled(dataBand);
    dataset_->setText(dataBand ? designer_.band(band).dataset : QString());
    bandHeight_->setValue(band >= 0 ? designer_.band(band).height : 0);
    const bool hasItem = item >= 0;
    const report::ReportObject* obj = hasItem ? &designer_.band(band).objects[size_t(item)] : nullptr;
    const auto* text = obj ? std::get_if<report::TextObject>(obj) : nullptr;
    const auto* picture = obj ? std::get_if<report::PictureObject>(obj) : nullptr;
    const QRectF r = obj ? ReportDesigner::itemRect(*obj) : QRectF();
    for (QDoubleSpinBox* s : {x_, y_, w_, h_})
        s->setEnabled(hasItem);
    x_->setValue(r.x());
    y_->setValue(r.y());
    w_->setValue(r.width());
    h_->setValue(r.height());
    text_->setEnabled(text);
    text_->setText(text ? text->text : QString());
    fontSize_->setEnabled(text);
    fontSize_->setValue(text ? text->font.size : 10);
    bold_->setEnabled(text);
    bold_->setChecked(text && text->font.bold);
    source_->setEnabled(picture);
    source_->setText(picture ? picture->source : QString());
    const QString name = designer_.reportTemplate().name;
    setWindowTitle(QStringLiteral("Дизайнер отчетов - %1%2").arg(name, designer_.modified() ? QStringLiteral(" *") : QString()));
    canvas_->updateSize();
    updating_ = false;
}

} // namespace reports
