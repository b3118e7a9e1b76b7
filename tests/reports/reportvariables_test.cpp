// Without these, a report could print another variable's value (the fixed block is addressed by
// index), a rate as 0 or infinity, the wrong row of the offer table, or keep a previous print's values.
#include "data/settingsrows.h"
#include "reports/reportvariables.h"
#include "support/tempdb.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

using namespace reports;

namespace {

// Shared starting inputs; most tests take a copy and change the one field they are about. The two
// ready dates differ on purpose: header.ReadyDate (24.12) must reach Ready, while lastReadyDate
// (20.12) must reach ZReadyD, so a mix-up of the two shows. The client lookup knows only id 9 and
// answers every other id with an empty name.
ReportVariableInputs sampleInputs() {
    ReportVariableInputs in;
    in.CfgRequisites = QStringLiteral("Реквизиты из настроек");
    in.CfgBaseCurrency = 1;
    in.header.ActDate = QStringLiteral("01.12.2026");
    in.header.NoNakl = QStringLiteral("1005");
    in.header.NoText = QStringLiteral("A-15");
    in.header.NoBill = QStringLiteral("12");
    in.header.CustomerTel = QStringLiteral("555-12-12");
    in.header.CustomerAddr = QStringLiteral("Киев, Крещатик 1");
    in.header.ClientID = 9;
    in.header.MenegerName = QStringLiteral("Петров");
    in.header.ConstructName = QStringLiteral("Сидоренко");
    in.header.ReadyDate = QDate(2026, 12, 24);
    in.lastReadyDate = QDate(2026, 12, 20);
    // Filled by position: each currency has its sign, rate and multiply flag, and the offer
    // currency's description comes last. A flag of 1 prints the rate itself, so 40 gives "40"; a
    // flag of 0 prints the reciprocal, so 0.5 gives 1 / 0.5 = "2". Changing the order of these
    // fields would silently change what several tests check.
    in.currency = {QStringLiteral("грн"), 40.0, 1, QStringLiteral("евро"), 0.5, 0, QStringLiteral("евро")};
    in.databaseLabel = QStringLiteral("RMGlobal");
    in.versionLabel = QStringLiteral("3.0");
    in.logoFolder = QStringLiteral("/nonexistent-folder");
    in.clientName = [](int id) { return id == 9 ? QStringLiteral("Иванов") : QString(); };
    return in;
}

// Builds ten value lists whose cells name their own list and row, as "L7R20", so a wrong lookup
// shows which cell it read. Lists other than 1 always have 30 rows. List 1 has the given length
// because that length decides where the table ends and where the parameters start in the other
// lists.
OfferValueLists listsWithRows(int list1Rows) {
    OfferValueLists lists(10);
    for (int l = 0; l < 10; ++l)
        for (int r = 0; r < 30; ++r)
            lists[size_t(l)] << QStringLiteral("L%1R%2").arg(l).arg(r);
    // List 1 is emptied and rebuilt at the wanted length. Its cells keep the same naming, so tests
    // can still expect texts such as "L1R0" from it.
    lists[1] = QStringList();
    for (int r = 0; r < list1Rows; ++r)
        lists[1] << QStringLiteral("L1R%1").arg(r);
    return lists;
}

} // namespace

TEST(ReportVariablesTest, FixedBlockHasItsNamesInTheirFixedOrder) {
    ReportVariables v;
    v.SetReportVariables(true, sampleInputs());
    // The literal order is the contract: other code reaches these entries by index, so a name
    // inserted or moved would shift every entry after it. The mixed case is the spelling as first
    // built; UppercaseReportVariableNames and ds_grouprepFirst change it later.
    const QStringList names{"RekV",     "NoAct",    "ActDate",   "NoNakl",      "CustTel", "CustAddr",
                            "CustName", "MenName",  "LOGO",      "SDATE",       "VS",      "VC",
                            "SVALStr",  "SVALKURS", "DSVALStr",  "DSVALKURS",   "ZR1",     "ZR2",
                            "ZR3",      "NoBill",   "Construct", "MenegerName", "ZReadyD", "Ready",
                            "R1",       "R2",       "R3",        "NoText"};
    EXPECT_EQ(v.ReportVarNames, names);
    EXPECT_EQ(v.baseCount(), ReportVarFixedCount);
    EXPECT_EQ(v.baseCount(), 28);
    const std::vector<std::pair<int, QString>> values{
        {RvRekV, "Реквизиты из настроек"},
        {RvActDate, "01.12.2026"},
        {RvNoNakl, "1005"},
        {RvCustTel, "555-12-12"},
        {RvCustAddr, "Киев, Крещатик 1"},
        {RvCustName, "Иванов"},
        {RvMenName, "Петров"},
        {RvLogo, ""},
        {RvSDate, "RMGlobal - 3.0"},
        {RvVS, "Все цены приведены в евро с учетом НДС."},
        {RvVC, "$"},
        {RvSValStr, "грн"},
        {RvSValKurs, "40"},
        {RvDSValStr, "евро"},
        {RvDSValKurs, "2"},
        {RvNoBill, "12"},
        {RvConstruct, "Сидоренко"},
        {RvMenegerName, "Петров"},
        {RvZReadyD, "20.12.2026"},
        {RvReady, "24.12.2026"},
        {RvNoText, "A-15"},
    };
    // NoAct, ZR1 to ZR3 and R1 to R3 are not compared, because the sample inputs give nothing for
    // them. The other 21 entries are checked by index and not by name, which is what catches a
    // value written one place off.
    for (const auto& [index, value] : values) {
        SCOPED_TRACE(names[index].toStdString());
        EXPECT_EQ(v.ReportVarValues[index], value);
    }
}

// There are two layers of precedence. applySettings replaces the requisites and the base currency
// already in the inputs, and a non-empty FirmRequisitesText then wins over both when the block is
// built. With that text left unset, the settings row's value is used.
TEST(ReportVariablesTest, RequisitesOfTheSettingsDialogWinOverTheSettingsRow) {
    data::SettingsValues settings;
    settings.CfgRequisites = QStringLiteral("Из строки настроек");
    settings.CfgBaseCurrency = 2;
    ReportVariableInputs in = sampleInputs();
    in.applySettings(settings);
    ReportVariables v;
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvRekV], QStringLiteral("Из строки настроек"));
    EXPECT_EQ(v.ReportVarValues[RvVC], QStringLiteral("грн."));
    // Only the dialog's text changes here; the settings values stay in the inputs. Building again
    // on the same object must replace the entry made by the first call, not keep it.
    in.FirmRequisitesText = QStringLiteral("Из диалога");
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvRekV], QStringLiteral("Из диалога"));
}

