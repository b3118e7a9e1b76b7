#include "pricing/pricegroupsettingsstore.h"

#include "data/tdm.h"
#include "data/trmsrv.h"
#include "platform/fb/fb.h"

namespace pricing {

DatabasePriceGroupSettingsStore::DatabasePriceGroupSettingsStore(data::TRMSRV& srv, data::TDM* dm,
                                                                 data::SettingsValues* values)
    : srv_(srv), dm_(dm), values_(values) {}

void DatabasePriceGroupSettingsStore::setProfileSystemsMont(int mont) {
    fb::Transaction& tr = srv_.transaction(data::DbGlobal);
    fb::execute(tr, QStringLiteral("UPDATE PROFSYS SET MONT = ?"), {QVariant(mont)});
    tr.commitRetaining();
    if (dm_ && dm_->profsys && dm_->profsys->active())
        dm_->profsys->refresh();
}

void DatabasePriceGroupSettingsStore::writeMountingMoney(const MountingMoney& m2, const MountingMoney& rm) {
    data::SettingsTable t = data::SettingsTable::userconfig(srv_);
    const auto write = [&t](int id, const QString& name, const MountingMoney& m) {
        t.write(id, QStringLiteral("Общие"), name, QString(),
                {{QStringLiteral("I1"), QVariant(m.flag ? 1 : 0)},
                 {QStringLiteral("F1"), QVariant(m.mount)},
                 {QStringLiteral("F2"), QVariant(m.dismount)}});
    };
    write(14, QStringLiteral("Монтаж по квадратным местрам"), m2);
    write(18, QStringLiteral("Монтаж по погонным метрам"), rm);
    if (values_) {
        values_->CfgMontageM2 = {quint8(m2.flag ? 1 : 0), m2.mount, m2.dismount};
        values_->CfgMontageRm = {quint8(rm.flag ? 1 : 0), rm.mount, rm.dismount};
    }
}

void DatabasePriceGroupSettingsStore::writeComponentMounting(const std::vector<ComponentMounting>& changed) {
    fb::Transaction& tr = srv_.transaction(data::DbGlobal);
    for (const ComponentMounting& c : changed)
        fb::execute(tr, QStringLiteral("UPDATE KOMPL SET MONT = ? WHERE ID = ?"),
                    {QVariant(c.mont), QVariant(c.id)});
    tr.commitRetaining();
    if (dm_ && dm_->kompl && dm_->kompl->active())
        dm_->kompl->refresh();
}

MountingMoney mountingMoneyOf(const data::MontageRate& rate) {
    return {rate.flag != 0, rate.mount, rate.dismount};
}

} // namespace pricing
