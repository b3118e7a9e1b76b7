/*
 * Resolves the names used in report texts to the text to print, from named variables, from the
 * cells of offer, pane, material, waybill and drawing lists, and from lines composed on request. A
 * full SetReportVariables builds a fixed block whose order matters, since later code writes into
 * it by position; prints append entries behind that block and a call with false cuts them off
 * again. The lookup functions try their sources in a set order, and an unset optional lets the
 * next source be tried, while an empty string counts as an answer. Row cursors come from the
 * caller or live in ProfileRequisition and ConstructionLabelRun, which have to be positioned
 * before values are read.
 */
#include "reports/reportvariables.h"

#include "data/settingsrows.h"
#include "reports/scriptfunctions.h"
#include "platform/text/floatformat.h"
#include "pricing/money.h"
#include "platform/text/text.h"

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Reports are read by people used to the decimal comma.
constexpr QChar kReportDecimalSeparator = u',';

// A row outside the list reads as empty text, so a name whose value is missing still prints as
// nothing.
QString at(const QStringList& list, qsizetype row) {
    return row >= 0 && row < list.size() ? list[row] : QString();
}

// The pointer refers into lists and is usable only as long as that object lives unchanged.
const QStringList* listAt(const OfferValueLists& lists, qsizetype l) {
    return l >= 0 && l < qsizetype(lists.size()) ? &lists[size_t(l)] : nullptr;
}

// Unlike at(), this keeps a missing row (no value) apart from a cell that is there but empty;
// callers choose their own substitute, such as "" or "0".
std::optional<QString> rowOf(const OfferValueLists& lists, qsizetype l, qsizetype row) {
    const QStringList* list = listAt(lists, l);
    if (!list || row < 0 || row >= list->size())
        return std::nullopt;
    return (*list)[row];
}

// A code without a case gives no sign at all, so the VC variable is then empty.
QString currencySign(int baseCurrency) {
    switch (baseCurrency) {
    case 0:
        return QStringLiteral("€");
    case 1:
        return QStringLiteral("$");
    case 2:
        return QStringLiteral("грн.");
    default:
        return {};
    }
}

} // namespace

