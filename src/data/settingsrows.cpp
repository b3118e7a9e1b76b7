/*
 * Keeps the program's settings as rows of a database table keyed by ID and moves them between that
 * table and a SettingsValues object. SettingsTable reads the whole table on first use and answers
 * lookups from that copy; write() sends one statement and then mirrors it in the copy. The UserCfg
 * routines share a rule: a stored row replaces the caller's variable, a missing row is created
 * from it, so the variable must hold its default beforehand. loadSettingsCatalogue applies this to
 * the whole catalogue inside one Batch, whose savepoint and row copy undo the writes when a step
 * raises.
 */
#include "settingsrows.h"

#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <QRegularExpression>

namespace data {

namespace {

// Column names are joined into the SQL text in write() because a statement can bind values but not
// identifiers, so names are held to this pattern first. "I1" and "S5" pass; "I6", "X1" and
// lower-case "i1" do not. columnNumber and the switch at the end of write() also rely on this
// shape.
bool isValueColumn(const QString& column) {
    static const QRegularExpression re(QStringLiteral("^[IFSB][1-5]$"));
    return re.match(column).hasMatch();
}

// Turns the digit of a checked column name into an array index: "S3" gives 2. It reads the second
// character without a test, so the name must have passed isValueColumn.
int columnNumber(const QString& column) {
    return column.at(1).digitValue() - 1;
}

// Null becomes an empty string, so the cached rows cannot tell a NULL text from an empty one,
// unlike the numbers, which stay unset.
QString textOf(const QVariant& v) {
    if (v.isNull())
        return {};
    // Values that arrive as raw bytes are decoded explicitly as UTF-8, so Cyrillic text does not
    // depend on a default conversion.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The table

SettingsTable::SettingsTable(TRMSRV& srv, int databaseNo, QString tableName)
    : srv_(srv), databaseNo_(databaseNo), table_(std::move(tableName)) {
    // The table name is inserted into the select, update and insert texts as it stands, so it goes
    // through checkedIdentifier once here, before the first statement is built.
    checkedIdentifier(table_);
}

// The two factories differ in database as well as in table name. Reads, commits and savepoints go
// through the transaction of that one database, so a batch on USERCONFIG does not cover writes to
// USERCONFIGO.
SettingsTable SettingsTable::userconfig(TRMSRV& srv) {
    return SettingsTable(srv, DbGlobal, QStringLiteral("USERCONFIG"));
}

SettingsTable SettingsTable::userconfigo(TRMSRV& srv) {
    return SettingsTable(srv, DbOffers, QStringLiteral("USERCONFIGO"));
}

// Rebuilds the cached rows from the table. Clearing them destroys the old rows, so a pointer
// obtained from find() earlier must not be used after a reload.
void SettingsTable::load() {
    rows_.clear();
    // Selecting every column and looking each one up by name lets a table that lacks some of them
    // still load. Naming an absent column in the select would make the whole statement fail.
    fb::Statement s(srv_.transaction(databaseNo_), QStringLiteral("select * from %1").arg(table_));
    s.execute();
    const int id = s.columnIndex(QStringLiteral("ID"));
    // ID is the one column the load cannot do without, since it is the key of the cache. The
    // others may be missing and then leave their part of the row at its default.
    if (id < 0)
        throw fb::EDatabaseError(QStringLiteral("В таблице %1 нет поля ID").arg(table_));
    const int group = s.columnIndex(QStringLiteral("GROUPNAME"));
    const int name = s.columnIndex(QStringLiteral("NAME"));
    const int rem = s.columnIndex(QStringLiteral("REM"));
    // Column positions are resolved once before the loop, by kind and then by number: F2 is found
    // at value[1][1]. A negative entry marks a column the table does not have and is tested before
    // each read.
    std::array<std::array<int, 5>, 4> value{}; // I, F, S, B
    const QString kinds = QStringLiteral("IFSB");
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 5; ++n)
            value[size_t(k)][size_t(n)] = s.columnIndex(kinds.at(k) + QString::number(n + 1));
    while (s.next()) {
        const QVariant key = s.value(id);
        // A row without an ID could not be looked up or updated by ID, so it is left out of the
        // cache and of rowCount().
        if (key.isNull())
            continue;
        SettingsRow row;
        row.id = key.toInt();
        if (rows_.count(row.id))
            continue; // lookup finds the first row of an ID
        row.groupName = group >= 0 ? textOf(s.value(group)) : QString();
        row.name = name >= 0 ? textOf(s.value(name)) : QString();
        row.rem = rem >= 0 ? textOf(s.value(rem)) : QString();
        for (size_t n = 0; n < 5; ++n) {
            // Numbers keep the difference between NULL and zero: a NULL leaves the optional unset,
            // and the caller chooses the substitute with value_or. The index test must come first,
            // because a negative index cannot be passed to isNull.
            if (value[0][n] >= 0 && !s.isNull(value[0][n]))
                row.I[n] = s.value(value[0][n]).toInt();
            if (value[1][n] >= 0 && !s.isNull(value[1][n]))
                row.F[n] = s.value(value[1][n]).toDouble();
            if (value[2][n] >= 0)
                row.S[n] = textOf(s.value(value[2][n]));
            if (value[3][n] >= 0)
                row.B[n] = textOf(s.value(value[3][n]));
        }
        rows_.emplace(row.id, std::move(row));
    }
    // Set only after the last row has been read, so when the first load raises, the next lookup
    // tries again instead of answering from a partial cache.
    loaded_ = true;
}

// Loads the table on the first call and answers from memory afterwards; nullptr means that the
// table had no such ID. The pointer refers to the cached row itself, so it sees later writes to
// that ID and becomes invalid when load() or a batch rollback replaces the rows.
const SettingsRow* SettingsTable::find(int id) {
    if (!loaded_)
        load();
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

// Opens a group of writes that is committed as one. The steps that can raise come before the flags
// are set: if the load or the savepoint fails, the destructor does not run for the unfinished
// object, and the table must not be left marked as batching.
SettingsTable::Batch::Batch(SettingsTable& table) : table_(table) {
    // A second batch on the same table object would reuse the savepoint name and take a row copy
    // that already contains uncommitted changes, so nesting is refused.
    if (table_.batching_)
        throw fb::EDatabaseError(QStringLiteral("Настройки %1 уже записываются").arg(table_.table_));
    // The cache has to be filled before it is copied. Otherwise a rollback would put back an empty
    // set of rows while loaded_ could already be true, and every setting would look missing.
    if (!table_.loaded_)
        table_.load();
    fb::execute(table_.srv_.transaction(table_.databaseNo_), QStringLiteral("SAVEPOINT RM_SETTINGS"));
    // The savepoint covers the database side and this copy covers the cache. Both are taken at the
    // same moment, so that undoing them together leaves the two in agreement.
    before_ = table_.rows_;
    table_.batching_ = true;
    open_ = true;
}

// A batch that goes out of scope without commit(), for example because a write raised, is undone
// here. Forgetting to call commit() therefore discards the writes.
SettingsTable::Batch::~Batch() {
    if (open_)
        takeBack();
}

// Makes the batch permanent and closes it; calling it again on a closed batch does nothing. If the
// database refuses the commit, rows and cache go back to their state at the start of the batch and
// the error is passed on to the caller.
void SettingsTable::Batch::commit() {
    if (!open_)
        return;
    try {
        // A retaining commit keeps the transaction usable, so later reads and writes through the
        // same TRMSRV transaction can go on without starting a new one.
        table_.srv_.transaction(table_.databaseNo_).commitRetaining();
    } catch (...) {
        takeBack();
        // takeBack() has already cleared open_, so the destructor that runs while this error
        // travels up does not roll back a second time.
        throw;
    }
    table_.batching_ = false;
    open_ = false;
}

// Undoes the batch in memory first and in the database second. It runs from the destructor,
// possibly while another exception is in flight, so database errors are caught and logged here
// instead of being passed on.
void SettingsTable::Batch::takeBack() noexcept {
    open_ = false;
    table_.batching_ = false;
    // Replaces the whole cache, which also drops rows inserted during the batch. Pointers that
    // find() returned before this point are no longer valid.
    table_.rows_ = std::move(before_);
    try {
        fb::Transaction& tr = table_.srv_.transaction(table_.databaseNo_);
        // Rolling back to a savepoint undoes the work done after it but keeps the savepoint
        // itself, so the release that follows is needed to remove it before the name is used
        // again.
        fb::execute(tr, QStringLiteral("ROLLBACK TO SAVEPOINT RM_SETTINGS"));
        fb::execute(tr, QStringLiteral("RELEASE SAVEPOINT RM_SETTINGS"));
    } catch (const std::exception& e) {
        // The transaction is gone with the connection: nothing of the batch was committed.
        table_.loaded_ = false;
        qCWarning(lcData) << "settings batch of" << table_.table_ << "not taken back:" << e.what();
    }
}

// Counts the cached rows, not the table's: rows with a NULL ID are left out and several rows with
// the same ID count as one.
int SettingsTable::rowCount() {
    if (!loaded_)
        load();
    return int(rows_.size());
}

// Stores one row and then brings the cache into line with it. The group, name and remark are
// written on every call, the value columns only when they are listed: an update leaves unlisted
// columns as they were, an insert leaves them to the database.
void SettingsTable::write(int id, const QString& group, const QString& name, const QString& rem,
                          const std::vector<std::pair<QString, QVariant>>& values) {
    // All names are checked before anything is executed, so a bad column in the middle of the list
    // leaves both the table and the cache unchanged.
    for (const auto& [column, value] : values)
        if (!isValueColumn(column))
            throw fb::EDatabaseError(QStringLiteral("Недопустимое поле настроек: %1").arg(column));
    // The choice between update and insert is made from the cache, which find() loads if
    // necessary. No query is sent for it, so the cache has to match the table for the right
    // statement to be chosen.
    const bool exists = find(id) != nullptr;
    fb::Transaction& tr = srv_.transaction(databaseNo_);
    // The order of the binds must follow the question marks. An update takes group, name, remark,
    // the values and finally the ID; an insert takes the ID first, which is why it is put in front
    // of these three below.
    std::vector<QVariant> binds{group, name, rem};
    QString sql;
    if (exists) {
        QStringList sets{QStringLiteral("GROUPNAME = ?"), QStringLiteral("NAME = ?"),
                         QStringLiteral("REM = ?")};
        for (const auto& [column, value] : values) {
            sets << column + QStringLiteral(" = ?");
            binds.push_back(value);
        }
        binds.push_back(id);
        // Writing I1 of row 2 in USERCONFIG gives "update USERCONFIG set GROUPNAME = ?, NAME = ?,
        // REM = ?, I1 = ? where ID = ?" with five binds. If the table holds several rows with that
        // ID, all of them are changed.
        sql = QStringLiteral("update %1 set %2 where ID = ?").arg(table_, sets.join(QStringLiteral(", ")));
    } else {
        QStringList columns{QStringLiteral("ID"), QStringLiteral("GROUPNAME"), QStringLiteral("NAME"),
                            QStringLiteral("REM")};
        binds.insert(binds.begin(), id);
        for (const auto& [column, value] : values) {
            columns << column;
            binds.push_back(value);
        }
        QStringList marks;
        // One mark per column, the ID included: a row with a single value column has five columns
        // and so five marks, matching the five binds.
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql = QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(table_, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }
    fb::execute(tr, sql, binds);
    // Inside a batch the commit is left to Batch::commit(). Committing here would make single rows
    // permanent, and the batch could no longer take them back.
    if (!batching_)
        tr.commitRetaining();

    // Reached only when the statement, and outside a batch the commit too, went through without
    // raising, so a refused write does not show up in the cache. For a new ID the subscript
    // creates the row; for a known one it changes the existing row in place.
    SettingsRow& row = rows_[id];
    row.id = id;
    row.groupName = group;
    row.name = name;
    row.rem = rem;
    for (const auto& [column, value] : values) {
        const size_t n = size_t(columnNumber(column));
        switch (column.at(0).unicode()) {
        case u'I':
            // A null value is cached as unset, the same as load() would read it back. For the text
            // columns toString() turns null into an empty string, which also agrees with load().
            row.I[n] = value.isNull() ? std::nullopt : std::optional<int>(value.toInt());
            break;
        case u'F':
            row.F[n] = value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
            break;
        case u'S':
            row.S[n] = value.toString();
            break;
        // Only B can arrive here, because the names were checked at the top and I, F and S have
        // their own cases.
        default:
            row.B[n] = value.toString();
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The routines

void UserCfgByte(SettingsTable& t, int id, quint8& value, const QString& group, const QString& name,
                 const QString& rem, bool write) {
    // Reads the row if there is one, otherwise creates it from the value passed in. With write
    // set, an existing row is overwritten by the caller's value, and its group, name and remark
    // are stored anew as well.
    const SettingsRow* row = t.find(id);
    if (row && !write) {
        // Narrowing keeps the low eight bits: a stored 300 is read as 44, 256 as 0 and -1 as 255.
        // A NULL column gives 0, not the default the caller had in the variable.
        value = quint8(row->I[0].value_or(0)); // the low byte
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("I1"), int(value)}});
}

void UserCfgInt(SettingsTable& t, int id, int& value, const QString& group, const QString& name,
                const QString& rem, bool write) {
    // Same rule as UserCfgByte with the full integer range. Note that the default survives only
    // when the row is missing: a row that exists with a NULL I1 sets the variable to 0.
    const SettingsRow* row = t.find(id);
    if (row && !write) {
        value = row->I[0].value_or(0);
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("I1"), value}});
}

void UserCfgFloat(SettingsTable& t, int id, double& value, const QString& group, const QString& name,
                  const QString& rem, bool write) {
    // A row whose F1 is NULL yields 0.0 and replaces the default. For a multiplier such as
    // CfgModelMarkup[2], whose default is 1.5, that means a factor of zero, so clearing the column
    // is not a way to get the default back.
    const SettingsRow* row = t.find(id);
    if (row && !write) {
        value = row->F[0].value_or(0.0);
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("F1"), value}});
}

void UserCfgIntPair(SettingsTable& t, int id, int& i1, const QString& group, const QString& name,
                    const QString& rem, int& i2) {
    // The pair routines have no write flag: once the row exists they only read it, and a changed
    // value has to be stored through SettingsTable::write. Both halves come from the same row, so
    // a NULL in one gives 0 without affecting the other.
    if (const SettingsRow* row = t.find(id)) {
        i1 = row->I[0].value_or(0);
        i2 = row->I[1].value_or(0);
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("I1"), i1}, {QStringLiteral("I2"), i2}});
}