// An unknown base currency, below 0 or above 2, must still give an entry with an empty sign.
// Leaving the entry out would move SVALStr and everything behind it down by one index.
TEST(ReportVariablesTest, CurrencySignAndRatesFollowTheirRules) {
    const struct {
        int base;
        const char* sign;
    } signs[] = {{0, "€"}, {1, "$"}, {2, "грн."}, {3, ""}, {-1, ""}};
    for (const auto& s : signs) {
        SCOPED_TRACE(s.base);
        ReportVariableInputs in = sampleInputs();
        in.CfgBaseCurrency = s.base;
        ReportVariables v;
        v.SetReportVariables(true, in);
        EXPECT_EQ(v.ReportVarValues[RvVC], QString::fromUtf8(s.sign));
        // Every later entry stays on its own index.
        EXPECT_EQ(v.ReportVarNames[RvSValStr], QStringLiteral("SVALStr"));
        EXPECT_EQ(v.count(), 28);
    }
    // A zero rate means different things by direction: dividing by it is impossible, so the
    // multiplier falls back to "1", while multiplying by it is valid and prints "0".
    EXPECT_EQ(rateMultiplierText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(rateMultiplierText(0, 1), QStringLiteral("0"));
    // Rates take the decimal separator of the money beside them: the user's locale's.
    const QLocale saved;
    // The default locale belongs to the whole process, so it is saved above and put back below.
    // The checks in between are EXPECTs, which carry on after a failure, so the restore is reached
    // and later tests do not inherit the Russian decimal comma.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(rateMultiplierText(4, 0), QStringLiteral("0.25"));
    EXPECT_EQ(rateMultiplierText(27.5, 1), QStringLiteral("27.5"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(rateMultiplierText(4, 0), QStringLiteral("0,25"));
    QLocale::setDefault(saved);
    EXPECT_EQ(rateMultiplierText(1e-320, 0), QStringLiteral("1")); // 1 / rate overflows
}

// The folder is looked at on every build, so a logo copied in between two prints is picked up by
// the second one without a new ReportVariables object.
TEST(ReportVariablesTest, LogoIsNamedOnlyWhenTheFileIsThere) {
    testsupport::TempFolder dir;
    ReportVariableInputs in = sampleInputs();
    in.logoFolder = dir.path();
    ReportVariables v;
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvLogo], QString());
    // The file on disk ends in "BMP", but the expected value ends in "bmp". The search therefore
    // has to ignore case even on a case-sensitive file system, and the variable holds the fixed
    // spelling, not the one found on disk.
    QFile f(dir.file(QStringLiteral("Logo.BMP")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two bytes are enough: the variable depends on the file being there, not on its being a
    // readable picture.
    f.write("BM");
    f.close();
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvLogo], QStringLiteral("Logo.bmp"));
}

// Both callbacks run outside code that may throw. The exceptions must be caught inside
// SetReportVariables, and the block must still get all 28 entries, with an empty customer name
// where the lookup failed; a shorter block would break the access by index.
TEST(ReportVariablesTest, FailingPanelOrClientLookupDoesNotStopTheBlock) {
    ReportVariableInputs in = sampleInputs();
    bool panelAsked = false;
    // The flag is set before the throw, so the test can tell a callback that ran and failed from
    // one that was never called.
    in.fillPanel = [&] {
        panelAsked = true;
        throw std::runtime_error("panel gone");
    };
    in.clientName = [](int) -> QString { throw std::runtime_error("no clients"); };
    ReportVariables v;
    EXPECT_NO_THROW(v.SetReportVariables(true, in));
    EXPECT_TRUE(panelAsked);
    EXPECT_EQ(v.count(), 28);
    EXPECT_EQ(v.ReportVarValues[RvCustName], QString());
}

// SetReportVariables(false) cuts the lists back to the fixed block. The first call has nothing to
// cut and must change nothing; the second follows a print that has added variables. Names and
// values are both compared, since they are parallel lists and must be cut to the same length.
TEST(ReportVariablesTest, ClearingRemovesExactlyWhatPrintsAdded) {
    ReportVariables v;
    v.SetReportVariables(true, sampleInputs());
    const QStringList names = v.ReportVarNames;
    const QStringList values = v.ReportVarValues;
    v.SetReportVariables(false);
    EXPECT_EQ(v.ReportVarNames, names);
    EXPECT_EQ(v.ReportVarValues, values);

    const GroupedConstructionBlock block = groupedConstructionVariables(listsWithRows(12));
    for (const auto& [n, val] : block.variables)
        v.add(n, val);
    // These five names join the 19 of the grouped construction block, which makes the 24 additions
    // counted below. CURH and CURW are the names the construction label run writes its sizes to.
    for (const char* n : {"ZCOUNT", "ZPOS", "OCD", "CURH", "CURW"})
        v.add(QString::fromLatin1(n), QStringLiteral("0"));
    EXPECT_EQ(v.count(), 28 + 24);
    v.SetReportVariables(false);
    EXPECT_EQ(v.ReportVarNames, names);
    EXPECT_EQ(v.ReportVarValues, values);
}

// GetReportParam reports a miss through its return value and leaves the output argument untouched,
// so a caller can put a default in it beforehand.
TEST(ReportVariablesTest, LookupIgnoresCaseAndLeavesTheValueWhenUnknown) {
    ReportVariables v;
    v.SetReportVariables(true, sampleInputs());
    QString value = QStringLiteral("kept");
    EXPECT_FALSE(v.GetReportParam(QStringLiteral("NoSuchName"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(v.GetReportParam(QStringLiteral("custname"), value));
    EXPECT_EQ(value, QStringLiteral("Иванов"));
    // Setting an existing name in another case must write into the entry already there. Appending
    // a second one would leave the indexed entry at "1005" and raise the count to 29.
    v.set(QStringLiteral("NONAKL"), QStringLiteral("2000"));
    EXPECT_EQ(v.ReportVarValues[RvNoNakl], QStringLiteral("2000"));
    EXPECT_EQ(v.count(), 28);
    // Only the stored names change to upper case. Lookups ignore case, so templates that ask for
    // the mixed-case spelling keep working afterwards.
    v.UppercaseReportVariableNames();
    EXPECT_EQ(v.ReportVarNames[RvSValStr], QStringLiteral("SVALSTR"));
    EXPECT_EQ(v.value(QStringLiteral("SValStr")), QStringLiteral("грн"));
}

// The result has two kinds of nothing. An empty string means the name was understood but its cell
// is missing, as with CPAR_7_40, which asks for row 12 + 40 = 52 of a list with 30 rows. No value
// means the name is not part of this grammar, as with the two digits of "c12", and the caller may
// look elsewhere.
TEST(OfferGrammar, ParameterAndTableCellsReadTheirRows) {
    const OfferValueLists lists = listsWithRows(12);
    const struct {
        const char* name;
        std::optional<const char*> value;
    } cases[] = {
        {"CPAR_7_8", "L7R20"},                                             // list 1 has 12 rows: row 12 + 8
        {"GPAR_7_8", "L7R8"},  {"cpar_7_8", "L7R20"},   {"CPAR_7_40", ""}, // missing row: empty
        {"CPAR_7", ""},                                                    // malformed: empty
        {"GPAR_99_1", ""},                                                 // no such list
        {"c3", "L3R5"},                                                    // first table row reads row 5
        {"x9", "L9R5"},                                                    // any first character
        {"c12", std::nullopt}, {"Total", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportVariables none;
        const std::optional<QString> v = offerGetValue(none, lists, 0, QString::fromLatin1(c.name));
        // This has to be an ASSERT: the comparison below reads both optionals, which is only valid
        // once they are known to be both set or both empty.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_EQ(*v, QString::fromUtf8(*c.value));
        }
    }
    ReportVariables none;
    // Table cells start five rows down, after the heading rows of the lists, so table row 2 reads
    // row 5 + 2 = 7 of list 4.
    EXPECT_EQ(offerGetValue(none, lists, 2, QStringLiteral("c4")), QStringLiteral("L4R7"));
}

// Variables named like parameters and table cells are added to make the order of the sources
// visible. The single offer takes a variable before anything else. The grouped offer takes CPAR
// and GPAR parameters first, then variables, and table cells last, so "c3" still gives the
// variable there.
TEST(OfferGrammar, SingleOfferAsksVariablesFirstGroupedAsksParametersFirst) {
    const OfferValueLists lists = listsWithRows(12);
    ReportVariables v;
    v.add(QStringLiteral("CPAR_7_8"), QStringLiteral("variable"));
    v.add(QStringLiteral("c3"), QStringLiteral("variable c3"));
    v.add(QStringLiteral("Ready"), QStringLiteral("24.12"));
    EXPECT_EQ(offerGetValue(v, lists, 0, QStringLiteral("CPAR_7_8")), QStringLiteral("variable"));
    EXPECT_EQ(offer_gGetValue(v, lists, 0, QStringLiteral("CPAR_7_8")), QStringLiteral("L7R20"));
    EXPECT_EQ(offer_gGetValue(v, lists, 0, QStringLiteral("c3")), QStringLiteral("variable c3"));
    // No variable is called C4, so the grouped grammar reaches the table: row 1 reads row 5 + 1 =
    // 6 of list 4. Unlike the single offer it accepts only the letter c in front, in either case,
    // which is why "x4" gives no value.
    EXPECT_EQ(offer_gGetValue(v, lists, 1, QStringLiteral("C4")), QStringLiteral("L4R6"));
    EXPECT_EQ(offer_gGetValue(v, lists, 0, QStringLiteral("x4")), std::nullopt);
    EXPECT_EQ(offer_gGetValue(v, lists, 0, QStringLiteral("ready")), QStringLiteral("24.12"));
}

// Some values sit at fixed rows and others are counted from the length of list 1. With 12 rows,
// the total is in the last row, 11, the other conditions in row 12 - 3 = 9 and Exec in row 12 - 2
// = 10. The parameters begin at row 12, so ZSQR is row 12 and POS is row 12 + 7 = 19.
TEST(OfferGrammar, GroupedConstructionTakesItsValuesFromTheEntryLists) {
    OfferValueLists lists = listsWithRows(12);
    // The dots of this amount act as group marks and are removed, so "1.234.5" must come out as
    // "12345".
    lists[7][1] = QStringLiteral("1.234.5");
    const GroupedConstructionBlock b = groupedConstructionVariables(lists);
    std::map<QString, QString> m(b.variables.begin(), b.variables.end());
    EXPECT_EQ(b.variables.size(), 19u);
    EXPECT_EQ(m["ConstrType"], "L1R0");
    EXPECT_EQ(m["PaneCount"], "L3R2");
    EXPECT_EQ(m["Total"], "L8R11");
    EXPECT_EQ(m["OtherCond"], "L1R9");
    EXPECT_EQ(m["Exec"], "L1R10");
    EXPECT_EQ(m["mont"], "12345");
    EXPECT_EQ(m["ZSQR"], "L7R12");
    EXPECT_EQ(m["_X"], "L7R13");
    EXPECT_EQ(m["POS"], "L7R19");
    // Of the 12 rows, five come before the offer rows and three after them, which leaves 12 - 5 -
    // 3 = 4. The filler counts expected in this test fit 13 less the length of list 1, never below
    // zero: 13 - 12 = 1 here, 13 - 3 = 10 for the short entry and 0 for 20 rows.
    EXPECT_EQ(b.offerRows, 4);
    EXPECT_EQ(b.fillerRows, 1);

    // A short entry: missing rows give "0" for the sizes and nothing elsewhere; one offer row at least.
    OfferValueLists shortLists(10);
    shortLists[1] = QStringList{"Окно", "", "4-16-4"};
    const GroupedConstructionBlock s = groupedConstructionVariables(shortLists);
    std::map<QString, QString> sm(s.variables.begin(), s.variables.end());
    EXPECT_EQ(sm["ZSQR"], "0");
    EXPECT_EQ(sm["_Y"], "0");
    EXPECT_EQ(sm["POS"], "");
    EXPECT_EQ(sm["Total"], "");
    EXPECT_EQ(s.offerRows, 1);
    EXPECT_EQ(s.fillerRows, 10);
    shortLists[1] = QStringList(20, QStringLiteral("x"));
    EXPECT_EQ(groupedConstructionVariables(shortLists).fillerRows, 0);
}

// The first digit picks a group of five lists and the second a column in it: c23 gives (2 - 1) x 5
// + 3 - 1 = 7. The exception is c42, which reads list 17 where that rule would give 16. A sixth
// group does not exist, and a name with one digit is not a cell at all.
TEST(WaybillGrammar, NamesMapToTheirLists) {
    const struct {
        const char* name;
        std::optional<int> list;
    } cases[] = {{"c11", 0},          {"c13", 2},  {"c21", 5},  {"c22", 6},  {"c23", 7},
                 {"c31", 10},         {"c41", 15}, {"c42", 17}, {"c51", 20}, {"c61", std::nullopt},
                 {"c1", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cell = waybillCell(QString::fromLatin1(c.name));
        // The lookup has two steps that can each fail: the name is first split into its two
        // digits, and only then are the digits mapped to a list. Both failures end as an empty
        // optional, so the table above needs only one kind of miss.
        const std::optional<int> list = cell ? waybillListNumber(cell->first, cell->second) : std::nullopt;
        EXPECT_EQ(list, c.list);
    }
}

// In a name such as c32 the first digit picks the table and the second the column; the row comes
// from the table's current position. The outer vectors hold columns, so c11 is column 1 of the
// glazing grid at glazingRow 1, "4-16-4", and c21 is column 1 of the cut list at cutRow 1, "r1".
TEST(DrawingGrammar, TablesAreReadByDigitsAndBeyondTheCutListGivesAMark) {
    DrawingTables d;
    d.DrawingVarNames = QStringList{"Qty", "Rem"};
    d.DrawingVarValues = QStringList{"2", "Поз. 1"};
    // One arc record feeds AREC0 to AREC4. The angle is held in radians and printed in degrees, so
    // pi gives "180". The part lengths are rounded to one decimal with the half going up, 1952.25
    // to "1952,3", and joined with a plus sign. AREC5 is past the last field and gives no value.
    d.ArcImageRecords = {{QStringLiteral("Дуга 1"), 1500.5, 800, M_PI, {1952.25, 1952.25}}};
    d.glazingGrid = {QStringList{"№", "1"}, QStringList{"Формула", "4-16-4"}};
    d.cutList = std::vector<QStringList>(6, QStringList{"h", "r1"});
    d.firstSet = {QStringList{"a0", "a1"}, QStringList{"b0", "b1"}, QStringList{"c0", "c1"}};
    d.secondSet = {QStringList{"s0"}, QStringList{"t0"}};
    d.glazingRow = 1;
    d.cutRow = 1;
    const struct {
        const char* name;
        std::optional<const char*> value;
    } cases[] = {{"qty", "2"},          {"AREC0", "Дуга 1"},     {"arec1", "1500,5"},
                 {"AREC3", "180"},      {"AREC4", "1952,3 + 1952,3"}, {"AREC5", std::nullopt}, {"c11", "4-16-4"},
                 {"c21", "r1"},         {"c32", "c1"},           {"c41", "t0"},
                 {"c19", std::nullopt}, {"c123", std::nullopt},  {"zz", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = drawingGetValue(d, QString::fromLatin1(c.name));
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_EQ(*v, QString::fromUtf8(*c.value));
        }
    }
    // The cut list columns have two rows, so row 2 is past their end. A cell that exists but has
    // no row left prints a mark instead of counting as unknown. c31 gives the mark too, which
    // shows that the first set follows the cut list's position.
    d.cutRow = 2;
    EXPECT_EQ(drawingGetValue(d, QStringLiteral("x25")), QStringLiteral("_"));
    EXPECT_EQ(drawingGetValue(d, QStringLiteral("c31")), QStringLiteral("_"));
}

// ds_grouprepFirst runs once for each construction of a grouped print. It has to drop the previous
// row's 19 variables before adding the new ones; otherwise the count would grow with every row and
// a lookup could still find the first construction's type.
TEST(GroupedReport, EachConstructionRowReplacesThePreviousRowsVariables) {
    ReportVariables v;
    v.SetReportVariables(true, sampleInputs());
    OfferValueLists first = listsWithRows(12);
    OfferValueLists second = listsWithRows(12);
    second[1][0] = QStringLiteral("Дверь");
    // With false as the last argument the order date of the fixed block stays as it was. The
    // second call passes true and a date, and that date then replaces the ActDate entry.
    ds_grouprepFirst(v, first, false);
    EXPECT_EQ(v.value(QStringLiteral("ConstrType")), QStringLiteral("L1R0"));
    EXPECT_EQ(v.ReportVarValues[RvActDate], QStringLiteral("01.12.2026"));
    const GroupedConstructionBlock b = ds_grouprepFirst(v, second, true, QDate(2026, 12, 17));
    EXPECT_EQ(v.count(), 28 + 19);
    EXPECT_EQ(v.value(QStringLiteral("constrtype")), QStringLiteral("Дверь"));
    EXPECT_EQ(v.ReportVarNames.last(), QStringLiteral("POS"));
    // The call also turns the stored names to upper case, the fixed block's included. The index of
    // each entry stays the same, so access by index is not affected.
    EXPECT_EQ(v.ReportVarNames[RvSValStr], QStringLiteral("SVALSTR"));
    EXPECT_EQ(v.ReportVarValues[RvActDate], QStringLiteral("17.12.2026"));
    EXPECT_EQ(b.offerRows, 4);
}

// The fifth field of an entry tells standard from non-standard. At 0, the grouped offer adds
// "-нестандарт" to the name and the pane list puts "ш" before both sizes; at 1, both print
// plainly. The sixth field is the number of pieces.
TEST(PaneGrammar, PaneAndPanelTablesAndTheOrderPaneList) {
    GroupedPaneTables t;
    t.ReportPaneTable = {{QStringLiteral("4-16-4"), QStringLiteral("поз. 1"), 1000.5, 499.5, 1, 2}};
    t.ReportPanelTable = {{QStringLiteral("Сэндвич"), QStringLiteral("поз. 2"), 700.4, 300.6, 0, 1},
                          {QStringLiteral("Сэндвич 2"), QString(), 10, 10, 1, 3}};
    // Panes and panels each have their own current row, so PANES and PANELS names can stand side
    // by side in one print without moving each other.
    t.panelRow = 0;
    ReportVariables none;
    const OfferValueLists lists(10);
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANELS2"), &t),
              QStringLiteral("Сэндвич-нестандарт"));
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("panes2"), &t), QStringLiteral("4-16-4"));
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANES3"), &t),
              QStringLiteral("1000")); // half to even
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANES4"), &t), QStringLiteral("500"));
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANELS5"), &t), QStringLiteral("1"));
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANES7"), &t), std::nullopt);
    // The pane table has a single entry, so row 3 is past its end, and the grouped grammar then
    // gives no value without any message. PanesGetValue below treats the same situation
    // differently and also warns.
    t.paneRow = 3;
    EXPECT_EQ(offer_gGetValue(none, lists, 0, QStringLiteral("PANES2"), &t), std::nullopt);

    QStringList warnings;
    const auto warn = [&](const QString& m) { warnings << m; };
    const std::vector<ReportPaneEntry>& list = t.ReportPanelTable;
    // c1 is the row number counted from 1, not a field of the entry. Sizes are rounded to whole
    // numbers: 700.4 becomes 700 and 300.6 becomes 301.
    EXPECT_EQ(PanesGetValue(none, list, 0, QStringLiteral("c1"), warn), QStringLiteral("1"));
    EXPECT_EQ(PanesGetValue(none, list, 0, QStringLiteral("c3"), warn), QStringLiteral("ш700"));
    EXPECT_EQ(PanesGetValue(none, list, 0, QStringLiteral("c4"), warn), QStringLiteral("ш301"));
    EXPECT_EQ(PanesGetValue(none, list, 1, QStringLiteral("c3"), warn), QStringLiteral("10"));
    EXPECT_EQ(PanesGetValue(none, list, 1, QStringLiteral("c5"), warn), QStringLiteral("3"));
    EXPECT_TRUE(warnings.isEmpty());
    // A row past the end gives no value and one warning, made of the asked name and the row
    // counted from 1: row 5 is reported as "c2 6".
    EXPECT_EQ(PanesGetValue(none, list, 5, QStringLiteral("c2"), warn), std::nullopt);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("c2 6")});
}

