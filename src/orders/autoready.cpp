/*
 * Loads the readiness planning settings into plain fields and writes them back on confirmation.
 * The constructor takes a snapshot of the program-wide values; the caller edits the fields, and
 * BitBtn1Click copies them to those values first and then to the settings rows.
 */
#include "autoready.h"

#include "data/settingsrows.h"
#include "data/tdm.h"

namespace orders {

namespace {
const QString kGroup = QStringLiteral("Планирование готовности");
}

// Any non-zero number counts as on, and saving normalises it: a stored 2 is read as true and
// written back as 1.
TAutoReadyState::TAutoReadyState(data::TDM& dm, data::TRMSRV& srv) : dm_(dm), srv_(srv) {
    const data::SettingsValues& v = dm_.settings();
    autoPlan = v.CfgReadyAuto != 0;
    byArea = v.CfgReadyByArea != 0;
    byCount = v.CfgReadyByCount != 0;
    byOE = v.CfgReadyByOE != 0;
    saturday = v.CfgReadySaturday != 0;
    areaLimit = v.CfgReadyAreaLimit;
    countLimit = v.CfgReadyCountLimit;
    oeLimit = v.CfgReadyOELimit;
}

void TAutoReadyState::BitBtn1Click() {
    data::SettingsValues& v = dm_.settings();
    v.CfgReadyAuto = autoPlan ? 1 : 0;
    v.CfgReadyByArea = byArea ? 1 : 0;
    v.CfgReadyByCount = byCount ? 1 : 0;
    v.CfgReadyByOE = byOE ? 1 : 0;
    v.CfgReadySaturday = saturday ? 1 : 0;
    v.CfgReadyAreaLimit = areaLimit;
    v.CfgReadyCountLimit = countLimit;
    v.CfgReadyOELimit = oeLimit;
    // The table is declared before the batch, so it outlives the batch that refers to it.
    data::SettingsTable t = data::SettingsTable::userconfig(srv_);
    // One confirmation of the window: all eight rows or none.
    data::SettingsTable::Batch batch(t);
    data::UserCfgByte(t, 1500, v.CfgReadyAuto, kGroup, QStringLiteral("Авто"), {}, true);
    data::UserCfgByte(t, 1501, v.CfgReadyByArea, kGroup, QStringLiteral("По площади"), {}, true);
    data::UserCfgByte(t, 1502, v.CfgReadyByCount, kGroup, QStringLiteral("По количеству"), {}, true);
    data::UserCfgByte(t, 1503, v.CfgReadyByOE, kGroup, QStringLiteral("По ОЕ"), {}, true);
    data::UserCfgByte(t, 1504, v.CfgReadySaturday, kGroup, QStringLiteral(" Субота"), {}, true);
    data::UserCfgInt(t, 1505, v.CfgReadyAreaLimit, kGroup, QStringLiteral("Площадь"), {}, true);
    data::UserCfgInt(t, 1506, v.CfgReadyCountLimit, kGroup, QStringLiteral("К-во"), {}, true);
    data::UserCfgInt(t, 1507, v.CfgReadyOELimit, kGroup, QStringLiteral("ОЕ"), {}, true);
    // Reached only when all eight writes have returned; an exception before it leaves the batch
    // uncommitted.
    batch.commit();
}

} // namespace orders
