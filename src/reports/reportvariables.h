#pragma once
// The variables every report template asks for first: a fixed block of order header, firm, logo,
// currency and date values, then what each print adds. Names are matched ignoring case. Also the
// name grammars by which templates read the program's tables (offer table, buffer entries,
// waybill lists, drawing tables).

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace data {
struct SettingsValues;
}

namespace reports {

// The firm's logo file of a folder ("logo.bmp" in any letter case); empty when there is none.
QString firmLogoFile(const QString& folder);

// The order header of the construction being printed.
struct OrderHeaderValues {
    QString ActDate; // order date as text
    QString NoNakl;
    QString NoText;
    QString NoBill; // workshop number
    QString CustomerTel;
    QString CustomerAddr;
    int ClientID = 0;
    QString MenegerName;
    QString ConstructName; // the assembler
    QDate ReadyDate;
};

// Additional and offer currency as the currency settings keep them.
struct ReportCurrency {
    QString SVALStr;
    double Kurs = 0;
    quint8 MultKurs = 0;
    QString DSVALStr;
    double DKurs = 0;
    quint8 DMultKurs = 0;
    QString DSDSC; // the offer currency's description in the price phrase
};

// Everything the fixed block is made of.
struct ReportVariableInputs {
    QString FirmRequisitesText; // the settings dialog's requisites; when empty the settings row's
    QString CfgRequisites;
    int CfgBaseCurrency = 0;
    OrderHeaderValues header;
    ReportCurrency currency;
    QDate lastReadyDate;                    // what "Изменить готовность" last entered
    QString logoFolder;                     // where logo.bmp is looked for (the current folder)
    QString databaseLabel;                  // the main window's database label
    QString versionLabel;                   // and its version label
    std::function<QString(int)> clientName; // name of a client by ID, empty when none
    std::function<void()> fillPanel;        // copies header texts into the open construction panel
    // When set, the header and the currencies as they are at the time of each rebuild (the
    // program's order header and currency settings change while it runs).
    std::function<OrderHeaderValues()> headerNow;
    std::function<ReportCurrency()> currencyNow;

    // Takes the requisites and the base currency from the settings rows.
    void applySettings(const data::SettingsValues& settings);
};

// Entries of the fixed block, in their fixed order (other code rewrites values by index).
enum ReportVarIndex : int {
    RvRekV = 0,
    RvNoAct,
    RvActDate,
    RvNoNakl,
    RvCustTel,
    RvCustAddr,
    RvCustName,
    RvMenName,
    RvLogo,
    RvSDate,
    RvVS,
    RvVC,
    RvSValStr,
    RvSValKurs,
    RvDSValStr,
    RvDSValKurs,
    RvZR1,
    RvZR2,
    RvZR3,
    RvNoBill,
    RvConstruct,
    RvMenegerName,
    RvZReadyD,
    RvReady,
    RvR1,
    RvR2,
    RvR3,
    RvNoText,
    ReportVarFixedCount
};

class ReportVariables {
public:
    QStringList ReportVarNames;
    QStringList ReportVarValues;

    int baseCount() const { return baseCount_; }
    int count() const { return int(ReportVarNames.size()); }
    // What one unit of the base currency is in the offer currency, as the last rebuild found the
    // currencies (1 before the first).
    double offerFactor() const { return offerFactor_; }
    // The currencies as the last rebuild found them; none before the first.
    const std::optional<ReportCurrency>& currency() const { return currency_; }

    // The value of the first entry whose name equals `name` ignoring case; false leaves value alone.
    bool GetReportParam(const QString& name, QString& value) const;
    std::optional<QString> value(const QString& name) const;

    // Rebuild: the fixed block from `inputs`, saved as the base. Otherwise drops what prints added.
    void SetReportVariables(bool Rebuild, const ReportVariableInputs& inputs = {});
    // The fixed block made again from the inputs of the last rebuild, with the header and the
    // currencies as they are now.
    void RebuildFixedBlock();
    // What the last rebuild was made of; a change takes effect at the next rebuild.
    ReportVariableInputs& inputs() { return inputs_; }
    void UppercaseReportVariableNames();