// Cells c51 to c56 read the current material row; other names fall through to the report
// variables, where case is ignored, so "dat" finds DAT. A row past the end gives no value, not an
// empty text.
TEST(CalculationGrammar, MaterialRowsWithWaste) {
    const std::vector<ReportMaterialRow> rows{{QStringLiteral("Профиль"), 10, 5, 77, QStringLiteral("м"),
                                               QStringLiteral("Профили"), QStringLiteral("A-1")}};
    ReportVariables v;
    v.add(QStringLiteral("DAT"), QStringLiteral("17.12.2026"));
    EXPECT_EQ(calculationGetValue(v, rows, 0, QStringLiteral("c51")), QStringLiteral("Профиль"));
    // 10 m with 5 % waste: 10 x 1.05 = 10.5, with the column's three decimals.
    EXPECT_EQ(calculationGetValue(v, rows, 0, QStringLiteral("c52")), QStringLiteral("10.500"));
    EXPECT_EQ(calculationGetValue(v, rows, 0, QStringLiteral("C53")), QStringLiteral("77"));
    EXPECT_EQ(calculationGetValue(v, rows, 0, QStringLiteral("c56")), QStringLiteral("A-1"));
    EXPECT_EQ(calculationGetValue(v, rows, 1, QStringLiteral("c51")), std::nullopt);
    EXPECT_EQ(calculationGetValue(v, rows, 0, QStringLiteral("dat")), QStringLiteral("17.12.2026"));
}

