#pragma once
// Printing stored orders with the offer buffer's templates: the constructions of an order are
// loaded into the print slots of the buffer (never the user's own entries) and the buffer
// window's print runs over them without showing the window. The grouped offer, its variants, the
// "Спецификация" sheet, the product list, the "$" price and the mounting cost.

#include "browsercommon.h"
#include "bufferwindowstate.h"
#include "pricing/currencysettings.h"
#include "platform/report/preparedreport.h"
#include "reports/reportvariables.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orders {

class OrderPrinting {
public:
    // Parts of the production drawing set that other windows supply: each appends its pages for
    // the orders to the collected report. A part left unset is left out of the set.
    using DrawingPart =
        std::function<void(const std::vector<long long>& orderIds, report::PreparedReport& into)>;
    struct DrawingSetParts {
        DrawingPart profileRequest; // the production transfer window's profile request
        DrawingPart waybill;        // the combined waybill
        DrawingPart glassList;      // the browser's glass list (Panes)
        DrawingPart calculation;    // the browser's calculation print
        DrawingPart drawings;       // the construction drawings of the production run
        std::function<void()> finished{}; // the set is done (also when it failed): what the parts kept goes
    };
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        panel::OfferBuffer& buffer;
        DbConstructionStore& store;
        BufferPrinter* printer = nullptr;
        pricing::CurrencySettings* currency = nullptr; // the session's currencies
        std::function<void()> reloadCurrency;        // from the registry
        int baseCurrency = 0;                        // CfgBaseCurrency
        std::function<void(bool)> offerGroupVariant; // the grouped offer's first alternative
        // The browser's panels are switched off while a print of several orders runs.
        PanelSwitch panelsEnabled;
        // Shows pages collected from several prints (empty ones are not shown).
        std::function<void(const report::PreparedReport&)> showCollected;
        DrawingSetParts drawingSet;
        // The report variables whose fixed block takes each printed order's header.
        reports::ReportVariables* vars = nullptr;
        // Height and width of each part of a stored construction, from its recalculation; without
        // it a label takes the construction's overall size.
        std::function<std::vector<std::pair<double, double>>(long long orderId, long long constructionId)>
            partSizes{};
        // "В буфер": prices a stored construction of the order through the construction panel into
        // the next buffer entry, as the panel's own "В буфер" does; false when it was not added.
        std::function<bool(long long orderId, const QByteArray& model)> priceIntoBuffer{};
    };
    explicit OrderPrinting(Services s) : s_(std::move(s)) {}
    // Where the production window and the combined waybill hand in their parts of the drawing set.
    DrawingSetParts& drawingSet() { return s_.drawingSet; }

    // Loads the constructions of an order into the slots from `firstSlot` up; refused with a
    // message when they would run past slot -1 into the user's buffer.
    std::optional<std::vector<int>> OfferToBuf(long long orderId, int firstSlot = -248);
    void LoadConstrToBuf(long long constructionId, int slot);

    // "Просмотр": the grouped offer of the current order, shown; with keepPages its pages returned.
    std::optional<QByteArray> ViewCurOfferA(bool keepPages = false);
    std::optional<QByteArray> offerPages(long long orderId);
    bool ViewCurOffer1A();
    bool BSpecA();
    bool GroupConstrA();
    bool ManListOfConstrA();

    // A row of a print run: the slot, the construction and its order.
    struct PrintRow {
        int slot = 0;
        long long constructionId = 0;
        long long orderId = 0;
    };
    // The constructions of several orders one after the other from slot -248 up; refused with a
    // message when they would run past slot -1.
    std::optional<std::vector<PrintRow>> OfferSToBuf(const std::vector<long long>& orderIds);
    // "Список изделий" of every order, joined in one preview.
    std::optional<report::PreparedReport> MainListOfConstr1A(const std::vector<long long>& orderIds);
    // "Этикетки на изделия": one label per piece of the constructions of the orders.
    bool ConstrLabelsA(const std::vector<long long>& orderIds);
    // "Дополнительные документы" of the current order: the first set (withSender) or the second.
    bool CustDocuments(bool withSender);
    // "Подготовить чертежи": the production drawing set of the orders in one preview.
    std::optional<report::PreparedReport> PrintOfferA(const std::vector<long long>& orderIds);
    // "Для производства": the offer in the base currency at rate 1; the currencies come back from
    // the registry also when printing fails.
    bool ViewOffersPA();
    // "$" of the order or (single) of the current construction only.
    std::optional<double> USDA(bool single = false);
    std::optional<double> MontCostA();
    // "В буфер": the current order's constructions as new buffer entries, from what is stored for
    // them (lists, picture, materials, report values, model); the order stays as it is.
    bool OfToBufA();

private:
    BufferWindowState headlessWindow();
    std::vector<BufferPrinter::LabelPieces> labelPieces(const std::vector<PrintRow>& rows);
    bool printLabels(const QString& templateName, const std::vector<PrintRow>& rows);
    // The order's header in the report variables while the returned guard lives.
    std::unique_ptr<reports::OrderHeaderForPrint> orderHeader(long long orderId);
    void append(report::PreparedReport& collected, const QByteArray& packed);
    std::optional<QByteArray> printOrder(long long orderId,
                                         const std::function<bool(BufferWindowState&)>& run, bool keepPages);

    Services s_;
};

} // namespace orders
