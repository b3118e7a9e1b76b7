#pragma once
// The order header of the construction being priced: the program-wide values that reports and
// saved orders read, and the header form's controls that the construction panel and the offer
// buffer window show. The two copy into each other.

#include "reports/reportvariables.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace panel {

struct OrderHeaderVars {
    QString ActDate;  // order date as short-date text
    QString NONAKL;   // order number, empty for 0
    QString NoText;   // text number
    int ClientID = 0; // 0 when none
    QDate ReadyDate;
    QString MENEGERNAME;   // free text
    QString CONSTRUCTNAME; // the assembler
    QString CUSTOMERADDR;
    QString CUSTOMERTEL;
    QString NOBILL; // workshop number, empty for 0
    // The construction panel's summary texts kept for the next construction.
    QString Position, OfferConditions, DrawingConditions;

    bool operator==(const OrderHeaderVars&) const = default;

    reports::OrderHeaderValues toReportValues() const;
};

// "dd.MM.yyyy", the program's short date.
QString shortDateText(QDate d);
std::optional<QDate> parseShortDate(const QString& text);

struct Assembler {
    int id = 0;
    QString name;
};

// The form's controls as values.
class OrderHeaderForm {
public:
    QDate dt;                    // "Дата заказа"
    int SpinEdit2 = 0;           // "№ заказа"
    QString Edit2;               // "№ текстовый"
    std::optional<int> Edit8Key; // "Заказчик": client ID
    QDate td1;                   // "Готовность"
    QString edit44;              // "Менеджер", free text
    std::optional<int> edit7Key; // "Укомплектовал": assembler ID
    QString Edit11;              // "Адрес"
    QString Edit14;              // "Телефон"
    int SpinEdit4 = 0;           // "Цех"

    std::vector<Assembler> assemblers; // the lookup list of edit7
    // Whether a client ID exists (the lookup shows nothing for one that does not).
    std::function<bool(int)> clientExists;

    // The construction comes from a stored order whose date wins over the kept one.
    bool loadedFromOrder = false;
    QString orderActDate;

    void SaveOfparamsToVars(OrderHeaderVars& vars) const;
    void LoadOfParamsFromVars(const OrderHeaderVars& vars);

    // A client picked in the dictionary: its key, and its telephone and address when not empty.
    void clientChosen(int id, const QString& tel, const QString& address);

    QString assemblerName() const;
};

} // namespace panel