// The rows array is indexed by the first digit of the name, so rows[2] moves all c2x cells
// together and leaves the other bands where they are. With rows[2] = 1, c21 reads row 1 of list 5
// and c23 reads row 1 of list 7.
TEST(WaybillGrammar, ValuesComeFromTheRowOfTheirBand) {
    std::vector<QStringList> lists(25);
    lists[5] = QStringList{"Ручка", "Петля"};
    lists[7] = QStringList{"4", "6"};
    std::array<int, 6> rows{};
    rows[2] = 1;
    ReportVariables none;
    EXPECT_EQ(totnaklGetValue(none, lists, rows, QStringLiteral("c21")), QStringLiteral("Петля"));
    EXPECT_EQ(totnaklGetValue(none, lists, rows, QStringLiteral("c23")), QStringLiteral("6"));
    // Both lists have two entries, so row 2 is one past the end and must give no value instead of
    // reading outside the list.
    rows[2] = 2;
    EXPECT_EQ(totnaklGetValue(none, lists, rows, QStringLiteral("c21")), std::nullopt);
}

namespace {

// grouprep over constructions with the given piece counts, each of the given parts.
struct FakeGroupRep {
    // pieces and parts run in parallel: both need one entry per construction, because the hooks
    // index them with the same row. Each part is a height followed by a width.
    std::vector<int> pieces;
    std::vector<std::vector<std::pair<double, double>>> parts;
    int row = 0;
    bool eof = false;
    int loads = 0;
    // The hooks are given by position: step to the next row, end reached, on the last row, load
    // the piece count, list the parts. They capture this, so the fake must outlive the label run
    // and stay at the same address.
    ConstructionLabelRun::Hooks hooks() {
        return {[this] {
                    // Like a dataset cursor, stepping past the last row raises the end flag and
                    // leaves the row where it is, so the hooks that read the current row stay
                    // within the vectors.
                    if (row + 1 < int(pieces.size()))
                        ++row;
                    else
                        eof = true;
                },
                [this] { return eof; }, [this] { return row == int(pieces.size()) - 1; },
                [this] {
                    ++loads;
                    return pieces[size_t(row)];
                },
                [this] { return parts[size_t(row)]; }};
    }
};

} // namespace

