#pragma once
// Firm-wide settings kept as rows of USERCONFIG (global database) and USERCONFIGO (offers
// database), one row per setting ID, and the program-wide values they are loaded into.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace data {

class TRMSRV;

// One row of a settings table.
struct SettingsRow {
    int id = 0;
    QString groupName;
    QString name;
    QString rem;
    std::array<std::optional<int>, 5> I;
    std::array<std::optional<double>, 5> F;
    std::array<QString, 5> S;
    std::array<QString, 5> B; // long texts
};

// A settings table reached through the server data module. Rows are read once and kept;
// every write goes to the database at once and is committed (retaining).
class SettingsTable {
public:
    SettingsTable(TRMSRV& srv, int databaseNo, QString tableName);
    static SettingsTable userconfig(TRMSRV& srv);  // USERCONFIG of the global database
    static SettingsTable userconfigo(TRMSRV& srv); // USERCONFIGO of the offers database

    const QString& tableName() const { return table_; }
    int databaseNo() const { return databaseNo_; }

    // The row of a setting, nullptr when there is none (the first one when an ID repeats).
    const SettingsRow* find(int id);
    // Writes ID, GROUPNAME, NAME, REM and the given value columns ("I1".."I5", "F1".."F5",
    // "S1".."S5", "B1".."B5"): updates the row of the ID when there is one, else appends it.
    void write(int id, const QString& group, const QString& name, const QString& rem,
               const std::vector<std::pair<QString, QVariant>>& values);
    // Several writes of one user action: they reach the database together or not at all. Writes
    // made while a batch is open wait for its commit(); a batch left without commit() (an error
    // on the way) takes them all back, in the database and in the rows kept here.
    class Batch {
    public:
        explicit Batch(SettingsTable& table);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        void takeBack() noexcept;
        SettingsTable& table_;
        std::map<int, SettingsRow> before_;
        bool open_ = false;
    };

    // Forgets the rows read, so that the next find reads the table again.
    void refresh() { loaded_ = false; }
    int rowCount();

private:
    void load();

    TRMSRV& srv_;
    int databaseNo_;
    QString table_;
    bool loaded_ = false;
    bool batching_ = false;
    std::map<int, SettingsRow> rows_;
};

// The get-or-create routines. Each reads the row of the ID into the value(s) when it exists;
// otherwise it appends the row from the arguments. With `write` set, an existing row is
// overwritten with the value(s) instead.
void UserCfgByte(SettingsTable& t, int id, quint8& value, const QString& group, const QString& name,
                 const QString& rem, bool write = false);
void UserCfgInt(SettingsTable& t, int id, int& value, const QString& group, const QString& name,
                const QString& rem, bool write = false);
void UserCfgFloat(SettingsTable& t, int id, double& value, const QString& group, const QString& name,
                  const QString& rem, bool write = false);
void UserCfgIntPair(SettingsTable& t, int id, int& i1, const QString& group, const QString& name,
                    const QString& rem, int& i2);
void UserCfgFloatPair(SettingsTable& t, int id, double& f1, const QString& group, const QString& name,
                      const QString& rem, double& f2);
void UserCfgStr(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                const QString& rem);
void UserCfgStrPair(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                    const QString& rem, QString& s2);
void UserCfgBlob(SettingsTable& t, int id, QString& text, const QString& group, const QString& name,
                 const QString& rem);
// S1, S2, I1 and I2 (I2 a byte).
void UserCfgRecord(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                   const QString& rem, quint8& i2, int& i1, QString& s2);

// Mounting settings with a switch and two amounts (mounting and dismounting).
struct MontageRate {
    quint8 flag = 0;
    double mount = 0.0;
    double dismount = 0.0;
};

struct IntPair {
    int first = 0;
    int second = 0;
};

struct FloatPair {
    double first = 0.0;
    double second = 0.0;
};

struct TextPair {
    QString first;
    QString second;
};

