#pragma once
// The offer buffer window without its widgets: the list of buffered constructions with their
// check marks, the preview, deleting and clearing positions, the total price, printing the
// ticked positions, and saving them as a new order, a new calculation or into the current order.
// The offer browser also uses it without a window, as the print engine over stored orders loaded
// into the print slots.

#include "orderconstructionstore.h"
#include "panel/offerbuffer.h"
#include "panel/orderheader.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

// Prints buffer entries with a report template; the report centre does it in the program.
class BufferPrinter {
public:
    virtual ~BufferPrinter() = default;
    // With keepPages the prepared pages are returned (packed) instead of being shown.
    // selectionMode: the buffer window printing its own ticked positions (the print is dated today).
    virtual QByteArray print(const QString& templateName, const std::vector<int>& printSlots, bool keepPages,
                             bool selectionMode) = 0;

    // Labels: one per piece of each slot's construction, its part sizes handed out in turn.
    struct LabelPieces {
        int pieces = 0;   // labels: every part of every piece
        int products = 0; // what the construction counts as products (ZCOUNT)
        std::vector<std::pair<double, double>> parts; // height and width of each part
        // The order the construction belongs to, as its labels name it (empty: the print's header).
        QString orderNumber, customer;
    };
    virtual QByteArray printLabels(const QString& templateName, const std::vector<int>& printSlots,
                                   const std::vector<LabelPieces>& pieces, bool keepPages) = 0;
};

// The additional currency of the "$" total.
struct BufferRate {
    double Kurs = 1;
    bool MultKurs = true;
    QString SVALStr; // its sign, named after the price
};

class BufferWindowState {
public:
    struct Services {
        data::TDM& dm;
        data::TRMSRV& srv;
        base::Prompt& prompt;
        panel::OfferBuffer& buffer;
        DbConstructionStore& store;
        BufferPrinter* printer = nullptr;
        std::function<panel::OrderHeaderVars()> header;    // the order header form's values
        std::function<void(QDate)> readyDatePlanned;       // the planner's date back into the form
        std::function<BufferRate()> rate;                  // the additional currency
        std::function<int()> viewMode;                     // OffersViewMode: 0 orders, 1 calculations
        std::function<void(int)> setViewMode;
        std::function<QDate()> today;
        // Before the window prints its own positions: the header as the window shows it goes
        // into the report variables.
        std::function<void()> headerToReports;
        // After saving: the saved order's number into the header's "№ заказа".
        std::function<void(long long)> orderNumberSaved = {};
    };

    explicit BufferWindowState(Services services);

    // Window flags.
    bool BufferPrintMode = true;
    bool BufferAppendMode = false;
    bool BufferConfirmDelete = true;
    bool ItemSheetMode = false;
    bool AssemblyMode = false;
    bool SaveOfferPages = false;
    bool SingleConstructionPrice = false;
    QString Edit1; // "Примечание заказа"

    struct Line {
        QString text;
        bool checked = true;
    };
    const std::vector<Line>& lines() const { return lines_; }
    void setChecked(int row, bool on);
    int currentLine() const { return current_; }
    // The slots the print runs walk (grouprep); the browser fills it itself with BufferPrintMode off.
    std::vector<int> grouprep;
    // Pages kept by the last print with SaveOfferPages.
    QByteArray keptPages;

    void FormCreate();
    // The list box click: the preview shows the chosen slot.
    void ChPosA(int row);
    QImage preview() const { return preview_; }

    bool DeleteCurrA();
    bool ClearBufA();
    bool ClBuferTEMPA();

    bool BisnesOfferA();
    bool GroupConstrA();
    bool SpecA();
    bool ConstListA();
    // "$": the total price of the chosen positions; nullopt when nothing was shown.
    std::optional<double> Button1Click();

    // "Сохранить в заказы": the ID of the order the positions went into, nullopt when nothing was saved.
    std::optional<long long> SaveOfferA();
    std::optional<long long> SaveToCalcA();

    // Asks the window to close with OK (after clearing the buffer).
    std::function<void()> closeWindow;

private:
    bool choosePositions();
    void rebuildLines();
    void deleteAll();
    bool print(const QString& templateName);
    QDate now() const { return s_.today ? s_.today() : QDate::currentDate(); }

    Services s_;
    bool calculationMode_ = false;
    std::vector<Line> lines_;
    int current_ = -1;
    QImage preview_;
};

// The amount, pieces, area and units of a buffered or stored construction (r = lines of list 1:
// the amount is line r − 1 of list 8).
ConstructionTotals entryTotals(const std::array<QStringList, 10>& lists);

} // namespace orders
