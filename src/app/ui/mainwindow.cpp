// The main window's widgets over the catalogue and the main window's state.
#include "app/ui/mainwindow.h"

#include "base/prompt.h"
#include "catalogue/modelwindows.h"
#include "geometry/arcdrawing.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace app {

namespace {

constexpr int ThumbnailBox = 170;

// Upper-case typing for the search and filter fields.
class UpperCaseEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const QString t = e->text();
        if (!t.isEmpty() && t != t.toUpper()) {
            QKeyEvent upper(e->type(), e->key(), e->modifiers(), t.toUpper(), e->isAutoRepeat(), e->count());
            QLineEdit::keyPressEvent(&upper);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

// The small picture of a grid code: the template picture of a one-cell model.
QPixmap codePicture(const QString& code) {
    const QImage image = catalogue::vivodshablon(QStringLiteral("1") + code, 36, 36);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(26, 30));
}

} // namespace

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent) : QMainWindow(parent), setup_(std::move(setup)) {
    setWindowTitle(QStringLiteral("Выбор модели"));
    buildMenus();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    top->addWidget(buildCatalogue(), 2);
    top->addWidget(buildConfiguration(), 1);
    layout->addLayout(top, 1);
    layout->addWidget(buildBottom());
    setCentralWidget(central);

    // Help links and the local-mode notices go after the first minute.
    timer2_ = new QTimer(this);
    timer2_->setInterval(HelpLinksTimer::IntervalMs);
    connect(timer2_, &QTimer::timeout, this, &MainWindow::Timer2Timer);
    timer2_->start();

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        trayIcon_->setToolTip(trayTip(setup_.serverSetNo));
        connect(trayIcon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::Context)
                ClickOnTray();
        });
        trayIcon_->show();
        if (firstStartThisLogon(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)))
            trayIcon_->showMessage(kBalloonTitle,
                                   QStringLiteral("Расчет окон, дверей и перегородок из ПВХ и алюминия.\n"
                                                  "Справка: меню «О программе»."),
                                   QSystemTrayIcon::Information, 15000);
    }

    radio4_->setChecked(setup_.settings.VertI);
    radio3_->setChecked(!setup_.settings.VertI);
    refreshList();
    if (const catalogue::ModelRow* r = setup_.catalogue.current())
        edit1_->setText(r->NAME);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus() {
    auto make = [this](MainAction a, const QString& caption) {
        auto* act = new QAction(caption, this);
        const QString reason = setup_.state.disabledReason(a);
        act->setEnabled(reason.isEmpty());
        act->setToolTip(reason.isEmpty() ? caption : reason);
        act->setStatusTip(reason);
        connect(act, &QAction::triggered, this, [this, a] { runAction(a); });
        actions_[a] = act;
        return act;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(make(MainAction::LoadFromFile, QStringLiteral("Загрузить конструкцию")));
    QMenu* reports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    reports->addAction(make(MainAction::EditReport, QStringLiteral("Редактор отчета")));
    reports->addAction(make(MainAction::DesignReport, QStringLiteral("Дизайнер отчетов")));
    QMenu* settings = menuBar()->addMenu(QStringLiteral("Настройки"));
    settings->addAction(make(MainAction::ChCurr, QStringLiteral("Валюта")));
    settings->addAction(make(MainAction::Settings, QStringLiteral("Настройки")));
    menuBar()->addAction(make(MainAction::About, QStringLiteral("О программе")));
    make(MainAction::ViewBuf, QStringLiteral("Буфер"));
    make(MainAction::OffersView, QStringLiteral("Заказы"));
    make(MainAction::ManView, QStringLiteral("Производство"));
    make(MainAction::CalcsView, QStringLiteral("Просчеты"));
    for (QMenu* m : {file, reports, settings})
        m->setToolTipsVisible(true);
}

QWidget* MainWindow::buildCatalogue() {
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    panel23_ = new QLabel(QStringLiteral("База моделей"), box);
    panel23_->setAlignment(Qt::AlignCenter);
    panel23_->setFrameShape(QFrame::Panel);
    panel23_->installEventFilter(this);
    v->addWidget(panel23_);

    auto* h = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    edit1_ = new UpperCaseEdit(box);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    left->addWidget(edit1_);
    grid_ = new QListWidget(box);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setToolTip(QStringLiteral("Название"));
    grid_->installEventFilter(this);
    left->addWidget(grid_, 1);
    h->addLayout(left, 1);

    auto* pictures = new QVBoxLayout;
    pictures->addWidget(new QLabel(QStringLiteral("Выбранная модель в базе"), box));
    image2_ = new QLabel(box);
    image2_->setFixedSize(ThumbnailBox, ThumbnailBox);
    pictures->addWidget(image2_);
    pictures->addWidget(new QLabel(QStringLiteral("Будет загружена"), box));
    image3_ = new QLabel(box);
    image3_->setFixedSize(ThumbnailBox, ThumbnailBox);
    pictures->addWidget(image3_);
    pictures->addStretch();
    h->addLayout(pictures);
    v->addLayout(h, 1);

    // Name filter.
    auto* nameBox = new QGroupBox(box);
    auto* nl = new QHBoxLayout(nameBox);
    checkBox2_ = new QCheckBox(QStringLiteral("Фильтр"), nameBox);
    edit2_ = new UpperCaseEdit(nameBox);
    radio1_ = new QRadioButton(QStringLiteral("Содержит"), nameBox);
    radio2_ = new QRadioButton(QStringLiteral("С начала"), nameBox);
    radio2_->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox2_, edit2_, radio1_, radio2_})
        nl->addWidget(w);
    v->addWidget(nameBox);

    // Sash-count filter.
    auto* sashBox = new QGroupBox(box);
    auto* sl = new QHBoxLayout(sashBox);
    checkBox1_ = new QCheckBox(QStringLiteral("Фильтр"), sashBox);
    spinEdit1_ = new QSpinBox(sashBox);
    spinEdit1_->setRange(1, 25);
    sl->addWidget(checkBox1_);
    sl->addWidget(spinEdit1_);
    for (int n = 1; n <= 10; ++n) {
        auto* b = new QToolButton(sashBox);
        b->setText(QString::number(n));
        connect(b, &QToolButton::clicked, this, [this, n] { SpeedButtonClick(n); });
        sl->addWidget(b);
    }
    v->addWidget(sashBox);

    auto* buttons = new QHBoxLayout;
    bitBtn1_ = new QPushButton(QStringLiteral("Загрузить"), box);
    bitBtn1_->setDefault(true);
    auto* newModel = new QPushButton(QStringLiteral("Новая модель"), box);
    if (!setup_.modelWindows) {
        newModel->setEnabled(false);
        newModel->setToolTip(QStringLiteral("Редактор моделей не подключен"));
    }
    auto* del = new QPushButton(QStringLiteral("Удалить"), box);
    buttons->addWidget(bitBtn1_);
    buttons->addWidget(newModel);
    buttons->addWidget(del);
    v->addLayout(buttons);

    connect(grid_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (updating_ || row < 0)
            return;
        setup_.catalogue.setCurrentIndex(row);
        currentChanged();
    });
    connect(grid_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (updating_)
            return;
        const QString name = item->text().trimmed().toUpper();
        const catalogue::ModelRow* r = setup_.catalogue.current();
        if (!r || name == r->NAME)
            return;
        if (!setup_.catalogue.renameCurrent(name))
            setup_.prompt.error(QStringLiteral("Такая модель уже существует!"));
        refreshList();
    });
    connect(edit1_, &QLineEdit::textEdited, this, [this](const QString& text) {
        catalogueNameSync_ = false;
        setup_.catalogue.findNearest(text);
        refreshList();
        catalogueNameSync_ = true;
    });
    connect(checkBox1_, &QCheckBox::toggled, this, &MainWindow::ApplyFilter);
    connect(checkBox2_, &QCheckBox::toggled, this, &MainWindow::ApplyFilter);
    connect(spinEdit1_, &QSpinBox::valueChanged, this, [this] {
        if (checkBox1_->isChecked())
            ApplyFilter();
    });
    connect(edit2_, &QLineEdit::textChanged, this, [this] {
        if (checkBox2_->isChecked())
            ApplyFilter();
    });
    connect(radio1_, &QRadioButton::toggled, this, [this] {
        if (checkBox2_->isChecked())
            ApplyFilter();
    });
    connect(bitBtn1_, &QPushButton::clicked, this, &MainWindow::BitBtn1Click);
    connect(edit1_, &QLineEdit::returnPressed, this, &MainWindow::BitBtn1Click);
    connect(newModel, &QPushButton::clicked, this, &MainWindow::NewModelAExecute);
    connect(del, &QPushButton::clicked, this, &MainWindow::BitBtn4Click);
    return box;
}