// NEXT prepares one label and returns "1" only with the very last one, which lets the print stop
// after it; every earlier call returns "0". Two pieces and then one make three labels, so the
// third call ends the run.
TEST(ConstructionLabels, NextHandsOutEveryPieceAndEndsOnTheLast) {
    FakeGroupRep g{{2, 1}, {{{1400, 1200}}, {{2100, 900}}}};
    ConstructionLabelRun run(g.hooks());
    // The caller passes the piece count of the first construction itself. The load hook is
    // therefore first needed at the step to the second one, which is why loads is still 0 after
    // two labels and 1 after the third.
    run.start(2);
    ReportVariables v;
    EXPECT_EQ(run.NEXT(v), QStringLiteral("0"));
    EXPECT_EQ(v.value(QStringLiteral("CURH")), QStringLiteral("1400"));
    EXPECT_EQ(run.NEXT(v), QStringLiteral("0"));
    EXPECT_EQ(g.loads, 0);
    EXPECT_EQ(run.NEXT(v), QStringLiteral("1"));
    EXPECT_EQ(g.loads, 1);
    EXPECT_EQ(g.row, 1);
    EXPECT_EQ(v.value(QStringLiteral("CURW")), QStringLiteral("900"));
}

// The first construction has three pieces but two parts, so the parts start over after the second:
// 1000, 800, then 1000 again. The last construction has no pieces. The fourth call ends the run
// with "1" and sets no new size, so CURH still holds 1000.
TEST(ConstructionLabels, PartsAreTakenInTurnAndAnEmptyLastConstructionEndsTheRun) {
    FakeGroupRep g{{3, 0}, {{{1000, 500}, {800, 400}}, {}}};
    ConstructionLabelRun run(g.hooks());
    run.start(3);
    ReportVariables v;
    QStringList heights;
    QStringList results;
    for (int i = 0; i < 4; ++i) {
        results << run.NEXT(v);
        heights << v.value(QStringLiteral("CURH")).value_or(QString());
    }
    // The first label of the first construction is its first part, as for every later construction.
    EXPECT_EQ(heights, (QStringList{"1000", "800", "1000", "1000"}));
    EXPECT_EQ(results, (QStringList{"0", "0", "0", "1"}));
}

// A profile is listed only when both of its flags are set, so "Импост" and "Нет" each fail on one
// of them. The second group has nothing else in it and must not appear among the groups to print.
TEST(ProfileRequisitionGrammar, CheckedProfilesOfEachGroupAreListed) {
    ProfileRequisition r;
    r.LDSC = QStringLiteral("KBE 70");
    ProfReqProfile frame{QStringLiteral("Рама"), true, true, {}};
    // The values are indexed by the digit of the cell name, so values[2] prints as c2 and
    // values[9] as c9. c1 is the profile's name and does not come from the array.
    frame.values[2] = QStringLiteral("6");
    frame.values[9] = QStringLiteral("0,5");
    ProfReqProfile unchecked{QStringLiteral("Импост"), true, false, {}};
    ProfReqProfile missing{QStringLiteral("Нет"), false, true, {}};
    ProfReqProfile sash{QStringLiteral("Створка"), true, true, {}};
    sash.values[2] = QStringLiteral("4");
    r.groups = {{QStringLiteral("№ 1005, 1006 ."), {frame, unchecked, missing, sash}},
                {QStringLiteral("№ 1007 ."), {unchecked}}};
    EXPECT_EQ(r.groupsWithProfiles(), std::vector<int>{0});
    // The call returns how many profiles the group will print and makes that group the current
    // one. Group 0 is asked last because all the checks below read from it: the sign and the dot
    // around its order numbers are trimmed, and its profile rows are used.
    EXPECT_EQ(r.profreq_u1First(1), 0);
    EXPECT_EQ(r.profreq_u1First(0), 2);
    ReportVariables v;
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("NoOffers")), QStringLiteral("1005, 1006"));
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("LDSC")), QStringLiteral("KBE 70"));
    r.profreq_u2First(0);
    // currentProfile counts from 1 over the whole group, unlisted profiles included. The first
    // printed row is profile 1, and the second is profile 4, because the two between them are
    // skipped.
    EXPECT_EQ(r.currentProfile(), 1);
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("c1")), QStringLiteral("Рама"));
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("c9")), QStringLiteral("0,5"));
    r.profreq_u2First(1);
    EXPECT_EQ(r.currentProfile(), 4);
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("c2")), QStringLiteral("4"));
    // Only two profiles are listed, so the third row has no profile and its cells give no value.
    r.profreq_u2First(2);
    EXPECT_EQ(r.ProfReqGetValue(v, QStringLiteral("c1")), std::nullopt);
}

// Without this an order print shows the header of whatever the panel last held, or writes an
// order's fields into the wrong places of the fixed block (which other code reads by index).
TEST(ReportVariablesTest, OrderHeaderGoesIntoItsFixedPlacesAndComesBackAfterThePrint) {
    ReportVariables v;
    v.SetReportVariables(true, sampleInputs());
    // A copy of the whole block taken before the order's header goes in. It serves twice: for the
    // entries the header must not touch, and for the full comparison after the print.
    const QStringList before = v.ReportVarValues;
    OrderReportHeader h;
    h.NOACT = QStringLiteral("77");
    h.ACTDATE = QStringLiteral("05.03.2027");
    h.NONAKL = QStringLiteral("301");
    h.CUSTOMERTEL = QStringLiteral("222-33-44");
    h.CUSTOMERADDR = QStringLiteral("Львов, Рынок 5");
    h.ClientName = QStringLiteral("ООО Окна");
    h.MENEGERNAME = QStringLiteral("Коваль");
    h.NOBILL = QStringLiteral("3");
    h.NoText = QStringLiteral("Б-7");
    h.ZREADYD = QStringLiteral("20.03.2027");
    h.Zres = {QStringLiteral("r0"), QStringLiteral("r1")}; // the table ends after ZRES1
    {
        // The header is in force for the life of this object: the constructor writes the order's
        // fields into the fixed block and the destructor puts the old values back. The inner
        // braces set the moment of the restore. The manager's name goes to two entries, MenName
        // and MenegerName.
        OrderHeaderForPrint print(v, h);
        const std::vector<std::pair<int, QString>> expected = {
            {RvNoAct, h.NOACT},          {RvActDate, h.ACTDATE},    {RvNoNakl, h.NONAKL},
            {RvCustTel, h.CUSTOMERTEL},  {RvCustAddr, h.CUSTOMERADDR}, {RvCustName, h.ClientName},
            {RvMenName, h.MENEGERNAME},  {RvNoBill, h.NOBILL},      {RvMenegerName, h.MENEGERNAME},
            {RvZReadyD, *h.ZREADYD},     {RvZR1, QStringLiteral("r0")}, {RvZR2, QStringLiteral("r1")},
            {RvNoText, h.NoText}};
        for (const auto& [index, value] : expected) {
            SCOPED_TRACE(v.ReportVarNames[index].toStdString());
            EXPECT_EQ(v.ReportVarValues[index], value);
        }
        // Fields the orders table does not have leave their entries alone.
        EXPECT_EQ(v.ReportVarValues[RvConstruct], before[RvConstruct]);
        // The order gave two reserve values, so only ZR1 and ZR2 are written. ZR3 must keep what
        // it had, not become empty.
        EXPECT_EQ(v.ReportVarValues[RvZR3], before[RvZR3]);
        EXPECT_EQ(v.ReportVarValues[RvRekV], before[RvRekV]);
        EXPECT_EQ(v.count(), ReportVarFixedCount);
        // A print adds its own variables behind the block and drops them again.
        v.add(QStringLiteral("ProfSysN"), QStringLiteral("DEMO"));
    }
    // Only the fixed part is compared, entry by entry, so a value restored at the wrong index
    // would show. The lookup by name after it checks that names and values still belong together.
    EXPECT_EQ(QStringList(v.ReportVarValues.mid(0, ReportVarFixedCount)), before);
    EXPECT_EQ(v.value(QStringLiteral("NoNakl")), QStringLiteral("1005"));
}