    void add(const QString& name, const QString& value);
    // Replaces the value of the first entry of that name, or adds one.
    void set(const QString& name, const QString& value);

private:
    int baseCount_ = 0;
    double offerFactor_ = 1;
    std::optional<ReportCurrency> currency_;
    ReportVariableInputs inputs_;
};

// The header of a stored order as its prints show it. A field the orders table does not have
// stays unset and leaves its entry as it was; of the reserve fields, the first missing one ends
// the list.
struct OrderReportHeader {
    QString NOACT, ACTDATE, NONAKL, CUSTOMERTEL, CUSTOMERADDR, ClientName, MENEGERNAME, NOBILL, NoText;
    std::optional<QString> CONSTRUCTNAME, ZREADYD;
    QStringList Zres; // ZRES0, ZRES1, ZRES2 as far as the table has them
};

// Writes the order's header into the fixed block (by its fixed places); without a fixed block the
// entries are set by name.
void LoadOrderHeaderToReportVars(ReportVariables& vars, const OrderReportHeader& header);

// An order's header in the fixed block for as long as one print of the order lasts; the values
// the block held before come back afterwards, so that the panel's own prints keep its header.
class OrderHeaderForPrint {
public:
    OrderHeaderForPrint(ReportVariables& vars, const OrderReportHeader& header);
    ~OrderHeaderForPrint();
    OrderHeaderForPrint(const OrderHeaderForPrint&) = delete;
    OrderHeaderForPrint& operator=(const OrderHeaderForPrint&) = delete;

private:
    ReportVariables& vars_;
    QStringList names_, values_;
};

// The price of one piece: a construction's total ÷ its quantity, as money with the total's own
// decimal separator; empty when either is not a number or the quantity is not above 0.
QString piecePriceText(const QString& total, const QString& quantity);
// An amount in words as printed under an offer's total, with a capital letter:
// amountInWordsText(1234.5, "грн.") = "Одна тысяча двести тридцать четыре грн. 50 коп.". Euro and
// dollar (by sign or name) are written out and declined: 21.51 "€" = "Двадцать один евро 51 евроцент".
// Other signs stay as typed; the number takes the gender of the currency they name ("Один руб.").
QString amountInWordsText(double amount, const QString& currency);
// The header lines of an offer, made of what exists: "CustomerLine" ("Заказчик: " + name, address,
// "тел. " + phone, "" when none is known) and "CurrencyLine" (the offer currency with its rate as
// typed and whether it multiplies or divides, when it converts at all; the additional currency
// only when one is set) and "OrderLine" ("Заказ № " + number and text
// number, " от " + date, each only when there is one). nullopt for other names.
std::optional<QString> offerHeaderLineValue(const ReportVariables& vars, const QString& name);

// The offer currency's factor: the rate when it multiplies, else 1 / rate; 1 when a dividing rate is
// 0 (the offer then stays in the base currency, and its rate prints as "1").
double offerCurrencyFactor(double rate, quint8 multiply);
// A money text of the base currency in the offer currency: rounded to hundredths, written with the
// text's own decimal separator; a text that is not a number stays as it is.
QString moneyInOfferCurrency(const QString& money, double factor);

// Rates are printed as multipliers: the rate itself when "multiply" is set, else 1 / rate;
// "1" when there is nothing to divide by.
QString rateMultiplierText(double rate, quint8 multiply);
// Reals in report texts.
QString reportFloatText(double value);
// An area in m² as the prints show it: at most three decimals ("2.077", "3.15", "1.96"), with the
// stored text's own decimal separator; a text that is not a number stays as it is.
QString reportAreaText(const QString& stored);
// A material amount of the calculation printout: at most three decimals, the system's point.
QString calculationAmountText(double amount);
// Dates in report texts ("" for none).
QString reportDateText(const QDate& date);

// Lists of the commercial-offer table: list l (0..9) holds row texts; table rows start at index 5.
using OfferValueLists = std::vector<QStringList>;
inline constexpr int kOfferTableFirstRow = 5;

// The offer table with its money in the offer currency: price, price after discount, mounting and
// row total of the colour row and of every row from the product row on, and the construction's
// total. Descriptions, quantities, discounts and the parameters behind the rows stay as they are;
// the stored lists keep the base currency.
OfferValueLists offerListsInCurrency(const OfferValueLists& lists, double factor);

// "CPAR_l_r" / "GPAR_l_r": row a + r of list l, a = row count of list 1 for CPAR, 0 for GPAR.
// nullopt when the name is not of that family; an empty text when the row is missing.
std::optional<QString> parameterCellValue(const QString& name, const OfferValueLists& lists);
// "c3" on table row `row`: row (row + 5) of list 3. nullopt when there is no such row or list.
std::optional<QString> tableCellValue(const QString& name, const OfferValueLists& lists, int row);

// The single construction offer: variables first, then CPAR/GPAR, then table cells.
std::optional<QString> offerGetValue(const ReportVariables& vars, const OfferValueLists& lists, int offerRow,
                                     const QString& name);
// One grouped pane or panel of an order's pane list.
struct ReportPaneEntry {
    QString text1;
    QString text2;
    double size1 = 0, size2 = 0; // millimetres
    quint8 standard = 1;         // 0: non-standard
    int quantity = 0;
};

// The pane and panel tables of the current construction of a grouped report and their current rows.
struct GroupedPaneTables {
    std::vector<ReportPaneEntry> ReportPaneTable;
    std::vector<ReportPaneEntry> ReportPanelTable;
    int paneRow = 0;  // panes_u1
    int panelRow = 0; // panes_u2
};

// Grouped reports on a buffer entry's lists: CPAR/GPAR first, then variables, then "c"/"C" cells,
// then "PANES<n>" and "PANELS<n>" of the pane tables.
std::optional<QString> offer_gGetValue(const ReportVariables& vars, const OfferValueLists& entryLists,
                                       int offerRow, const QString& name,
                                       const GroupedPaneTables* panes = nullptr);
std::optional<QString> paneTableValue(const QString& name, const GroupedPaneTables& panes);

// Pane list template: variables, then "c1".."c6" of entry `row` of the order's pane list. A row that
// is not there is told through `warn` as the name and row number.
std::optional<QString> PanesGetValue(const ReportVariables& vars,
                                     const std::vector<ReportPaneEntry>& OrderPaneList, int row,
                                     const QString& name,
                                     const std::function<void(const QString&)>& warn = {});

// A summed material need of the constructions of a run.
struct ReportMaterialRow {
    QString name;
    double amount = 0;
    double waste = 0; // percent
    int id = 0;
    QString unit;
    QString group;
    QString article;
};
// Calculation template: variables, then "c51".."c56" of row `row` of the run's material table.
std::optional<QString> calculationGetValue(const ReportVariables& vars,
                                           const std::vector<ReportMaterialRow>& OrderMaterialTable, int row,
                                           const QString& name);

// Construction labels: "NEXT" hands out one label piece after another over the rows of grouprep.
class ConstructionLabelRun {
public:
    struct Hooks {
        std::function<void()> next;       // grouprep to its next row (stays on the last one at the end)
        std::function<bool()> eof;        // grouprep has run past its last row
        std::function<bool()> isLastRow;  // grouprep is on its last row
        std::function<int()> loadCurrent; // prepares the current row's construction, gives its pieces
        std::function<std::vector<std::pair<double, double>>()> parts; // height and width of each part
    };
    explicit ConstructionLabelRun(Hooks hooks) : hooks_(std::move(hooks)) {}