void UserCfgFloatPair(SettingsTable& t, int id, double& f1, const QString& group, const QString& name,
                      const QString& rem, double& f2) {
    // Works as UserCfgIntPair does, on F1 and F2. The second variable is the last parameter, after
    // the remark, which is easy to misplace in a call because both are doubles.
    if (const SettingsRow* row = t.find(id)) {
        f1 = row->F[0].value_or(0.0);
        f2 = row->F[1].value_or(0.0);
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("F1"), f1}, {QStringLiteral("F2"), f2}});
}

void UserCfgStr(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                const QString& rem) {
    // An empty stored text counts as a value: it replaces the default, so a user can blank out a
    // prefix and have it stay blank at the next load.
    if (const SettingsRow* row = t.find(id)) {
        s1 = row->S[0];
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("S1"), s1}});
}

void UserCfgStrPair(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                    const QString& rem, QString& s2) {
    // Both texts are replaced together when the row exists, even if only one of them was ever
    // filled in; the other then becomes empty.
    if (const SettingsRow* row = t.find(id)) {
        s1 = row->S[0];
        s2 = row->S[1];
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("S1"), s1}, {QStringLiteral("S2"), s2}});
}

void UserCfgBlob(SettingsTable& t, int id, QString& text, const QString& group, const QString& name,
                 const QString& rem) {
    // Uses B1 instead of S1 and otherwise follows UserCfgStr. The text was already decoded when
    // the table was loaded.
    if (const SettingsRow* row = t.find(id)) {
        text = row->B[0];
        return;
    }
    t.write(id, group, name, rem, {{QStringLiteral("B1"), text}});
}

