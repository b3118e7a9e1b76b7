#include "production/ui/productionwindow.h"

#include "base/prompt.h"
#include "production/cutlabels.h"
#include "production/productionscripts.h"
#include "platform/workbook/workbook.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/scripttable.h"
#include "reports/ui/reportpreview.h"
#include "reports/workbookviewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>

namespace orders {

namespace {

QSpinBox* spin(QWidget* parent, int low, int high) {
    auto* s = new QSpinBox(parent);
    s->setRange(low, high);
    return s;
}

// Runs its action when the watched widget is clicked.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
}

} // namespace

ProductionWindow::ProductionWindow(ProductionWindowServices services, QWidget* parent)
    : QDialog(parent), s_(std::move(services)) {
    setWindowTitle(QStringLiteral("Оптимизация раскроя профилей"));
    ProductionRun::Services rs{s_.source, s_.prompt, s_.profiles, s_.leftovers};
    rs.processEvents = [] { QApplication::processEvents(); };
    rs.batchClosed = [this](ProductionBatch& b) { runBeforeOptim(b); };
    rs.paneGrouping = s_.paneGrouping;
    run_ = std::make_unique<ProductionRun>(std::move(rs));
    run_->calendarDate = s_.calendarDate.isValid() ? s_.calendarDate : QDate::currentDate();

    auto* root = new QVBoxLayout(this);
    settingsPanel_ = new QWidget(this);
    auto* grid = new QGridLayout(settingsPanel_);
    CellCount = spin(settingsPanel_, INT_MIN, INT_MAX);
    DeltaCells = spin(settingsPanel_, INT_MIN, INT_MAX);
    DeltaStock = spin(settingsPanel_, 1, 10000);
    StartBatch = spin(settingsPanel_, 1, 1000);
    CutKerf = spin(settingsPanel_, 0, 50);
    MinStock = spin(settingsPanel_, 1, 100000);
    WasteBandFrom = spin(settingsPanel_, 0, 100000);
    WasteBandTo = spin(settingsPanel_, 0, 100000);
    ParOpt = new QCheckBox(QStringLiteral("рез в два профиля"), settingsPanel_);
    MarkOffers = new QCheckBox(QStringLiteral("пометить обработку"), settingsPanel_);
    UseStock = new QCheckBox(QStringLiteral("использовать остатки"), settingsPanel_);
    MakeStock = new QCheckBox(QStringLiteral("сформировать остатки"), settingsPanel_);
    UseMadeStock = new QCheckBox(QStringLiteral("исп. полученные остатки"), settingsPanel_);
    OneJob = new QCheckBox(QStringLiteral("Кроить одним заданием"), settingsPanel_);
    NoMarkWarning = new QCheckBox(QStringLiteral("Не предупреждать о пометке"), settingsPanel_);
    const std::pair<const char*, QSpinBox*> spins[] = {{"Количество ячеек", CellCount},
                                                       {"+/-  ячейки", DeltaCells},
                                                       {"Начальная партия", StartBatch},
                                                       {"Шаг обрезков", DeltaStock},
                                                       {"Толщина реза, мм", CutKerf},
                                                       {"Мин. остаток, мм", MinStock},
                                                       {"Запрещённые отходы от, мм", WasteBandFrom},
                                                       {"до, мм", WasteBandTo}};
    int row = 0;
    for (const auto& [caption, box] : spins) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), settingsPanel_), row % 4, (row / 4) * 2);
        grid->addWidget(box, row % 4, (row / 4) * 2 + 1);
        ++row;
    }
    QCheckBox* checks[] = {ParOpt, MarkOffers, UseStock, MakeStock, UseMadeStock, OneJob, NoMarkWarning};
    for (int i = 0; i < 7; ++i)
        grid->addWidget(checks[i], i % 4, 4 + i / 4);
    root->addWidget(settingsPanel_);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    root->addWidget(scroll_, 1);

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QStringLiteral("Обработать"), this);
    cancelButton = new QPushButton(QStringLiteral("Прервать"), this);
    cancelButton->setEnabled(false);
    BitBtn5 = new QPushButton(QStringLiteral("Заявка на профиль"), this);
    BitBtn5->setEnabled(false);
    BitBtn5->setVisible(s_.reports != nullptr);
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        const auto pages = prepareRequisition();
        if (!pages)
            return;
        if (showReport) {
            showReport(*pages);
            return;
        }
        reports::ReportPreview preview(*pages, this);
        preview.setWindowTitle(QStringLiteral("Заявка на профиль"));
        preview.exec();
    });
    MakeStoreA = new QPushButton(QStringLiteral("Списать со склада"), this);
    MakeStoreA->setEnabled(false);
    MakeStoreA->setVisible(s_.store != nullptr && s_.global != nullptr);
    connect(MakeStoreA, &QPushButton::clicked, this, [this] { MakeStoreAExecute(); });
    OstHistoryA = new QPushButton(QStringLiteral("История остатков"), this);
    OstHistoryA->setVisible(s_.leftovers != nullptr);
    connect(OstHistoryA, &QPushButton::clicked, this, [this] { OstHistoryAExecute(); });
    BitBtn4 = new QPushButton(QStringLiteral("Остатки"), this);
    BitBtn4->setVisible(bool(s_.showLeftovers));
    connect(BitBtn4, &QPushButton::clicked, this, [this] {
        if (s_.showLeftovers)
            s_.showLeftovers();
    });
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(BitBtn5);
    buttons->addWidget(MakeStoreA);
    buttons->addWidget(BitBtn4);
    buttons->addWidget(OstHistoryA);
    buttons->addStretch(1);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelCutting(); });
    connect(close, &QPushButton::clicked, this, [this] {
        if (cutting_) {
            closeWhenStopped_ = true;
            cancelCutting();
        } else {
            accept();
        }
    });
    resize(900, 640);

    readSettings();
    // The first free batch number of the day.
    if (const auto out = runScript(614, QStringLiteral("checkpno.txt"), {}, {QStringLiteral("i")}))
        if (const auto it = out->find(QStringLiteral("i")); it != out->end() && it->second.toInteger() >= 1)
            StartBatch->setValue(int(std::min<long long>(1000, it->second.toInteger())));
}