    // With grouprep on its first row and that construction loaded.
    void start(int addedPieces);
    // Takes one piece, sets CURH and CURW; "1" when it was the last piece of the last row, else "0".
    QString NEXT(ReportVariables& vars);

    int piecesLeft() const { return piecesLeft_; }
    int position() const { return position_; }

private:
    Hooks hooks_;
    int piecesLeft_ = 0;
    int position_ = 0;
};

// The variables one construction of a grouped report adds, and its table's row counts.
struct GroupedConstructionBlock {
    std::vector<std::pair<QString, QString>> variables;
    int offerRows = 1;  // offer_g_u1: N − 8, at least 1
    int fillerRows = 0; // offer_g_u2: 13 − N, none when negative
};
GroupedConstructionBlock groupedConstructionVariables(const OfferValueLists& entryLists);
// What each construction row of a grouped report does to the variables: drops the previous row's,
// dates the print today when the buffer window prints, adds its own and upper-cases the names.
// Returns the row counts for the construction's offer table and filler rows.
GroupedConstructionBlock ds_grouprepFirst(ReportVariables& vars, const OfferValueLists& entryLists,
                                          bool bufferPrintMode, const QDate& today = QDate::currentDate());

// List number of WaybillLists that the waybill's "c" t n reads; nullopt for names outside the grammar.
std::optional<int> waybillListNumber(int t, int n);
// "c21" and the like: nullopt when the name does not parse.
std::optional<std::pair<int, int>> waybillCell(const QString& name);
// Waybill template: variables, then "c" t n from WaybillLists at the current row of totnakl_u<t>.
std::optional<QString> totnaklGetValue(const ReportVariables& vars,
                                       const std::vector<QStringList>& WaybillLists,
                                       const std::array<int, 6>& currentRows, const QString& name);

// The profile requisition of a production batch: the production window's profile rows by group.
struct ProfReqProfile {
    QString name;       // text of the profile's control
    bool exists = true; // the control is there
    bool checked = false;
    std::array<QString, 10> values; // the production results of the profile
};
struct ProfReqGroup {
    QString checkBoxCaption; // the group's order check box
    std::vector<ProfReqProfile> profiles;
};

class ProfileRequisition {
public:
    std::vector<ProfReqGroup> groups;
    QString LDSC; // the profile-filter description of the construction panel