// A position of the report positions: its coefficient and four texts (names, ident, zatr, zatr1).
struct ReportPosition {
    double coef = 0.0;
    std::array<QString, 4> texts;
};

// A workshop of the client dataset `mans`.
struct Workshop {
    int id = 0;
    QString name;
    QString psid;
};

// The program-wide values the settings rows and the start-up fill; owned by the session.
// Flags are bytes: a flag keeps the low byte of its row's I1.
struct SettingsValues {
    SettingsValues(); // the built-in defaults

    int ClientNumber = 0;
    int CfgBaseCurrency = 0;
    quint8 CfgSeparateMontage = 0;
    int CfgArcLengthAddition = 400;
    int CfgMaxArcLength = 3800;
    QString CfgRequisites;
    quint8 CfgAllowOverlayColour = 0;
    quint8 CfgWarnSashWithoutFittings = 1;
    QString CfgSandwichPrefix;
    quint8 CfgPriceDebugMode = 0;
    quint8 CfgShowSashRebateSizes = 0;
    quint8 CfgExtraDrawingSizes = 0;
    quint8 CfgAutoNumberOrders = 0;
    MontageRate CfgMontageM2;
    quint8 CfgMontageM2TimesModelMarkup = 0;
    quint8 CfgMontageForSpecialProfiles = 1;
    MontageRate CfgMontageRm;
    quint8 CfgMontageRmTimesModelMarkup = 0;
    quint8 CfgMontageForLamination = 0;
    quint8 CfgNoGroupGlassUnits = 0;
    quint8 CfgKeepWaybillHistory = 0;
    quint8 CfgImpostSizeFromSash = 0; // the drawing derives its own per-drawing flag from it
    quint8 CfgUserMontageSettings = 0;
    QString CfgRequestSheetName1;
    QString CfgRequestSheetName2;
    QString CfgRequestSheetName3;
    quint8 CfgSaveLabelsOnOptimisation = 0;
    double CfgSmallGlassArea = 0.0;
    int CfgWaybillDateReserve = -1;
    int CfgUseDrawingFormOnOptimisation = 0;
    quint8 CfgNonStdGlassAreaByBox = 0;
    quint8 CfgMarkupsInProduction = 0;
    double CfgLargeGlassArea = 1000000.0;
    QString CfgSmallGlassPrefix;
    QString CfgLargeGlassPrefix;
    quint8 CfgMontageOnPricing = 0;
    QString CfgMassProfilePrefix;
    quint8 CfgHideExtraProfilePrice = 0;
    quint8 CfgNeverGroupGlassUnits = 0;
    IntPair CfgSmallGlassSides;
    IntPair CfgLargeGlassSides;
    std::array<quint8, 3> CfgNoGroupByOrderInSheet{};
    double CfgMinMontageSum = 0.0;
    quint8 CfgCountShprossInProduct = 0;
    double CfgNonStdGlassMarkup = 1.5;
    quint8 CfgNoSortGlassByFormula = 0;
    quint8 CfgAutoNumberFrom = 0;

    int CfgWriteOffDateReserve = -1;
    quint8 CfgMarkAfterManufacture = 0;
    int CfgManufactureClientFrom = 0;
    int CfgManufactureViaFrom = 1;
    quint8 CfgWriteOffDateFromReady = 0;

    quint8 CfgPrepareWaybill = 0;
    quint8 CfgPrepareGlassList = 0;
    quint8 CfgPrepareCalculation = 0;
    quint8 CfgPrepareProfileRequest = 0;
    int CfgDrawingFontSize = 8;

    // Markups by model kind; entries 0, 2, 3, 4, 6 and 11 have settings rows of their own.
    std::array<double, 12> CfgModelMarkup{};