ProductionWindow::~ProductionWindow() {
    workbook::Workbook::waitForWrites(); // told at the end of each action already
    takeSettings();
    SaveProductionSettings(run_->settings, s_.registry, s_.clientNumber);
}

void ProductionWindow::readSettings() {
    ProductionSettings ps;
    const QStringList problems = LoadProductionSettings(ps, s_.registry, s_.clientNumber);
    for (const QString& p : problems)
        s_.prompt.warning(p);
    run_->settings = ps;
    CellCount->setValue(ps.CellCount);
    DeltaCells->setValue(ps.DeltaCells);
    DeltaStock->setValue(ps.DeltaStock);
    CutKerf->setValue(ps.CutKerf);
    MinStock->setValue(ps.MinStock);
    WasteBandFrom->setValue(ps.WasteBandFrom);
    WasteBandTo->setValue(ps.WasteBandTo);
    ParOpt->setChecked(ps.ParOpt);
    MarkOffers->setChecked(ps.MarkOffers);
    UseStock->setChecked(ps.UseStock);
    MakeStock->setChecked(ps.MakeStock);
}

void ProductionWindow::takeSettings() {
    ProductionSettings& ps = run_->settings;
    ps.CellCount = CellCount->value();
    ps.DeltaCells = DeltaCells->value();
    ps.DeltaStock = DeltaStock->value();
    ps.CutKerf = CutKerf->value();
    ps.MinStock = MinStock->value();
    ps.WasteBandFrom = WasteBandFrom->value();
    ps.WasteBandTo = WasteBandTo->value();
    ps.ParOpt = ParOpt->isChecked();
    ps.MarkOffers = MarkOffers->isChecked();
    ps.UseStock = UseStock->isChecked();
    ps.MakeStock = MakeStock->isChecked();
    run_->oneJob = OneJob->isChecked();
    run_->noMarkWarning = NoMarkWarning->isChecked();
    run_->useMadeLeftovers = UseMadeStock->isChecked();
    run_->startBatch = StartBatch->value();
}

