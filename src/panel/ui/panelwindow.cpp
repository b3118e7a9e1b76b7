/*
 * Drives one construction through choices, calculation, pricing and offer, with or without a
 * window on screen. The constructor links the panel state, the reference data, the calculation run
 * and the price dialog's state through callbacks. A calculation refreshes the price rules and
 * fills the run's form and drawing, which the result tables, the price text and the files then
 * read. Price values live in the dialog's state and reach the panel through syncDialog, which has
 * to run before anything that prices or stores them. Offers end in offer(), which may buffer the
 * construction, print it, or both. The destructor saves the texts and the order header for the
 * next panel.
 */
#include "panel/ui/panelwindow.h"

#include "calculation/calcprompt.h"
#include "base/errors.h"
#include "calculation/calculationrun.h"
#include "catalogue/batchswitches.h"
#include "components/formplacement.h"
#include "constructionfile/constructionfile.h"
#include "constructionfile/enhstringlist.h"
#include "constructionfile/streamcompression.h"
#include "data/tdm.h"
#include "drawing/drawcanvas.h"
#include "geometry/constructionsummary.h"
#include "geometry/modelgeometry.h"
#include "geometry/shtulps.h"
#include "geometry/sizesform.h"
#include "geometry/ui/editorview.h"
#include "geometry/ui/openingeditordialog.h"
#include "calculation/glazing.h"
#include "calculation/matlistdata.h"
#include "panel/calcwiring.h"
#include "panel/calculationrunner.h"
#include "panel/editorpicture.h"
#include "pricing/money.h"
#include "panel/panelservices.h"
#include "panel/ui/panelpartdialogs.h"
#include "panel/ui/constructionpanelwindow.h"
#include "panel/ui/pricewindow.h"
#include "panel/ui/orderheaderwindow.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "reports/ui/reportpreview.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace panel {

namespace {

// The calculation's warnings and errors go to the user like every other message.
class PromptCalcMessages : public CalcPrompt {
public:
    // Keeps a reference, so the prompt must outlive this adapter, which itself lives as long as
    // the calculation that points to it.
    explicit PromptCalcMessages(base::Prompt& prompt) : prompt_(prompt) {}
    void warning(const QString& text) override { prompt_.warning(text); }
    void error(const QString& text) override { prompt_.error(text); }

private:
    base::Prompt& prompt_;
};

// Gives nullptr alike for a missing data set, a closed one and a column that does not exist, so
// the helpers below need a single check.
const dataset::Field* fieldOf(const dataset::DataSet* ds, const char* name) {
    return ds && ds->active() ? ds->findField(QString::fromLatin1(name)) : nullptr;
}

// Reads the current record. The empty check comes before the null check, because a field of an
// empty set has no record to read from; each of these cases gives 0.
double currentNumber(const dataset::DataSet* ds, const char* name) {
    const dataset::Field* f = fieldOf(ds, name);
    return f && !ds->isEmpty() && !f->isNull() ? f->value().toDouble() : 0.0;
}

// Reads by zero-based row number, so a loop over rows does not depend on which record is current.
// A missing column and a null value both give 0.
double numberAt(const dataset::DataSet* ds, int row, const char* name) {
    const dataset::Field* f = fieldOf(ds, name);
    if (!f)
        return 0.0;
    const QVariant v = ds->valueAt(row, *f);
    return v.isNull() ? 0.0 : v.toDouble();
}

// The text of `valueField` in the first row whose `keyField` equals `key`; empty when none.
QString textWhere(const dataset::DataSet* ds, const char* keyField, const QString& key, const char* valueField,
                  Qt::CaseSensitivity cs = Qt::CaseSensitive) {
    const dataset::Field* k = fieldOf(ds, keyField);
    const dataset::Field* v = fieldOf(ds, valueField);
    if (!k || !v)
        return {};
    for (int i = 0; i < ds->recordCount(); ++i)
        if (ds->valueAt(i, *k).toString().compare(key, cs) == 0)
            return ds->valueAt(i, *v).toString();
    return {};
}

// Collects the reference data as plain values at the moment of the call. A table that is closed or
// missing leaves its part of the result at the defaults instead of failing.
calc::CalcReference calcReferenceOf(data::TDM& dm, const ConstructionPanel& panel) {
    calc::CalcReference r;
    const dataset::DataSet* ps = dm.profsys;
    if (ps && ps->active() && !ps->isEmpty()) {
        r.profileSystem.id = ps->value(QStringLiteral("ID")).toInt();
        r.profileSystem.PROFNAME = ps->value(QStringLiteral("PROFNAME")).toString();
        r.profileSystem.SV = currentNumber(ps, "SV");
        // Unlike SV, which becomes 0 when it is null, a null or missing MINR leaves the default of
        // minr in place.
        if (const dataset::Field* minr = fieldOf(ps, "MINR"); minr && !minr->isNull())
            r.profileSystem.minr = minr->value().toDouble();
    }
    if (dm.furn && dm.furn->active() && !dm.furn->isEmpty())
        r.hardwareId = dm.furn->value(QStringLiteral("ID")).toInt();
    if (const dataset::DataSet* a = dm.articuls1; a && a->active()) {
        const dataset::Field* id = fieldOf(a, "ID");
        const dataset::Field* art = fieldOf(a, "ARTICUL");
        const dataset::Field* tip = fieldOf(a, "PARENTTIP");
        const dataset::Field* self = fieldOf(a, "PARENTSELF");
        // The field pointers stand in the loop condition, so a table without ID, ARTICUL or
        // PARENTTIP yields no articles. PARENTSELF is optional, and the PAR columns fall back to
        // 0.
        for (int row = 0; id && art && tip && row < a->recordCount(); ++row) {
            calc::ArticleRow x;
            x.id = a->valueAt(row, *id).toInt();
            x.ARTICUL = a->valueAt(row, *art).toString();
            x.PARENTTIP = a->valueAt(row, *tip).toInt();
            x.PAR1 = numberAt(a, row, "PAR1");
            x.PAR2 = numberAt(a, row, "PAR2");
            x.PAR3 = numberAt(a, row, "PAR3");
            x.PAR4 = numberAt(a, row, "PAR4");
            // A stored 0 (the column may be numeric) names no compatible article: no restriction.
            if (self) {
                const QString keys = a->valueAt(row, *self).toString().trimmed();
                // The text is trimmed first, so a padded " 0 " counts as 0 as well.
                if (keys != QStringLiteral("0"))
                    x.PARENTSELF = keys;
            }
            r.articles.push_back(x);
        }
    }
    if (const dataset::DataSet* g = dm.panetypes; g && g->active()) {
        const dataset::Field* name = fieldOf(g, "NAME");
        for (int row = 0; name && row < g->recordCount(); ++row) {
            r.glazingTypes.push_back({g->valueAt(row, *name).toString(), numberAt(g, row, "W")});
            // One type is added per record, so the row number is also the index into glazingTypes.
            // The name must match exactly; with duplicate names the last matching row wins, as the
            // loop does not stop.
            if (r.glazingTypes.back().name == panel.choices.glazingText)
                r.currentGlazingType = row;
        }
    }
    r.constructionKindNames = dm.ConstrTypeNames();
    for (const AdditionalProfileRow& row : panel.specialRows)
        r.specialProfileNames << row.NAME;
    for (const AdditionalProfileRow& row : panel.expansionRows)
        r.expansionProfileNames << row.NAME;
    return r;
}

QTableWidget* resultTable(const QStringList& headings, QWidget* parent) {
    auto* t = new QTableWidget(0, int(headings.size()), parent);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    // Whole names and figures rather than equal columns cut short.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->setWordWrap(false);
    return t;
}

} // namespace

