#pragma once
// Printing stored orders with the offer buffer's templates: the constructions of an order are
// loaded into the print slots of the buffer (never the user's own entries) and the buffer
// window's print runs over them without showing the window. The grouped offer, its variants, the
// "Спецификация" sheet, the product list, the "$" price and the mounting cost.

#include "bufferwindowstate.h"
#include "panel/currencysettings.h"

#include <QByteArray>
#include <functional>
#include <optional>
#include <vector>

namespace offers {

class OrderPrinting {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        app::Prompt& prompt;
        panel::OfferBuffer& buffer;
        DbConstructionStore& store;
        BufferPrinter* printer = nullptr;
        panel::CurrencySettings* currency = nullptr;      // the session's currencies
        std::function<void()> reloadCurrency;             // from the registry
        int baseCurrency = 0;                             // CfgBaseCurrency
        std::function<void(bool)> offerGroupVariant;      // the grouped offer's first alternative
    };
    explicit OrderPrinting(Services s) : s_(std::move(s)) {}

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
    std::optional<QByteArray> printOrder(long long orderId, const std::function<bool(BufferWindowState&)>& run,
                                         bool keepPages);

    Services s_;
};

} // namespace offers