void ProductionWindow::ResreshOffers(std::vector<ProductionOrder> orders) {
    orders_ = std::move(orders);
    run_->ResreshOffers(orders_);
    showGroups();
}

void ProductionWindow::showGroups() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    groupBoxes.clear();
    for (size_t i = 0; i < run_->groups.size(); ++i) {
        auto* c = new QCheckBox(run_->groups[i].item(), box);
        c->setObjectName(QStringLiteral("CheckBoxL%1").arg(i));
        layout->addWidget(c);
        groupBoxes.push_back(c);
    }
    layout->addStretch(1);
    scroll_->setWidget(box);
}

void ProductionWindow::showBatches() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    profileRows.clear();
    for (size_t b = 0; b < run_->batches.size(); ++b) {
        const ProductionBatch& batch = run_->batches[b];
        auto* head = new QHBoxLayout;
        auto* drafts = new QPushButton(QStringLiteral("Чертежи"), box);
        drafts->setObjectName(QStringLiteral("ShowDraftA%1").arg(batch.number));
        drafts->setToolTip(QStringLiteral("Показать чертежи партии"));
        drafts->setVisible(s_.reports != nullptr);
        connect(drafts, &QPushButton::clicked, this, [this, b] { ShowDraftAExecute(int(b) + 1); });
        head->addWidget(drafts);
        auto* book = new QPushButton(QStringLiteral("Книга"), box);
        book->setToolTip(QStringLiteral("Открыть задание на раскрой партии"));
        connect(book, &QPushButton::clicked, this, [this, b] { openWorkbook(int(b) + 1); });
        head->addWidget(book);
        auto* title = new QLabel(batch.title, box);
        title->setObjectName(QStringLiteral("CheckBoxL%1").arg(batch.number));
        head->addWidget(title, 1);
        layout->addLayout(head);
        auto* orders = new QLabel(batch.ordersLabel(), box);
        orders->setObjectName(QStringLiteral("CheckBoxN%1").arg(batch.number));
        layout->addWidget(orders);
        std::vector<ProfileRow> rows;
        for (size_t p = 0; p < batch.profiles.size(); ++p) {
            const BatchProfile& profile = batch.profiles[p];
            const QString suffix = twoDigits(batch.number) + twoDigits(int(p) + 2);
            auto* line = new QHBoxLayout;
            line->addSpacing(40);
            ProfileRow r;
            QString caption = profile.name;
            if (!profile.colour.isEmpty() || !profile.side.isEmpty())
                caption += QStringLiteral(" (") +
                           QStringList{profile.colour, profile.side}.join(u' ').trimmed() +
                           QStringLiteral(")");
            r.name = new QCheckBox(caption, box);
            r.name->setObjectName(QStringLiteral("ProfName") + suffix);
            r.name->setChecked(profile.checked);
            r.qty = new QLabel(box);
            r.qty->setObjectName(QStringLiteral("ProfQty") + suffix);
            r.count = new QLabel(box);
            r.count->setObjectName(QStringLiteral("ProfCount") + suffix);
            r.rec = new QLabel(box);
            r.rec->setObjectName(QStringLiteral("ProfRec") + suffix);
            r.qty->setText(QLocale::c().toString(profile.totalLength / 1000.0, 'f', 3));
            r.count->setText(profile.progressText);
            r.rec->setText(profile.wasteText);
            r.rec->setToolTip(profile.wasteHint);
            r.qty->setMinimumWidth(60);
            r.count->setMinimumWidth(50);
            line->addWidget(r.name, 1);
            line->addWidget(r.qty);
            line->addWidget(r.count);
            line->addWidget(r.rec);
            layout->addLayout(line);
            connect(r.name, &QCheckBox::toggled, this,
                    [this, b, p](bool on) { run_->batches[b].profiles[p].checked = on; });
            rows.push_back(r);
        }
        profileRows.push_back(rows);
        layout->addSpacing(10);
    }
    layout->addStretch(1);
    scroll_->setWidget(box);
}