QWidget* MainWindow::buildConfiguration() {
    auto* box = new QGroupBox(QStringLiteral("Поле для набора конфигурации модели"), this);
    auto* v = new QVBoxLayout(box);
    sg1_ = new QTableWidget(catalogue::ConfigurationGrid::RowCount, catalogue::ConfigurationGrid::ColCount, box);
    sg1_->setObjectName(QStringLiteral("SG1"));
    sg1_->horizontalHeader()->hide();
    sg1_->verticalHeader()->hide();
    sg1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1_->horizontalHeader()->setDefaultSectionSize(41);
    sg1_->verticalHeader()->setDefaultSectionSize(38);
    sg1_->setFixedSize(41 * catalogue::ConfigurationGrid::ColCount + 4, 38 * catalogue::ConfigurationGrid::RowCount + 4);
    sg1_->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int r = 0; r < catalogue::ConfigurationGrid::RowCount; ++r)
        for (int c = 0; c < catalogue::ConfigurationGrid::ColCount; ++c)
            sg1_->setItem(r, c, new QTableWidgetItem);
    connect(sg1_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The popup acts on the clicked cell when it is outside the selection.
        const QModelIndex idx = sg1_->indexAt(pos);
        if (idx.isValid() && !sg1_->selectionModel()->isSelected(idx))
            sg1_->setCurrentCell(idx.row(), idx.column());
        QMenu menu(this);
        auto add = [&](QMenu* m, const QString& code) {
            QAction* a = m->addAction(QIcon(codePicture(code)), code.isEmpty() ? QStringLiteral(" ") : code);
            connect(a, &QAction::triggered, this, [this, code] { F1Click(code); });
        };
        add(&menu, {});
        for (const char* c : {"F", "O", "V", "PL", "PP", "POL", "POP"})
            add(&menu, QString::fromLatin1(c));
        QMenu* doors = menu.addMenu(QStringLiteral("D"));
        for (const char* c : {"DF", "DO", "DV", "DPL", "DPP", "DPOL", "DPOP"})
            add(doors, QString::fromLatin1(c));
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Очистить")), &QAction::triggered, this, &MainWindow::N1Click);
        menu.exec(sg1_->viewport()->mapToGlobal(pos));
    });
    connect(sg1_, &QTableWidget::cellDoubleClicked, this, [this] {
        FindModelExecute();
        BitBtn1Click();
    });
    v->addWidget(sg1_);

    auto* mullions = new QGroupBox(QStringLiteral("Цельные импоста при создании:"), box);
    auto* ml = new QVBoxLayout(mullions);
    radio3_ = new QRadioButton(QStringLiteral("горизонтальные"), mullions);
    radio4_ = new QRadioButton(QStringLiteral("вертикальные"), mullions);
    radio3_->setChecked(true);
    ml->addWidget(radio3_);
    ml->addWidget(radio4_);
    connect(radio4_, &QRadioButton::toggled, this, [this](bool on) {
        setup_.settings.VertI = on;
        FindModelExecute();
    });
    v->addWidget(mullions);
    auto* clear = new QPushButton(QStringLiteral("Очистить"), box);
    connect(clear, &QPushButton::clicked, this, &MainWindow::N1Click);
    v->addWidget(clear);
    v->addStretch();
    return box;
}