// An empty folder means the current directory; an empty result means there is no logo, which
// SetReportVariables turns into an empty LOGO variable.
QString firmLogoFile(const QString& folder) {
    // The file is named "logo.bmp" on systems that ignore case; take any spelling here.
    const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
    // The exact lower-case spelling is asked for first, so it wins when a case-sensitive folder
    // holds several spellings.
    const QStringList found = dir.entryList({QStringLiteral("logo.bmp")}, QDir::Files | QDir::CaseSensitive);
    if (!found.isEmpty())
        return dir.filePath(found.front());
    for (const QString& name : dir.entryList(QDir::Files))
        if (name.compare(QStringLiteral("logo.bmp"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

// Only the inputs change here. RekV and VC are stored as finished texts, so they follow the new
// settings at the next full SetReportVariables with these inputs, and RekV only when
// FirmRequisitesText is empty.
void ReportVariableInputs::applySettings(const data::SettingsValues& settings) {
    CfgRequisites = settings.CfgRequisites;
    CfgBaseCurrency = settings.CfgBaseCurrency;
}

// The comma is fixed and does not follow the system locale, unlike the separators of
// calculationAmountText and rateMultiplierText.
QString reportFloatText(double value) {
    return text::formatFloatGeneral(value, kReportDecimalSeparator);
}

QString calculationAmountText(double amount) {
    // The system's decimal point and always three decimals: the printout's quantity column is
    // right-aligned, and "6" over "5.848" over "10.5" did not line up at the point.
    const QString point = QLocale().decimalPoint();
    // Rounds to thousandths before formatting: 5.8476 becomes 5.848. A tiny negative such as
    // -0.0004 rounds to negative zero, which the next line replaces by plain zero so that no minus
    // sign can appear.
    const double v = std::nearbyint(amount * 1000) / 1000;
    return text::formatNumber(v == 0 ? 0.0 : v, 3, point.isEmpty() ? u'.' : point.front());
}

// Text that is not a finite number is handed back untouched, so a remark typed in place of an area
// still prints.
QString reportAreaText(const QString& stored) {
    const auto v = text::parseNumber(stored.trimmed());
    if (!v || !std::isfinite(*v))
        return stored;
    // The separator already in the text is kept, a comma taking precedence over a point; a whole
    // number has none to copy and takes the system's. "1,23456" thus rounds to 1.235 and is
    // written with a comma.
    const QChar sep = stored.contains(u',')   ? u','
                      : stored.contains(u'.') ? u'.'
                                              : pricing::systemDecimalSeparator();
    const double r = std::nearbyint(*v * 1000) / 1000;
    return text::formatNumber(r == 0 ? 0.0 : r, -1, sep);
}

QString reportDateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The factor is what a base amount is multiplied by. With multiply set the rate is used as it is;
// otherwise it divides, so a rate of 40 gives 1 / 40 = 0.025. A rate that cannot be used gives 1,
// which leaves the money unchanged.
double offerCurrencyFactor(double rate, quint8 multiply) {
    if (multiply)
        return std::isfinite(rate) ? rate : 1.0;
    if (rate == 0 || !std::isfinite(rate))
        return 1;
    // A divisor close enough to zero overflows the quotient to infinity even though the rate
    // itself passed the test above.
    const double m = 1.0 / rate;
    return std::isfinite(m) ? m : 1.0;
}

// The printed counterpart of offerCurrencyFactor: dividing by 40 is shown as the multiplier 0.025,
// and a divisor that is zero or not finite as "1", matching the factor used for the money.
QString rateMultiplierText(double rate, quint8 multiply) {
    // The rate stands beside the document's money, so it takes the money's decimal separator.
    if (multiply)
        return text::formatFloatGeneral(rate, pricing::systemDecimalSeparator());
    if (rate == 0 || !std::isfinite(rate))
        return QStringLiteral("1");
    const double m = 1.0 / rate;
    return std::isfinite(m) ? text::formatFloatGeneral(m, pricing::systemDecimalSeparator())
                            : QStringLiteral("1");
}

QString moneyInOfferCurrency(const QString& money, double factor) {
    // The early return keeps the stored text character for character; going through a number and
    // back could change its formatting.
    if (factor == 1)
        return money;
    const auto v = text::parseNumber(money.trimmed());
    // Cells holding words or nothing pass through, so the caller can run whole columns through
    // this function without checking them first.
    if (!v || !std::isfinite(*v))
        return money;
    return pricing::formatMoneyValue(*v * factor, money.contains(u',') ? u',' : u'.');
}

// Works on a copy and leaves the caller's lists in the base currency. Fewer than nine lists are
// returned as they are, because column 8 is indexed below. Converting a result again would apply
// the factor twice.
OfferValueLists offerListsInCurrency(const OfferValueLists& lists, double factor) {
    OfferValueLists out = lists;
    if (factor == 1 || out.size() < 9)
        return out;
    // Rows are counted on the description column, as the prints count them.
    const qsizetype n = out[1].size();
    // The bounds matter on both sides. Rows 0 to 2 stay as they are, and column 7 carries values
    // behind row n - 1 that are not money: groupedConstructionVariables reads the area at row n
    // and further values at n + 1, n + 2 and n + 7, which must not be multiplied.
    for (qsizetype row = 3; row < n; ++row) {
        if (row == 4) // the bead row has no money
            continue;
        for (const int column : {4, 6, 7, 8})
            if (row < out[std::size_t(column)].size())
                out[std::size_t(column)][row] = moneyInOfferCurrency(out[std::size_t(column)][row], factor);
    }
    return out;
}

// Price of one piece, to the hundredth and with the separator of the total: "100,00" for "3"
// pieces gives 33.333..., then "33,33".
QString piecePriceText(const QString& total, const QString& quantity) {
    const auto t = text::parseNumber(total.trimmed());
    const auto q = text::parseNumber(quantity.trimmed());
    // Written as a negated comparison so that a quantity that is not a number is refused together
    // with zero and negative ones; the result is then empty text.
    if (!t || !q || !(*q > 0))
        return {};
    const QChar sep = total.contains(u',') ? u',' : u'.';
    return text::formatNumber(std::nearbyint(*t / *q * 100) / 100, 2, sep);
}

namespace {

// The words of a currency's units and hundredths in the forms for 1, 2..4 and 5 or more.
struct CurrencyWords {
    bool masculine = false; // "один евро", while the library's tables count "одна гривна"
    QString unit[3];
    QString hundredth[3];
};

// Returns the index into the word arrays of CurrencyWords and expects n not to be negative. 21
// gives 0, 22 gives 1 and 25 gives 2.
int pluralForm(long long n) {
    const long long tens = n % 100, last = n % 10;
    // The teens go first because their last digit would mislead: 11 ends in 1 and 112 in 2, yet
    // both take the third form.
    if (tens >= 11 && tens <= 14)
        return 2;
    return last == 1 ? 0 : last >= 2 && last <= 4 ? 1 : 2;
}

// Euro and dollar by their signs or names are written out; any other currency keeps the sign the
// firm typed ("грн." and "коп." when there is none). The number takes the currency's gender: the
// hryvnia and other names ending in "а" (крона, лира) are feminine ("одна", "две"), the rouble,
// euro, dollar and the rest masculine ("один", "два").
CurrencyWords currencyWords(const QString& currency) {
    const QString c = currency.trimmed().toUpper();
    if (c == QStringLiteral("€") || c == QStringLiteral("EUR") || c == QStringLiteral("EURO") ||
        c == QStringLiteral("ЕВРО"))
        return {true,
                {QStringLiteral("евро"), QStringLiteral("евро"), QStringLiteral("евро")},
                {QStringLiteral("евроцент"), QStringLiteral("евроцента"), QStringLiteral("евроцентов")}};
    if (c == QStringLiteral("$") || c == QStringLiteral("USD"))
        return {true,
                {QStringLiteral("доллар"), QStringLiteral("доллара"), QStringLiteral("долларов")},
                {QStringLiteral("цент"), QStringLiteral("цента"), QStringLiteral("центов")}};
    // The same sign fills all three forms, so callers can index by pluralForm without knowing
    // whether the currency is written out.
    const QString sign = currency.trimmed().isEmpty() ? QStringLiteral("грн.") : currency.trimmed();
    return {currencyIsMasculine(sign),
            {sign, sign, sign},
            {QStringLiteral("коп."), QStringLiteral("коп."), QStringLiteral("коп.")}};
}

} // namespace

QString amountInWordsText(double amount, const QString& currency) {
    const CurrencyWords words = currencyWords(currency);
    // Rounding comes before the split into whole and hundredths, so a carry reaches the whole
    // part: 1.999 becomes 2.00 and reads as 2 and 0, not as 1 and 100.
    const double rounded = std::nearbyint(std::abs(amount) * 100) / 100;
    const auto whole = static_cast<long long>(std::trunc(rounded));
    // The difference has to be rounded, not cut off: 1.15 - 1 is stored as 0.1499999..., and
    // truncating a hundred times that would give 14.
    const auto hundredths = static_cast<long long>(std::nearbyint((rounded - double(whole)) * 100));
    // The sign depends on the rounded amount as well, so -0.004 reads as zero without a minus.
    QString s = amount < 0 && rounded > 0 ? QStringLiteral("минус ") : QString();
    const QString number = RussianNumberWords(whole, words.masculine).trimmed();
    // An empty number is replaced by the word for zero, which also guarantees that the text has a
    // first character to capitalise below.
    s += number.isEmpty() ? QStringLiteral("ноль") : number;
    s += u' ' + words.unit[pluralForm(whole)] + u' ' + QString::number(hundredths) + u' ' +
         words.hundredth[pluralForm(hundredths)];
    s[0] = s[0].toUpper();
    return s;
}

namespace {

// Goes through value(), which falls back on offerHeaderLineValue, the caller of this function.
// That cannot loop as long as the names asked for here are not themselves composed lines.
QString variableText(const ReportVariables& vars, const char* name) {
    return vars.value(QString::fromLatin1(name)).value_or(QString()).trimmed();
}

} // namespace

// Composes a line from the variables as they stand at the moment of the call, so later changes to
// the header show without a rebuild. A known line with nothing to say is empty text; any other
// name gives no value. ReportVariables::value asks here last, so a stored variable of the same
// name wins.
std::optional<QString> offerHeaderLineValue(const ReportVariables& vars, const QString& name) {
    const QString upper = name.toUpper();
    if (upper == QStringLiteral("CUSTOMERLINE")) {
        QStringList parts;
        for (const char* n : {"CustName", "CustAddr"})
            if (const QString v = variableText(vars, n); !v.isEmpty())
                parts << v;
        if (const QString tel = variableText(vars, "CustTel"); !tel.isEmpty())
            parts << QStringLiteral("тел. ") + tel;
        return parts.isEmpty() ? QString() : QStringLiteral("Заказчик: ") + parts.join(QStringLiteral(", "));
    }
    if (upper == QStringLiteral("ORDERLINE")) {
        // "Заказ № 15 от 17.12.2026"; an offer not yet numbered is "Заказ от 17.12.2026".
        const QString number = (variableText(vars, "NoNakl") + u' ' + variableText(vars, "NoText")).trimmed();
        const QString date = variableText(vars, "ActDate");
        QString line = QStringLiteral("Заказ");
        if (!number.isEmpty())
            line += QStringLiteral(" № ") + number;
        if (!date.isEmpty())
            line += QStringLiteral(" от ") + date;
        return line;
    }
    if (upper == QStringLiteral("CURRENCYLINE")) {
        // The rate as the user typed it and what it does ("курс 40 (деление)"); without the
        // currencies of a rebuild, the multiplier of the variables.
        const std::optional<ReportCurrency>& currency = vars.currency();
        // A rate that changes nothing is left out: 1 when multiplying, and 0, 1 or a non-finite
        // number when dividing, the cases where offerCurrencyFactor also yields 1.
        const auto typed = [](double rate, quint8 multiply) {
            if (multiply ? rate == 1 : (rate == 0 || rate == 1 || !std::isfinite(rate)))
                return QString();
            return QStringLiteral(", курс ") + text::formatFloatGeneral(rate, pricing::systemDecimalSeparator()) +
                   (multiply ? QStringLiteral(" (умножение)") : QStringLiteral(" (деление)"));
        };
        QStringList parts;
        if (const QString offer = variableText(vars, "DSVALStr"); !offer.isEmpty()) {
            const QString rate = variableText(vars, "DSVALKURS");
            parts << QStringLiteral("Валюта предложения: ") + offer +
                         (currency ? typed(currency->DKurs, currency->DMultKurs)
                          : rate.isEmpty() || rate == QStringLiteral("1") ? QString()
                                                                          : QStringLiteral(", курс ") + rate);
        }
        // The capital letter depends on whether the offer currency was written first, because the
        // two parts are joined into one sentence with a semicolon.
        if (const QString extra = variableText(vars, "SVALStr"); !extra.isEmpty()) {
            const QString rate = variableText(vars, "SVALKURS");
            parts << (parts.isEmpty() ? QStringLiteral("Дополнительная валюта: ")
                                      : QStringLiteral("дополнительная валюта: ")) +
                         extra +
                         (currency          ? typed(currency->Kurs, currency->MultKurs)
                          : rate.isEmpty() ? QString()
                                           : QStringLiteral(", курс ") + rate);
        }
        return parts.join(QStringLiteral("; "));
    }
    return std::nullopt;
}

// Names match in any case and the first match wins, so a duplicate added later stays hidden. When
// nothing matches, value keeps what the caller had in it.
bool ReportVariables::GetReportParam(const QString& name, QString& value) const {
    for (qsizetype i = 0; i < ReportVarNames.size(); ++i)
        if (ReportVarNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            value = at(ReportVarValues, i);
            return true;
        }
    return false;
}

std::optional<QString> ReportVariables::value(const QString& name) const {
    QString v;
    if (GetReportParam(name, v))
        return v;
    return offerHeaderLineValue(*this, name);
}

// Appends without looking for an existing name. The two lists are tied together by index alone and
// need equal lengths here, or the value lands beside another name; set() is the one that replaces.
void ReportVariables::add(const QString& name, const QString& value) {
    ReportVarNames << name;
    ReportVarValues << value;
}

void ReportVariables::set(const QString& name, const QString& value) {
    for (qsizetype i = 0; i < ReportVarNames.size(); ++i)
        if (ReportVarNames[i].compare(name, Qt::CaseInsensitive) == 0) {
            // The value list may be shorter than the name list, so it is padded with empty texts
            // up to the index before the assignment.
            while (ReportVarValues.size() <= i)
                ReportVarValues << QString();
            ReportVarValues[i] = value;
            return;
        }
    add(name, value);
}

// Lookups ignore case and go on working; only code that compares the stored names directly sees a
// difference.
void ReportVariables::UppercaseReportVariableNames() {
    for (QString& n : ReportVarNames)
        n = n.toUpper();
}

// With Rebuild the whole block is made anew from the inputs, which are kept for RebuildFixedBlock.
// Without it only the entries behind the base are dropped and the inputs are not read; values
// changed inside the base stay changed.
void ReportVariables::SetReportVariables(bool Rebuild, const ReportVariableInputs& in) {
    if (!Rebuild) {
        // The list can be shorter than the recorded base, and resizing to the base itself would
        // then add blank names.
        const qsizetype base = std::min<qsizetype>(baseCount_, ReportVarNames.size());
        ReportVarNames.resize(base);
        ReportVarValues.resize(std::min<qsizetype>(base, ReportVarValues.size()));
        return;
    }
    if (&in != &inputs_)
        inputs_ = in;
    // From here until the block is complete there is no base, so an exception from headerNow or
    // currencyNow leaves an empty set of variables and not a base count without entries behind it.
    baseCount_ = 0;
    ReportVarNames.clear();
    ReportVarValues.clear();
    if (in.fillPanel) {
        try {
            in.fillPanel();
        } catch (...) {
            // The panel's copy of the header is a convenience; the report must still print.
        }
    }
    // Read after fillPanel has run, so a headerNow that looks at the panel sees the refreshed
    // values. The callbacks take precedence over the header and currency stored in the inputs.
    const OrderHeaderValues h = in.headerNow ? in.headerNow() : in.header;
    const ReportCurrency currency = in.currencyNow ? in.currencyNow() : in.currency;
    QString clientName;
    if (in.clientName) {
        try {
            // A failing name lookup leaves the customer's name empty and the rest of the block is
            // still built.
            clientName = in.clientName(h.ClientID);
        } catch (...) {
            clientName.clear();
        }
    }
    // The order of these 28 entries is a contract with the table fixedNames in
    // LoadOrderHeaderToReportVars and the Rv positions. Entries without a value yet, such as NoAct
    // and ZR1, are added empty to hold their places; leaving one out would shift every later write
    // by position.
    add(QStringLiteral("RekV"), in.FirmRequisitesText.isEmpty() ? in.CfgRequisites : in.FirmRequisitesText);
    add(QStringLiteral("NoAct"), QString());
    add(QStringLiteral("ActDate"), h.ActDate);
    add(QStringLiteral("NoNakl"), h.NoNakl);
    add(QStringLiteral("CustTel"), h.CustomerTel);
    add(QStringLiteral("CustAddr"), h.CustomerAddr);
    add(QStringLiteral("CustName"), clientName);
    add(QStringLiteral("MenName"), h.MenegerName);
    // The variable only tells that a logo exists: it carries a fixed name, not the path or the
    // spelling that was found.
    add(QStringLiteral("LOGO"), !firmLogoFile(in.logoFolder).isEmpty() ? QStringLiteral("Logo.bmp") : QString());
    // The two labels joined; a missing one leaves no dash behind.
    QStringList labels;
    for (const QString& l : {in.databaseLabel, in.versionLabel})
        if (!l.trimmed().isEmpty())
            labels << l.trimmed();
    add(QStringLiteral("SDATE"), labels.join(QStringLiteral(" - ")));
    // Without the currency's description the phrase reads whole without it.
    add(QStringLiteral("VS"),
        currency.DSDSC.trimmed().isEmpty()
            ? QStringLiteral("Все цены приведены с учетом НДС.")
            : QStringLiteral("Все цены приведены в ") + currency.DSDSC + QStringLiteral(" с учетом НДС."));
    add(QStringLiteral("VC"), currencySign(in.CfgBaseCurrency));
    add(QStringLiteral("SVALStr"), currency.SVALStr);
    add(QStringLiteral("SVALKURS"), rateMultiplierText(currency.Kurs, currency.MultKurs));
    add(QStringLiteral("DSVALStr"), currency.DSVALStr);
    add(QStringLiteral("DSVALKURS"), rateMultiplierText(currency.DKurs, currency.DMultKurs));
    add(QStringLiteral("ZR1"), QString());
    add(QStringLiteral("ZR2"), QString());
    add(QStringLiteral("ZR3"), QString());
    add(QStringLiteral("NoBill"), h.NoBill);
    add(QStringLiteral("Construct"), h.ConstructName);
    add(QStringLiteral("MenegerName"), h.MenegerName);
    add(QStringLiteral("ZReadyD"), reportDateText(in.lastReadyDate));
    add(QStringLiteral("Ready"), reportDateText(h.ReadyDate));
    add(QStringLiteral("R1"), QString());
    add(QStringLiteral("R2"), QString());
    add(QStringLiteral("R3"), QString());
    add(QStringLiteral("NoText"), h.NoText);
    // Everything up to here is the base that a call with Rebuild false cuts back to, so a new
    // permanent entry belongs above this line.
    baseCount_ = int(ReportVarNames.size());
    // Taken from the same currency values as DSVALKURS, so the factor for the money and the rate
    // printed beside it agree.
    offerFactor_ = offerCurrencyFactor(currency.DKurs, currency.DMultKurs);
    currency_ = currency;
}

// Passes a copy, so the rebuild goes on reading steady values even if one of the callbacks changes
// inputs_ on the way.
void ReportVariables::RebuildFixedBlock() {
    const ReportVariableInputs in = inputs_;
    SetReportVariables(true, in);
}

// Overwrites the order's entries in the variables and leaves the others, such as RekV and the
// currencies, alone. OrderHeaderForPrint wraps this call when the old values have to come back
// after the print.
void LoadOrderHeaderToReportVars(ReportVariables& vars, const OrderReportHeader& h) {
    static const char* const fixedNames[ReportVarFixedCount] = {
        "RekV", "NoAct", "ActDate", "NoNakl", "CustTel", "CustAddr", "CustName", "MenName", "LOGO", "SDATE",
        "VS", "VC", "SVALStr", "SVALKURS", "DSVALStr", "DSVALKURS", "ZR1", "ZR2", "ZR3", "NoBill",
        "Construct", "MenegerName", "ZReadyD", "Ready", "R1", "R2", "R3", "NoText"};
    // Writing by position is allowed only when the full block is in place and both lists reach its
    // end. Otherwise each value is set by name, which adds entries that are not there yet.
    const bool fixedBlock = vars.baseCount() >= ReportVarFixedCount && vars.count() >= ReportVarFixedCount &&
                            vars.ReportVarValues.size() >= ReportVarFixedCount;
    const auto put = [&](int index, const QString& value) {
        if (fixedBlock)
            vars.ReportVarValues[index] = value;
        else
            vars.set(QString::fromLatin1(fixedNames[index]), value);
    };
    put(RvNoAct, h.NOACT);
    put(RvActDate, h.ACTDATE);
    put(RvNoNakl, h.NONAKL);
    put(RvCustTel, h.CUSTOMERTEL);
    put(RvCustAddr, h.CUSTOMERADDR);
    put(RvCustName, h.ClientName);
    put(RvMenName, h.MENEGERNAME);
    put(RvNoBill, h.NOBILL);
    // An unset optional means the header has nothing to say about this entry and the present value
    // stays, whereas an empty string would clear it.
    if (h.CONSTRUCTNAME)
        put(RvConstruct, *h.CONSTRUCTNAME);
    put(RvMenegerName, h.MENEGERNAME);
    if (h.ZREADYD)
        put(RvZReadyD, *h.ZREADYD);
    // At most three values fit: ZR1 to ZR3 lie side by side, so index i goes to RvZR1 + i, and a
    // fourth would overwrite NoBill.
    for (qsizetype i = 0; i < h.Zres.size() && i < 3; ++i)
        put(RvZR1 + int(i), h.Zres[i]);
    // NoText is found by its name: prints may have added entries before it is looked for.
    qsizetype at = -1;
    for (qsizetype i = 0; i < vars.ReportVarNames.size(); ++i)
        if (vars.ReportVarNames[i].compare(QStringLiteral("NoText"), Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    if (at >= 0 && at < vars.ReportVarValues.size())
        vars.ReportVarValues[at] = h.NoText;
    else
        vars.set(QStringLiteral("NoText"), h.NoText);
}

// The old names and values are saved in the initialisers, before the body overwrites them. The
// variables must outlive this object, because the destructor writes into them.
OrderHeaderForPrint::OrderHeaderForPrint(ReportVariables& vars, const OrderReportHeader& header)
    : vars_(vars), names_(vars.ReportVarNames), values_(vars.ReportVarValues) {
    LoadOrderHeaderToReportVars(vars, header);
}

OrderHeaderForPrint::~OrderHeaderForPrint() {
    // Only the entries that were there before go back: what a print adds behind the base is
    // dropped by the prints themselves.
    const qsizetype n = std::min({names_.size(), vars_.ReportVarNames.size(), vars_.ReportVarValues.size(),
                                  values_.size()});
    for (qsizetype i = 0; i < n; ++i) {
        vars_.ReportVarNames[i] = names_[i];
        vars_.ReportVarValues[i] = values_[i];
    }
    // The surplus is cut only while the base lies within the saved entries. If a rebuild during
    // the print made the base longer than that, the tail belongs to the new block and has to stay.
    if (vars_.ReportVarNames.size() > names_.size() && vars_.baseCount() <= names_.size()) {
        // A block set by name (no fixed block): the entries it added go again.
        vars_.ReportVarNames.resize(names_.size());
        vars_.ReportVarValues.resize(std::min(values_.size(), vars_.ReportVarValues.size()));
    }
}

// Reads a cell by an address in the name: GPAR_4_3 is list 4, row 3. CPAR counts the row from the
// end of list 1, so with 12 rows there CPAR_7_0 is list 7, row 12. A name with either prefix gets
// an answer even when malformed or out of range, namely empty text, so the search ends here.
std::optional<QString> parameterCellValue(const QString& name, const OfferValueLists& lists) {
    const QString upper = name.toUpper();
    const bool cpar = upper.startsWith(u"CPAR");
    if (!cpar && !upper.startsWith(u"GPAR"))
        return std::nullopt;
    // prefix "_" l "_" r; anything else reads as a missing row.
    const QStringList parts = upper.mid(4).split(u'_');
    if (parts.size() != 3 || !parts[0].isEmpty())
        return QString();
    const auto l = text::parseInteger(parts[1]);
    const auto r = text::parseInteger(parts[2]);
    if (!l || !r)
        return QString();
    const qsizetype a = cpar ? (listAt(lists, 1) ? listAt(lists, 1)->size() : 0) : 0;
    return rowOf(lists, qsizetype(*l), a + qsizetype(*r)).value_or(QString());
}

// The first character is skipped without a check and the rest is the list number, so "C4" at row 0
// reads list 4 at kOfferTableFirstRow. Callers that care about the letter have to test it
// themselves.
std::optional<QString> tableCellValue(const QString& name, const OfferValueLists& lists, int row) {
    if (name.size() < 2)
        return std::nullopt;
    const auto l = text::parseInteger(QStringView(name).mid(1));
    // Blanks around the number are refused separately, so "C 4" is not taken for "C4".
    if (!l || name.mid(1).trimmed() != name.mid(1))
        return std::nullopt;
    return rowOf(lists, qsizetype(*l), qsizetype(row) + kOfferTableFirstRow);
}

// Variables come first here, so one named like a cell hides that cell. The table comes last
// because it accepts any letter followed by a number.
std::optional<QString> offerGetValue(const ReportVariables& vars, const OfferValueLists& lists, int offerRow,
                                     const QString& name) {
    if (auto v = vars.value(name))
        return v;
    if (auto v = parameterCellValue(name, lists))
        return v;
    return tableCellValue(name, lists, offerRow);
}

// Parameter cells are tried before the variables here, the reverse of offerGetValue, so a variable
// cannot hide them.
std::optional<QString> offer_gGetValue(const ReportVariables& vars, const OfferValueLists& entryLists,
                                       int offerRow, const QString& name, const GroupedPaneTables* panes) {
    if (auto v = parameterCellValue(name, entryLists))
        return v;
    if (auto v = vars.value(name))
        return v;
    // A name beginning with C ends its search at the offer table, found or not; only other names
    // go on to the pane tables.
    if (name.startsWith(u'C') || name.startsWith(u'c'))
        return tableCellValue(name, entryLists, offerRow);
    if (panes)
        return paneTableValue(name, *panes);
    return std::nullopt;
}

namespace {

// Exact halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
QString roundedSize(double mm) {
    return QString::number(static_cast<long long>(std::nearbyint(mm)));
}

} // namespace

// PANELS and PANES select the table and its own current row, and the number behind the prefix
// selects the column. PANES3 is thus size1 of the pane at paneRow. A row outside the table or a
// number without a case gives no value.
std::optional<QString> paneTableValue(const QString& name, const GroupedPaneTables& panes) {
    const QString upper = name.toUpper();
    const std::vector<ReportPaneEntry>* table = nullptr;
    int row = 0;
    QStringView rest;
    if (upper.startsWith(u"PANELS")) {
        table = &panes.ReportPanelTable;
        row = panes.panelRow;
        rest = QStringView(upper).mid(6);
    } else if (upper.startsWith(u"PANES")) {
        table = &panes.ReportPaneTable;
        row = panes.paneRow;
        rest = QStringView(upper).mid(5);
    } else {
        return std::nullopt;
    }
    const auto n = text::parseInteger(rest);
    if (!n || row < 0 || row >= int(table->size()))
        return std::nullopt;
    const ReportPaneEntry& e = (*table)[size_t(row)];
    switch (*n) {
    case 2:
        // A non-standard pane is marked in its text here, while PanesGetValue marks the two sizes.
        return e.standard == 0 ? e.text1 + QStringLiteral("-нестандарт") : e.text1;
    case 3:
        return roundedSize(e.size1);
    case 4:
        return roundedSize(e.size2);
    case 5:
        return QString::number(e.quantity);
    case 6:
        return e.text2;
    default:
        return std::nullopt;
    }
}

std::optional<QString> PanesGetValue(const ReportVariables& vars,
                                     const std::vector<ReportPaneEntry>& OrderPaneList, int row,
                                     const QString& name, const std::function<void(const QString&)>& warn) {
    if (auto v = vars.value(name))
        return v;
    // Exactly c1 to c6 pass, which is why the default branch of the switch below can stand for
    // column 6.
    if (name.size() != 2 || (name[0] != u'c' && name[0] != u'C') || name[1] < u'1' || name[1] > u'6')
        return std::nullopt;
    // The warning comes after the name test, so it is raised for a valid column on a missing row
    // and not for an unknown name. The row is reported counting from 1, as in column 1.
    if (row < 0 || row >= int(OrderPaneList.size())) {
        if (warn)
            warn(name + u' ' + QString::number(row + 1));
        return std::nullopt;
    }
    const ReportPaneEntry& e = OrderPaneList[size_t(row)];
    const QString mark = e.standard == 0 ? QStringLiteral("ш") : QString();
    switch (name[1].digitValue()) {
    case 1:
        return QString::number(row + 1);
    case 2:
        return e.text1;
    case 3:
        return mark + roundedSize(e.size1);
    case 4:
        return mark + roundedSize(e.size2);
    case 5:
        return QString::number(e.quantity);
    default:
        return e.text2;
    }
}

std::optional<QString> calculationGetValue(const ReportVariables& vars,
                                           const std::vector<ReportMaterialRow>& OrderMaterialTable, int row,
                                           const QString& name) {
    if (auto v = vars.value(name))
        return v;
    const QString lower = name.toLower();
    // The names are c51 to c56: the 5 is fixed and the last digit selects the column. A last
    // character that is not a digit has no case below and gives no value.
    if (lower.size() != 3 || !lower.startsWith(u"c5") || row < 0 || row >= int(OrderMaterialTable.size()))
        return std::nullopt;
    const ReportMaterialRow& m = OrderMaterialTable[size_t(row)];
    switch (lower[2].digitValue()) {
    case 1:
        return m.name;
    case 2:
        // Waste is a percentage added on top: an amount of 10 with a waste of 5 gives 10 * 1.05 =
        // 10.5, shown with three decimals.
        return calculationAmountText(m.amount * (1 + m.waste / 100));
    case 3:
        return QString::number(m.id);
    case 4:
        return m.unit;
    case 5:
        return m.group;
    case 6:
        return m.article;
    default:
        return std::nullopt;
    }
}

// Has to be called with the pieces of the current construction before the first NEXT; with zero,
// NEXT moves on to the following construction straight away.
void ConstructionLabelRun::start(int addedPieces) {
    piecesLeft_ = addedPieces;
    // Every construction's labels begin with its first part, the first construction's too.
    position_ = 0;
}

// Prepares one label: takes a piece from the current construction, advancing over constructions
// without pieces, and puts the part's two sizes into CURH and CURW. "1" means no further label is
// to follow, "0" that more may come.
QString ConstructionLabelRun::NEXT(ReportVariables& vars) {
    while (piecesLeft_ <= 0) {
        // A last construction without pieces would otherwise be reloaded for ever.
        if (hooks_.eof() || hooks_.isLastRow()) {
            hooks_.next();
            // No label was prepared in this case, and CURH and CURW still hold the values of the
            // previous one.
            return QStringLiteral("1");
        }
        hooks_.next();
        piecesLeft_ = hooks_.loadCurrent();
        position_ = 0;
    }
    --piecesLeft_;
    const std::vector<std::pair<double, double>> parts = hooks_.parts();
    ++position_;
    // Positions count from 1 and wrap round: with two parts and three pieces the labels show parts
    // 1, 2 and 1. With no parts at all the sizes fall back to 0 below.
    if (position_ > int(parts.size()))
        position_ = 1;
    const auto part = position_ - 1 < int(parts.size()) ? parts[size_t(position_ - 1)] : std::pair{0.0, 0.0};
    vars.set(QStringLiteral("CURH"), reportFloatText(part.first));
    vars.set(QStringLiteral("CURW"), reportFloatText(part.second));
    // While pieces of this construction remain, being on its last row does not end the run; once
    // its last piece is taken, it does.
    const bool last = piecesLeft_ > 0 ? hooks_.eof() : (hooks_.isLastRow() || hooks_.eof());
    return last ? QStringLiteral("1") : QStringLiteral("0");
}

// Collects the named values of one construction from fixed rows, counted from the top, from the
// end of list 1, or behind that end. Positions that fall outside a list, as with a very short one,
// give empty text or "0" and raise nothing.
GroupedConstructionBlock groupedConstructionVariables(const OfferValueLists& lists) {
    const qsizetype n = listAt(lists, 1) ? listAt(lists, 1)->size() : 0;
    const auto cell = [&](int l, qsizetype row) { return rowOf(lists, l, row).value_or(QString()); };
    const auto cellOr0 = [&](int l, qsizetype row) {
        return rowOf(lists, l, row).value_or(QStringLiteral("0"));
    };
    GroupedConstructionBlock b;
    // Rows n - 3 to n - 1 close the list, while column 7 goes on behind them with the area at n,
    // _X and _Y at n + 1 and n + 2, and POS at n + 7. Area, _X and _Y use "0" when missing, so
    // they still read as numbers. Points are stripped from mont.
    b.variables = {
        {QStringLiteral("ConstrType"), cell(1, 0)},
        {QStringLiteral("PaneType"), cell(1, 2)},
        {QStringLiteral("PaneCount"), cell(3, 2)},
        {QStringLiteral("ColorName"), cell(1, 3)},
        {QStringLiteral("ColorPrize"), cell(4, 3)},
        {QStringLiteral("ColorRed"), cell(5, 3)},
        {QStringLiteral("ColorOstPrize"), cell(6, 3)},
        {QStringLiteral("Total"), cell(8, n - 1)},
        {QStringLiteral("OtherCond"), cell(1, n - 3)},
        {QStringLiteral("Exec"), cell(1, n - 2)},
        {QStringLiteral("ShtapType"), cell(1, 4)},
        {QStringLiteral("mont"), cell(7, 1).remove(u'.')},
        {QStringLiteral("ZSQR"), reportAreaText(cellOr0(7, n))},
        {QStringLiteral("ColorMontPrize"), cell(7, 3)},
        {QStringLiteral("ColorTotPrize"), cell(8, 3)},
        {QStringLiteral("_X"), cellOr0(7, n + 1)},
        {QStringLiteral("_Y"), cellOr0(7, n + 2)},
        {QStringLiteral("ZQTY"), cell(3, 5)},
        {QStringLiteral("POS"), cell(7, n + 7)},
    };
    // Eight rows of the list are not counted as offer rows, and at least one is reported. With n =
    // 12 there are 4 offer rows and 1 filler; from n = 9 to 13 the two add up to 5, and beyond 13
    // there is no filler.
    b.offerRows = std::max<int>(1, int(n) - 8);
    b.fillerRows = std::max<int>(0, 13 - int(n));
    return b;
}

// Maps the two digits of a cell name to one index into the waybill lists: t = 1, n = 1 gives 0, t
// = 2, n = 1 gives 5 and t = 3, n = 1 gives 10. The result can be -1, for t = 1 and n = 0, so the
// caller has to check it before indexing.
std::optional<int> waybillListNumber(int t, int n) {
    if (n < 0 || n > 9)
        return std::nullopt;
    switch (t) {
    case 1:
        return n - 1;
    case 2:
        return n + 4;
    case 3:
        return n + 9;
    case 4:
        // Column 1 departs from the formula of its neighbours: n = 1 gives list 15 and n = 2 gives
        // 17, so t = 4 does not reach list 16.
        return n == 1 ? 15 : n + 15;
    case 5:
        return n + 19;
    default:
        return std::nullopt;
    }
}

std::optional<std::pair<int, int>> waybillCell(const QString& name) {
    if (name.size() != 3 || (name[0] != u'c' && name[0] != u'C') || !name[1].isDigit() || !name[2].isDigit())
        return std::nullopt;
    return std::pair{name[1].digitValue(), name[2].digitValue()};
}

// Prepares the variables for one construction: the additions of the previous one are cut off
// first, or their older values would be found before the new ones. The base must have been built
// by a full SetReportVariables.
GroupedConstructionBlock ds_grouprepFirst(ReportVariables& vars, const OfferValueLists& entryLists,
                                          bool bufferPrintMode, const QDate& today) {
    vars.SetReportVariables(false);
    // The date is written into the base itself, so it stays for the following constructions until
    // a header load or a rebuild replaces it.
    if (bufferPrintMode && vars.count() > RvActDate)
        vars.ReportVarValues[RvActDate] = reportDateText(today);
    GroupedConstructionBlock block = groupedConstructionVariables(entryLists);
    for (const auto& [name, value] : block.variables)
        vars.add(name, value);
    vars.UppercaseReportVariableNames();
    return block;
}

std::optional<QString> totnaklGetValue(const ReportVariables& vars,
                                       const std::vector<QStringList>& WaybillLists,
                                       const std::array<int, 6>& currentRows, const QString& name) {
    if (auto v = vars.value(name))
        return v;
    const auto cell = waybillCell(name);
    if (!cell)
        return std::nullopt;
    const auto list = waybillListNumber(cell->first, cell->second);
    if (!list || *list < 0 || *list >= int(WaybillLists.size()))
        return std::nullopt;
    // Indexing is in bounds because waybillListNumber has already refused a first digit outside 1
    // to 5, and the array has six entries.
    const int row = currentRows[size_t(cell->first)];
    const QStringList& l = WaybillLists[size_t(*list)];
    if (row < 0 || row >= l.size())
        return std::nullopt;
    return l[row];
}

// Returns group indices, which are the values profreq_u1First expects, for groups with at least
// one profile to print.
std::vector<int> ProfileRequisition::groupsWithProfiles() const {
    std::vector<int> out;
    for (int g = 0; g < int(groups.size()); ++g)
        for (const ProfReqProfile& p : groups[size_t(g)].profiles)
            if (p.exists && p.checked) {
                out.push_back(g);
                break;
            }
    return out;
}

// Makes a group current and returns how many rows it prints. It also clears the current profile,
// so profreq_u2First has to follow before profile cells can be read.
int ProfileRequisition::profreq_u1First(int group) {
    group_ = group;
    profile_ = 0;
    if (group < 0 || group >= int(groups.size()))
        return 0;
    const auto& profiles = groups[size_t(group)].profiles;
    return int(std::count_if(profiles.begin(), profiles.end(),
                             [](const ProfReqProfile& p) { return p.exists && p.checked; }));
}

// Turns a row number, counted from 0 over the printed profiles, into profile_, which counts from 1
// over all profiles with 0 for none. If the first and third of three profiles are checked, row 1
// gives profile_ = 3.
void ProfileRequisition::profreq_u2First(int row) {
    profile_ = 0;
    if (group_ < 0 || group_ >= int(groups.size()))
        return;
    const auto& profiles = groups[size_t(group_)].profiles;
    int count = 0;
    for (int p = 1; p <= int(profiles.size()); ++p) {
        const ProfReqProfile& profile = profiles[size_t(p - 1)];
        // The counter stands last in the condition, so it advances only for profiles that exist
        // and are checked.
        if (profile.exists && profile.checked && count++ == row) {
            profile_ = p;
            return;
        }
    }
}

std::optional<QString> ProfileRequisition::ProfReqGetValue(const ReportVariables& vars,
                                                           const QString& name) const {
    if (auto v = vars.value(name))
        return v;
    if (name.compare(QStringLiteral("LDSC"), Qt::CaseInsensitive) == 0)
        return LDSC;
    const bool haveGroup = group_ >= 0 && group_ < int(groups.size());
    if (name.compare(QStringLiteral("NoOffers"), Qt::CaseInsensitive) == 0) {
        if (!haveGroup)
            return std::nullopt;
        const QString& caption = groups[size_t(group_)].checkBoxCaption;
        // Two characters are cut from each end of the caption, so one of nine characters keeps its
        // third to seventh; with four or fewer nothing is left.
        return caption.size() > 4 ? caption.mid(2, caption.size() - 4) : QString();
    }
    if (name.size() != 2 || (name[0] != u'c' && name[0] != u'C') || !name[1].isDigit() || !haveGroup ||
        profile_ < 1 || profile_ > int(groups[size_t(group_)].profiles.size()))
        return std::nullopt;
    const ProfReqProfile& p = groups[size_t(group_)].profiles[size_t(profile_ - 1)];
    const int n = name[1].digitValue();
    if (n == 1)
        return p.name;
    if (n >= 2)
        return p.values[size_t(n)];
    return std::nullopt;
}

// Stored drawing variables win over everything else, then come the AREC values of the current arc,
// then table cells. In a cell name the first character is not checked; the second selects the
// table and the third the column.
std::optional<QString> drawingGetValue(const DrawingTables& d, const QString& name) {
    for (qsizetype i = 0; i < d.DrawingVarNames.size(); ++i)
        if (d.DrawingVarNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return at(d.DrawingVarValues, i);
    const QString upper = name.toUpper();
    if (upper.startsWith(u"AREC")) {
        const auto k = text::parseInteger(QStringView(upper).mid(4));
        if (!k || d.arcRow < 0 || d.arcRow >= int(d.ArcImageRecords.size()))
            return std::nullopt;
        const DrawingTables::ArcRecord& r = d.ArcImageRecords[size_t(d.arcRow)];
        switch (*k) {
        case 0:
            return r.name;
        case 1:
            return reportFloatText(r.length);
        case 2:
            return reportFloatText(r.radius);
        case 3:
            // The sheet shows degrees to the hundredth: a semicircle is 180, not 3.14159...
            return reportFloatText(std::round(r.angle * 180.0 / M_PI * 100.0) / 100.0);
        case 4: {
            QStringList blanks;
            for (double b : r.blanks)
                blanks << reportFloatText(std::round(b * 10.0) / 10.0);
            return blanks.join(QStringLiteral(" + "));
        }
        default:
            return std::nullopt;
        }
    }
    if (name.size() != 3 || !name[1].isDigit() || !name[2].isDigit())
        return std::nullopt;
    const int t = name[1].digitValue();
    const size_t c = size_t(name[2].digitValue());
    // Columns may differ in length, so the row is checked against the very column that is read.
    const auto cellOf = [](const std::vector<QStringList>& columns, size_t col,
                           int row) -> std::optional<QString> {
        if (col >= columns.size() || row < 0 || row >= columns[col].size())
            return std::nullopt;
        return columns[col][row];
    };
    const QString beyond = QStringLiteral("_");
    switch (t) {
    case 1:
        return cellOf(d.glazingGrid, c, d.glazingRow);
    case 2: {
        const auto v = cellOf(d.cutList, c, d.cutRow);
        if (v)
            return v;
        // Past the last row of the cut list the sheet shows a blank mark.
        return c < d.cutList.size() ? std::optional<QString>(beyond) : std::nullopt;
    }
    case 3: {
        // The length is measured on column 1 for all columns, so a shorter column does not get the
        // mark earlier than its neighbours. With fewer than two columns the set counts as empty.
        const qsizetype rows = d.firstSet.size() > 1 ? d.firstSet[1].size() : 0;
        // This table runs on cutRow, the same cursor as the cut list, and gets the mark once that
        // cursor has passed its own end.
        if (d.cutRow >= rows)
            return beyond;
        return cellOf(d.firstSet, c, d.cutRow);
    }
    case 4:
        return cellOf(d.secondSet, c, d.listRow);
    default:
        return std::nullopt;
    }
}

} // namespace reports