void UserCfgRecord(SettingsTable& t, int id, QString& s1, const QString& group, const QString& name,
                   const QString& rem, quint8& i2, int& i1, QString& s2) {
    // Reads four columns of one row. The parameters do not follow the column order: the byte i2
    // comes before the integer i1, yet i1 belongs to I1 and i2 to I2. Only the low byte of I2 is
    // kept.
    if (const SettingsRow* row = t.find(id)) {
        s1 = row->S[0];
        s2 = row->S[1];
        i1 = row->I[0].value_or(0);
        i2 = quint8(row->I[1].value_or(0));
        return;
    }
    t.write(id, group, name, rem,
            {{QStringLiteral("S1"), s1},
             {QStringLiteral("S2"), s2},
             {QStringLiteral("I1"), i1},
             {QStringLiteral("I2"), int(i2)}});
}

// ---------------------------------------------------------------------------------------------
// The values

SettingsValues::SettingsValues()
    : CfgRequestSheetName1(QStringLiteral("ПОД,ЗАГЛУШ")), CfgRequestSheetName2(QStringLiteral("ОТЛ,КОЗ,УГО")),
      CfgRequestSheetName3(QStringLiteral("МОС")), CfgSmallGlassPrefix(QStringLiteral("мал. ")),
      CfgLargeGlassPrefix(QStringLiteral("бол. ")), CfgMassProfilePrefix(QStringLiteral(" в массе")),
      CfgLargeGlassSides{10000, 10000}, ConstrTypeNames{QStringLiteral("Окна и балконные двери"),
                                                        QStringLiteral("Фасадные двери, открывание вовнутрь"),
                                                        QStringLiteral("Фасадные двери, открывание наружу"),
                                                        QStringLiteral("Офисные двери, открывание вовнутрь"),
                                                        QStringLiteral("Офисные двери, открывание наружу"),
                                                        QStringLiteral("Раздвижная система"),
                                                        QStringLiteral("Перегородка")} {
    // Kinds without a row of their own multiply by one.
    CfgModelMarkup.fill(1.0);
    // Indexes 2, 4 and 6 are stored in rows 302, 304 and 306 of the catalogue. A database without
    // these rows gets 1.5 written there; one that has them replaces the figures at load.
    CfgModelMarkup[2] = 1.5;
    CfgModelMarkup[4] = 1.5;
    CfgModelMarkup[6] = 1.5;

    // Three parallel lists, one entry per report position. Entry i ends up in ReportPositions[i],
    // which the catalogue keeps in row 501 + i, so the fourth entries (0.5 and the two texts)
    // belong to row 504. An insertion in one list must be made in all three.
    const double coef[9] = {0.7, 0.0, 0.5, 0.5, 0.5, 0, 0, 0, 0};
    const char* names[9] = {
        "изделие", "доставка/упаковка", "подоконник", "отлив", "козырек", "москитная сетка", "", "", ""};
    const char* idents[9] = {"", "доставка/упаковка", "ПОДОК", "ОТЛ", "КОЗ", "МОС", "", "", ""};
    for (size_t i = 0; i < 9; ++i) {
        // The coefficient goes to column F1 and the texts to S1 to S4. Only the first two texts
        // get a default here; the other two keep their initial state.
        ReportPositions[i].coef = coef[i];
        ReportPositions[i].texts[0] = QString::fromUtf8(names[i]);
        ReportPositions[i].texts[1] = QString::fromUtf8(idents[i]);
    }
    // The order is fixed by the catalogue: outer, inner and double-sided lamination are rows 711,
    // 712 and 713. Reordering the letters would attach new databases' prefixes to the wrong side.
    CfgLaminationSidePrefix = {QStringLiteral("Н"), QStringLiteral("В"), QStringLiteral("Д")};
    // Group names for rows 1001 to 1006, in that order; the last two start without a name.
    CfgDiscounts = {QStringLiteral("Изделие"),
                    QStringLiteral("Услуги"),
                    QStringLiteral("Комплектующие"),
                    QStringLiteral("Ламинат"),
                    QString(),
                    QString()};
    // Rows 1601 to 1609 of a new database therefore start at 100. The fill runs before loading,
    // and stored rates then overwrite it one by one.
    CostCurrencyRates.fill(100.0);
}

// An index outside the table, negative or too large, gives 1.0, so a price multiplied by the
// result stays unchanged and callers need no range check of their own.
double SettingsValues::constrTypeCoef(int k) const {
    return k >= 0 && size_t(k) < ConstrTypeCoef.size() ? ConstrTypeCoef[size_t(k)] : 1.0;
}

