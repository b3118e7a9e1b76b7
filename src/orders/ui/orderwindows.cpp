#include "orders/ui/orderwindows.h"

#include "base/prompt.h"
#include "components/ui/dictionarywindow.h"
#include "data/tdm.h"
#include "orders/browsercommon.h"
#include "orders/ui/bufferwindow.h"
#include "panel/ui/orderheaderwindow.h"
#include "reports/reportcentre.h"
#include "reports/ui/reportpreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>

namespace orders {

OrderWindows::OrderWindows(Services s) : s_(std::move(s)) {
    store_ = std::make_unique<DbConstructionStore>(s_.srv);
    printer_ = std::make_unique<ReportBufferPrinter>(s_.reports, s_.vars, s_.buffer);
    const auto show = [this](const report::PreparedReport& pages) {
        if (s_.showReport) {
            s_.showReport(pages);
            return;
        }
        reports::ReportPreview preview(pages, QApplication::activeWindow());
        preview.exec();
    };
    printer_->show = show;
    OrderPrinting::Services ps{s_.dm, s_.srv, s_.prompt, s_.buffer, *store_, printer_.get(), nullptr, {}, 0, {}, {}, {}, {}};
    ps.currency = s_.currency;
    ps.reloadCurrency = s_.reloadCurrency;
    ps.baseCurrency = s_.dm.settings().CfgBaseCurrency;
    ps.offerGroupVariant = [this](bool on) { s_.reports.OfferGroupVariant = on ? 1 : 0; };
    ps.panelsEnabled = [this](bool on) {
        if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()); b && b->panels)
            b->panels(on);
    };
    ps.showCollected = show;
    ps.vars = &s_.vars;
    ps.priceIntoBuffer = s_.priceIntoBuffer;
    if (s_.partSizes)
        ps.partSizes = [this](long long orderId, long long constructionId) {
            return s_.partSizes(orderId, constructionId, store_->model(constructionId));
        };
    printing_ = std::make_unique<OrderPrinting>(std::move(ps));
    OrderFileExchange::Services fs{s_.dm, s_.srv, s_.prompt, *store_, {}, {}, nullptr, {}, {}, {}};
    fs.offerPages = [this](long long orderId) { return printing_->offerPages(orderId).value_or(QByteArray()); };
    fs.showPages = [](const QByteArray& pages) {
        try {
            const report::PreparedReport r = reports::TReportsF::UnpackPreparedPages(pages);
            if (r.pages.empty())
                return false;
            reports::ReportPreview preview(r, QApplication::activeWindow());
            preview.exec();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    fs.recalc = s_.recalc;
    fs.viewMode = s_.viewMode;
    fs.keepStoredModel = [] { return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier); };
    files_ = std::make_unique<OrderFileExchange>(std::move(fs));
}

OrderWindows::~OrderWindows() = default;

BufferWindowState::Services OrderWindows::bufferServices(panel::OrderHeaderForm& form) {
    BufferWindowState::Services bs{s_.dm, s_.srv, s_.prompt, s_.buffer, *store_, printer_.get(), {}, {},
                                   {},    {},     {},        {},        {}};
    bs.header = [this, &form] {
        panel::OrderHeaderVars v = s_.header ? *s_.header : panel::OrderHeaderVars{};
        form.SaveOfparamsToVars(v);
        if (s_.header)
            *s_.header = v;
        return v;
    };
    bs.readyDatePlanned = [&form](QDate d) { form.td1 = d; };
    bs.orderNumberSaved = [&form](long long number) { form.SpinEdit2 = int(number); };
    bs.headerToReports = [this, header = bs.header] {
        header();
        s_.vars.RebuildFixedBlock();
    };
    bs.rate = [c = s_.currency] { return c ? BufferRate{c->Kurs, c->MultKurs, c->SVALStr} : BufferRate{}; };
    bs.viewMode = s_.viewMode;
    bs.setViewMode = s_.setViewMode;
    return bs;
}

