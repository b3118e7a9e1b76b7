#include "panel/panelservices.h"

#include "data/settingsrows.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <QLoggingCategory>
#include <map>
#include <memory>

Q_LOGGING_CATEGORY(lcPanel, "ramoset.panel")

namespace panel {

void logRateChange(data::TRMSRV& srv, const pricing::RateAudit& audit) {
    srv.LogOfferChange(-1, -1, 5, QString(), QString(), audit.oldText, audit.newText, srv.ComputerName, 0);
}

void storeCostRates(data::SettingsTable& userconfig, const pricing::CostRates& rates) {
    for (int i = 0; i < pricing::kCostRateCount; ++i) {
        double v = rates[std::size_t(i)];
        data::UserCfgFloat(userconfig, 1601 + i, v, QStringLiteral("Расчет цены"),
                           pricing::costRateNames()[std::size_t(i)], QString(), true);
    }
}

pricing::CostRates loadCostRates(data::SettingsTable& userconfig) {
    pricing::CostRates rates{};
    for (int i = 0; i < pricing::kCostRateCount; ++i)
        data::UserCfgFloat(userconfig, 1601 + i, rates[std::size_t(i)], QStringLiteral("Расчет цены"),
                           pricing::costRateNames()[std::size_t(i)], QString(), false);
    return rates;
}

pricing::ReceiptCost latestReceipts(data::TRMSRV& srv) {
    auto prices = std::make_shared<std::map<int, double>>();
    // Stores that keep receipts in a second currency have CURZVALUE, the rate of the receipt.
    const auto read = [&](bool withRate) {
        prices->clear();
        fb::Statement s(srv.transaction(data::DbStore),
                        QStringLiteral("select inout.G_ID, inout.P, %1 from inout, invoices "
                                       "where inout.i_pid = invoices.id and invoices.toi in "
                                       "(select id from customers where upper(name) = :STORE) "
                                       "order by invoices.zdate desc, invoices.id desc")
                            .arg(withRate ? QStringLiteral("inout.CURZVALUE") : QStringLiteral("1")));
        s.bind("STORE", QStringLiteral("СКЛАД"));
        s.execute();
        while (s.next()) {
            if (s.isNull(0))
                continue;
            const int id = s.value(0).toInt();
            if (!prices->contains(id)) // newest first: the first one met is the latest receipt
                (*prices)[id] = s.value(1).toDouble() * s.value(2).toDouble();
        }
    };
    try {
        try {
            read(true);
        } catch (const std::exception&) {
            read(false);
        }
    } catch (const std::exception& e) {
        qCWarning(lcPanel) << "store receipts not read:" << e.what();
        prices->clear();
    }
    return [prices](int goodsId) -> std::optional<double> {
        const auto it = prices->find(goodsId);
        return it == prices->end() ? std::nullopt : std::optional<double>(it->second);
    };
}

} // namespace panel