// Joins the two numbers around a fixed middle part: client 3 and server set 2 give "3_1_2". The
// separators keep pairs such as 1, 12 and 11, 2 apart.
QString gridLayoutProfile(int clientNumber, int serverSetNo) {
    return QString::number(clientNumber) + QStringLiteral("_1_") + QString::number(serverSetNo);
}

// ---------------------------------------------------------------------------------------------
// The catalogue

#define SETTING_SLOT(member) [](SettingsValues& v) -> SettingSlot { return &v.member; }

// The list is built on the first call and shared afterwards. Its ID ties an entry to its stored
// row, so IDs must be unique, and changing one abandons the value users have saved. The slot is a
// function, not a pointer, so the same entry can address a live SettingsValues or a temporary one.
// Its pointer type must fit the column kind (Byte needs quint8*, Str and Blob need QString*);
// otherwise std::get raises std::bad_variant_access when the entry is used.
const std::vector<SettingDefinition>& settingsCatalogue() {
    // clang-format off
    static const std::vector<SettingDefinition> catalogue{
    {1, "Общие", "ID фирмы", "", SettingColumns::Int, 1, SettingRole::Plain, 0, SETTING_SLOT(ClientNumber)},
    {2, "Общие", "Базовая валюта", "0 - Евро, 1 - $, 2 - UAH", SettingColumns::Int, 2, SettingRole::Plain, 0, SETTING_SLOT(CfgBaseCurrency)},
    {3, "Общие", "Раздельный монтаж/демонтаж", "0 - вместе, 1 - раздельно", SettingColumns::Byte, 3, SettingRole::Plain, 0, SETTING_SLOT(CfgSeparateMontage)},
    {4, "Общие", "Добавление к длине дуги", "на захват при гибе", SettingColumns::Int, 4, SettingRole::Plain, 0, SETTING_SLOT(CfgArcLengthAddition)},
    {5, "Общие", "Максимальная длина арки", "если более программа бъет на 2", SettingColumns::Int, 5, SettingRole::Plain, 0, SETTING_SLOT(CfgMaxArcLength)},
    {6, "Общие", "Реквизиты", "", SettingColumns::Blob, 6, SettingRole::Plain, 0, SETTING_SLOT(CfgRequisites)},
    {7, "Общие", "Разрешить выбор цвета накладок", "", SettingColumns::Byte, 40, SettingRole::Plain, 0, SETTING_SLOT(CfgAllowOverlayColour)},
    {8, "Общие", "Сообщение о расчете створок без фурнитуры на нестандартах", "", SettingColumns::Byte, 70, SettingRole::Plain, 0, SETTING_SLOT(CfgWarnSashWithoutFittings)},
    {9, "Общие", "Приставка перед сендвичем на чертеже", "", SettingColumns::Str, 80, SettingRole::Plain, 0, SETTING_SLOT(CfgSandwichPrefix)},
    {10, "Общие", "Режим отладки цен", "выдает сообщение если себестоимость товара нулевая при расчете", SettingColumns::Byte, 90, SettingRole::Plain, 0, SETTING_SLOT(CfgPriceDebugMode)},
    {11, "Общие", "Выводить размеры фальца створок на чертеже", "", SettingColumns::Byte, 100, SettingRole::Plain, 0, SETTING_SLOT(CfgShowSashRebateSizes)},
    {12, "Общие", "Избыточный вывод размеров на чертежах", "", SettingColumns::Byte, 120, SettingRole::Plain, 0, SETTING_SLOT(CfgExtraDrawingSizes)},
    {13, "Общие", "Автонумерация заказов", "", SettingColumns::Byte, 180, SettingRole::Plain, 0, SETTING_SLOT(CfgAutoNumberOrders)},
    {14, "Общие", "Монтаж по квадратным местрам", "", SettingColumns::FlagAmounts, 230, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageM2)},
    {15, "Общие", "Умножать монтаж по квадратным метрам на наценку модели", "", SettingColumns::Byte, 240, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageM2TimesModelMarkup)},
    {17, "Общие", "Монтаж у спец и расширительных профилей", "", SettingColumns::Byte, 300, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageForSpecialProfiles)},
    {18, "Общие", "Монтаж по погонным метрам", "", SettingColumns::FlagAmounts, 320, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageRm)},
    {19, "Общие", "Умножать монтаж по погонным метрам на наценку модели", "", SettingColumns::Byte, 321, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageRmTimesModelMarkup)},
    {20, "Общие", "Считать монтаж на ламинацию", "", SettingColumns::Byte, 190, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageForLamination)},
    {21, "Общие", "Не группировать пакеты", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNoGroupGlassUnits)},
    {22, "Общие", "Сохранять историю общих накладных", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgKeepWaybillHistory)},
    {23, "Общие", "Вывод размера импоста от створки", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgImpostSizeFromSash)},
    {24, "Общие", "Возможность настраивать монтаж пользователем", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgUserMontageSettings)},
    {25, "Общие", "Заявка1", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgRequestSheetName1)},
    {26, "Общие", "Заявка2", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgRequestSheetName2)},
    {27, "Общие", "Заявка3", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgRequestSheetName3)},
    {28, "Общие", "Сохранять этикетки при оптимизации", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgSaveLabelsOnOptimisation)},
    {29, "Общие", "Считать маленькие стеклопакеты при площади менее...", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgSmallGlassArea)},
    {30, "Общие", "Сохранять дату оперции общей накладной в резерв", "номер резерва, -1 - не сохранять", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgWaybillDateReserve)},
    {31, "Общие", "Использовать форму чертежа при оптимизации", "", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgUseDrawingFormOnOptimisation)},
    {32, "Общие", "Считать площадь нестандартных пакетов по квадратному габариту", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNonStdGlassAreaByBox)},
    {33, "Общие", "Наценки доступны в производственной программе", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgMarkupsInProduction)},
    {34, "Общие", "Считать большие стеклопакеты при площади более...", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgLargeGlassArea)},
    {35, "Общие", "Приставка к маленькому пакету", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgSmallGlassPrefix)},
    {36, "Общие", "Приставка к большому пакету", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgLargeGlassPrefix)},
    {37, "Общие", "Настройки монтажа при расчете цены", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgMontageOnPricing)},
    {38, "Общие", "Приставка к профилю в массе (КЕШ)", "", SettingColumns::Str, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgMassProfilePrefix)},
    {40, "Общие", "Скрывать цену на доп. профиля в ком. предложении", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgHideExtraProfilePrice)},
    {41, "Общие", "Вообще не группировать пакеты", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNeverGroupGlassUnits)},
    {42, "Общее", "Считать маленькие пакеты если стороные менее i1,i2", "", SettingColumns::IntPair, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgSmallGlassSides)},
    {43, "Общее", "Считать большие пакеты если стороные более i1,i2", "", SettingColumns::IntPair, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgLargeGlassSides)},
    {44, "Общие", "Не группировать позиции по заказу в Заявка1", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNoGroupByOrderInSheet[0])},
    {45, "Общие", "Не группировать позиции по заказу в Заявка2", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNoGroupByOrderInSheet[1])},
    {46, "Общие", "Не группировать позиции по заказу в Заявка3", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNoGroupByOrderInSheet[2])},
    {47, "Общие", "Минимальная сумма монтажа за изделие", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgMinMontageSum)},
    {48, "Общие", "Считать шпроссы в изделии", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgCountShprossInProduct)},
    {49, "Общие", "Наценка для нестандартных пакетов", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNonStdGlassMarkup)},
    {50, "Общие", "Не сортировать пакеты по формулам", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgNoSortGlassByFormula)},
    {51, "Общие", "Автонумерация заказов с заданого", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgAutoNumberFrom)},
    {101, "Списание на склад", "Брать дату списания из резерва", "№ резерва", SettingColumns::Int, 30, SettingRole::Plain, 0, SETTING_SLOT(CfgWriteOffDateReserve)},
    {102, "Списание на склад", "Помечать после изготовления", "", SettingColumns::Byte, 31, SettingRole::Plain, 0, SETTING_SLOT(CfgMarkAfterManufacture)},
    {103, "Списание на склад", "Кто клиент при изготовлении", "1 - менеджер, 2 - укомплектовал", SettingColumns::Int, 280, SettingRole::Plain, 0, SETTING_SLOT(CfgManufactureClientFrom)},
    {104, "Списание на склад", "Кто \"через\" при изготовлении", "1 - менеджер, 2 - укомплектовал", SettingColumns::Int, 290, SettingRole::Plain, 0, SETTING_SLOT(CfgManufactureViaFrom)},
    {105, "Списание на склад", "Брать дату из готовности", "", SettingColumns::Byte, 330, SettingRole::Plain, 0, SETTING_SLOT(CfgWriteOffDateFromReady)},
    {201, "Подготовка чертежей", "Подгатавливать общую накладную", "", SettingColumns::Byte, 160, SettingRole::Plain, 0, SETTING_SLOT(CfgPrepareWaybill)},
    {202, "Подготовка чертежей", "Подгатавливать список стеклопакетов", "", SettingColumns::Byte, 170, SettingRole::Plain, 0, SETTING_SLOT(CfgPrepareGlassList)},
    {203, "Подготовка чертежей", "Подгатавливать калькуляцию", "", SettingColumns::Byte, 210, SettingRole::Plain, 0, SETTING_SLOT(CfgPrepareCalculation)},
    {204, "Подготовка чертежей", "Подгатавливать заявку на профиль если ламинированный заказ", "", SettingColumns::Byte, 340, SettingRole::Plain, 0, SETTING_SLOT(CfgPrepareProfileRequest)},
    {205, "Подготовка чертежей", "Размер Шрифта на чертеже", "", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgDrawingFontSize)},
    {301, "Наценка модели", "Прямоугольное", "", SettingColumns::Float, 10, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[0])},
    {302, "Наценка модели", "Многоугольник", "", SettingColumns::Float, 12, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[2])},
    {303, "Наценка модели", "Балконный блок", "", SettingColumns::Float, 13, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[3])},
    {304, "Наценка модели", "Арка", "", SettingColumns::Float, 14, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[4])},
    {306, "Наценка модели", "Круг", "", SettingColumns::Float, 16, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[6])},
    {310, "Наценка модели", "При косом импосте в модели с коефициентом 1", "", SettingColumns::Float, 130, SettingRole::Plain, 0, SETTING_SLOT(CfgModelMarkup[11])},
    {400, "Резерв", "Наименование резерва №0", "", SettingColumns::Str, 50, SettingRole::ReserveLabel, 0, SETTING_SLOT(ReserveFieldLabels[0])},
    {401, "Резерв", "Наименование резерва №1", "", SettingColumns::Str, 51, SettingRole::ReserveLabel, 1, SETTING_SLOT(ReserveFieldLabels[1])},
    {402, "Резерв", "Наименование резерва №2", "", SettingColumns::Str, 52, SettingRole::ReserveLabel, 2, SETTING_SLOT(ReserveFieldLabels[2])},
    {403, "Резерв", "Наименование резерва №3", "", SettingColumns::Str, 53, SettingRole::ReserveLabel, 3, SETTING_SLOT(ReserveFieldLabels[3])},
    {404, "Резерв", "Наименование резерва №4", "", SettingColumns::Str, 54, SettingRole::ReserveLabel, 4, SETTING_SLOT(ReserveFieldLabels[4])},
    {405, "Резерв", "Наименование резерва №5", "", SettingColumns::Str, 55, SettingRole::ReserveLabel, 5, SETTING_SLOT(ReserveFieldLabels[5])},
    {406, "Резерв", "Наименование резерва №6", "", SettingColumns::Str, 56, SettingRole::ReserveLabel, 6, SETTING_SLOT(ReserveFieldLabels[6])},
    {407, "Резерв", "Наименование резерва №7", "", SettingColumns::Str, 57, SettingRole::ReserveLabel, 7, SETTING_SLOT(ReserveFieldLabels[7])},
    {408, "Резерв", "Наименование резерва №8", "", SettingColumns::Str, 58, SettingRole::ReserveLabel, 8, SETTING_SLOT(ReserveFieldLabels[8])},
    {409, "Резерв", "Наименование резерва №9", "", SettingColumns::Str, 59, SettingRole::ReserveLabel, 9, SETTING_SLOT(ReserveFieldLabels[9])},
    {501, "Позиции отчета", "Позиция №1", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 111, SettingRole::Plain, 1, SETTING_SLOT(ReportPositions[0])},
    {502, "Позиции отчета", "Позиция №2", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 112, SettingRole::Plain, 2, SETTING_SLOT(ReportPositions[1])},
    {503, "Позиции отчета", "Позиция №3", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 113, SettingRole::Plain, 3, SETTING_SLOT(ReportPositions[2])},
    {504, "Позиции отчета", "Позиция №4", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 114, SettingRole::Plain, 4, SETTING_SLOT(ReportPositions[3])},
    {505, "Позиции отчета", "Позиция №5", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 115, SettingRole::Plain, 5, SETTING_SLOT(ReportPositions[4])},
    {506, "Позиции отчета", "Позиция №6", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 116, SettingRole::Plain, 6, SETTING_SLOT(ReportPositions[5])},
    {507, "Позиции отчета", "Позиция №7", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 117, SettingRole::Plain, 7, SETTING_SLOT(ReportPositions[6])},
    {508, "Позиции отчета", "Позиция №8", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 118, SettingRole::Plain, 8, SETTING_SLOT(ReportPositions[7])},
    {509, "Позиции отчета", "Позиция №9", "s1,s2,s3,s4 - names,ident,zatr,zatr1 f1 - kwork", SettingColumns::ReportPosition, 119, SettingRole::Plain, 9, SETTING_SLOT(ReportPositions[8])},
    {701, "Автозамена материалов при ламинации", "Наружная", "", SettingColumns::Str, 150, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationReplace[0])},
    {702, "Автозамена материалов при ламинации", "Внутренняя", "", SettingColumns::Str, 151, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationReplace[1])},
    {703, "Автозамена материалов при ламинации", "Двухсторонняя", "", SettingColumns::Str, 152, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationReplace[2])},
    {704, "Автозамена материалов при ламинации", "Внутренняя+Двухсторонняя", "", SettingColumns::Str, 153, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationReplace[3])},
    {705, "Автозамена материалов при ламинации", "Наружная+Двухсторонняя", "", SettingColumns::Str, 154, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationReplace[4])},
    {711, "Приставка стороны ламинации", "Наружная", "", SettingColumns::Str, 200, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationSidePrefix[0])},
    {712, "Приставка стороны ламинации", "Внутренняя", "", SettingColumns::Str, 201, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationSidePrefix[1])},
    {713, "Приставка стороны ламинации", "Двухсторонняя", "", SettingColumns::Str, 202, SettingRole::Plain, 0, SETTING_SLOT(CfgLaminationSidePrefix[2])},
    {801, "Вывод спец позиций на чертеж", "Позиция №1", "", SettingColumns::StrPair, 270, SettingRole::Plain, 1, SETTING_SLOT(CfgDrawingSpecPositions[0])},
    {802, "Вывод спец позиций на чертеж", "Позиция №2", "", SettingColumns::StrPair, 271, SettingRole::Plain, 2, SETTING_SLOT(CfgDrawingSpecPositions[1])},
    {803, "Вывод спец позиций на чертеж", "Позиция №3", "", SettingColumns::StrPair, 272, SettingRole::Plain, 3, SETTING_SLOT(CfgDrawingSpecPositions[2])},
    {804, "Вывод спец позиций на чертеж", "Позиция №4", "", SettingColumns::StrPair, 273, SettingRole::Plain, 4, SETTING_SLOT(CfgDrawingSpecPositions[3])},
    {805, "Вывод спец позиций на чертеж", "Позиция №5", "", SettingColumns::StrPair, 274, SettingRole::Plain, 5, SETTING_SLOT(CfgDrawingSpecPositions[4])},
    {806, "Вывод спец позиций на чертеж", "Позиция №6", "", SettingColumns::StrPair, 275, SettingRole::Plain, 6, SETTING_SLOT(CfgDrawingSpecPositions[5])},
    {807, "Вывод спец позиций на чертеж", "Позиция №7", "", SettingColumns::StrPair, 276, SettingRole::Plain, 7, SETTING_SLOT(CfgDrawingSpecPositions[6])},
    {808, "Вывод спец позиций на чертеж", "Позиция №8", "", SettingColumns::StrPair, 277, SettingRole::Plain, 8, SETTING_SLOT(CfgDrawingSpecPositions[7])},
    {809, "Вывод спец позиций на чертеж", "Позиция №9", "", SettingColumns::StrPair, 278, SettingRole::Plain, 9, SETTING_SLOT(CfgDrawingSpecPositions[8])},
    {810, "Вывод спец позиций на чертеж", "Позиция №10", "", SettingColumns::StrPair, 279, SettingRole::Plain, 10, SETTING_SLOT(CfgDrawingSpecPositions[9])},
    {900, "Характеристики стеклопакетов", "Характеристика №0", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 0, SETTING_SLOT(GlassUnitChars[0])},
    {901, "Характеристики стеклопакетов", "Характеристика №1", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 1, SETTING_SLOT(GlassUnitChars[1])},
    {902, "Характеристики стеклопакетов", "Характеристика №2", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 2, SETTING_SLOT(GlassUnitChars[2])},
    {903, "Характеристики стеклопакетов", "Характеристика №3", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 3, SETTING_SLOT(GlassUnitChars[3])},
    {904, "Характеристики стеклопакетов", "Характеристика №4", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 4, SETTING_SLOT(GlassUnitChars[4])},
    {905, "Характеристики стеклопакетов", "Характеристика №5", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 5, SETTING_SLOT(GlassUnitChars[5])},
    {906, "Характеристики стеклопакетов", "Характеристика №6", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 6, SETTING_SLOT(GlassUnitChars[6])},
    {907, "Характеристики стеклопакетов", "Характеристика №7", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 7, SETTING_SLOT(GlassUnitChars[7])},
    {908, "Характеристики стеклопакетов", "Характеристика №8", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 8, SETTING_SLOT(GlassUnitChars[8])},
    {909, "Характеристики стеклопакетов", "Характеристика №9", "", SettingColumns::Str, -1, SettingRole::GlassUnitChar, 9, SETTING_SLOT(GlassUnitChars[9])},
    {1001, "Скидки", "Группа №1", "", SettingColumns::Str, -1, SettingRole::Plain, 1, SETTING_SLOT(CfgDiscounts[0])},
    {1002, "Скидки", "Группа №2", "", SettingColumns::Str, -1, SettingRole::Plain, 2, SETTING_SLOT(CfgDiscounts[1])},
    {1003, "Скидки", "Группа №3", "", SettingColumns::Str, -1, SettingRole::Plain, 3, SETTING_SLOT(CfgDiscounts[2])},
    {1004, "Скидки", "Группа №4", "", SettingColumns::Str, -1, SettingRole::Plain, 4, SETTING_SLOT(CfgDiscounts[3])},
    {1005, "Скидки", "Группа №5", "", SettingColumns::Str, -1, SettingRole::Plain, 5, SETTING_SLOT(CfgDiscounts[4])},
    {1006, "Скидки", "Группа №6", "", SettingColumns::Str, -1, SettingRole::Plain, 6, SETTING_SLOT(CfgDiscounts[5])},
    {1101, "Монтаж", "+ к типу модели №0", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 1, SETTING_SLOT(CfgMontageByModelType[0])},
    {1102, "Монтаж", "+ к типу модели №1", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 2, SETTING_SLOT(CfgMontageByModelType[1])},
    {1103, "Монтаж", "+ к типу модели №2", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 3, SETTING_SLOT(CfgMontageByModelType[2])},
    {1104, "Монтаж", "+ к типу модели №3", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 4, SETTING_SLOT(CfgMontageByModelType[3])},
    {1105, "Монтаж", "+ к типу модели №4", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 5, SETTING_SLOT(CfgMontageByModelType[4])},
    {1106, "Монтаж", "+ к типу модели №5", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 6, SETTING_SLOT(CfgMontageByModelType[5])},
    {1107, "Монтаж", "+ к типу модели №6", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 7, SETTING_SLOT(CfgMontageByModelType[6])},
    {1108, "Монтаж", "+ к типу модели №7", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 8, SETTING_SLOT(CfgMontageByModelType[7])},
    {1109, "Монтаж", "+ к типу модели №8", "", SettingColumns::FloatPair, -1, SettingRole::Plain, 9, SETTING_SLOT(CfgMontageByModelType[8])},
    {1300, "ОЦ", "Разварачивать импост", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgUnfoldImpost)},
    {1301, "ОЦ", "Разварачивать всегда горизонтальный импост", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgUnfoldHorizontalImpost)},
    {1310, "Запрет на близкие операции", "Правило № 1", "", SettingColumns::StrPair, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgCloseOperationRules[0])},
    {1311, "Запрет на близкие операции", "Правило № 2", "", SettingColumns::StrPair, -1, SettingRole::Plain, 1, SETTING_SLOT(CfgCloseOperationRules[1])},
    {1312, "Запрет на близкие операции", "Правило № 3", "", SettingColumns::StrPair, -1, SettingRole::Plain, 2, SETTING_SLOT(CfgCloseOperationRules[2])},
    {1313, "Запрет на близкие операции", "Правило № 4", "", SettingColumns::StrPair, -1, SettingRole::Plain, 3, SETTING_SLOT(CfgCloseOperationRules[3])},
    {1314, "Запрет на близкие операции", "Правило № 5", "", SettingColumns::StrPair, -1, SettingRole::Plain, 4, SETTING_SLOT(CfgCloseOperationRules[4])},
    {1315, "Запрет на близкие операции", "Правило № 6", "", SettingColumns::StrPair, -1, SettingRole::Plain, 5, SETTING_SLOT(CfgCloseOperationRules[5])},
    {1316, "Запрет на близкие операции", "Правило № 7", "", SettingColumns::StrPair, -1, SettingRole::Plain, 6, SETTING_SLOT(CfgCloseOperationRules[6])},
    {1317, "Запрет на близкие операции", "Правило № 8", "", SettingColumns::StrPair, -1, SettingRole::Plain, 7, SETTING_SLOT(CfgCloseOperationRules[7])},
    {1318, "Запрет на близкие операции", "Правило № 9", "", SettingColumns::StrPair, -1, SettingRole::Plain, 8, SETTING_SLOT(CfgCloseOperationRules[8])},
    {1319, "Запрет на близкие операции", "Правило № 10", "", SettingColumns::StrPair, -1, SettingRole::Plain, 9, SETTING_SLOT(CfgCloseOperationRules[9])},
    {1401, "Цеха", "Цех № 1", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 1, SETTING_SLOT(WorkshopRows[0])},
    {1402, "Цеха", "Цех № 2", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 2, SETTING_SLOT(WorkshopRows[1])},
    {1403, "Цеха", "Цех № 3", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 3, SETTING_SLOT(WorkshopRows[2])},
    {1404, "Цеха", "Цех № 4", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 4, SETTING_SLOT(WorkshopRows[3])},
    {1405, "Цеха", "Цех № 5", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 5, SETTING_SLOT(WorkshopRows[4])},
    {1406, "Цеха", "Цех № 6", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 6, SETTING_SLOT(WorkshopRows[5])},
    {1407, "Цеха", "Цех № 7", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 7, SETTING_SLOT(WorkshopRows[6])},
    {1408, "Цеха", "Цех № 8", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 8, SETTING_SLOT(WorkshopRows[7])},
    {1409, "Цеха", "Цех № 9", "", SettingColumns::StrPair, -1, SettingRole::Workshop, 9, SETTING_SLOT(WorkshopRows[8])},
    {1500, "Планирование готовности", "Авто", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyAuto)},
    {1501, "Планирование готовности", "По площади", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyByArea)},
    {1502, "Планирование готовности", "По количеству", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyByCount)},
    {1503, "Планирование готовности", "По ОЕ", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyByOE)},
    {1504, "Планирование готовности", " Субота", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadySaturday)},
    {1505, "Планирование готовности", "Площадь", "", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyAreaLimit)},
    {1506, "Планирование готовности", "К-во", "", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyCountLimit)},
    {1507, "Планирование готовности", "ОЕ", "", SettingColumns::Int, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgReadyOELimit)},
    {1600, "Расчет цены", "Расчет цены через валюты", "", SettingColumns::Byte, -1, SettingRole::Plain, 0, SETTING_SLOT(CfgPriceViaCurrencies)},
    {1601, "Расчет цены", "Курс валюты грн", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[0])},
    {1602, "Расчет цены", "Курс валюты USD", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[1])},
    {1603, "Расчет цены", "Курс валюты EURO", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[2])},
    {1604, "Расчет цены", "A", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[3])},
    {1605, "Расчет цены", "C", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[4])},
    {1606, "Расчет цены", "E", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[5])},
    {1607, "Расчет цены", "B", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[6])},
    {1608, "Расчет цены", "D", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[7])},
    {1609, "Расчет цены", "F", "", SettingColumns::Float, -1, SettingRole::Plain, 0, SETTING_SLOT(CostCurrencyRates[8])},
    };
    // clang-format on
    return catalogue;
}