void ProductionWindow::BitBtn1Click() {
    if (!run_->processed())
        process();
    else if (run_->batchesLeftToCut())
        optimise();
}

void ProductionWindow::process() {
    takeSettings();
    for (size_t i = 0; i < groupBoxes.size() && i < run_->groups.size(); ++i)
        run_->groups[i].checked = groupBoxes[i]->isChecked();
    BitBtn1->setEnabled(false);
    settingsPanel_->setEnabled(false);
    sparePanes_.clear();
    try {
        sparePanes_ = ReadLeftoverPanes(LeftoverPanesFile(s_.extRepFolder));
    } catch (const std::exception& e) {
        s_.prompt.warning(
            QStringLiteral("Склад стеклопакетов не прочитан: %1").arg(QString::fromUtf8(e.what())));
    }
    bool finished = false;
    bool failed = false;
    // The job-workbook script of every batch is the text its sources give at the press.
    std::shared_ptr<void> texts = s_.scripts ? s_.scripts->holdTexts() : nullptr;
    try {
        finished = run_->process(orders_);
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
        failed = true;
    }
    texts.reset();
    tellWrites();
    // Stopped before anything was made: the groups and settings stay for another try.
    if (!run_->processed()) {
        BitBtn1->setEnabled(true);
        settingsPanel_->setEnabled(true);
        return;
    }
    showBatches();
    if (failed)
        return;
    if (run_->batches.empty() && run_->earlierCutAnswer == ProductionRun::EarlierCutAnswer::LeaveOut)
        s_.prompt.info(QStringLiteral("Других заказов для раскроя нет."));
    if (!run_->refused.isEmpty())
        s_.prompt.warning(run_->refused.join(u'\n'));
    if (!finished)
        return;
    if (run_->settings.MarkOffers && s_.markProcessed)
        s_.markProcessed(run_->processedOrders);
    BitBtn1->setText(QStringLiteral("Оптимизация"));
    BitBtn1->setEnabled(!run_->batches.empty());
    BitBtn5->setEnabled(!run_->batches.empty());
    MakeStoreA->setEnabled(true);
    QApplication::beep();
}