    // Groups that have a checked profile: the rows of profreq_u1 (groups without are skipped).
    std::vector<int> groupsWithProfiles() const;
    // Group row event: makes `group` current; returns profreq_u2's row count.
    int profreq_u1First(int group);
    // Profile row event: the (row + 1)-th checked profile of the group becomes current.
    void profreq_u2First(int row);
    int currentProfile() const { return profile_; } // 1-based; 0 none

    // Variables first, then c1 (name), c2..c9 (results), LDSC and NoOffers.
    std::optional<QString> ProfReqGetValue(const ReportVariables& vars, const QString& name) const;

private:
    int group_ = 0;
    int profile_ = 0;
};

// What the drawing template reads of the last calculation.
struct DrawingTables {
    QStringList DrawingVarNames;
    QStringList DrawingVarValues;
    struct ArcRecord {
        QString name;
        double length = 0, radius = 0;
        double angle = 0; // central angle in radians, as the drawing keeps it; printed in degrees
        // The blank(s) bent for it: longer than the arc by the grip addition and the mitres.
        std::vector<double> blanks;
    };
    std::vector<ArcRecord> ArcImageRecords;
    std::vector<QStringList> glazingGrid; // SG2 by column, then row
    std::vector<QStringList> cutList;     // sg1 by column, then row
    std::vector<QStringList> firstSet;    // drawing lists, first set
    std::vector<QStringList> secondSet;
    int glazingRow = 0, cutRow = 0, listRow = 0, arcRow = 0; // current rows of the bands
};
std::optional<QString> drawingGetValue(const DrawingTables& d, const QString& name);

} // namespace reports