#undef SETTING_SLOT

// Builds the row that loadSettingsCatalogue would insert for this entry, without touching a
// database. The values come from a freshly constructed SettingsValues, so settings already loaded
// elsewhere have no influence. Entry 302 gives F1 = 1.5, entry 43 gives I1 = I2 = 10000.
SettingsRow defaultSettingsRow(const SettingDefinition& def) {
    SettingsValues defaults;
    SettingsRow row;
    row.id = def.id;
    row.groupName = def.group;
    row.name = def.name;
    row.rem = def.rem;
    // The slot points into the local object, so its values are copied into the row before the
    // function returns. Columns the kind does not use stay unset or empty.
    const SettingSlot slot = def.slot(defaults);
    switch (def.columns) {
    case SettingColumns::Byte:
        row.I[0] = *std::get<quint8*>(slot);
        break;
    case SettingColumns::Int:
        row.I[0] = *std::get<int*>(slot);
        break;
    case SettingColumns::Float:
        row.F[0] = *std::get<double*>(slot);
        break;
    case SettingColumns::IntPair:
        row.I[0] = std::get<IntPair*>(slot)->first;
        row.I[1] = std::get<IntPair*>(slot)->second;
        break;
    case SettingColumns::FloatPair:
        row.F[0] = std::get<FloatPair*>(slot)->first;
        row.F[1] = std::get<FloatPair*>(slot)->second;
        break;
    case SettingColumns::Str:
        row.S[0] = *std::get<QString*>(slot);
        break;
    case SettingColumns::StrPair:
        row.S[0] = std::get<TextPair*>(slot)->first;
        row.S[1] = std::get<TextPair*>(slot)->second;
        break;
    case SettingColumns::Blob:
        row.B[0] = *std::get<QString*>(slot);
        break;
    case SettingColumns::FlagAmounts: {
        const MontageRate* r = std::get<MontageRate*>(slot);
        // The loader stores an empty remark for this kind whatever the entry says, so the remark
        // copied above is dropped to keep the two in step.
        row.rem.clear();
        row.I[0] = r->flag;
        row.F[0] = r->mount;
        row.F[1] = r->dismount;
        break;
    }
    case SettingColumns::ReportPosition: {
        const ReportPosition* p = std::get<ReportPosition*>(slot);
        row.F[0] = p->coef;
        // Fills S1 to S4 in the same order as the loader writes them; S5 is not used by this kind.
        for (size_t i = 0; i < 4; ++i)
            row.S[i] = p->texts[i];
        break;
    }
    }
    return row;
}