QWidget* MainWindow::buildBottom() {
    // Two rows, so that the window fits a 1024 pixels wide screen: the notices and help link above,
    // the buttons and the version below.
    auto* box = new QWidget(this);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    auto* notices = new QHBoxLayout;
    label9_ = new QLabel(QStringLiteral("Программа работает в локальном режиме!"), box);
    label10_ = new QLabel(QStringLiteral("Рекомендуется установить сервер баз данных FireBird!"), box);
    for (QLabel* l : {label9_, label10_}) {
        l->setStyleSheet(QStringLiteral("color: red"));
        l->setVisible(setup_.localMode);
        notices->addWidget(l);
    }
    notices->addStretch();
    auto* about = new QLabel(QStringLiteral("<a href=\"about\">О программе</a>"), box);
    connect(about, &QLabel::linkActivated, this, [this] { runAction(MainAction::About); });
    helpLabels_.push_back(about);
    notices->addWidget(about);
    v->addLayout(notices);

    auto* h = new QHBoxLayout;
    auto* exit = new QPushButton(QStringLiteral("Выход"), box);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    h->addWidget(exit);
    for (MainAction a :
         {MainAction::ViewBuf, MainAction::OffersView, MainAction::ManView, MainAction::CalcsView}) {
        QAction* act = actions_.at(a);
        auto* b = new QPushButton(act->text(), box);
        b->setEnabled(act->isEnabled());
        b->setToolTip(act->toolTip());
        connect(b, &QPushButton::clicked, act, &QAction::trigger);
        h->addWidget(b);
    }
    h->addStretch();
    auto* stamp = new QLabel(setup_.updateStamp, box);
    auto* version = new QLabel(versionLabel(setup_.buildNo), box);
    h->addWidget(stamp);
    h->addWidget(version);
    v->addLayout(h);
    return box;
}