// Without a fixed block (a print before any was built) the header is still found by its names.
TEST(ReportVariablesTest, OrderHeaderWithoutAFixedBlockIsSetByName) {
    // Nothing has been built, so there is no index to write to and the entries have to be added
    // under their names. CONSTRUCTNAME is given here, so Construct is written too, unlike in the
    // test above where it was left unset.
    ReportVariables v;
    OrderReportHeader h;
    h.NONAKL = QStringLiteral("12");
    h.NoText = QStringLiteral("T");
    h.CONSTRUCTNAME = QStringLiteral("Сидоренко");
    LoadOrderHeaderToReportVars(v, h);
    EXPECT_EQ(v.value(QStringLiteral("NoNakl")), QStringLiteral("12"));
    EXPECT_EQ(v.value(QStringLiteral("NoText")), QStringLiteral("T"));
    EXPECT_EQ(v.value(QStringLiteral("Construct")), QStringLiteral("Сидоренко"));
}

// Before, the fixed block was made once at login: an offer printed later showed an empty order
// number, customer and currency ("Все цены приведены в  с учетом НДС."). A rebuild reads the
// header and the currencies as they are at the time of the print.
TEST(ReportVariablesTest, RebuildReadsTheHeaderAndCurrenciesOfTheMoment) {
    ReportVariableInputs in = sampleInputs();
    OrderHeaderValues header;
    ReportCurrency currency;
    // These two functions take the place of the fixed header and currency of the sample, which is
    // why the order number below is empty and not "1005". They capture local variables by
    // reference, so those variables have to outlive every rebuild.
    in.headerNow = [&header] { return header; };
    in.currencyNow = [&currency] { return currency; };
    ReportVariables v;
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvNoNakl], QString());
    // Without the currency's description the phrase is whole without it.
    EXPECT_EQ(v.ReportVarValues[RvVS], QStringLiteral("Все цены приведены с учетом НДС."));

    header.NoNakl = QStringLiteral("15");
    header.ClientID = 9;
    currency = {QStringLiteral("$"), 0.5, 0, QStringLiteral("€"), 2.0, 1, QStringLiteral("EURO")};
    v.add(QStringLiteral("Total"), QStringLiteral("100")); // what a print added goes too
    // inputs() gives access to the inputs kept from the last build. A field changed there takes
    // effect at the next rebuild, with no need to pass the whole set again.
    v.inputs().FirmRequisitesText = QStringLiteral("ООО Окна");
    v.RebuildFixedBlock();
    ASSERT_EQ(v.count(), 28);
    EXPECT_EQ(v.ReportVarValues[RvNoNakl], QStringLiteral("15"));
    EXPECT_EQ(v.ReportVarValues[RvCustName], QStringLiteral("Иванов"));
    EXPECT_EQ(v.ReportVarValues[RvRekV], QStringLiteral("ООО Окна"));
    EXPECT_EQ(v.ReportVarValues[RvVS], QStringLiteral("Все цены приведены в EURO с учетом НДС."));
    EXPECT_EQ(v.ReportVarValues[RvDSValStr], QStringLiteral("€"));
    EXPECT_EQ(v.ReportVarValues[RvDSValKurs], QStringLiteral("2"));
    EXPECT_EQ(v.ReportVarValues[RvSValKurs], QStringLiteral("2")); // divide by 0.5: 1 / 0.5 = 2
}

