/*
 * Moves the order header between the form's controls and the shared values, and copies those
 * values out for reports. Dates travel as text, the assembler as a name and the client as an ID,
 * with 0 for none. Loading turns the name back into a key through the assemblers list, so that
 * list must be filled first.
 */
#include "panel/orderheader.h"

#include "platform/text/text.h"

namespace panel {

QString shortDateText(QDate d) {
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The first format that gives a valid date wins; nullopt when none fits.
std::optional<QDate> parseShortDate(const QString& text) {
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy"}) {
        QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(f));
        if (d.isValid()) {
            // Two-digit years are read as 19xx, so 05.03.24 becomes 1924 and then 2024, while
            // 05.03.75 stays 1975.
            if (d.year() < 1950)
                d = d.addYears(100);
            return d;
        }
    }
    return std::nullopt;
}

reports::OrderHeaderValues OrderHeaderVars::toReportValues() const {
    reports::OrderHeaderValues v;
    v.ActDate = ActDate;
    v.NoNakl = NONAKL;
    v.NoText = NoText;
    v.NoBill = NOBILL;
    v.CustomerTel = CUSTOMERTEL;
    v.CustomerAddr = CUSTOMERADDR;
    v.ClientID = ClientID;
    v.MenegerName = MENEGERNAME;
    v.ConstructName = CONSTRUCTNAME;
    v.ReadyDate = ReadyDate;
    return v;
}

QString OrderHeaderForm::assemblerName() const {
    if (!edit7Key)
        return {};
    for (const Assembler& a : assemblers)
        if (a.id == *edit7Key)
            return a.name;
    return {};
}

// Position, OfferConditions and DrawingConditions are left untouched in vars.
void OrderHeaderForm::SaveOfparamsToVars(OrderHeaderVars& vars) const {
    vars.ActDate = shortDateText(dt);
    vars.ClientID = Edit8Key.value_or(0);
    vars.CUSTOMERADDR = Edit11;
    vars.ReadyDate = td1;
    vars.CUSTOMERTEL = Edit14;
    vars.NONAKL = SpinEdit2 == 0 ? QString() : QString::number(SpinEdit2);
    vars.NoText = Edit2;
    vars.NOBILL = SpinEdit4 == 0 ? QString() : QString::number(SpinEdit4);
    vars.MENEGERNAME = edit44;
    vars.CONSTRUCTNAME = assemblerName();
}

void OrderHeaderForm::LoadOfParamsFromVars(const OrderHeaderVars& vars) {
    if (const auto d = parseShortDate(vars.ActDate))
        dt = *d;
    // Runs after the kept date so that the stored order's date replaces it; unreadable text leaves
    // dt alone.
    if (loadedFromOrder && !orderActDate.isEmpty()) {
        if (const auto d = parseShortDate(orderActDate))
            dt = *d;
    }
    if (vars.ReadyDate.isValid())
        td1 = vars.ReadyDate;
    // Without a clientExists callback any positive ID is accepted.
    if (vars.ClientID > 0 && (!clientExists || clientExists(vars.ClientID)))
        Edit8Key = vars.ClientID;
    else
        Edit8Key.reset();
    Edit11 = vars.CUSTOMERADDR;
    if (const auto n = text::parseInteger(vars.NONAKL); n && !vars.NONAKL.isEmpty())
        SpinEdit2 = int(*n);
    Edit2 = vars.NoText;
    if (const auto n = text::parseInteger(vars.NOBILL))
        SpinEdit4 = int(*n);
    Edit14 = vars.CUSTOMERTEL;
    edit44 = vars.MENEGERNAME;
    // The first match ignoring case is taken; an unknown name leaves no key, and a later save then
    // writes an empty name.
    edit7Key.reset();
    for (const Assembler& a : assemblers)
        if (a.name.compare(vars.CONSTRUCTNAME, Qt::CaseInsensitive) == 0) {
            edit7Key = a.id;
            break;
        }
}

void OrderHeaderForm::clientChosen(int id, const QString& tel, const QString& address) {
    if (id <= 0)
        return;
    Edit8Key = id;
    if (!tel.isEmpty())
        Edit14 = tel;
    if (!address.isEmpty())
        Edit11 = address;
}

} // namespace panel
