#include "orders/ui/bufferwindow.h"

#include "panel/ui/orderheaderwindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orders {

BufferWindow::BufferWindow(BufferWindowState& state, panel::OrderHeaderWindow* header, QWidget* parent)
    : QDialog(parent), state_(state), header_(header) {
    setWindowTitle(QStringLiteral("Буфер"));
    auto* root = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    root->setMenuBar(menu);

    auto* Panel1 = new QWidget(this);
    auto* top = new QHBoxLayout(Panel1);
    if (header_) {
        for (int i = 0; i < 2; ++i) {
            QWidget* p = i == 0 ? header_->PanelA : header_->PanelB;
            if (!p)
                continue;
            headerHome_[i] = p->parentWidget();
            top->addWidget(p);
            p->show();
        }
        header_->toControls();
    }
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Примечание заказа"), Panel1));
    Edit1 = new QLineEdit(Panel1);
    side->addWidget(Edit1);
    auto* saveCalc = new QPushButton(QStringLiteral("Сохранить в просчеты"), Panel1);
    auto* saveOrder = new QPushButton(QStringLiteral("Сохранить в заказы"), Panel1);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), Panel1);
    side->addWidget(saveCalc);
    side->addWidget(saveOrder);
    side->addWidget(clear);
    top->addLayout(side);
    root->addWidget(Panel1);

    auto* middle = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setMinimumSize(193, 168);
    Image1->setAlignment(Qt::AlignCenter);
    middle->addWidget(Image1);
    CheckListBox1 = new QListWidget(this);
    middle->addWidget(CheckListBox1, 1);
    auto* buttons = new QVBoxLayout;
    auto* offer = new QPushButton(QStringLiteral("Коммерческое предложение"), this);
    auto* dollar = new QPushButton(QStringLiteral("$"), this);
    auto* assembly = new QPushButton(QStringLiteral("Сборка"), this);
    auto* spec = new QPushButton(QStringLiteral("Спецификация"), this);
    auto* del = new QPushButton(QStringLiteral("Удалить позицию"), this);
    auto* clearFiles = new QPushButton(QStringLiteral("Очистить и удалить врем. файлы"), this);
    for (QPushButton* b : {offer, dollar, assembly, spec, del, clearFiles})
        buttons->addWidget(b);
    buttons->addStretch();
    middle->addLayout(buttons);
    root->addLayout(middle, 1);
    auto* BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    root->addWidget(BitBtn1, 0, Qt::AlignRight);

    auto* view = menu->addMenu(QStringLiteral("Просмотр"));
    auto* buf = menu->addMenu(QStringLiteral("Буфер"));
    auto* ord = menu->addMenu(QStringLiteral("Заказ"));

    auto bind = [this](QPushButton* b, QMenu* m, const QString& caption, std::function<void()> fn) {
        if (b)
            connect(b, &QPushButton::clicked, this, [this, fn] { guarded(fn); });
        if (m)
            m->addAction(caption, this, [this, fn] { guarded(fn); });
    };
    bind(offer, view, QStringLiteral("Коммерческое предложение"), [this] { state_.BisnesOfferA(); });
    bind(assembly, view, QStringLiteral("Сборка"), [this] { state_.GroupConstrA(); });
    bind(spec, view, QStringLiteral("Спецификация"), [this] { state_.SpecA(); });
    bind(dollar, nullptr, {}, [this] { state_.Button1Click(); });
    bind(del, buf, QStringLiteral("Удалить позицию"), [this] { state_.DeleteCurrA(); });
    bind(clear, buf, QStringLiteral("Очистить"), [this] { state_.ClearBufA(); });
    bind(clearFiles, buf, QStringLiteral("Очистить и удалить врем. файлы"), [this] { state_.ClBuferTEMPA(); });
    bind(saveOrder, ord, QStringLiteral("Сохранить в заказы"), [this] { state_.SaveOfferA(); });
    bind(saveCalc, nullptr, {}, [this] { state_.SaveToCalcA(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(CheckListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        state_.ChPosA(row);
        const QImage img = state_.preview();
        Image1->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
    });
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        state_.setChecked(CheckListBox1->row(item), item->checkState() == Qt::Checked);
    });
    state_.closeWindow = [this] { accept(); };
    state_.FormCreate();
    refresh();
}

BufferWindow::~BufferWindow() {
    state_.closeWindow = nullptr;
    // The borrowed panels go back to the order header form.
    if (header_)
        for (int i = 0; i < 2; ++i)
            if (QWidget* p = i == 0 ? header_->PanelA : header_->PanelB) {
                p->hide();
                p->setParent(headerHome_[i]);
            }
}

void BufferWindow::fromList() {
    state_.Edit1 = Edit1->text();
    if (header_)
        header_->fromControls();
}

void BufferWindow::guarded(const std::function<void()>& fn) {
    fromList();
    try {
        fn();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
    if (header_)
        header_->toControls();
    refresh();
}

void BufferWindow::refresh() {
    const QSignalBlocker block(CheckListBox1);
    CheckListBox1->clear();
    for (const auto& line : state_.lines()) {
        auto* item = new QListWidgetItem(line.text, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(line.checked ? Qt::Checked : Qt::Unchecked);
    }
    CheckListBox1->setCurrentRow(state_.currentLine());
    const QImage img = state_.preview();
    Image1->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
}

} // namespace orders