// Shows its picture whole: scaled down to the label's size, never enlarged.
class FittedPicture : public QLabel {
public:
    explicit FittedPicture(QWidget* parent) : QLabel(parent) {
        setAlignment(Qt::AlignCenter);
        // The tiny minimum and the ignored size policy keep the pixmap from influencing the
        // layout. Otherwise each new picture would change the label's size, which would trigger
        // another fit.
        setMinimumSize(1, 1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    void setImage(const QImage& image) {
        // The full image is kept, so each resize scales from the original and not from an already
        // reduced copy.
        image_ = image;
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    void fit() {
        if (image_.isNull()) {
            clear();
            return;
        }
        // An image of 400 x 300 in a box of 200 x 200 becomes 200 x 150, and one of 100 x 80 stays
        // as it is. An empty box, as before the first layout, has no size to scale to, so the
        // image is set unscaled.
        const QSize box = contentsRect().size();
        const bool fits = image_.width() <= box.width() && image_.height() <= box.height();
        setPixmap(QPixmap::fromImage(
            fits || box.isEmpty() ? image_
                                  : image_.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage image_;
};

namespace {

// Stops at the shorter of the two lengths: surplus cells are dropped and surplus columns are left
// untouched.
void setRow(QTableWidget* t, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size() && c < t->columnCount(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

} // namespace

// The order of the steps matters. The services must be complete before they are moved into the
// panel, and the calculation run must exist before anything can calculate, since the callback
// dereferences run_. The price dialog's state comes after FormCreate, because it starts from the
// discounts the panel then holds. The callbacks capture this, so they are valid no longer than the
// window object.
PanelWindow::PanelWindow(PanelModel model, PanelWindowServices services)
    : model_(model), services_(std::move(services)),
      reference_(std::make_unique<TdmPanelReference>(services_.dm)) {
    data::TDM& dm = services_.dm;
    const data::SettingsValues& values = dm.settings();

    PanelSettings ps;
    ps.allowOverlayColour = values.CfgAllowOverlayColour != 0;
    ps.warnSashWithoutFittings = values.CfgWarnSashWithoutFittings != 0;
    // An empty text in the settings keeps the default of PanelSettings for that side; the same
    // holds for the mass prefix and the glazing kinds below.
    for (std::size_t i = 0; i < ps.laminationTexts.sidePrefix.size(); ++i)
        if (!values.CfgLaminationSidePrefix[i].isEmpty())
            ps.laminationTexts.sidePrefix[i] = values.CfgLaminationSidePrefix[i];
    if (!values.CfgMassProfilePrefix.isEmpty())
        ps.laminationTexts.massPrefix = values.CfgMassProfilePrefix;
    // The list starts with an empty entry, so the first configured name has index 1.
    if (!values.GlassUnitCharNames.isEmpty())
        ps.glazingKinds = QStringList{QString()} + values.GlassUnitCharNames;
    ps.constructionKindNames = dm.ConstrTypeNames();

    // Runs for each calculation the panel starts. The price rules are filled first, so changed
    // settings, markups or model type take effect in the same run.
    ConstructionPanel::Services svc(services_.prompt, *reference_, [this](ConstructionPanel& p) {
        fillPriceRules();
        lastPrice_.reset(); // the offer's price belongs to the construction as it was
        return (*run_)(p);
    });
    svc.checkAccess = services_.checkAccess;
    // The store's receipts are read once per panel, and only when the cost option asks for them.
    svc.receipts = [this,
                    cache = std::make_shared<pricing::ReceiptCost>()](int goodsId) -> std::optional<double> {
        // An empty ReceiptCost means the receipts have not been read yet. The cache sits behind a
        // shared_ptr, so copies of this callback share one reading, and the lambda can fill it
        // without being mutable.
        if (!*cache)
            *cache = latestReceipts(services_.server);
        return (*cache)(goodsId);
    };
    svc.offer = [this] { offer(); };
    svc.header = &header_;
    svc.headerVars = &services_.session.headerVars;
    svc.registry = &services_.registry;
    svc.clientNumber = services_.clientNumber;
    svc.viewBuffer = services_.viewBuffer;
    svc.LaminationColourNames = &services_.session.LaminationColourNames;
    svc.redrawEditor = model_.redrawEditor;
    svc.chooseProfileSystem = [this](int id) { return reference_->chooseProfileSystemId(id); };
    svc.chooseHardware = [this](int id) { return reference_->chooseHardwareId(id); };
    // The tabs' dialogs open over the panel window.
    const auto owner = [this]() -> QWidget* { return window_ ? window_.get() : services_.parent; };
    // "Ручная разбивка": the panel closes as after OK and the editor takes the bars by hand.
    const auto manualBars = [this](const QString& material, double width) {
        if (window_)
            window_->done(QDialog::Accepted);
        if (model_.startBarDrawing)
            model_.startBarDrawing(material, width);
    };
    // Without an editor to draw in, an empty function is passed instead of a callback that would
    // close the window and then do nothing.
    installPanelPartDialogs(svc, services_.prompt, owner, chooseFromReference(services_.dm, owner),
                            model_.startBarDrawing ? std::function<void(const QString&, double)>(manualBars)
                                                   : std::function<void(const QString&, double)>(),
                            &services_.registry);
    svc.markAddProfileLine = [this](bool special, const ProfileLine& line, bool red) {
        // The tab pointer is null as long as no window has been built, as in a batch run, and
        // marking a line is then skipped.
        if (partTabs_.addProfiles)
            partTabs_.addProfiles->markLine(special, line, red);
    };
    svc.balconySizes = [this]() -> std::optional<geometry::BalconySizes> {
        // With neither a sizes form nor loaded side values, sizes() would return mere defaults, so
        // the caller is told that there are none.
        if (!model_.sizesForm && !model_.side)
            return std::nullopt;
        return sizes().form.Balcony;
    };
    svc.openingTypes = [this, owner] {
        geometry::OpeningEditorDialog editor(model_.model, owner());
        // The result of the dialog is not looked at: SetupShtulp runs on the model after the
        // editor closes, whether it was accepted or cancelled.
        editor.exec();
        geometry::DialogEditorPrompt prompt(owner(), &services_.registry, components::programFileName());
        geometry::SetupShtulp(model_.model, prompt);
    };
    state_ = std::make_unique<ConstructionPanel>(model_.model, ps, std::move(svc));
    // The reference data is created before the panel because the panel's services refer to it, so
    // the link back can be made no earlier than here.
    reference_->attach(state_.get());
    reference_->itemLists = [this]() -> const WaybillLists* { return services_.session.waybill; };

    CalculationServices cs;
    cs.dmr = services_.dmr;
    // Held as a member because the calculation services keep a plain pointer to it.
    calcMessages_ = std::make_unique<PromptCalcMessages>(services_.prompt);
    cs.prompt = calcMessages_.get();
    cs.settings = calcSettingsFrom(values);
    cs.glazingSettings = glazingSettingsFrom(values);
    cs.drawing = &drawing_;
    // A callback rather than a value: each calculation reads the profile system, articles and
    // choices as they are then, not as they were when the panel was made.
    cs.reference = [this] { return calcReferenceOf(services_.dm, *state_); };
    cs.sizes = [this] { return sizes(); };
    cs.hardwareName = [this] { return reference_->hardwareName(); };
    cs.flags = services_.calcFlags;
    // A construction recalculated unseen to be stored back into its order needs only the picture
    // that is stored, which the offer draws.
    cs.drawPictures = [this] {
        // Drawing is skipped when all four conditions meet: a batch run that writes back, does not
        // print and has no production capture. A normal panel is not in batch mode and so draws.
        const catalogue::BatchState& b = services_.session.batch;
        return !(b.calcMode.batch && catalogue::WritesBack(b) && !b.flags.Print && !services_.session.productionCapture);
    };
    // A construction read unseen for production (its batches, cut images and drawing sheets, which
    // draw their own pictures) shows and prints nothing of the panel's.
    cs.paintPictures = [this] {
        // Here a production capture is needed for skipping, while in drawPictures above it forces
        // the drawing; the two conditions are not interchangeable.
        const catalogue::BatchState& b = services_.session.batch;
        return !(b.calcMode.batch && b.flags.ReadOnlyRun && !b.flags.Print &&
                 services_.session.productionCapture);
    };
    cs.production = &services_.session.production;
    cs.onCalculated = [this](const calc::CalculationRun& run) {
        if (services_.session.calculated)
            services_.session.calculated(run);
    };
    cs.pictureRow = &services_.session.pictureRow;
    run_ = std::make_unique<CalculationRun>(model_.model, std::move(cs));

    fillPriceRules();
    // A construction opened from an order goes back into its order, never into the buffer.
    const catalogue::BatchState& batch = services_.session.batch;
    // With RecalcOnClose set and buffer mode off this is true; the same flag in buffer mode gives
    // false.
    state_->editingOrderConstruction = batch.flags.RecalcOnClose && !batch.calcMode.buffer;
    // Starts from the texts that the destructor of the previous panel, or the last offer, left in
    // the session.
    state_->FormCreate(services_.session.kept);

    PriceDialogState::Actions a;
    a.komPred = [this] {
        // The dialog's values go to the panel first, since the offer takes discounts and mounting
        // values from there. The offer mode goes into flags_, where offer() looks to decide
        // whether to print.
        syncDialog();
        flags_.OfferMode = price_->OfferMode;
        state_->KomPred();
    };
    // Gives 0 as long as no offer has been priced since the last calculation, because the
    // calculation callback clears lastPrice_.
    a.price = [this] { return lastPrice_.value_or(0); };
    a.prize = [this] {
        syncDialog();
        state_->Prize();
    };
    a.moveInBuf = [this] { MoveInBufA(); };
    a.store = [] {}; // "Изготовить" has no work of its own
    a.invalidate = [this] {
        syncDialog();
        state_->choiceChanged();
    };
    price_ =
        std::make_unique<PriceDialogState>(PriceDialogSettings::from(values, reference_->profileSystemMont()),
                                           services_.session.currency, services_.prompt, std::move(a));
    // The discounts start from those kept for the firm.
    for (int i = 0; i < pricing::kPriceGroupEntries; ++i)
        price_->setSpin(i + 1, state_->dialogDiscounts[std::size_t(i)]);

    // A construction recalculated unseen in a batch run gets its window only if something shows
    // it: building and freeing the tabs for every construction of a run costs more than the
    // calculation.
    if (!services_.session.batch.calcMode.batch)
        buildWindow();
}

// Gives the same data the calculation callback would get at this moment, built anew on each call.
calc::CalcReference PanelWindow::calculationReference() const {
    return calcReferenceOf(services_.dm, *state_);
}

// May be called repeatedly: the second call returns at once. A batch panel, which the constructor
// leaves without a window, gets one here when showModal needs it.
void PanelWindow::buildWindow() {
    if (window_)
        return;
    window_ = std::make_unique<ConstructionPanelWindow>(*state_, services_.prompt, services_.parent);
    headerForm_ = std::make_unique<OrderHeaderWindow>(header_);
    // The customer the buffer window chose stays chosen: without the list the header would
    // read it back as none.
    headerForm_->clients = [this] { return services_.dm.ClientNames(); };
    headerForm_->toControls();
    window_->MovePanelsToForm(headerForm_->PanelA, headerForm_->PanelB);
    window_->onPriceDialog = [this] { showPriceDialog(); };
    window_->onBuffer = [this] {
        // What the user has typed into the header must be read before the buffer window takes over
        // the panels. Afterwards the way is reversed: the session's variables go into the header,
        // and the header goes into the controls.
        headerForm_->fromControls();
        state_->BitBtn8Click();
        // The buffer window borrowed the header panels and may have changed the header (its
        // customer, its order number).
        window_->MovePanelsToForm(headerForm_->PanelA, headerForm_->PanelB);
        header_.LoadOfParamsFromVars(services_.session.headerVars);
        headerForm_->toControls();
    };
    window_->onSaveToFile = [this] {
        const QString name =
            services_.saveFileName
                ? services_.saveFileName(QStringLiteral("Сохранить конструкцию"),
                                         QStringLiteral("Ramoset Model files (*.rmm)"))
                : QFileDialog::getSaveFileName(window_.get(), QStringLiteral("Сохранить конструкцию"),
                                               QString(), QStringLiteral("Ramoset Model files (*.rmm)"));
        // An empty name means the user cancelled. The extension is compared without regard to
        // case, so "house.RMM" is kept and "house" becomes "house.rmm".
        if (!name.isEmpty())
            saveConstruction(name.endsWith(QStringLiteral(".rmm"), Qt::CaseInsensitive)
                                 ? name
                                 : name + QStringLiteral(".rmm"));
    };
    window_->onSaveToBmp = [this] {
        const QString name =
            services_.saveFileName
                ? services_.saveFileName(QStringLiteral("Сохранить рисунок"),
                                         QStringLiteral("BMP files (*.bmp)"))
                : QFileDialog::getSaveFileName(window_.get(), QStringLiteral("Сохранить рисунок"), QString(),
                                               QStringLiteral("BMP files (*.bmp)"));
        if (!name.isEmpty())
            savePicture(name.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)
                            ? name
                            : name + QStringLiteral(".bmp"));
    };
    // The window's callback stays unset when the program supplies no currency service; the
    // settings callback below is handled likewise.
    if (services_.currency)
        window_->onCurrency = [this] {
            services_.currency();
            state_->choiceChanged(); // the rates change the offer's prices
        };
    if (services_.settings)
        window_->onSettings = [this] {
            services_.settings();
            state_->choiceChanged(); // discounts, markups and mounting price anew
        };
    window_->onChangeSet = [this] { state_->ChIntegrA(); };
    window_->onChangeOpenings = [this] { state_->ChOpenTypes(); };
    partTabs_ = placePanelPartTabs(
        window_->PageControl1, [this](PanelTab tab) { return window_->tabPlace(tab); }, *state_,
        services_.prompt);
    // After each panel action both the result tables and the four part tabs are brought up to
    // date, since one action can affect all of them.
    window_->afterAction = [this] {
        showResults();
        partTabs_.refresh();
    };

    // The results of the last calculation on the summary tab.
    QWidget* place = window_->tabPlace(PanelTab::Summary);
    auto* tabs = new QTabWidget(place);
    tabs->setObjectName(QStringLiteral("results"));
    picture_ = new FittedPicture(tabs);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    cutList_ = resultTable({QStringLiteral("№"), QStringLiteral("Артикул"), QStringLiteral("Тип"),
                            QStringLiteral("Метка"), QStringLiteral("Длина"), QStringLiteral("Угол 1"),
                            QStringLiteral("Угол 2"), QStringLiteral("Кол-во"), QStringLiteral("Итог")},
                           tabs);
    cutList_->setObjectName(QStringLiteral("cutList"));
    units_ = resultTable({QStringLiteral("Ячейка"), QStringLiteral("Стеклопакет"), QStringLiteral("Ширина"),
                          QStringLiteral("Высота")},
                         tabs);
    units_->setObjectName(QStringLiteral("glazingUnits"));
    materials_ =
        resultTable({QStringLiteral("Материал"), QStringLiteral("Ед."), QStringLiteral("Кол-во с отходом"),
                     QStringLiteral("Отход, %"), QStringLiteral("Цена"), QStringLiteral("Сумма")},
                    tabs);
    materials_->setObjectName(QStringLiteral("materials"));
    tabs->addTab(picture_, QStringLiteral("Чертёж"));
    tabs->addTab(cutList_, QStringLiteral("Раскрой"));
    tabs->addTab(units_, QStringLiteral("Стеклопакеты"));
    tabs->addTab(materials_, QStringLiteral("Материалы"));
    // The picture label ignores its own size hint, so the height has to be claimed here.
    tabs->setMinimumHeight(220);
    priceLabel_ = new QLabel(place);
    priceLabel_->setObjectName(QStringLiteral("price"));
    place->layout()->addWidget(priceLabel_);
    place->layout()->addWidget(tabs);
    // Set once the tables, picture and label exist: showResults takes a non-null results_ as the
    // sign that it can fill them.
    results_ = tabs;
    window_->refresh();
    showResults();
}

// Saves first, runs the close hooks second and writes the saved values back last. The hooks may
// run an offer, and offer() overwrites both session.kept and session.headerVars, so the copies
// taken here are what the next panel must get.
PanelWindow::~PanelWindow() {
    // What the next construction's panel starts from: the texts and the order header as the user
    // left them, whatever the close hooks change afterwards.
    const KeptPanelTexts kept = state_->keptTexts();
    if (headerForm_)
        headerForm_->fromControls();
    header_.SaveOfparamsToVars(services_.session.headerVars);
    const OrderHeaderVars header = services_.session.headerVars;
    // Exceptions are caught here and turned into messages, because one that left a destructor
    // would end the program.
    if (services_.closing) {
        try {
            services_.closing(*this);
        } catch (const ECalcError& e) {
            services_.prompt.error(e.message());
        } catch (const std::exception& e) {
            services_.prompt.error(QString::fromUtf8(e.what()));
        }
    }
    try {
        // Brings the dialog's last discounts into the panel before SaveRedict runs. Its own try
        // block lets this happen even after the close hooks have failed.
        syncDialog();
        state_->SaveRedict();
    } catch (const std::exception& e) {
        services_.prompt.error(QString::fromUtf8(e.what()));
    }
    services_.session.kept = kept;
    services_.session.headerVars = header;
    // Detached before the members are destroyed, so the reference data holds no pointer to a freed
    // panel, whichever of the two goes first.
    reference_->attach(nullptr);
}

void PanelWindow::showModal() {
    // The model may have been drawn since the panel was made: its profile kinds come first.
    try {
        // A failure here is shown, and the panel still opens with the profiles it had.
        state_->FilterP();
    } catch (const std::exception& e) {
        services_.prompt.error(QString::fromUtf8(e.what()));
    }
    state_->FormShow();
    // Does nothing if the window already exists; a panel made during a batch run gets its window
    // at this point.
    buildWindow();
    window_->refresh();
    showResults();
    // The comparison copy is taken on the first showing and kept for later ones, so changes made
    // between two showings still count as changes.
    if (!keptFile_)
        try {
            // With the price dialog's values, which the panel takes at its next pricing anyway:
            // discounts kept from the last construction are no change made here.
            syncDialog();
            keptFile_ = chosenConstructionFile();
        } catch (const std::exception&) {
            keptFile_ = QByteArray(); // a construction that cannot be written yet: any later one is a change
        }
    window_->exec();
    // exec() has returned, so the user is done with the window; a construction is put into the
    // buffer here when the program itself is ending.
    if (services_.session.ending && services_.session.ending())
        keepOnEnding();
}

// Saves unsaved work when the program ends. offer() replaces keptFile_ after a successful
// buffering, so a construction the user has just buffered compares as equal and is not stored
// twice. An error is shown and does not stop the program from ending.
void PanelWindow::keepOnEnding() {
    // A construction of an order is written back by the close hooks when the panel is freed.
    if (services_.session.batch.flags.RecalcOnClose)
        return;
    try {
        if (keptFile_ && catalogue::SameConstruction(*keptFile_, chosenConstructionFile()))
            return;
        // Repeated here so that the offer prices with the dialog's current values even if they
        // differ from those just compared.
        syncDialog();
        RunOfferForBuffer(flags_, [this] { state_->KomPred(); });
    } catch (const std::exception& e) {
        services_.prompt.error(QStringLiteral("Конструкция не занесена в буфер: ") + QString::fromUtf8(e.what()));
    }
}

// Runs a single panel step on behalf of the editor. Failures are shown instead of thrown, and the
// window is refreshed after them as well, since a step may have changed something before it
// failed.
void PanelWindow::run(Action action) {
    try {
        switch (action) {
        case Action::FilterP:
            state_->FilterP();
            break;
        case Action::Apply:
            state_->Apply();
            break;
        case Action::Raspr:
            // The flag can be switched on here but not off: a replay already requested stays
            // requested even without silentRefit_.
            state_->AddProfilesReplay = state_->AddProfilesReplay || silentRefit_;
            state_->Raspr();
            break;
        case Action::PricPr:
            state_->AddProfilesReplay = state_->AddProfilesReplay || silentRefit_;
            state_->PricPr();
            break;
        case Action::TabSheet8Show:
            state_->TabSheet8Show();
            // The bars tab draws its own picture, so it is redrawn here directly; the call is
            // skipped when there is no window.
            if (partTabs_.bars)
                partTabs_.bars->redraw();
            break;
        case Action::ResulExecute:
            state_->Resul();
            break;
        case Action::ComboBox2Change:
            state_->ComboBox2Change();
            break;
        }
    } catch (const ECalcError& e) {
        services_.prompt.error(e.message());
    } catch (const std::exception& e) {
        services_.prompt.error(QString::fromUtf8(e.what()));
    }
    if (window_)
        window_->refresh();
}

std::optional<geometry::EditorPicture> PanelWindow::drawEditorPicture() {
    // The profile values the panel applied last: the editor's replay and every calculation apply
    // the chosen system. Filtering again from here would run the reference data's own hooks in the
    // middle of the editor's painting.
    return DrawEditorPicture(model_.model, state_->profiles.params, editorDrawing_);
}

int PanelWindow::pieceCounter() const {
    return run_->form().PieceCounter;
}

// The counter lives in the run's form, so a caller that processes several constructions can carry
// it from one panel to the next with this pair of methods.
void PanelWindow::setPieceCounter(int value) {
    run_->form().PieceCounter = value;
}

// Applies choices just loaded into the panel and copies discounts and checkboxes into the dialog.
// The closing syncDialog writes the dialog's mounting values back into the choices, so both sides
// agree.
void PanelWindow::restoreLoaded() {
    // A copy, because restoring works on state_->choices itself while the loaded values are still
    // needed below for the dialog.
    const PanelChoices stored = state_->choices;
    state_->restoreChoices(stored);
    // The mounting values keep the dialog's own defaults: older files do not carry them.
    for (int i = 0; i < pricing::kPriceGroupEntries && i < int(stored.discounts.size()); ++i)
        price_->setSpin(i + 1, stored.discounts[std::size_t(i)]);
    price_->CheckBox1 = stored.mountingAndDismounting;
    price_->CheckBox2 = stored.mounting;
    price_->CheckBox3 = stored.dismounting;
    price_->CheckBox4 = stored.costByLastReceipts;
    syncDialog();
    if (window_)
        window_->refresh();
}

// The reverse of syncDialog: the choices overwrite the dialog, including the mounting values that
// restoreLoaded leaves alone.
void PanelWindow::dialogFromChoices() {
    const PanelChoices& c = state_->choices;
    for (int i = 0; i < pricing::kPriceGroupEntries && i < int(c.discounts.size()); ++i)
        price_->setSpin(i + 1, c.discounts[std::size_t(i)]);
    price_->CheckBox1 = c.mountingAndDismounting;
    price_->CheckBox2 = c.mounting;
    price_->CheckBox3 = c.dismounting;
    price_->CheckBox4 = c.costByLastReceipts;
    price_->SpinEdit7 = c.mountingPercent;
    price_->SpinEdit8 = c.dismountingPercent;
    price_->SpinEdit9 = c.mountingPerSquareMetre;
    price_->SpinEdit10 = c.dismountingPerSquareMetre;
    price_->Spinedit11 = c.mountingPerMetre;
    price_->Spinedit12 = c.dismountingPerMetre;
    // Must stay behind the last assignment above. c refers to the same choices that syncDialog
    // writes, so an earlier call would replace values not yet copied with the dialog's old ones.
    syncDialog();
    state_->choiceChanged();
}

// The dialog edits price_ directly. Accepting therefore means copying it to the panel, and
// cancelling means restoring it from the choices, which still hold the values of the last sync.
bool PanelWindow::askPrices() {
    bool accepted = false;
    {
        PriceWindow dialog(*price_, services_.prompt, window_ ? window_.get() : services_.parent,
                        PriceWindow::Mode::AskOnly);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (accepted)
        syncDialog();
    else
        dialogFromChoices(); // what the user typed before cancelling goes
    state_->choiceChanged();
    return accepted;
}

void PanelWindow::takeChoicePrices() {
    dialogFromChoices();
}

// Takes one of three ways: outside buffer mode with a capture it calculates and hands over the
// panel; in buffer mode it runs an offer; in all other cases it does nothing.
void PanelWindow::release(bool recalculate, bool storeBack) {
    (void)storeBack; // writing back into an order belongs to the order's close hooks
    const auto& capture = services_.session.productionCapture;
    if (recalculate && capture && !services_.session.batch.calcMode.buffer) {
        // Production needs the calculation only; its failure ends the production run.
        QString error;
        try {
            // Requests a full calculation before starting it; the buffer path below sets the same
            // flag before its offer.
            state_->FullCalcRequest = true;
            state_->calculate();
        } catch (const ECalcError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        // The receiver gets the panel on success, or a null pointer with the error text on
        // failure. The pointer refers to this object's own state and is not handed over for
        // keeping.
        capture(error.isEmpty() ? state_.get() : nullptr, error);
        return;
    }
    if (!recalculate || !services_.session.batch.calcMode.buffer)
        return;
    QString error;
    try {
        // With BufferMode at 1 offer() fills the buffer entry, and with OfferMode at 0 it does not
        // print.
        flags_.BufferMode = 1;
        flags_.OfferMode = 0;
        state_->FullCalcRequest = true;
        state_->KomPred();
    } catch (const ECalcError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // Reached after a failure too, because both kinds of exception are caught above, so a later
    // offer does not find buffer mode left on.
    flags_.BufferMode = 0;
    // An error goes to one place: to the capture if there is one, otherwise to the user.
    if (capture)
        capture(error.isEmpty() ? state_.get() : nullptr, error);
    else if (!error.isEmpty())
        services_.prompt.error(error);
}

// The open sizes form takes precedence over the side values loaded with the construction. With
// neither, the result keeps its defaults. The summary is computed after the form values are
// filled, because it is derived from them.
calc::ConstructionSizes PanelWindow::sizes() const {
    calc::ConstructionSizes s;
    const geometry::ModelGeometry& m = model_.model;
    if (model_.sizesForm) {
        s.form = model_.sizesForm->values();
        s.summary = geometry::RefreshModelParams(m, model_.sizesForm->activeTab(), s.form);
        if (m.ModelType == geometry::TabArch) {
            // SetArchSideValues writes into a ConstructionSideValues, so a temporary one takes the
            // result and the three arch figures are copied from it.
            catalogue::ConstructionSideValues arch;
            catalogue::SetArchSideValues(arch, s.form.Arch);
            s.ArchSideExtension = arch.ArchSideExtension;
            s.ArchHeight = arch.ArchHeight;
            s.ArchSeamMullionY = arch.ArchSeamMullionY;
        }
    } else if (model_.side) {
        s.form = catalogue::SizesFormValuesOf(model_.side->sizes);
        if (m.ModelType == geometry::TabArch) {
            s.ArchSideExtension = model_.side->ArchSideExtension;
            s.ArchHeight = model_.side->ArchHeight;
            s.ArchSeamMullionY = model_.side->ArchSeamMullionY;
        }
        s.summary = geometry::RefreshModelParams(m, m.ModelType, s.form);
    }
    return s;
}

// Without a sizes form the loaded side values are returned unchanged, stored markups included.
// With a form, or with nothing loaded, they are derived from sizes() and take the current group
// markups.
catalogue::ConstructionSideValues PanelWindow::sideValues() const {
    if (model_.side && !model_.sizesForm)
        return *model_.side;
    catalogue::ConstructionSideValues side;
    const calc::ConstructionSizes s = sizes();
    side.width = s.summary.Width;
    side.height = s.summary.Height;
    side.area = s.summary.Area;
    side.sizeText = s.summary.SizeText;
    catalogue::SetSizesFormSideValues(side, s.form, model_.model.ModelType);
    for (std::size_t i = 0; i < side.storedGroupMarkups.size(); ++i)
        side.storedGroupMarkups[i] = groupMarkups()[i];
    return side;
}

QByteArray PanelWindow::constructionFile() const {
    return constructionFileOf(state_->storedChoices());
}

QByteArray PanelWindow::chosenConstructionFile() const {
    // What the panel shows now, also what the next calculation has not taken yet.
    PanelChoices c = state_->storedChoices();
    c.quantity = state_->choices.quantity;
    return constructionFileOf(c);
}

// Writes the construction as text in memory. The text depends on the client number, build number
// and markups as well as the model, so a change in those also makes two files differ.
QByteArray PanelWindow::constructionFileOf(const PanelChoices& choices) const {
    catalogue::ConstructionFileWriterInfo info;
    info.clientNumber = services_.clientNumber;
    info.buildNumber = services_.buildNo;
    info.referenceUpdate = services_.referenceUpdate;
    info.groupMarkups = groupMarkups();
    catalogue::TEnhStringList list;
    catalogue::SaveModelToStringList(list, model_.model, choices, sideValues(), info);
    return list.Text();
}

// Read through the pointer on each call, so later changes to the program's values are seen;
// without a pointer all six are 0.
std::array<int, 6> PanelWindow::groupDiscounts() const {
    return services_.groupDiscounts ? *services_.groupDiscounts : std::array<int, 6>{};
}

std::array<int, 6> PanelWindow::groupMarkups() const {
    return services_.groupMarkups ? *services_.groupMarkups : std::array<int, 6>{};
}

void PanelWindow::fillPriceRules() {
    pricing::PriceRules& r = state_->priceRules;
    const std::array<int, 6> discounts = groupDiscounts(), markups = groupMarkups();
    for (int i = 0; i < pricing::kPriceGroupEntries; ++i) {
        // The rule arrays are addressed from 1: discounts[0] goes to GroupDiscounts[1], and
        // element 0 is not written here.
        r.GroupDiscounts[std::size_t(i + 1)] = discounts[std::size_t(i)];
        r.GroupMarkups[std::size_t(i + 1)] = markups[std::size_t(i)];
    }
    for (std::size_t k = 0; k < r.ConstrTypeK.size(); ++k)
        r.ConstrTypeK[k] = services_.dm.ConstrTypeCoef(int(k));
    // An index of -1, meaning no kind is chosen, is treated as the first kind.
    r.constructionKindIndex = std::max(0, state_->choices.constructionKindIndex);
    const auto& modelMarkups = services_.dm.settings().CfgModelMarkup;
    const int type = model_.model.ModelType;
    // The model type is checked against the list before it is used as an index. A type outside the
    // list, and a stored value of 0 or less, both give 1.0.
    r.modelMarkup = type >= 0 && type < int(modelMarkups.size()) && modelMarkups[std::size_t(type)] > 0
                        ? modelMarkups[std::size_t(type)]
                        : 1.0;
}

// Copies from the dialog to the panel and not back. The discounts go to two places,
// dialogDiscounts for pricing and the choices for the file, and must be equal in both. It does not
// report a change itself; callers that need a new price call choiceChanged afterwards.
void PanelWindow::syncDialog() {
    for (int i = 0; i < pricing::kPriceGroupEntries; ++i)
        state_->dialogDiscounts[std::size_t(i)] = price_->SpinEdit[std::size_t(i)];
    state_->costByLastReceipts = price_->CheckBox4;
    PanelChoices& c = state_->choices;
    for (int i = 0; i < pricing::kPriceGroupEntries && i < int(c.discounts.size()); ++i)
        c.discounts[std::size_t(i)] = price_->SpinEdit[std::size_t(i)];
    c.mountingAndDismounting = price_->CheckBox1;
    c.mounting = price_->CheckBox2;
    c.dismounting = price_->CheckBox3;
    c.costByLastReceipts = price_->CheckBox4;
    c.mountingPercent = price_->SpinEdit7;
    c.dismountingPercent = price_->SpinEdit8;
    c.mountingPerSquareMetre = price_->SpinEdit9;
    c.dismountingPerSquareMetre = price_->SpinEdit10;
    c.mountingPerMetre = price_->Spinedit11;
    c.dismountingPerMetre = price_->Spinedit12;
}

// Gathers the names, texts and rates an offer needs from the reference tables as they stand. A
// missing table or column gives empty text or 0, so this step does not fail for lack of data.
OfferReference PanelWindow::offerReference() const {
    data::TDM& dm = services_.dm;
    OfferReference r;
    r.profName = reference_->profileSystemName();
    r.furnName = reference_->hardwareName();
    const PanelChoices& c = state_->choices;
    r.sealText = OfferSealText(int(reference_->sealColourNames().size()),
                               textWhere(dm.Utypes, "NAME", c.sealColourText, "ZDSC"));
    r.overlayText = OfferOverlayText(c.trimColourIndex, textWhere(dm.FDecors, "NAME", c.trimColourText, "DSC"));
    r.profsysId = reference_->profileSystemId();
    // The tables are looked up when the function is called, not when it is made. An empty result
    // says the bar type was not found, which differs from a found row whose code is 0.
    r.barDiscountCode = [&dm](const QString& barType) -> std::optional<int> {
        const dataset::DataSet* bars = dm.t_inners;
        const dataset::Field* name = fieldOf(bars, "NAME");
        const dataset::Field* duplex = fieldOf(bars, "DUPLEX");
        if (!name || !duplex)
            return std::nullopt;
        for (int i = 0; i < bars->recordCount(); ++i)
            if (bars->valueAt(i, *name).toString().compare(barType, Qt::CaseInsensitive) == 0)
                return bars->valueAt(i, *duplex).toInt();
        return std::nullopt;
    };
    // prizeOf stays empty when there is no run or no material data. The lambda keeps pointers into
    // the run and to this object, so the returned reference must not be used after the panel is
    // gone.
    if (MatListData* dmr = run_ ? run_->form().dmr : nullptr) {
        calc::CalculationRun* form = &run_->form();
        r.prizeOf = [this, dmr, form](const QString& article, const QStringList& params, bool useDiscount) {
            return pricing::PrizeOf(
                article, params, useDiscount, state_->priceRules, matListExpander(*dmr),
                [form](MaterialList& list) { calc::AutoChangeLam(*form, list, 200); },
                [this](const QString& message) { services_.prompt.error(message); });
        };
    }
    // value() gives an empty string for an index outside the list, so having no kind chosen does
    // no harm here.
    r.kindText = state_->constructionKindItems.value(state_->choices.constructionKindIndex);
    r.profsysMont = currentNumber(dm.profsys, "MONT");
    r.profsysMS = currentNumber(dm.profsys, "MS");
    r.profsysDS = currentNumber(dm.profsys, "DS");
    r.profsysMP = currentNumber(dm.profsys, "MP");
    r.profsysDP = currentNumber(dm.profsys, "DP");
    // The construction kind's row by its name, else the current row.
    if (dataset::DataSet* kinds = dm.constrtypes; kinds && kinds->active() && !kinds->isEmpty()) {
        int row = -1;
        // The condition on row ends the search at the first match. Names are compared without
        // regard to case.
        if (const dataset::Field* name = fieldOf(kinds, "NAME"))
            for (int i = 0; i < kinds->recordCount() && row < 0; ++i)
                if (kinds->valueAt(i, *name).toString().compare(r.kindText, Qt::CaseInsensitive) == 0)
                    row = i;
        // recNo() counts from 1 and numberAt from 0: current record 3 is row 2.
        if (row < 0)
            row = kinds->recNo() - 1;
        r.typeMS = numberAt(kinds, row, "MS");
        r.typeDS = numberAt(kinds, row, "DS");
        r.typeMP = numberAt(kinds, row, "MP");
        r.typeDP = numberAt(kinds, row, "DP");
    }
    return r;
}

void PanelWindow::showPriceDialog() {
    PriceWindow dialog(*price_, services_.prompt, window_ ? window_.get() : services_.parent);
    // The summary's "Цена:" stays in sight behind the dialog: it follows the dialog's pricing at
    // once, not only when the dialog is closed.
    dialog.afterAction = [this] { showPrice(); };
    dialog.exec();
    // The dialog works on price_ itself, so its values are taken over however it was closed.
    syncDialog();
}

// Prices the construction and then, depending on flags_, buffers and prints it. Errors are thrown,
// so the callers have to catch them. The texts and the header are stored in the session before the
// check for a calculation, so they are kept even if the offer stops there.
void PanelWindow::offer() {
    syncDialog();
    const QChar sep = pricing::systemDecimalSeparator();
    // The money fields are text. They are brought into the form for the system's decimal separator
    // before offerInputs reads them.
    NormaliseMoneyEdits(*price_, sep);
    services_.session.kept = state_->keptTexts();
    if (headerForm_)
        headerForm_->fromControls();
    header_.SaveOfparamsToVars(services_.session.headerVars);
    if (!run_->done())
        throw EMathError(QStringLiteral("Конструкция не рассчитана!"));

    OfferInputs in = offerInputs(*price_);
    if (services_.session.waybill && services_.session.batch.flags.Waybill) {
        in.waybill = services_.session.waybill;
        in.waybillInputs = WaybillInputsOf(*state_, run_->form(), sizes(), WaybillReferenceOf(services_.dm));
    }
    BufferEntryInput entry;
    // The entry is filled in buffer mode only, since writing the construction file would be wasted
    // work for an offer that is just priced or printed.
    if (flags_.BufferMode == 1) {
        entry.profSysId = reference_->profileSystemId();
        entry.profSysName = reference_->profileSystemName();
        entry.colourText = state_->LaminationText;
        for (int i = 0; i < pricing::kPriceGroupEntries; ++i)
            entry.discounts[std::size_t(i)] = price_->SpinEdit[std::size_t(i)];
        entry.markups = groupMarkups();
        entry.constructionFile = constructionFile();
        entry.materials = &state_->TotalMatList;
        entry.drawing = &drawing_;
        // Passed as a callback, so the picture is drawn if and when the buffer step asks for it,
        // in the image supplied there.
        entry.drawPicture = [this](QImage& image) { drawSmallPicture(image); };
    }
    RepTable constrRep{};
    const OfferRunResult r =
        KomPred(services_.session.buffer, flags_, services_.session.batch.calcMode.buffer, in, constrRep,
                services_.session.orderRep, services_.checkAccess, entry, sep);
    // Remembered for the dialog's price display and as a fallback in priceText, until the next
    // calculation clears it.
    lastPrice_ = r.run.ConstructionPrice;
    if (r.buffered) {
        if (r.buffered->outcome == BufferStepResult::Outcome::Full)
            services_.prompt.error(r.buffered->message);
        else if (!r.buffered->message.isEmpty())
            services_.prompt.info(r.buffered->message);
        if (r.buffered->outcome == BufferStepResult::Outcome::Buffered) {
            // The buffered file becomes the comparison copy, so ending the program without further
            // changes does not buffer the construction again.
            keptFile_ = entry.constructionFile;
            try {
                // The construction is already in the buffer at this point, so a failure to keep
                // the header is reported without undoing anything.
                services_.session.buffer.keepHeader(services_.session.headerVars);
            } catch (const EOfferBuffer& e) {
                services_.prompt.error(QString::fromUtf8(e.what()));
            }
        }
        // Called for each outcome of the buffer step, a full buffer included.
        if (services_.session.bufferChanged)
            services_.session.bufferChanged();
    }
    if (flags_.OfferMode == 1)
        printOffer(r.run);
}

void PanelWindow::MoveInBufA() {
    syncDialog();
    // The qualifier is needed: inside this method the plain name would find the member function
    // and call it again.
    panel::MoveInBufA(
        flags_, [this](const QString& q) { return services_.prompt.question(q); },
        [this] { state_->KomPred(); });
}

void PanelWindow::drawSmallPicture(QImage& image) {
    // The window pass leaves its widths in the drawing; its picture is painted over by the
    // construction's.
    drawing::LayoutDrawCanvas layout(image.size());
    // This pass runs on a layout canvas of the same size as the image, so its results fit the
    // picture drawn below.
    drawing_.DrawWindow(model_.model, layout);
    drawing::ImageDrawCanvas canvas(image);
    // The pen, brush and font are carried over, so the second drawing starts in the state the
    // first one ended in, as if both used one canvas.
    canvas.setPen(layout.pen());
    canvas.setBrush(layout.brush());
    canvas.setFont(layout.font());
    drawing::DrawConstructionOptions options;
    options.width = image.width();
    options.height = image.height();
    drawing_.DrawConstruction(model_.model, canvas, options);
}

void PanelWindow::printOffer(const OfferRun& run) {
    if (!services_.reports || !services_.reportVars)
        throw EMathError(QStringLiteral("Отчеты недоступны: коммерческое предложение не напечатано."));
    const QChar sep = pricing::systemDecimalSeparator();
    reports::ReportVariables& vars = *services_.reportVars;
    vars.RebuildFixedBlock(); // the header just saved, the currencies as they are now
    // The template gets the base currency, as the panel keeps it, and the offer rate DSVALKURS:
    // it prints the offer currency by converting.
    AddOfferReportVariables(vars, run, sep);
    // The handler below refers to this vector and to vars, so both must live until the report is
    // prepared.
    const std::vector<QStringList> lists(run.lists.lists.begin(), run.lists.lists.end());
    reports::HandlerDataSource source;
    // The handler asks its own source for the current row, which is how one function can serve all
    // rows of the item list.
    source.setHandler([&vars, &lists, &source](const QString& name) {
        return reports::offerGetValue(vars, lists, source.currentRow(QStringLiteral("offer_u1")), name);
    });
    source.setRowCount(QStringLiteral("offer_u1"), OfferItemRows(run.lists));
    // The report pictures of the program's picture row; the construction's own picture is this
    // panel's, as a buffer run of another construction may have filled the row since.
    const PictureRow& row = services_.session.pictureRow;
    // Empty pictures are left out of the source instead of being passed as null images.
    for (const auto& [name, picture] : {std::pair{"LOGO", &row.LOGO}, std::pair{"I1", &row.I1},
                                        std::pair{"I3", &row.I3}, std::pair{"I4", &row.I4}})
        if (!picture->isNull())
            source.setPicture(QString::fromLatin1(name), *picture);
    source.setPicture(QStringLiteral("I2"), drawing_.image(drawing::Image::Image1));
    const report::PreparedReport pages = services_.reports->Prepare(QStringLiteral("offer"), source);
    // A supplied viewer replaces the preview dialog entirely, so an unattended run is not stopped
    // by a modal window.
    if (services_.showReport) {
        services_.showReport(pages);
        return;
    }
    reports::ReportPreview preview(pages, window_ ? window_.get() : services_.parent);
    preview.setWindowTitle(QStringLiteral("Коммерческое предложение"));
    preview.exec();
}

void PanelWindow::saveConstruction(const QString& fileName) {
    catalogue::SaveFilePrompt prompt;
    prompt.question = [this](const QString& q) { return services_.prompt.question(q); };
    prompt.info = [this](const QString& t) { services_.prompt.info(t); };
    prompt.error = [this](const QString& t) { services_.prompt.error(t); };
    catalogue::ConstructionFileWriterInfo info;
    info.clientNumber = services_.clientNumber;
    info.buildNumber = services_.buildNo;
    info.referenceUpdate = services_.referenceUpdate;
    info.groupMarkups = groupMarkups();
    // Writes storedChoices() as they are, whereas chosenConstructionFile puts the quantity now
    // shown in the panel over them.
    catalogue::SaveConstructionFile(fileName, model_.model, state_->storedChoices(), sideValues(), info,
                                    prompt);
}

void PanelWindow::savePicture(const QString& fileName) {
    state_->SaveToBmpA(fileName, [this](const QString& name) {
        return drawing_.image(drawing::Image::Image1).save(name, "BMP");
    });
}

// Fills the result tables, picture and price from the last run. If the run or the panel does not
// count as calculated, the same steps empty the tables and clear the picture, so outdated figures
// do not stay visible.
void PanelWindow::showResults() {
    if (!results_)
        return;
    const bool done = run_->done() && state_->ConstrCalculated;
    const calc::CalculationRun& f = run_->form();
    // The cut list without its hidden flag column.
    const int cutRows = done ? std::max(0, f.sg1.rowCount() - 1) : 0;
    cutList_->setRowCount(cutRows);
    for (int r = 0; r < cutRows; ++r) {
        QStringList cells;
        for (int c = 0; c <= calc::CutList::ColTotal; ++c)
            cells << f.sg1.cell(c, r + 1);
        setRow(cutList_, r, cells);
    }
    // Holds pointers into the run's own list, which is not changed while this function works.
    // Entries with cell number 0 are left out, so the table needs the filtered count first.
    std::vector<const calc::PaneEntry*> units;
    if (done)
        for (const calc::PaneEntry& u : f.glazing.GlazingUnits)
            if (u.CellNo != 0)
                units.push_back(&u);
    units_->setRowCount(int(units.size()));
    for (int r = 0; r < int(units.size()); ++r)
        setRow(units_, r,
               {QString::number(units[std::size_t(r)]->CellNo), units[std::size_t(r)]->Name,
                QString::number(units[std::size_t(r)]->Width),
                QString::number(units[std::size_t(r)]->Height)});
    const std::vector<matlist> mats = done ? state_->TotalMatList.items() : std::vector<matlist>{};
    materials_->setRowCount(int(mats.size()));
    for (int r = 0; r < int(mats.size()); ++r) {
        const matlist& m = mats[std::size_t(r)];
        // The quantity bought, waste included, so that quantity x price is the sum.
        const double bought = m.value(1.0);
        // value() at a price of 1 is the quantity itself: with 2.5 bought at a price of 100, the
        // row shows 2.5 and the sum 250.
        setRow(materials_, r,
               {m.name, m.unit, QString::number(bought, 'f', 3), QString::number(m.wastePercentage, 'g', 4),
                pricing::formatMoneyValue(m.salePrice), pricing::formatMoneyValue(m.value(m.salePrice))});
    }
    picture_->setImage(done ? drawing_.image(drawing::Image::Image1) : QImage());
    showPrice();
}

// Separate from showResults so that the price dialog can update this label without refilling the
// tables.
void PanelWindow::showPrice() {
    if (!priceLabel_)
        return;
    if (run_->done() && state_->ConstrCalculated)
        priceLabel_->setText(priceText());
    else
        priceLabel_->setText(QStringLiteral("Конструкция не рассчитана"));
}

QString PanelWindow::priceText() const {
    if (!state_->PricesCalculated)
        return QStringLiteral("Цена не рассчитана");
    // The price the price dialog's "Цена" gives, for the dialog's values as they are now; a
    // negative discount is priced only once the price dialog was granted it.
    try {
        return QStringLiteral("Цена: ") + pricing::formatMoneyValue(priceOnly());
    } catch (const EOfferError& e) {
        // If the offer rules refuse the current dialog values, the price of the last completed
        // offer is shown; with none, the refusal text takes its place.
        if (lastPrice_)
            return QStringLiteral("Цена: ") + pricing::formatMoneyValue(*lastPrice_);
        return QStringLiteral("Цена: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("Цена не рассчитана: ") + QString::fromUtf8(e.what());
    }
}

// Takes the dialog as a parameter so that offer() can pass the real one and priceOnly a copy. The
// currency factor is added separately, after the rest has been gathered.
OfferInputs PanelWindow::offerInputs(const PriceDialogState& dialog) const {
    OfferInputs in =
        OfferInputsOf(*state_, dialog, run_->form(), services_.dm.settings(), offerReference(),
                      sizes().summary, services_.session.costRates, pricing::systemDecimalSeparator());
    in.currencyFactor = OfferCurrencyFactor(services_.session.currency);
    return in;
}

// Prices without side effects. The dialog state is copied because normalising would otherwise
// rewrite fields the user may be editing, and the report tables are local and thrown away. The
// access check answers no, so nothing that needs a permission is granted for a mere display.
double PanelWindow::priceOnly() const {
    PriceDialogState dialog = *price_;
    const QChar sep = pricing::systemDecimalSeparator();
    NormaliseMoneyEdits(dialog, sep);
    RepTable constrRep{}, orderRep{};
    return RunCommercialOffer(
               offerInputs(dialog), constrRep, orderRep, [](int) { return false; }, sep)
        .ConstructionPrice;
}

ClosingPanel::Facts PanelWindow::facts() const {
    Facts f;
    const geometry::ModelGeometry& m = model_.model;
    const calc::ConstructionSizes s = sizes();
    f.kind = std::max(0, state_->choices.constructionKindIndex);
    f.quantity = state_->choices.quantity;
    f.pieceArea = s.summary.Area;
    // Before a calculation there is no total, so 0 is reported.
    f.oe = run_->done() ? run_->form().lists.OETotal : 0.0;
    f.modelType = m.ModelType;
    f.leftWindow = s.form.Balcony.hasLeft();
    f.rightWindow = s.form.Balcony.hasRight();
    // Rounded to the nearest whole number: 1200.4 gives 1200 and 1200.5 gives 1201. The
    // rectangle's fields are read whatever the model type is.
    f.height = int(std::lround(s.form.Rectangle.Height));
    f.width = int(std::lround(s.form.Rectangle.Width));
    // Lines are numbered from 1, and the limit guards the array if LineCount is larger. Each line
    // counts once: of five lines with one marked Shtulp, shtulps gets 1 and mullions 4.
    for (int i = 1; i <= std::min(m.LineCount, geometry::MaxRecords); ++i)
        ++(m.LineRecords[i].Shtulp ? f.shtulps : f.mullions);
    return f;
}

void PanelWindow::setPositionText(const QString& text) {
    state_->choices.position = text;
    if (window_)
        window_->refresh();
}

void PanelWindow::setReadyDate(const QDate& date) {
    header_.td1 = date;
    // The control has to follow, because fromControls later copies it into header_ and would bring
    // the old date back.
    if (headerForm_)
        headerForm_->td1->setDate(date);
    // Stored as a number of days from the base date: ten days after it is 10.0. daysTo gives 0 for
    // an invalid date.
    state_->choices.readinessDate = double(QDate(1899, 12, 30).daysTo(date));
}

void PanelWindow::offerIntoEditSlot() {
    // A run that fails must not leave an earlier construction in the slot to be stored instead.
    services_.session.buffer.slot(kOrderEditSlot) = Buf{};
    struct Reset {
        OfferModeFlags& f;
        // Clears all the flags when the function is left, also by an exception, which passes on to
        // the caller. The next offer therefore does not write into the order's slot by mistake.
        ~Reset() { f = {}; }
    } reset{flags_};
    flags_.BufferMode = 1;
    flags_.OrderWriteBack = 1;
    flags_.OfferMode = 0;
    state_->FullCalcRequest = true;
    state_->KomPred();
}

// The same text that constructionFile() gives, compressed for storage.
QByteArray PanelWindow::storedModel() const {
    QByteArray out;
    catalogue::CompressStream(constructionFile(), out);
    return out;
}

std::vector<matlist> PanelWindow::totalMaterials() const {
    return state_->TotalMatList.items();
}

std::vector<QString> PanelWindow::componentNames() const {
    std::vector<QString> names;
    for (const AccessoryRow& row : state_->choices.accessories)
        names.push_back(row.NAME);
    return names;
}

void PanelWindow::addFixComponent(int col) {
    AccessoryRow row;
    row.NAME = QStringLiteral("FIX");
    row.ZDESC = QStringLiteral("FIX");
    row.TIP = 2;
    row.MAT = QStringLiteral("*");
    row.COL = col;
    // Appended without looking for an existing row, so two calls give two rows. The fields not set
    // above keep their defaults.
    state_->choices.accessories.push_back(row);
}

void PanelWindow::markAllCellsWithBars() {
    geometry::ModelGeometry& m = model_.model;
    // Cells are numbered from 1. With ContourCount 4 cells 1 to 4 are marked, and a count above
    // MaxContour is cut to the array's limit.
    for (int c = 1; c <= std::min(m.ContourCount, geometry::MaxContour); ++c)
        m.CellHasBars[c] = 1;
}

std::array<int, 6> PanelWindow::discounts() const {
    std::array<int, 6> d{};
    // Bounded by both sizes, so the fixed array of six is not overrun if the number of price
    // groups grows.
    for (int i = 0; i < pricing::kPriceGroupEntries && i < 6; ++i)
        d[std::size_t(i)] = price_->SpinEdit[std::size_t(i)];
    return d;
}

std::array<int, 6> PanelWindow::loadedMarkups() const {
    // The markups loaded with the construction win even while a sizes form is open, whereas
    // sideValues() then uses the current ones.
    return model_.side ? model_.side->storedGroupMarkups : groupMarkups();
}

QString PanelWindow::profileSystemName() const {
    return reference_->profileSystemName();
}

QString PanelWindow::hardwareName() const {
    return reference_->hardwareName();
}

QString PanelWindow::colourText() const {
    return state_->LaminationText;
}

} // namespace panel
