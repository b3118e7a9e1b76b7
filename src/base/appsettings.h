#pragma once
// The per-user, per-firm settings the main window keeps in the registry: order-header defaults,
// offer texts, currencies, the offer browser's view options, group discounts and markups, and the
// catalogue's continuous-mullion option.

#include <QString>
#include <array>

namespace settings {
class Registry;
}

namespace base {

struct AppSettings {
    QString owntel;
    QString Telef;
    QString Rules;
    QString remark;
    QString NoBill = QStringLiteral("0");
    QString nonakl = QStringLiteral("0");
    QString notext;
    double Kurs = 1.0;
    int MultKurs = 1;
    QString SVALStr;
    double DKurs = 1.0;
    int DMultKurs = 1;
    QString DSVALStr;
    QString DSDSC;
    bool VertI = false;
    QString Manager;
    QString Construct;
    QString FltFld;
    QString FltVle;
    int ColCountInOffers = 3;
    // The offer browser's options; these are their values until the registry says otherwise.
    int ViewByReady = 1;
    int ShowPDays = 10;
    int ViewQTY = 1;
    int StartFromCurrent = 1;
    std::array<int, 6> GroupDiscounts{}; // "GR1".."GR6"
    std::array<int, 6> GroupMarkups{};   // "GI1".."GI6"
};

// "\Software\K\Ramoset_1_" + client number: where the settings are kept.
QString appSettingsKey(int clientNumber);
// "\Software\K\Ramoset" + client number: the key older versions kept them in.
QString olderAppSettingsKey(int clientNumber);

// Resets the values that are not carried over between loads, then reads the older key when it
// exists, else the current key. Texts that do not convert take the value's fallback.
void LoadParams(AppSettings& s, const settings::Registry& registry, int clientNumber, int cfgBaseCurrency);
// Removes the older key and writes every value into the current key.
void SaveParams(const AppSettings& s, settings::Registry& registry, int clientNumber);

} // namespace base