namespace {

// The fields of the order dataset that a reserve label may belong to.
QStringList defaultOffersReserveFields() {
    // Gives ZRes0 to ZRes5. When the caller names no fields, reserve rows 400 to 405 are therefore
    // handled and 406 to 409 are passed over.
    QStringList out;
    for (int n = 0; n <= 5; ++n)
        out << QStringLiteral("ZRes%1").arg(n);
    return out;
}

} // namespace

// Goes through the catalogue in order, reading stored rows into v and inserting the missing ones
// from the values v holds at that moment. For the defaults to reach a new database, v should be
// freshly constructed. If a step raises, the inserted rows are taken back, but the values already
// read into v stay there. The table must not have another batch open.
void loadSettingsCatalogue(SettingsTable& t, SettingsValues& v, const SettingsLoadOptions& options) {
    const QStringList offersFields =
        options.offersFieldNames.isEmpty() ? defaultOffersReserveFields() : options.offersFieldNames;
    // The list is rebuilt from the rows below; without clearing it, a second load into the same
    // object would append the workshops again.
    v.Workshops.clear();
    // The rows a new database lacks are written together: one commit instead of one per row.
    SettingsTable::Batch batch(t);
    for (const SettingDefinition& def : settingsCatalogue()) {
        // A label whose field the order dataset does not have is neither read nor inserted, and v
        // keeps what it had. The name is built from the index, so entry 403 looks for ZRes3; case
        // is ignored, so "ZRES3" matches too.
        if (def.role == SettingRole::ReserveLabel &&
            !offersFields.contains(QStringLiteral("ZRes%1").arg(def.index), Qt::CaseInsensitive))
            continue;
        // Points straight into v, so the routines below change the setting itself. The pointer is
        // used again after the switch, when it already shows the stored value.
        const SettingSlot slot = def.slot(v);
        // The kind decides which columns are used and which pointer type is taken from the slot. A
        // new kind needs a branch here and a matching one in defaultSettingsRow, or the two will
        // disagree about a new row.
        switch (def.columns) {
        case SettingColumns::Byte:
            UserCfgByte(t, def.id, *std::get<quint8*>(slot), def.group, def.name, def.rem);
            break;
        case SettingColumns::Int:
            UserCfgInt(t, def.id, *std::get<int*>(slot), def.group, def.name, def.rem);
            break;
        case SettingColumns::Float:
            UserCfgFloat(t, def.id, *std::get<double*>(slot), def.group, def.name, def.rem);
            break;
        case SettingColumns::IntPair: {
            IntPair* p = std::get<IntPair*>(slot);
            UserCfgIntPair(t, def.id, p->first, def.group, def.name, def.rem, p->second);
            break;
        }
        case SettingColumns::FloatPair: {
            FloatPair* p = std::get<FloatPair*>(slot);
            UserCfgFloatPair(t, def.id, p->first, def.group, def.name, def.rem, p->second);
            break;
        }
        case SettingColumns::Str:
            UserCfgStr(t, def.id, *std::get<QString*>(slot), def.group, def.name, def.rem);
            break;
        case SettingColumns::StrPair: {
            TextPair* p = std::get<TextPair*>(slot);
            UserCfgStrPair(t, def.id, p->first, def.group, def.name, def.rem, p->second);
            break;
        }
        case SettingColumns::Blob:
            UserCfgBlob(t, def.id, *std::get<QString*>(slot), def.group, def.name, def.rem);
            break;
        case SettingColumns::FlagAmounts: {
            MontageRate* r = std::get<MontageRate*>(slot);
            // No UserCfg routine covers one integer with two doubles, so the read-or-create rule
            // is written out here. The flag keeps the low byte of I1, and NULL amounts are read as
            // 0.
            if (const SettingsRow* row = t.find(def.id)) {
                r->flag = quint8(row->I[0].value_or(0));
                r->mount = row->F[0].value_or(0.0);
                r->dismount = row->F[1].value_or(0.0);
            } else {
                // The remark is stored empty for this kind; defaultSettingsRow clears it for the
                // same reason.
                t.write(def.id, def.group, def.name, QString(),
                        {{QStringLiteral("I1"), int(r->flag)},
                         {QStringLiteral("F1"), r->mount},
                         {QStringLiteral("F2"), r->dismount}});
            }
            break;
        }
        case SettingColumns::ReportPosition: {
            ReportPosition* p = std::get<ReportPosition*>(slot);
            // The same rule for one double and four texts. A stored row replaces all five values,
            // so a blank S2 clears the default identifier instead of keeping it.
            if (const SettingsRow* row = t.find(def.id)) {
                p->coef = row->F[0].value_or(0.0);
                for (size_t i = 0; i < 4; ++i)
                    p->texts[i] = row->S[i];
            } else {
                t.write(def.id, def.group, def.name, def.rem,
                        {{QStringLiteral("F1"), p->coef},
                         {QStringLiteral("S1"), p->texts[0]},
                         {QStringLiteral("S2"), p->texts[1]},
                         {QStringLiteral("S3"), p->texts[2]},
                         {QStringLiteral("S4"), p->texts[3]}});
            }
            break;
        }
        }
        // Must run after the switch above, because the lists are to be built from the stored texts
        // and not from the defaults.
        switch (def.role) {
        case SettingRole::GlassUnitChar: {
            const QString& name = *std::get<QString*>(slot);
            // Entry 0 is kept even without a name, so it holds the first place; the others are
            // added only when named. List positions can therefore differ from the entry numbers:
            // with names for 1 and 3 but none for 2, characteristic 3 stands at position 2 of a
            // list built from scratch.
            if (def.index == 0 || !name.isEmpty())
                v.GlassUnitCharNames << name;
            break;
        }
        case SettingRole::Workshop: {
            const TextPair* p = std::get<TextPair*>(slot);
            // Unnamed rows are skipped, but the number travels with the entry: if only rows 1401
            // and 1403 are named, the list holds workshops 1 and 3, not 1 and 2. Look a workshop
            // up by its number, not by its position.
            if (!p->first.isEmpty())
                v.Workshops.push_back({def.index, p->first, p->second});
            break;
        }
        default:
            break;
        }
    }
    // Every entry has been handled by now. Leaving the loop by an exception skips this line, and
    // the destructor of the batch then removes the rows inserted so far.
    batch.commit();
    // With no named workshop in the rows, two standard ones are supplied so that the list is not
    // empty. They exist only in v: the table is not changed, so the same two appear at the next
    // load until a row from 1401 to 1409 gets a name, which then replaces both.
    if (v.Workshops.empty()) {
        v.Workshops.push_back({1, QStringLiteral("Автомат"), QString()});
        v.Workshops.push_back({2, QStringLiteral("Нестандарты"), QString()});
    }
}

} // namespace data