void OrderWindows::runBufferWindow(QWidget* parent, bool append) {
    // The order header panels of the window show the header the panels share.
    panel::OrderHeaderForm form;
    if (s_.header)
        form.LoadOfParamsFromVars(*s_.header);
    panel::OrderHeaderWindow header(form);
    header.clients = [this] { return s_.dm.ClientNames(); };
    if (s_.pickClient)
        header.pickClient = [this, parent]() -> std::optional<std::tuple<int, QString, QString>> {
            const auto c = chosenClient(s_.dm, s_.pickClient(parent));
            if (!c)
                return std::nullopt;
            return std::tuple{c->id, c->tel, c->address};
        };
    BufferWindowState state(bufferServices(form));
    {
        BufferWindow window(state, &header, parent);
        state.BufferAppendMode = append;
        window.exec();
        header.fromControls();
    }
    // The header is the one the panels share: what was typed here is there for the open panel and
    // the next construction.
    if (s_.header) {
        form.SaveOfparamsToVars(*s_.header);
        try {
            s_.buffer.keepHeader(*s_.header);
        } catch (const std::exception& e) {
            s_.prompt.error(QString::fromUtf8(e.what()));
        }
    }
    s_.dm.offersApplyUpdates();
}

void OrderWindows::showBuffer(QWidget* parent) {
    runBufferWindow(parent, false);
}

std::vector<long long> OrderWindows::selectedOrders() {
    std::vector<long long> ids;
    dataset::DataSet& o = *s_.dm.offers;
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()))
        forEachSelected(o, b->selection(), [&] { ids.push_back(currentOrderId(o)); });
    if (ids.empty() && currentOrderId(o))
        ids.push_back(currentOrderId(o));
    return ids;
}

void OrderWindows::run(const QString& action) {
    QWidget* parent = QApplication::activeWindow();
    if (action == QStringLiteral("AddConstA")) {
        if (!currentOrderId(*s_.dm.offers)) {
            s_.prompt.error(kNoOrder);
            return;
        }
        runBufferWindow(parent, true);
        return;
    }
    if (action == QStringLiteral("OfToBufA")) {
        printing_->OfToBufA();
        return;
    }
    if (action == QStringLiteral("SaveOffersA")) {
        QFileDialog dialog(parent, QStringLiteral("Сохранить"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("Ramoset Offers files (*.rmo)"));
        dialog.setDefaultSuffix(QStringLiteral("rmo"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        files_->SaveOffersA(dialog.selectedFiles().front(), selectedOrders());
        return;
    }
    if (action == QStringLiteral("LoadOfferA")) {
        const QStringList files = QFileDialog::getOpenFileNames(parent, QStringLiteral("Загрузить"), QString(),
                                                                QStringLiteral("Ramoset Offers files (*.rmo)"));
        if (files.isEmpty())
            return;
        files_->LoadOfferA(files);
        return;
    }
    if (action == QStringLiteral("ViewCurOfferA"))
        printing_->ViewCurOfferA();
    else if (action == QStringLiteral("ViewCurOffer1A"))
        printing_->ViewCurOffer1A();
    else if (action == QStringLiteral("ViewOffersPA"))
        printing_->ViewOffersPA();
    else if (action == QStringLiteral("USDA"))
        printing_->USDA(false);
    else if (action == QStringLiteral("USDCA"))
        printing_->USDA(true);
    else if (action == QStringLiteral("BSpecA"))
        printing_->BSpecA();
    else if (action == QStringLiteral("MontCostA"))
        printing_->MontCostA();
    else if (action == QStringLiteral("ManListOfConstrA"))
        printing_->ManListOfConstrA();
    else if (action == QStringLiteral("GroupConstrA"))
        printing_->GroupConstrA();
    else if (action == QStringLiteral("MainListOfConstr1A"))
        printing_->MainListOfConstr1A(selectedOrders());
    else if (action == QStringLiteral("ConstrLabelsA"))
        printing_->ConstrLabelsA(selectedOrders());
    else if (action == QStringLiteral("CustDocuments") || action == QStringLiteral("CustDocuments1"))
        printing_->CustDocuments(action == QStringLiteral("CustDocuments"));
    else if (action == QStringLiteral("PrintOfferA"))
        printing_->PrintOfferA(selectedOrders());
}

} // namespace orders
