#pragma once
// The commercial information of selected orders: cost of their constructions by category, the
// saving the cutting optimiser achieves per profile against the catalogue waste, other
// spending, a total, a markup percentage and the price. The cutting runs on a worker thread;
// each profile's result is handed to the owner's thread through `profileDone`.

#include "platform/optimiser/optimiser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace orders {

struct CostRow {
    QString name;  // "Позиция"
    double value = 0; // "Стоимость"
};

struct CuttingRow {
    QString name;          // "Профиль"
    double price = 0;      // "Цена": cost price of a metre
    double metres = 0;     // "Количество": metres of the pieces
    double catalogueWaste = 0; // "%": the catalogue's waste percentage
    double achievedWaste = 0;  // "%": what the optimiser achieved
    double sum = 0;        // "Сумма": the saving
    bool done = false;
    // The saving against the catalogue waste; negative when the cutting wastes more.
    static double Saving(double catalogueWaste, double achievedWaste, double price, double metres) {
        return (catalogueWaste - achievedWaste) * price * metres / 100.0;
    }
};

struct ProductionBatch;

class CommercialInfo {
public:
    std::vector<CostRow> constructions;
    std::vector<CuttingRow> cutting;
    double spending = 0;
    bool useConstructions = true, useCutting = true, useSpending = true;

    double constructionsTotal() const;
    double cuttingTotal() const;
    double total() const;

    // The two linked edits: the one the user changed last drives the other. A text that is not
    // a number leaves the other edit as it was (nullopt).
    enum class Driver { Percent, Price };
    Driver driver = Driver::Percent;
    QString percentText = QStringLiteral("0");
    QString priceText;
    // Recomputes the driven edit from the driving one and the total; returns the new texts.
    void recompute();
    QString totalText() const;
};

// The pieces and bars of one cutting row.
struct CommercialCuttingProfile {
    std::vector<optimiser::Piece> pieces;
    std::vector<optimiser::StockBar> stock;
    int kerf = 4;
    int trim = 0;
};

// The goods row of a profile: its cost price (GOODP_IN) and waste percentage (MAT_RECYCLERS).
struct GoodsFigures {
    double price = 0;
    double waste = 0;
};

// Fills the two tables: the cost (value 2) of the first five report positions of the summed
// report table that have pieces (value 0), named by `positionNames`; one cutting row per profile
// entry found with its metres; `jobs` receives the pieces of each row as the production cutting
// cuts them (standard bars of the profile, kerf, trim).
void FillCommercialInfo(CommercialInfo& info, const std::array<std::array<double, 20>, 10>& orderRep,
                        const QStringList& positionNames, const ProductionBatch& profiles,
                        const std::function<GoodsFigures(const QString& name)>& goods, int kerf,
                        std::vector<CommercialCuttingProfile>& jobs);

// Cuts every profile of the information on a worker thread. `pieces[i]` are the piece lengths
// and quantities of cutting row i, `stock[i]` its bar lengths. Each finished row is posted to
// `receiver`'s thread, where `done(row index, metres, waste percent)` runs; `finished(error)`
// runs there at the end (empty error when all went well). Destroying the object cancels and
// waits for the worker, so nothing arrives after the window is gone.
class CommercialCutting {
public:
    using Profile = CommercialCuttingProfile;
    CommercialCutting() = default;
    ~CommercialCutting();
    void start(std::vector<Profile> profiles, QObject* receiver,
               std::function<void(int, double, double)> done, std::function<void(QString)> finished);
    // True until the receiver has been handed every result and the end, not only until the
    // worker stops: a caller that sees it false has all the rows.
    bool running() const { return running_->load(); }

private:
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace orders