// The per-piece price a reader checks against the total, and the total in words.
TEST(ReportVariablesTest, PiecePriceAndAmountInWords) {
    // The result has two decimals and takes the decimal separator of the total, so the two figures
    // look alike on paper. Whatever prevents the division, an empty total, a zero quantity or one
    // that is not a number, gives an empty text, not 0.
    const struct {
        const char* total;
        const char* quantity;
        const char* piece;
    } cases[] = {
        {"367.78", "2", "183.89"}, // 367.78 / 2
        {"100,00", "3", "33,33"},  // 100 / 3 = 33.333..., the total's comma kept
        {"10.00", "0", ""},        // nothing to divide by
        {"", "2", ""},
        {"5.00", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(piecePriceText(QString::fromUtf8(c.total), QString::fromUtf8(c.quantity)),
                  QString::fromUtf8(c.piece));
    }
    // Before, "6", "5.848" and "10.5" stood right-aligned one over the other with their points
    // apart; every quantity has three decimals now.
    EXPECT_EQ(calculationAmountText(5.8479999), QStringLiteral("5.848"));
    EXPECT_EQ(calculationAmountText(6), QStringLiteral("6.000"));
    EXPECT_EQ(calculationAmountText(10.5), QStringLiteral("10.500"));
}

// Before, a euro total read "Четыреста семьдесят семь € 43 коп.": the hryvnia's words with the euro
// sign. The units take the currency's own words, declined by the number in front of them, and the
// masculine one and two where the unit is masculine; the hryvnia keeps the library's "грн." and "коп.".
TEST(ReportVariablesTest, AmountInWordsSpeaksTheCurrencysOwnWords) {
    const struct {
        double amount;
        const char* currency;
        const char* words;
    } cases[] = {
        {1234.5, "грн.", "Одна тысяча двести тридцать четыре грн. 50 коп."},
        {477.43, "€", "Четыреста семьдесят семь евро 43 евроцента"}, // 43 ends in 3: "евроцента"
        {21.51, "EURO", "Двадцать один евро 51 евроцент"},           // one, masculine; 51 ends in 1
        {0.07, "€", "Ноль евро 7 евроцентов"},                       // no whole units
        {1002.12, "$", "Одна тысяча два доллара 12 центов"}, // thousands stay feminine; 12 -> "центов"
        {111.11, "USD", "Сто одиннадцать долларов 11 центов"}, // 11 takes the form of five
        {5.0, "€", "Пять евро 0 евроцентов"},
        {2.0, "", "Две грн. 0 коп."}, // no sign: the library's words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currency);
        // Both sides are compared as std::string because a failed check then prints readable words
        // instead of escaped characters.
        EXPECT_EQ(amountInWordsText(c.amount, QString::fromUtf8(c.currency)).toStdString(),
                  std::string(c.words));
    }
}

// Before, a rouble total read "Одна руб. 0 коп.", "Двадцать одна руб." and "Две RUB": every sign
// but the euro's and the dollar's counted as the feminine hryvnia. The rouble, euro and dollar are
// masculine ("один", "два"), the hryvnia feminine ("одна", "две"); thousands are feminine and
// millions masculine whatever the currency; "пять тысяч", never "пять тысячи". Worked by hand.
TEST(ReportVariablesTest, AmountInWordsTakesTheCurrencysGender) {
    // Each row is run with four signs. The rouble, euro and dollar share the masculine words and
    // the hryvnia takes the feminine ones. Only the dollar needs a column for its own form, as
    // "евро" does not decline and the abbreviations stay unchanged.
    const struct {
        double amount;
        const char* masculine; // the number before "рубль", "евро", "доллар"
        const char* feminine;  // before "гривна"
        const char* dollars;   // the dollar's form for that number
        const char* hundredths;
    } cases[] = {
        {1, "Один", "Одна", "доллар", "0"},
        {2, "Два", "Две", "доллара", "0"},
        {5, "Пять", "Пять", "долларов", "0"},
        {11, "Одиннадцать", "Одиннадцать", "долларов", "0"}, // 11..14 take the form of five
        {21, "Двадцать один", "Двадцать одна", "доллар", "0"},
        {101, "Сто один", "Сто одна", "доллар", "0"},
        {1001, "Одна тысяча один", "Одна тысяча одна", "доллар", "0"},
        {2002, "Две тысячи два", "Две тысячи две", "доллара", "0"},
        {5000, "Пять тысяч", "Пять тысяч", "долларов", "0"},
        {21000, "Двадцать одна тысяча", "Двадцать одна тысяча", "долларов", "0"},
        {0.07, "Ноль", "Ноль", "долларов", "7"},
        {1000000, "Один миллион", "Один миллион", "долларов", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        const std::string m = c.masculine, f = c.feminine, k = c.hundredths;
        // 0 and 7 hundredths both take the form of five: "евроцентов", "центов".
        EXPECT_EQ(amountInWordsText(c.amount, QStringLiteral("руб.")).toStdString(),
                  m + " руб. " + k + " коп.");
        EXPECT_EQ(amountInWordsText(c.amount, QStringLiteral("€")).toStdString(),
                  m + " евро " + k + " евроцентов");
        EXPECT_EQ(amountInWordsText(c.amount, QStringLiteral("$")).toStdString(),
                  m + " " + c.dollars + " " + k + " центов");
        EXPECT_EQ(amountInWordsText(c.amount, QStringLiteral("грн.")).toStdString(),
                  f + " грн. " + k + " коп.");
    }
    // The firm's own signs stay as typed; the gender comes from what they name.
    EXPECT_EQ(amountInWordsText(2, QStringLiteral("RUB")), QStringLiteral("Два RUB 0 коп."));
    EXPECT_EQ(amountInWordsText(2, QStringLiteral("₽")), QStringLiteral("Два ₽ 0 коп."));
    EXPECT_EQ(amountInWordsText(21, QStringLiteral("UAH")), QStringLiteral("Двадцать одна UAH 0 коп."));
    EXPECT_EQ(amountInWordsText(1, QStringLiteral("гривна")), QStringLiteral("Одна гривна 0 коп."));
}

// Before, an offer in euro at 40 hryvnias printed the hryvnia figures with the euro sign: the money of
// the table and its total are converted, everything else is left as it was.
TEST(ReportVariablesTest, OfferListsInTheOfferCurrency) {
    // Columns 0..8 of rows 0..8 and the parameters after them in list 7.
    const std::vector<QStringList> rows = {
        {"Конструкция", "KBE"},
        {"комплект", "измерение", "материал", "кол-во", "Цена", "скидка", "цена", "монт./дем.", "итого"},
        {"стеклопакет", "4-16-4", "-", "3", "-", "-", "-", "-", "-"},
        {"цвет", "белый", "", "", "0.00", "0", "0.00", "0.00", "0.00"},
        {"штапик", "- / D60 / - / -", "", "", "", "", "", "", "-"},
        {"изделие", "1400x1400", "ПВХ/сталь", "3", "1000.00", "5", "950.00", "95.10", "1045.10"},
        {"прочие условия", " ", "", "", "", "", "", "", "0.00"},
        {"вес", "42.500 кг.", "", "", "", "", "", "", "0.00"},
        {"всего", " ", "", "", "", "", "", "", "1363,42"},
    };
    OfferValueLists lists(10);
    // The table is written in rows for reading, but the lists hold columns, so it is turned here.
    // value(k) gives an empty text past the end of a short row, which keeps lists 0 to 8 at nine
    // rows each; without that, later cells would slide up into the wrong row.
    for (const QStringList& r : rows)
        for (int k = 0; k < 9; ++k)
            lists[std::size_t(k)] << r.value(k);
    // These land in rows 9 and 10 of list 7, below the table but in a column that holds money
    // inside it. They are an area and a size, so the conversion has to stop at the end of the
    // table and leave them alone.
    lists[7] << QStringLiteral("1.96") << QStringLiteral("1400");
    // Rate 40, divided: a hryvnia is 1/40 euro.
    const double f = offerCurrencyFactor(40, 0);
    EXPECT_DOUBLE_EQ(f, 0.025);
    const OfferValueLists euro = offerListsInCurrency(lists, f);
    // 1000.00 / 40 = 25.00; 950.00 / 40 = 23.75; 95.10 / 40 = 2.3775 -> 2.38; 1045.10 / 40 =
    // 26.1275 -> 26.13; the total 1363.42 / 40 = 34.0855 -> 34.09, with its own comma.
    EXPECT_EQ(euro[4][5], QStringLiteral("25.00"));
    EXPECT_EQ(euro[6][5], QStringLiteral("23.75"));
    EXPECT_EQ(euro[7][5], QStringLiteral("2.38"));
    EXPECT_EQ(euro[8][5], QStringLiteral("26.13"));
    EXPECT_EQ(euro[8][8], QStringLiteral("34,09"));
    // Quantities, discounts, dashes, zeros and the parameters stay.
    EXPECT_EQ(euro[3][5], QStringLiteral("3"));
    EXPECT_EQ(euro[5][5], QStringLiteral("5"));
    EXPECT_EQ(euro[8][4], QStringLiteral("-"));
    EXPECT_EQ(euro[4][2], QStringLiteral("-"));
    EXPECT_EQ(euro[8][6], QStringLiteral("0.00"));
    EXPECT_EQ(euro[7][9], QStringLiteral("1.96"));
    // The names in the table's second column contain figures too, such as "1400x1400" and "42.500
    // кг.". The whole list is compared because none of them may be taken for money.
    EXPECT_EQ(euro[1], lists[1]);
    // Multiplying rates multiply; a dividing rate of 0 leaves the base currency, as its rate prints 1.
    EXPECT_EQ(offerListsInCurrency(lists, offerCurrencyFactor(2, 1))[8][8], QStringLiteral("2726,84"));
    EXPECT_EQ(offerCurrencyFactor(0, 0), 1.0);
    // A factor of 1 must give back the same texts, not merely equal amounts: reformatting could
    // change a separator or the number of decimals.
    EXPECT_EQ(offerListsInCurrency(lists, 1), lists);
}

// The fixed block keeps the factor of the currencies it was built with, for the prints that follow.
TEST(ReportVariablesTest, FixedBlockKeepsTheOfferFactorAndAWholePhrase) {
    ReportVariableInputs in = sampleInputs();
    in.currency.DKurs = 40;
    in.currency.DMultKurs = 0;
    in.currency.DSDSC = QString();
    ReportVariables v;
    // Before a block is built the factor is 1, so an offer printed at that point keeps its prices
    // in the base currency instead of having them multiplied by 0.
    EXPECT_EQ(v.offerFactor(), 1.0);
    v.SetReportVariables(true, in);
    EXPECT_DOUBLE_EQ(v.offerFactor(), 0.025);
    // Before: "Все цены приведены в  с учетом НДС." with the description left empty.
    EXPECT_EQ(v.ReportVarValues[RvVS], QStringLiteral("Все цены приведены с учетом НДС."));
    in.currency.DSDSC = QStringLiteral("евро");
    v.SetReportVariables(true, in);
    EXPECT_EQ(v.ReportVarValues[RvVS], QStringLiteral("Все цены приведены в евро с учетом НДС."));
}

// Before, an offer without a customer printed "Заказчик: , , тел." and one without a second currency
// ", курс 1": the header lines now hold only the parts that exist.
TEST(ReportVariablesTest, HeaderLinesHoldOnlyThePartsThatExist) {
    // CustomerLine is never added as a variable; the lookup puts it together from CustName,
    // CustAddr and CustTel. Each separator comes with a part, so a telephone alone prints as
    // "Заказчик: тел. +380 44" with no comma, and with no parts at all the label goes too.
    const struct {
        const char* name;
        const char* addr;
        const char* tel;
        const char* customer;
    } customers[] = {
        {"", "", "", ""},
        {"Петренко Иван", "", "", "Заказчик: Петренко Иван"},
        {"Петренко Иван", "ул. Садовая, 5", "+380 44",
         "Заказчик: Петренко Иван, ул. Садовая, 5, тел. +380 44"},
        {"", "", "+380 44", "Заказчик: тел. +380 44"},
    };
    for (const auto& c : customers) {
        SCOPED_TRACE(c.customer);
        ReportVariables v;
        v.add(QStringLiteral("CustName"), QString::fromUtf8(c.name));
        v.add(QStringLiteral("CustAddr"), QString::fromUtf8(c.addr));
        v.add(QStringLiteral("CustTel"), QString::fromUtf8(c.tel));
        // The "?" stands for a missing value. It keeps an unknown name apart from a line that is
        // known but empty, which is what the first row expects.
        EXPECT_EQ(v.value(QStringLiteral("CustomerLine")).value_or(QStringLiteral("?")).toStdString(),
                  std::string(c.customer));
    }
    // A rate of "1" converts nothing and is left out, while any other rate follows its sign. If
    // the offer currency is missing, the second currency opens the line and takes the capital
    // letter. A rate without a sign prints nothing, as the last row shows.
    const struct {
        const char* offer;
        const char* offerRate;
        const char* extra;
        const char* extraRate;
        const char* line;
    } currencies[] = {
        {"€", "1", "", "1", "Валюта предложения: €"},
        {"€", "1", "$", "2", "Валюта предложения: €; дополнительная валюта: $, курс 2"},
        {"грн.", "30", "", "1", "Валюта предложения: грн., курс 30"},
        {"", "1", "$", "2", "Дополнительная валюта: $, курс 2"},
        {"", "1", "", "1", ""},
    };
    for (const auto& c : currencies) {
        SCOPED_TRACE(c.line);
        ReportVariables v;
        v.add(QStringLiteral("DSVALStr"), QString::fromUtf8(c.offer));
        v.add(QStringLiteral("DSVALKURS"), QString::fromUtf8(c.offerRate));
        v.add(QStringLiteral("SVALStr"), QString::fromUtf8(c.extra));
        v.add(QStringLiteral("SVALKURS"), QString::fromUtf8(c.extraRate));
        EXPECT_EQ(v.value(QStringLiteral("currencyline")).value_or(QStringLiteral("?")).toStdString(),
                  std::string(c.line));
    }
    // Before, an offer not yet numbered printed "Заказ № от 17.12.2026".
    const struct {
        // The number sign appears when there is a number or a text to follow it, so an order with
        // only a date reads "Заказ от 17.12.2026". The number and the text are joined with a
        // space, and "от" comes only with a date.
        const char* number;
        const char* text;
        const char* date;
        const char* line;
    } orders[] = {
        {"15", "", "17.12.2026", "Заказ № 15 от 17.12.2026"},
        {"15", "А-7", "17.12.2026", "Заказ № 15 А-7 от 17.12.2026"},
        {"", "", "17.12.2026", "Заказ от 17.12.2026"},
        {"", "А-7", "", "Заказ № А-7"},
    };
    for (const auto& c : orders) {
        SCOPED_TRACE(c.line);
        ReportVariables v;
        v.add(QStringLiteral("NONAKL"), QString::fromUtf8(c.number));
        v.add(QStringLiteral("NoText"), QString::fromUtf8(c.text));
        v.add(QStringLiteral("ActDate"), QString::fromUtf8(c.date));
        EXPECT_EQ(v.value(QStringLiteral("OrderLine")).value_or(QStringLiteral("?")).toStdString(),
                  std::string(c.line));
    }
    // Only the known line names are put together on request. Any other name that was never added
    // gives no value, even on an empty object.
    EXPECT_FALSE(ReportVariables().value(QStringLiteral("Other")));
}

// Before, an offer in euro at 40 "Разделить" printed its rate as the multiplier 0.025: the rate line
// shows the rate as typed and what it does, and nothing for a rate that converts nothing.
TEST(ReportVariablesTest, RateLinePrintsTheRateAsTypedWithItsDirection) {
    // The expected "1.5" needs a decimal point, while the rate is printed in the default locale.
    // The default applies to the whole process and is set to the system's again at the end of the
    // test.
    QLocale::setDefault(QLocale::c());
    // Here the block is built from the inputs, so the line can use the typed rate and its
    // direction: 40 with division prints as 40, not as the multiplier 0.025. A rate of 1 changes
    // nothing, and dividing by 0 counts as a factor of 1, so both are left out.
    const struct {
        double rate;
        quint8 multiply;
        const char* line;
    } cases[] = {
        {40, 0, "Валюта предложения: €, курс 40 (деление)"},
        {1.5, 1, "Валюта предложения: €, курс 1.5 (умножение)"},
        {1, 1, "Валюта предложения: €"},
        {0, 0, "Валюта предложения: €"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Apart from the currency fields the inputs stay at their defaults, with no client lookup
        // and no panel callback set. The block must also build without them.
        ReportVariableInputs in;
        in.currency.DSVALStr = QStringLiteral("€");
        in.currency.DKurs = c.rate;
        in.currency.DMultKurs = c.multiply;
        ReportVariables v;
        v.SetReportVariables(true, in);
        EXPECT_EQ(v.value(QStringLiteral("CurrencyLine")).value_or(QStringLiteral("?")).toStdString(),
                  std::string(c.line));
    }
    QLocale::setDefault(QLocale::system());
}

// Before, a session without the main window's labels printed a lone " - " at the top right.
TEST(ReportVariablesTest, LabelsLeaveNoDashWhenOneIsMissing) {
    // The dash belongs to the pair, not to either label: it is printed only between two texts that
    // both exist. With neither label the entry is an empty text but still there, which the "?"
    // below would reveal if it were missing.
    const struct {
        const char* database;
        const char* version;
        const char* sdate;
    } cases[] = {{"RMGlobal", "3.0", "RMGlobal - 3.0"},
                 {"", "3.0", "3.0"},
                 {"RMGlobal", "", "RMGlobal"},
                 {"", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sdate);
        ReportVariableInputs in;
        in.databaseLabel = QString::fromUtf8(c.database);
        in.versionLabel = QString::fromUtf8(c.version);
        ReportVariables v;
        v.SetReportVariables(true, in);
        EXPECT_EQ(v.value(QStringLiteral("SDATE")).value_or(QStringLiteral("?")).toStdString(),
                  std::string(c.sdate));
    }
}
