#include "commercialinfo.h"

#include "productionrun.h"
#include "platform/text/text.h"

#include <QMetaObject>
#include <cmath>

namespace orders {

double CommercialInfo::constructionsTotal() const {
    double sum = 0;
    for (const CostRow& r : constructions)
        sum += r.value;
    return sum;
}

double CommercialInfo::cuttingTotal() const {
    double sum = 0;
    for (const CuttingRow& r : cutting)
        sum += r.sum;
    return sum;
}

double CommercialInfo::total() const {
    return (useConstructions ? constructionsTotal() : 0.0) - (useCutting ? cuttingTotal() : 0.0) +
           (useSpending ? spending : 0.0);
}

QString CommercialInfo::totalText() const { return text::formatNumber(total(), 2); }

void CommercialInfo::recompute() {
    const double sum = total();
    if (driver == Driver::Percent) {
        const auto percent = text::parseNumber(percentText);
        if (percent)
            priceText = text::formatNumber((*percent / 100.0 + 1.0) * sum, 2);
    } else {
        const auto price = text::parseNumber(priceText);
        if (price && sum != 0)
            percentText = text::formatNumber(std::round((*price / sum - 1.0) * 10000.0) / 100.0);
    }
}

void FillCommercialInfo(CommercialInfo& info, const std::array<std::array<double, 20>, 10>& orderRep,
                        const QStringList& positionNames, const ProductionBatch& profiles,
                        const std::function<GoodsFigures(const QString& name)>& goods, int kerf,
                        std::vector<CommercialCuttingProfile>& jobs) {
    info.constructions.clear();
    info.cutting.clear();
    jobs.clear();
    for (size_t p = 0; p < 5 && p < orderRep.size(); ++p) {
        if (!(orderRep[p][0] > 0))
            continue;
        QString name = positionNames.value(int(p));
        if (name.isEmpty())
            name = QStringLiteral("Позиция №%1").arg(p + 1);
        info.constructions.push_back({name, orderRep[p][2]});
    }
    for (const BatchProfile& p : profiles.profiles) {
        CuttingRow row;
        row.name = p.name;
        const GoodsFigures g = goods ? goods(p.name) : GoodsFigures{};
        row.price = g.price;
        row.catalogueWaste = g.waste;
        row.metres = p.totalLength / 1000.0;
        info.cutting.push_back(row);
        CuttingSettings settings;
        settings.kerf = kerf;
        std::vector<CutPiece> pieces;
        for (const BatchPieceRow& r : p.rows)
            pieces.push_back({int(std::lround(r.length)), std::max(1, r.quantity), r.row});
        const CutProfile profile = p.profile ? p.profile->cut() : CutProfile{};
        const optimiser::Job job = MakeCuttingJob(pieces, profile, {}, settings);
        jobs.push_back({job.pieces, job.stock, job.settings.kerf, job.settings.trim});
    }
}

CommercialCutting::~CommercialCutting() {
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
}

void CommercialCutting::start(std::vector<Profile> profiles, QObject* receiver,
                              std::function<void(int, double, double)> done, std::function<void(QString)> finished) {
    if (worker_.joinable()) {
        cancel_.store(true);
        worker_.join();
    }
    cancel_.store(false);
    running_->store(true);
    QPointer<QObject> target(receiver);
    worker_ = std::thread([this, profiles = std::move(profiles), target, done, finished] {
        QString error;
        try {
            for (size_t i = 0; i < profiles.size() && !cancel_.load(); ++i) {
                optimiser::Job job;
                job.pieces = profiles[i].pieces;
                job.stock = profiles[i].stock;
                job.settings.kerf = profiles[i].kerf;
                job.settings.trim = profiles[i].trim;
                const optimiser::Result r = optimiser::solve(job, &cancel_);
                if (r.cancelled || cancel_.load())
                    break;
                const double metres = r.pieceLength / 1000.0;
                const double waste = r.wastePercent();
                const int row = static_cast<int>(i);
                if (target)
                    QMetaObject::invokeMethod(target, [done, row, metres, waste] { done(row, metres, waste); },
                                              Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        if (target && !cancel_.load())
            QMetaObject::invokeMethod(
                target,
                [finished, error, running = running_] {
                    running->store(false);
                    finished(error);
                },
                Qt::QueuedConnection);
        else
            running_->store(false);
    });
}

} // namespace orders