void MainWindow::refreshList() {
    updating_ = true;
    grid_->clear();
    for (const catalogue::ModelRow& r : setup_.catalogue.rows()) {
        auto* item = new QListWidgetItem(r.NAME, grid_);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    grid_->setCurrentRow(setup_.catalogue.currentIndex());
    updating_ = false;
    currentChanged();
}

void MainWindow::currentChanged() {
    const catalogue::ModelRow* r = setup_.catalogue.current();
    if (r && catalogueNameSync_) {
        const bool was = updating_;
        updating_ = true;
        edit1_->setText(r->NAME);
        updating_ = was;
    }
    drawThumbnails();
}

void MainWindow::drawThumbnails() {
    std::vector<geometry::CatalogueLine> lines;
    std::vector<geometry::CatalogueMark> marks;
    try {
        if (const catalogue::ModelRow* r = setup_.catalogue.current()) {
            lines = setup_.catalogue.lines(r->ID);
            marks = setup_.catalogue.marks(r->ID);
        }
    } catch (const std::exception&) {
        // A thumbnail that cannot be read stays white.
    }
    QImage model(ThumbnailBox, ThumbnailBox, QImage::Format_RGB32);
    geometry::vivodris(model, lines, marks);
    image2_->setPixmap(QPixmap::fromImage(model));
    if (!templateText_.isEmpty()) {
        const QImage t = catalogue::vivodshablon(templateText_, ThumbnailBox, ThumbnailBox);
        if (!t.isNull()) {
            image3_->setPixmap(QPixmap::fromImage(t));
            return;
        }
    }
    image3_->setPixmap(QPixmap::fromImage(model));
}

void MainWindow::ApplyFilter() {
    catalogue::CatalogueFilter f;
    f.nameOn = checkBox2_->isChecked();
    f.nameText = edit2_->text();
    f.nameMode =
        radio1_->isChecked() ? catalogue::CatalogueFilter::NameMode::Contains : catalogue::CatalogueFilter::NameMode::StartsWith;
    f.sashOn = checkBox1_->isChecked();
    f.sashCount = spinEdit1_->value();
    setup_.catalogue.setFilter(f);
    refreshList();
}

void MainWindow::SpeedButtonClick(int count) {
    const QSignalBlocker block(spinEdit1_);
    spinEdit1_->setValue(count);
    if (checkBox1_->isChecked())
        ApplyFilter();
    else
        checkBox1_->setChecked(true);
}

void MainWindow::F1Click(const QString& code) {
    const auto ranges = sg1_->selectedRanges();
    if (ranges.isEmpty()) {
        const int r = sg1_->currentRow();
        const int c = sg1_->currentColumn();
        if (r >= 0 && c >= 0)
            config_.setCells(c, r, c, r, code);
    }
    for (const auto& range : ranges)
        config_.setCells(range.leftColumn(), range.topRow(), range.rightColumn(), range.bottomRow(), code);
    for (int r = 0; r < catalogue::ConfigurationGrid::RowCount; ++r)
        for (int c = 0; c < catalogue::ConfigurationGrid::ColCount; ++c)
            drawCell(r, c);
    FindModelExecute();
}

void MainWindow::N1Click() {
    config_.clear();
    for (int r = 0; r < catalogue::ConfigurationGrid::RowCount; ++r)
        for (int c = 0; c < catalogue::ConfigurationGrid::ColCount; ++c)
            drawCell(r, c);
}

void MainWindow::drawCell(int row, int col) {
    QTableWidgetItem* item = sg1_->item(row, col);
    const QString& code = config_.cell(col, row);
    item->setData(Qt::DecorationRole, code.isEmpty() ? QVariant() : QVariant(codePicture(code)));
    item->setToolTip(code);
    item->setBackground(code.isEmpty() ? QBrush() : QBrush(Qt::white));
}

void MainWindow::FindModelExecute() {
    config_.verticalMullions = radio4_->isChecked();
    const QString text = config_.configurationText();
    templateText_.clear();
    if (!text.isEmpty()) {
        setup_.catalogue.locate(text);
        refreshList();
        edit1_->setText(text);
        const catalogue::ModelRow* r = setup_.catalogue.current();
        if (!r || r->NAME.compare(text, Qt::CaseInsensitive) != 0)
            templateText_ = text;
    } else if (const catalogue::ModelRow* r = setup_.catalogue.current()) {
        edit1_->setText(r->NAME);
    }
    drawThumbnails();
}

void MainWindow::BitBtn1Click() {
    const QString text = edit1_->text().trimmed();
    if (text.isEmpty())
        return;
    try {
        const catalogue::LoadDecision d = setup_.catalogue.resolveLoad(text, setup_.generateModel);
        refreshList();
        if (!d.modelId) {
            if (!d.error.isEmpty())
                setup_.prompt.error(d.error);
            return;
        }
        if (!setup_.modelWindows) {
            setup_.prompt.info(QStringLiteral("Редактор моделей не подключен."));
            return;
        }
        const catalogue::ModelRow model = *setup_.catalogue.current();
        setup_.modelWindows->openModel(model);
        setup_.catalogue.refresh();
        refreshList();
    } catch (const std::exception& e) {
        setup_.prompt.error(QString::fromUtf8(e.what()));
    }
}

void MainWindow::NewModelAExecute() {
    if (checkBox1_->isChecked()) {
        setup_.prompt.error(QStringLiteral("Для создания модели необходимо выключить фильтр!"));
        return;
    }
    if (!setup_.modelWindows)
        return;
    try {
        setup_.modelWindows->newModel();
        setup_.catalogue.refresh();
    } catch (const std::exception& e) {
        setup_.prompt.error(QString::fromUtf8(e.what()));
    }
    refreshList();
}

void MainWindow::BitBtn4Click() {
    if (setup_.catalogue.isEmpty())
        return;
    if (!setup_.prompt.question(QStringLiteral("Удалить текущую модель?")))
        return;
    try {
        setup_.catalogue.deleteCurrent();
    } catch (const std::exception& e) {
        setup_.prompt.error(QString::fromUtf8(e.what()));
    }
    refreshList();
}

void MainWindow::PurgeStandardModels() {
    if (!setup_.prompt.question(
            QStringLiteral("Сейчас будет очищена база от стандартных моделей! Продолжить?")))
        return;
    try {
        setup_.catalogue.purgeStandardModels();
    } catch (const std::exception& e) {
        setup_.prompt.error(QString::fromUtf8(e.what()));
    }
    refreshList();
}

void MainWindow::runAction(MainAction a) {
    try {
        setup_.state.execute(a);
    } catch (const std::exception& e) {
        setup_.prompt.error(QString::fromUtf8(e.what()));
    }
}

void MainWindow::Timer2Timer() {
    if (!helpTimer_.Timer2Timer())
        return;
    timer2_->stop();
    label9_->hide();
    label10_->hide();
    for (QLabel* l : helpLabels_)
        l->hide();
}

void MainWindow::ClickOnTray() {
    QWidget* active = QApplication::activeWindow();
    tray_.setWindowVisible(isVisible());
    if (!tray_.ClickOnTray(active && active != this))
        return;
    if (tray_.windowVisible()) {
        // Back as it was hidden, maximised unless the user made it smaller.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    } else {
        hide();
    }
}

void MainWindow::execModal(bool startHidden) {
    // Maximised also when it starts hidden or minimised, so that it comes back on the whole screen.
    if (startHidden && trayIcon_) {
        setWindowState(Qt::WindowMaximized);
        hide();
    } else if (startHidden) {
        setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        show();
    } else {
        showMaximized();
    }
    QEventLoop loop;
    connect(this, &MainWindow::closed, &loop, &QEventLoop::quit);
    loop.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const int buffered = setup_.offerBufferCount ? setup_.offerBufferCount() : 0;
    if (!MainWindowState::FormCloseQuery(buffered, setup_.prompt)) {
        event->ignore();
        return;
    }
    event->accept();
    if (trayIcon_)
        trayIcon_->hide();
    emit closed();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising goes to the tray; without a tray the window minimises as usual.
    if (event->type() == QEvent::WindowStateChange && trayIcon_ && (windowState() & Qt::WindowMinimized)) {
        tray_.minimizeRequested();
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        });
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    drawThumbnails();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel23_ && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        PurgeStandardModels();
        return true;
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        BitBtn4Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app