void ProductionWindow::optimise() {
    BitBtn1->setEnabled(false);
    // The profiles of the batch being cut must not change under it.
    scroll_->setEnabled(false);
    cancelButton->setEnabled(true);
    cancelled_ = false;
    cutting_ = true;
    ProductionRun::CutWaiter waiter;
    waiter.wait = [this](optimiser::Optimiser& worker, int b, int p) {
        QLabel* label = profileRows[size_t(b)][size_t(p)].count;
        QEventLoop loop;
        // The wait ends when the worker does; the timer only shows its progress and the stop.
        QTimer timer;
        timer.setInterval(100);
        connect(&timer, &QTimer::timeout, &loop, [&] {
            if (!worker.running() || cancelled_)
                loop.quit();
            else
                label->setText(QString::number(worker.progress()) + QStringLiteral("%"));
        });
        worker.whenFinished([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        timer.start();
        if (worker.running())
            loop.exec();
        worker.whenFinished({});
        return !cancelled_;
    };
    waiter.changed = [this](int b, int p) {
        const BatchProfile& profile = run_->batches[size_t(b)].profiles[size_t(p)];
        const ProfileRow& r = profileRows[size_t(b)][size_t(p)];
        r.count->setText(profile.progressText);
        r.rec->setText(profile.wasteText);
        r.rec->setToolTip(profile.wasteHint);
    };
    waiter.batchDone = [this](int b) { runAfterOptim(b); };
    bool done = false;
    try {
        done = run_->optimise(waiter);
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    tellWrites();
    cutting_ = false;
    cancelButton->setEnabled(false);
    scroll_->setEnabled(true);
    // After a stop the batches not stored yet can still be cut.
    BitBtn1->setEnabled(!done && cancelled_ && run_->batchesLeftToCut());
    QStringList notCut;
    for (const ProductionBatch& b : run_->batches)
        for (const BatchProfile& p : b.profiles)
            for (const QString& n : p.notCut)
                notCut << QStringLiteral("Партия %1, %2").arg(b.number).arg(n);
    if (!notCut.isEmpty())
        s_.prompt.warning(QStringLiteral("Не раскроены детали:\n") + notCut.join(u'\n'));
    if (done) {
        QApplication::beep();
        s_.prompt.info(QStringLiteral("Оптимизация раскроя завершена."));
    } else if (cancelled_) {
        s_.prompt.info(QStringLiteral("Оптимизация раскроя прервана. Раскроенные партии сохранены."));
    }
    if (closeWhenStopped_) {
        closeWhenStopped_ = false;
        QDialog::reject();
    }
}

void ProductionWindow::reject() {
    // Hiding the window would leave the cutting, its bookings and scripts running unseen while
    // the order browser takes a second run of the same leftovers.
    if (cutting_) {
        closeWhenStopped_ = true;
        cancelCutting();
        return;
    }
    QDialog::reject();
}

void ProductionWindow::closeEvent(QCloseEvent* e) {
    if (cutting_) {
        e->ignore();
        closeWhenStopped_ = true;
        cancelCutting();
        return;
    }
    QDialog::closeEvent(e);
}

std::optional<std::map<QString, script::Value>>
ProductionWindow::runScript(int tag, const QString& file, std::vector<std::pair<QString, script::Value>> in,
                            const QStringList& out, const ProductionBatch* batch,
                            std::shared_ptr<reports::SharedScriptValues> shared) {
    if (!s_.scripts)
        return std::nullopt;
    reports::ScriptRun r =
        ProductionScriptRun(tag, file, s_.workFolder, run_->calendarDate, std::move(in), out, batch);
    r.shared = std::move(shared);
    // The job workbooks before and after cutting; the window waits for them at the action's end.
    r.writesInBackground = tag == 604 || tag == 605;
    try {
        return s_.scripts->run(r);
    } catch (const script::EScriptError& e) {
        s_.prompt.error(e.message());
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void ProductionWindow::runBeforeOptim(ProductionBatch& b) {
    auto vars = BeforeOptimVariables(b, sparePanes_);
    vars.push_back({QStringLiteral("SN"), run_->startBatch + b.number - 1});
    runScript(604, QStringLiteral("MakeBeforeOptim.txt"), std::move(vars), {}, &b);
}

void ProductionWindow::runAfterOptim(int batch) {
    const ProductionBatch& b = run_->batches[size_t(batch)];
    auto vars = AfterOptimVariables(b);
    vars.push_back({QStringLiteral("SN"), run_->startBatch + b.number - 1});
    // A plan that was not written has no labels either.
    if (!runScript(605, QStringLiteral("MakeAfterOptim.txt"), std::move(vars), {}, &b,
                   run_->productionStoreValues()))
        return;
    if (s_.saveLabels)
        saveLabels(batch);
}

std::optional<report::PreparedReport> ProductionWindow::prepareLabels(int batch, int profile) {
    if (!s_.reports)
        return std::nullopt;
    const ProductionBatch& b = run_->batches.at(size_t(batch));
    const BatchProfile& p = b.profiles.at(size_t(profile));
    const QString file = batchFile(b.number);
    if (file.isEmpty())
        return std::nullopt;
    try {
        const workbook::Workbook book = workbook::Workbook::load(file);
        // The profile sheets follow the glazing-unit sheet and the label sheet.
        const int sheet = profile + 3;
        if (sheet > book.sheetCount())
            throw std::runtime_error(
                QStringLiteral("В задании на раскрой \"%1\" нет листа профиля %2.").arg(file, p.name).toStdString());
        const QString batchText = run_->calendarDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
                                  QString::number(run_->startBatch + b.number - 1);
        reports::ReportVariables* vars = s_.reportVars;
        CutLabelSource source(CutLabels(p, book.sheet(sheet)), batchText, s_.cutImage,
                              [vars](const QString& name) -> std::optional<QString> {
                                  return vars ? vars->value(name) : std::nullopt;
                              });
        return s_.reports->Prepare(QStringLiteral("labels"), source);
    } catch (const workbook::EWorkbookError& e) {
        s_.prompt.error(e.message());
    } catch (const report::EReportError& e) {
        s_.prompt.error(e.message());
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void ProductionWindow::saveLabels(int batch) {
    ProductionBatch& b = run_->batches[size_t(batch)];
    for (size_t p = 0; p < b.profiles.size(); ++p) {
        const BatchProfile& profile = b.profiles[p];
        if (!profile.checked || !profile.cut)
            continue;
        const auto pages = prepareLabels(batch, int(p));
        if (!pages)
            continue;
        // The profile's name becomes part of a file name: characters a file name cannot hold are
        // replaced, so that a name never leads into another folder.
        QString name = profile.name;
        for (QChar& c : name)
            if (QStringLiteral("/\\:*?\"<>|").contains(c))
                c = u'_';
        const auto out = runScript(617, QStringLiteral("getlabelsfn.txt"),
                                   {{QStringLiteral("SN"), run_->startBatch + b.number - 1},
                                    {QStringLiteral("PNAME"), name},
                                    {QStringLiteral("PNO"), int(p) + 3}},
                                   {QStringLiteral("filename")}, &b);
        if (!out)
            continue;
        const auto it = out->find(QStringLiteral("filename"));
        const QString file = it == out->end() ? QString() : it->second.toString();
        if (file.isEmpty())
            continue;
        try {
            reports::TReportsF::SavePreparedFile(*pages, file);
        } catch (const std::exception&) {
            continue; // the labels can be printed again from the job workbook
        }
        if (size_t(batch) >= profileRows.size() || p >= profileRows[size_t(batch)].size())
            continue;
        // The figure becomes a link to the saved labels.
        QLabel* qty = profileRows[size_t(batch)][p].qty;
        qty->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        qty->setCursor(Qt::PointingHandCursor);
        qty->setToolTip(file);
        if (!qty->property("labelLink").toBool()) {
            qty->setProperty("labelLink", true);
            qty->installEventFilter(new ClickFilter(qty, [this, qty] { showSavedLabels(qty->toolTip()); }));
        }
    }
}

void ProductionWindow::showSavedLabels(const QString& file) {
    try {
        const report::PreparedReport pages = reports::TReportsF::LoadPreparedFile(file);
        if (showReport) {
            showReport(pages);
            return;
        }
        reports::ReportPreview preview(pages, this);
        preview.setWindowTitle(QStringLiteral("Этикетки"));
        preview.exec();
    } catch (const report::EReportError& e) {
        s_.prompt.error(e.message());
    }
}

QString ProductionWindow::batchFile(int batch) const {
    auto* self = const_cast<ProductionWindow*>(this);
    const auto out =
        self->runScript(615, QStringLiteral("getfnono.txt"),
                        {{QStringLiteral("SN"), run_->startBatch + batch - 1}}, {QStringLiteral("filename")});
    if (!out)
        return {};
    const auto it = out->find(QStringLiteral("filename"));
    return it == out->end() ? QString() : it->second.toString();
}

void ProductionWindow::tellWrites() {
    for (const QString& failure : workbook::Workbook::waitForWrites())
        s_.prompt.error(failure);
}

void ProductionWindow::openWorkbook(int batch) {
    const QString file = batchFile(batch);
    if (file.isEmpty())
        return;
    workbook::Workbook::waitForWrite(file);
    if (!QFileInfo::exists(file)) {
        s_.prompt.error(QStringLiteral("Файл \"%1\" не найден.").arg(file));
        return;
    }
    if (!reports::openInDesktopProgram(file))
        s_.prompt.warning(reports::workbookNotOpenedMessage(file));
}

std::optional<report::PreparedReport> ProductionWindow::prepareRequisition() {
    if (!s_.reports)
        return std::nullopt;
    reports::ReportVariables* vars = s_.reportVars;
    ProfileRequisitionSource source(run_->batches, [vars](const QString& name) -> std::optional<QString> {
        return vars ? vars->value(name) : std::nullopt;
    });
    try {
        return s_.reports->Prepare(QStringLiteral("ProfReq"), source);
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

std::optional<report::PreparedReport> ProductionWindow::batchDrawings(int batch) {
    if (!s_.reports || batch < 1 || batch > int(run_->batches.size()))
        return std::nullopt;
    reports::ReportVariables own;
    reports::ReportVariables& vars = s_.reportVars ? *s_.reportVars : own;
    try {
        return PrepareDrawingSheets(*s_.reports, vars, run_->batches[size_t(batch - 1)].drawings, s_.drawingVariant,
                                    s_.orderHeader);
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void ProductionWindow::ShowDraftAExecute(int batch) {
    const auto pages = batchDrawings(batch);
    if (!pages)
        return;
    if (pages->isEmpty()) {
        s_.prompt.warning(QStringLiteral("В партии нет чертежей."));
        return;
    }
    if (showReport) {
        showReport(*pages);
        return;
    }
    reports::ReportPreview preview(*pages, this);
    preview.setWindowTitle(QStringLiteral("Чертежи партии %1").arg(batch));
    preview.exec();
}

void ProductionWindow::MakeStoreAExecute() {
    if (!s_.store || !s_.global)
        return;
    if (!s_.prompt.question(QStringLiteral("Подтвердите списание материала.")))
        return;
    if (s_.checkAccess && !s_.checkAccess(1))
        return;
    try {
        const WriteOffResult r =
            WriteOffProfiles(*s_.store, *s_.global, run_->batches, QDate::currentDate(), s_.workshop);
        if (!r.error.isEmpty()) {
            s_.prompt.error(r.error);
            return;
        }
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
        return;
    }
    s_.prompt.info(QStringLiteral("Заявки на профиль созданы."));
}

void ProductionWindow::OstHistoryAExecute() {
    if (!s_.leftovers)
        return;
    try {
        const std::vector<LeftoverStore::HistoryEntry> entries = s_.leftovers->history();
        std::optional<long long> chosen;
        if (pickHistory) {
            chosen = pickHistory(entries);
        } else {
            QDialog dialog(this);
            dialog.setWindowTitle(QStringLiteral("История остатков"));
            auto* layout = new QVBoxLayout(&dialog);
            auto* list = new QListWidget(&dialog);
            for (const LeftoverStore::HistoryEntry& e : entries)
                list->addItem(e.date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") + e.name);
            layout->addWidget(list);
            auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            layout->addWidget(box);
            connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
            connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
            if (dialog.exec() == QDialog::Accepted && list->currentRow() >= 0)
                chosen = entries[size_t(list->currentRow())].id;
        }
        if (!chosen)
            return;
        takeSettings();
        const QDate d = run_->calendarDate;
        RestoreLeftoverHistory(*s_.leftovers, s_.prompt, *chosen,
                               d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("-") +
                                   QString::number(run_->startBatch) + QStringLiteral("*"),
                               d);
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
}

} // namespace orders