    // Display labels of the order fields ZRes0..ZRes9; an empty text keeps the field's label.
    std::array<QString, 10> ReserveFieldLabels;
    // Report positions 1..10 (entry 0 is position 1).
    std::array<ReportPosition, 10> ReportPositions;
    std::array<QString, 5> CfgLaminationReplace;
    std::array<QString, 3> CfgLaminationSidePrefix;
    std::array<TextPair, 10> CfgDrawingSpecPositions;
    std::array<QString, 10> GlassUnitChars; // the rows of the glass-unit characteristics
    QStringList GlassUnitCharNames;         // the names in use: legacy ones first, then the rows
    std::array<QString, 6> CfgDiscounts;
    std::array<FloatPair, 9> CfgMontageByModelType; // mounting and dismounting addition per model type
    quint8 CfgUnfoldImpost = 1;
    quint8 CfgUnfoldHorizontalImpost = 1;
    std::array<TextPair, 10> CfgCloseOperationRules;
    std::array<TextPair, 9> WorkshopRows; // name and PSID of workshops 1..9
    std::vector<Workshop> Workshops;      // the rows of `mans`

    quint8 CfgReadyAuto = 0;
    quint8 CfgReadyByArea = 0;
    quint8 CfgReadyByCount = 0;
    quint8 CfgReadyByOE = 0;
    quint8 CfgReadySaturday = 0;
    int CfgReadyAreaLimit = 0;
    int CfgReadyCountLimit = 0;
    int CfgReadyOELimit = 0;
    quint8 CfgPriceViaCurrencies = 0;
    std::array<double, 9> CostCurrencyRates{};

    // Construction kinds: names and price factors, one entry per row of CONSTRTYPES.
    QStringList ConstrTypeNames;
    std::vector<double> ConstrTypeCoef;
    // The price factor of construction kind k; 1.0 for a kind without a row.
    double constrTypeCoef(int k) const;
};

// Where a catalogue entry keeps its value(s).
enum class SettingColumns {
    Byte,           // I1 as a flag
    Int,            // I1
    Float,          // F1
    IntPair,        // I1, I2
    FloatPair,      // F1, F2
    Str,            // S1
    StrPair,        // S1, S2
    Blob,           // B1 as text
    FlagAmounts,    // I1 flag, F1, F2
    ReportPosition, // F1, S1..S4
};

// What the walk does with an entry besides storing its value.
enum class SettingRole {
    Plain,
    ReserveLabel,  // visited only when the order field ZRes<n> exists
    GlassUnitChar, // appended to GlassUnitCharNames
    Workshop,      // a non-empty S1 becomes a workshop
};

// The value(s) an entry loads into.
using SettingSlot = std::variant<quint8*, int*, double*, QString*, IntPair*, FloatPair*, TextPair*,
                                 MontageRate*, ReportPosition*>;

// One entry of the catalogue, in the order of loading.
struct SettingDefinition {
    int id;
    QString group;
    QString name;
    QString rem;
    SettingColumns columns;
    int legacyRow; // the legacy settings row that replaces the default; -1 for none
    SettingRole role;
    int index; // n of a ranged setting
    SettingSlot (*slot)(SettingsValues&);
};

const std::vector<SettingDefinition>& settingsCatalogue();

// The built-in default of an entry as the row it would create.
SettingsRow defaultSettingsRow(const SettingDefinition& def);

struct SettingsLoadOptions {
    // Names of the order fields; a ZRes<n> setting is visited only when its field is here
    // (case-insensitive). Empty: the fields of the order dataset.
    QStringList offersFieldNames;
};

// Walks the catalogue over USERCONFIG: reads every setting into `values`, writing the rows that
// are missing from the current values. Fills the workshops (with the two built-in ones when no
// row names any). Database errors are raised.
void loadSettingsCatalogue(SettingsTable& userconfig, SettingsValues& values,
                           const SettingsLoadOptions& options = {});

// "68_1_1": the profile under which grid layouts are stored.
QString gridLayoutProfile(int clientNumber, int serverSetNo);

} // namespace data
