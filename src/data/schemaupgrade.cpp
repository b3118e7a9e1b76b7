/*
 * Brings older global and offers databases up to the tables, columns and domains the program works
 * with, and carries old settings, readiness dates and customers over to their present places.
 * SchemaUpgrade::run() goes through a fixed sequence of steps that mostly ask the system tables
 * first and change only what is missing. The steps share values_, offersFields and failures_:
 * legacy values enter the first two, the settings rows are then loaded with them, and the stored
 * layout is applied last. A step inside guarded() reports its failure and lets the next one run;
 * an exception outside it leaves run().
 */
#include "schemaupgrade.h"

#include "data/trmsrv.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QHash>
#include <QLocale>
#include <map>

namespace data {

namespace {

const QString kLayoutGroup = QStringLiteral("Таблица заказы");

// Errors that only say the object is there already; a second run may meet them.
bool isAlreadyThere(const QString& message) {
    // The test goes by the wording of the message, ignoring case. An error worded in another way
    // counts as a real failure in report().
    return message.contains(QStringLiteral("already exists"), Qt::CaseInsensitive) ||
           message.contains(QStringLiteral("duplicate value"), Qt::CaseInsensitive);
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what()).trimmed();
}

// Built for throwing from the legacy conversion. Since that conversion is a single guarded step,
// one such value ends it: what was converted before stays in values_, what follows is not read.
fb::EDatabaseError badLegacyValue(int id, const QString& text) {
    return fb::EDatabaseError(
        QStringLiteral("Старая настройка %1: значение \"%2\" не число").arg(id).arg(text));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Order fields and their layout

std::vector<OfferField> defaultOfferFields() {
    // The position in this list has a meaning outside it: field i gets settings row 600 + i in
    // applyOffersLayout(), and line k of a legacy layout text starts from field k. Inserting a
    // field in the middle therefore shifts later fields against rows and texts already stored. The
    // names ZRes0 to ZRes5 are also looked up by number when reserve labels are carried over.
    struct F {
        const char* name;
        const char* label; // empty: the field name
        bool visible;
    };
    static const F fields[] = {
        {"ID", "", false},
        {"NOACT", "", true},
        {"ACTDATE", "Дата", true},
        {"NONAKL", "№", true},
        {"NoText", "№ текст.", true},
        {"NOBILL", "Цех", true},
        {"_ClientName", "Заказчик", true},
        {"MENEGERNAME", "Менеджер", true},
        {"CONSTRUCTNAME", "Укомплектовал", true},
        {"MAKERID", "", false},
        {"MNAME", "Монтажники", true},
        {"CUSTOMERADDR", "Адрес", true},
        {"CUSTOMERTEL", "Телефон", true},
        {"ZREADYD", "Готовность", true},
        {"ZREM", "Примечание", true},
        {"DateOut", "Дата отгрузки", true},
        {"ZRes0", "Резерв0", true},
        {"ZRes1", "Резерв1", true},
        {"ZRes2", "Резерв2", true},
        {"ZRes3", "Покроен", true},
        {"ZRes4", "Стеклопакеты", true},
        {"ZRes5", "резерв №5", true},
        {"PNO", "п.№", true},
        {"ProfName", "Профиль", true},
        {"FurnName", "Фурнитура", true},
        {"ColorName", "Цвет", true},
        {"ZSQR", "Площадь", true},
        {"ZQTY", "К-во", true},
        {"ZSUM", "Сумма", true},
        {"OE", "ОЕ", true},
        {"PayDATE", "Дата оплаты", true},
        {"PAY1", "1", false},
        {"PAY2", "2", false},
        {"PAY3", "3", false},
        {"OfferTypeId", "", false},
        {"OfferTypename", "Тип заказа", true},
        {"MANDATA", "Дата изготовления", true},
        {"MANID", "", false},
        {"MANNAME", "Производство", true},
        {"ZMAKE", "", false},
        {"StatusID", "", false},
        {"StatusName", "Статус", true},
        {"Color", "", false},
        {"OS", "№ счета", true},
        {"OSDATE", "Дата счета", true},
        {"ZON", "№ отгрузочной", true},
        {"ONDATE", "Дата отгрузочной", true},
        {"ClientID", "", false},
        {"ClientName", "", false},
        {"ZType", "", false},
    };
    std::vector<OfferField> out;
    for (const F& f : fields) {
        const QString name = QString::fromUtf8(f.name);
        const QString label = QString::fromUtf8(f.label);
        out.push_back({name, label.isEmpty() ? name : label, f.visible});
    }
    return out;
}

// Case is ignored because the names are written in mixed case here and may be stored otherwise.
// The result is -1 for an unknown name, which callers must test before indexing; moveField()
// accepts it and does nothing.
int findOfferField(const std::vector<OfferField>& fields, const QString& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

namespace {

// The target is the field's index in the finished list. Moving index 0 to 2 in A, B, C, D first
// takes A out and then inserts it at 2, giving B, C, A, D. A target outside the list is brought to
// the nearest end, and a source of -1, from a failed look-up, is ignored.
void moveField(std::vector<OfferField>& fields, int from, int to) {
    if (from < 0 || fields.empty())
        return;
    to = std::clamp(to, 0, int(fields.size()) - 1);
    if (from == to)
        return;
    OfferField f = std::move(fields[size_t(from)]);
    fields.erase(fields.begin() + from);
    fields.insert(fields.begin() + to, std::move(f));
}

} // namespace

// Works in two passes. The first goes through rows 600 and up and takes over labels and
// visibility; the second moves the fields. Moving during the first pass would break it, because
// there i is both the row number and the index of the field whose defaults are offered.
void applyOffersLayout(SettingsTable& t, std::vector<OfferField>& fields) {
    // The rows of a new database are written together, as the settings catalogue's are.
    SettingsTable::Batch batch(t);
    for (size_t i = 0; i < fields.size(); ++i) {
        // These copies carry the field's defaults into the call and are read again after it. The
        // field to change is then looked up by name instead of being taken as i, because the row
        // may name another field.
        QString label = fields[i].label;
        QString name = fields[i].name;
        int position = int(i);
        quint8 visible = fields[i].visible ? 1 : 0;
        UserCfgRecord(t, 600 + int(i), label, kLayoutGroup, QStringLiteral("Поле ") + fields[i].label,
                      QString(), visible, position, name);
        const int k = findOfferField(fields, name);
        if (k >= 0) {
            fields[size_t(k)].label = label.isEmpty() ? fields[size_t(k)].name : label;
            fields[size_t(k)].visible = visible != 0;
        }
    }
    batch.commit();
    // Row 600 is left out, so the first field is not moved on its own account. Hidden fields are
    // not moved either. The moves follow row order and each one shifts the fields between its two
    // places, so a different order of moves could give a different list.
    for (size_t i = 1; i < fields.size(); ++i) {
        const SettingsRow* row = t.find(600 + int(i));
        if (!row || quint8(row->I[1].value_or(0)) == 0)
            continue;
        moveField(fields, findOfferField(fields, row->S[1]), row->I[0].value_or(0));
    }
}

void applyLegacyOffersLayout(const QString& text, std::vector<OfferField>& fields) {
    QString plain = text;
    plain.remove(u'\n');
    const QStringList lines = plain.split(u'\r');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        // A text that ends in CR splits into one empty piece too many, which ends the loop. An
        // empty line elsewhere has no underscore and is rejected below.
        const QString& line = lines[k];
        if (line.isEmpty() && k == lines.size() - 1)
            break; // after the last line's CR
        if (k >= qsizetype(fields.size()))
            throw fb::EDatabaseError(QStringLiteral("Раскладка таблицы заказов: лишняя строка %1").arg(k));
        // The outermost underscores are the separators, so a label may contain underscores itself:
        // in 1_a_b_3 the label is a_b and the position 3. With fewer than two underscores the line
        // is refused.
        const qsizetype first = line.indexOf(u'_');
        const qsizetype last = line.lastIndexOf(u'_');
        if (first < 0 || last == first)
            throw fb::EDatabaseError(QStringLiteral("Раскладка таблицы заказов: строка \"%1\"").arg(line));
        const auto flag = text::parseInteger(line.left(first));
        if (!flag)
            throw fb::EDatabaseError(QStringLiteral("Раскладка таблицы заказов: строка \"%1\"").arg(line));
        const QString label = line.mid(first + 1, last - first - 1);
        const QString index = line.mid(last + 1).trimmed();
        // Moves take effect at once, so line k addresses the field standing at index k after the
        // moves of the earlier lines, not the field k of the default list.
        OfferField& f = fields[size_t(k)];
        f.visible = *flag != 0;
        if (!label.isEmpty())
            f.label = label;
        // An empty position leaves the field where it is; a position that is present but not a
        // number is an error.
        if (!index.isEmpty()) {
            const auto position = text::parseInteger(index);
            if (!position)
                throw fb::EDatabaseError(
                    QStringLiteral("Раскладка таблицы заказов: строка \"%1\"").arg(line));
            moveField(fields, int(k), int(*position));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Dates and messages

std::optional<QDate> parseShortDate(const QString& text, const QString& shortDateFormat) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QString format = shortDateFormat;
    // Qt reads a two-digit year as 19xx. With the format dd.MM.yy, 05.03.24 first gives 1924,
    // which is before 1950 and becomes 2024, while 05.03.75 stays 1975. The text 05.03.2024 does
    // not match that format and is tried again with yyyy. A format that has yyyy from the start
    // gets neither treatment.
    QDate d = QDate::fromString(t, format);
    // A two-digit year format also reads four digits, as the user would type them.
    if (!d.isValid() && format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
        d = QDate::fromString(t, format);
    } else if (d.isValid() && !shortDateFormat.contains(QStringLiteral("yyyy")) && d.year() < 1950) {
        d = d.addYears(100); // two-digit years count from 1950
    }
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString startFailureMessage(const QString& error) {
    return QStringLiteral("База данных недоступна! Продолжение невозможно!\n\r\r\n") + error;
}

// ---------------------------------------------------------------------------------------------
// Plumbing

SchemaUpgrade::SchemaUpgrade(TRMSRV& srv, SettingsValues& values)
    : shortDateFormat(QLocale::system().dateFormat(QLocale::ShortFormat)), today(QDate::currentDate()),
      offersFields(defaultOfferFields()), srv_(srv), values_(values) {}

// Runs one step and keeps its exception from ending the upgrade. The result is true only when the
// step ran to its end; it is false after any caught exception, also one that merely says the
// object exists. Calls may be nested: an inner guarded step that fails is reported by itself and
// the outer step goes on.
template <class F> bool SchemaUpgrade::guarded(const QString& what, F&& step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        report(what, e);
        return false;
    }
}

void SchemaUpgrade::report(const QString& what, const std::exception& e) {
    const QString message = errorText(e);
    // Such an error is expected when a step is repeated, so it goes to the debug log and not into
    // failures_.
    if (isAlreadyThere(message)) {
        qCDebug(lcData).noquote() << "schema upgrade:" << what << "is there already";
        return;
    }
    qCWarning(lcData).noquote() << "schema upgrade:" << what << "failed:" << message;
    failures_ << what + QStringLiteral(": ") + message;
}

// The callback is optional. The steps report values rising from 30 to 80, so a step moved within
// run() should keep its value in line with its neighbours.
void SchemaUpgrade::progress(int value) {
    if (onProgress)
        onProgress(value);
}

bool SchemaUpgrade::tableExists(int db, const QString& table) {
    // Firebird stores unquoted identifiers in upper case, so the name is raised before it is
    // compared. The same holds for the columns, generators and indexes looked up below.
    return fb::selectValue(srv_.transaction(db), "select 1 from RDB$RELATIONS where RDB$RELATION_NAME = ?",
                           {table.toUpper()})
        .has_value();
}

// Serves two purposes: nullopt says that the column does not exist, and otherwise the name of its
// domain comes back. The system table pads names with blanks, which have to be trimmed before
// setColumnDomain() can compare them.
std::optional<QString> SchemaUpgrade::columnDomain(int db, const QString& table, const QString& column) {
    const auto v = fb::selectValue(srv_.transaction(db),
                                   "select RDB$FIELD_SOURCE from RDB$RELATION_FIELDS "
                                   "where RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ?",
                                   {table.toUpper(), column.toUpper()});
    if (!v)
        return std::nullopt;
    return v->toString().trimmed();
}

bool SchemaUpgrade::generatorExists(int db, const QString& generator) {
    return fb::selectValue(srv_.transaction(db), "select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = ?",
                           {generator.toUpper()})
        .has_value();
}

bool SchemaUpgrade::indexExists(int db, const QString& index) {
    return fb::selectValue(srv_.transaction(db), "select 1 from RDB$INDICES where RDB$INDEX_NAME = ?",
                           {index.toUpper()})
        .has_value();
}

long long SchemaUpgrade::rowCount(int db, const QString& table) {
    // A table name cannot be a bound parameter, so it is put into the text after passing through
    // checkedIdentifier().
    const auto v = fb::selectValue(srv_.transaction(db),
                                   QStringLiteral("select count(*) from %1").arg(checkedIdentifier(table)));
    return v ? v->toLongLong() : 0;
}

void SchemaUpgrade::ddl(int db, const QString& sql) {
    srv_.ExecScript(db, sql);
}

// Commits after each statement but keeps the transaction open for the next one. Rows seeded one by
// one therefore stay even when a later one fails.
void SchemaUpgrade::dml(int db, const QString& sql, const std::vector<QVariant>& values) {
    fb::Transaction& tr = srv_.transaction(db);
    fb::execute(tr, sql, values);
    tr.commitRetaining();
}

// The result is true only when the table was created by this call. Seeding that hangs on it
// happens once in the life of a database, so rows a user deletes later do not come back; seeding
// that asks rowCount() instead returns whenever the table is empty.
bool SchemaUpgrade::createTable(int db, const QString& table, const QString& sql) {
    if (tableExists(db, table))
        return false;
    ddl(db, sql);
    return true;
}

// True only when the column was added by this call. Callers use that to fill a new column with
// starting values once, without overwriting what users enter later.
bool SchemaUpgrade::addColumn(int db, const QString& table, const QString& column, const QString& domain) {
    if (columnDomain(db, table, column))
        return false;
    ddl(db, QStringLiteral("ALTER TABLE %1 ADD %2 %3;")
                .arg(checkedIdentifier(table), checkedIdentifier(column), checkedIdentifier(domain)));
    return true;
}

// As with createTable(), the result tells whether it was created just now; the holidays generator
// gets its starting value only then.
bool SchemaUpgrade::createGenerator(int db, const QString& generator) {
    if (generatorExists(db, generator))
        return false;
    ddl(db, QStringLiteral("create generator %1;").arg(checkedIdentifier(generator)));
    return true;
}

bool SchemaUpgrade::createIndex(int db, const QString& index, const QString& sql) {
    if (indexExists(db, index))
        return false;
    ddl(db, sql);
    return true;
}

// A missing column is passed over with a debug line, not created. A column that already has the
// wanted domain is left alone, so an ordinary start does not alter the table again.
void SchemaUpgrade::setColumnDomain(int db, const QString& table, const QString& column,
                                    const QString& domain) {
    const auto current = columnDomain(db, table, column);
    if (!current) {
        qCDebug(lcData).noquote() << "schema upgrade:" << table << "has no column" << column;
        return;
    }
    if (current->compare(domain, Qt::CaseInsensitive) == 0)
        return;
    // The system tables are not written directly: the engine converts the stored values itself.
    ddl(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3;")
                .arg(checkedIdentifier(table), checkedIdentifier(column), checkedIdentifier(domain)));
}

// The statement is constructed from the provider's select and dropped without being executed, so
// no rows are read. Calls made outside guarded() let an exception from here end the run.
void SchemaUpgrade::openTable(int db, const QString& dataSetName, const QString& providerName) {
    SqlProvider* p = srv_.providerForDataSet(db, dataSetName, providerName);
    fb::Statement probe(srv_.transaction(p->databaseNumber()), p->selectSql());
}

void SchemaUpgrade::openFixed(const QString& providerName) {
    SqlProvider* p = srv_.provider(providerName);
    // The provider is looked up by its fixed name and may be absent; the check turns that into an
    // error with the name in it before the pointer is used.
    if (!p)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не найден").arg(providerName));
    fb::Statement probe(srv_.transaction(p->databaseNumber()), p->selectSql());
}

// ---------------------------------------------------------------------------------------------
// The steps

void SchemaUpgrade::run() {
    // The order carries dependencies. Legacy values must be in values_ and offersFields before the
    // settings rows are loaded with them. The readiness date is converted before the order columns
    // are added, or an interrupted conversion would get a fresh ZREADYD. The clients' migration
    // needs the CLIENTID column and the CLIENTS table from upgradeOrderTables(), and the optimiser
    // step needs the lamination suffixes loaded with the settings.
    readLegacySettings();
    setUpSettings();
    convertReadyDate();
    applyLayout();
    upgradeReferenceTables();
    upgradeOrderTables();
    migrateClients();
    upgradeCatalogueTables();
    upgradeOptimiserTables();
    upgradeLeftoverTables();
    upgradeOfferSideTables();
}

// A database without USERPARAMS has nothing to carry over and is left at the defaults. Otherwise
// the rows are read into memory and distributed by their numbers, with a missing row leaving the
// present value as it is.
void SchemaUpgrade::readLegacySettings() {
    if (!tableExists(DbGlobal, QStringLiteral("USERPARAMS"))) {
        qCDebug(lcData) << "schema upgrade: no legacy settings table";
        return;
    }
    guarded(QStringLiteral("USERPARAMS.ZRES"), [&] {
        addColumn(DbGlobal, QStringLiteral("USERPARAMS"), QStringLiteral("ZRES"), QStringLiteral("DBLOB"));
    });

    guarded(QStringLiteral("старые настройки USERPARAMS"), [&] {
        openTable(DbGlobal, QStringLiteral("userparams"));
        struct Legacy {
            QString value;
            QString name;
            QString res;
        };
        // Keyed by the legacy ID. emplace() does not replace an entry, so the first row read wins
        // when an ID repeats.
        std::map<int, Legacy> rows;
        {
            fb::Statement s(srv_.transaction(DbGlobal), "select * from USERPARAMS");
            s.execute();
            const int id = s.columnIndex(QStringLiteral("ID"));
            const int value = s.columnIndex(QStringLiteral("ZVALUE"));
            const int name = s.columnIndex(QStringLiteral("NAME"));
            const int res = s.columnIndex(QStringLiteral("ZRES"));
            // Gives an empty text for a null and also for a column the table does not have, as
            // columnIndex() may be negative. Blob contents arrive as bytes and are read as UTF-8.
            auto text = [&](int column) {
                if (column < 0 || s.isNull(column))
                    return QString();
                const QVariant v = s.value(column);
                return v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray())
                                                           : v.toString();
            };
            while (s.next()) {
                if (id < 0 || s.isNull(id))
                    continue;
                rows.emplace(s.value(id).toInt(), Legacy{text(value), text(name), text(res)});
            }
        }
        auto row = [&](int id) -> const Legacy* {
            auto it = rows.find(id);
            return it == rows.end() ? nullptr : &it->second;
        };
        // Legacy numbers are kept as text. A text that is no number throws with the row's ID in
        // the message, so that it does not turn into a 0 that looks like a chosen value.
        auto toInt = [&](int id, const QString& t) {
            const auto v = text::parseInteger(t.trimmed());
            if (!v)
                throw badLegacyValue(id, t);
            return int(*v);
        };
        auto toReal = [&](int id, const QString& t) {
            const auto v = text::parseNumber(t.trimmed());
            if (!v)
                throw badLegacyValue(id, t);
            return *v;
        };
        // A legacy value replaces the default of a setting before its row is made.
        auto setSetting = [&](int settingId, int legacyId) {
            // Copies one legacy row into the variable behind a catalogue setting; the setting's
            // column kind decides whether the text is read as a whole number, a real or kept as
            // text. Nothing happens when the legacy row is missing or the catalogue has no such
            // setting.
            const Legacy* r = row(legacyId);
            if (!r)
                return;
            for (const SettingDefinition& def : settingsCatalogue()) {
                if (def.id != settingId)
                    continue;
                const SettingSlot slot = def.slot(values_);
                switch (def.columns) {
                case SettingColumns::Byte:
                    *std::get<quint8*>(slot) = quint8(toInt(legacyId, r->value));
                    break;
                case SettingColumns::Int:
                    *std::get<int*>(slot) = toInt(legacyId, r->value);
                    break;
                case SettingColumns::Float:
                    *std::get<double*>(slot) = toReal(legacyId, r->value);
                    break;
                case SettingColumns::Str:
                case SettingColumns::Blob:
                    *std::get<QString*>(slot) = r->value;
                    break;
                default:
                    break;
                }
                return;
            }
        };

        // Each pair is the legacy row first and the setting second, the reverse of setSetting()'s
        // parameters; the loop below swaps them. The pair {30, 101} puts legacy row 30 into
        // setting 101.
        const int pairs[][2] = {{1, 1},     {2, 2},     {3, 3},    {4, 4},    {5, 5},    {6, 6},    {30, 101},
                                {31, 102},  {40, 7},    {70, 8},   {80, 9},   {90, 10},  {100, 11}, {120, 12},
                                {160, 201}, {170, 202}, {180, 13}, {190, 20}, {210, 203}};
        for (const auto& p : pairs)
            setSetting(p[1], p[0]);

        // The presence of the row itself turns the option on, since its only value is the price.
        if (const Legacy* r = row(230)) {
            values_.CfgMontageM2.flag = 1;
            values_.CfgMontageM2.mount = toReal(230, r->value);
        }
        setSetting(15, 240);
        setSetting(103, 280);
        setSetting(104, 290);
        setSetting(17, 300);

        // Rows 10 to 20 fill places 0 to 10 of the markup table; place 11 comes from row 130
        // further down.
        for (int id = 10; id <= 20; ++id)
            if (const Legacy* r = row(id))
                values_.CfgModelMarkup[size_t(id - 10)] = toReal(id, r->value);

        // Row 50 belongs to ZRes0, row 51 to ZRes1 and so on. The default fields end at ZRes5, so
        // the loop stops when row 56 asks for ZRes6. The label is kept twice: in the field for the
        // layout, and in values_ for the settings row.
        for (int id = 50; id <= 60; ++id) {
            const int field = findOfferField(offersFields, QStringLiteral("ZRes%1").arg(id - 50));
            if (field < 0)
                break;
            if (const Legacy* r = row(id)) {
                // An empty label shows the field's name.
                offersFields[size_t(field)].label =
                    r->value.isEmpty() ? offersFields[size_t(field)].name : r->value;
                values_.ReserveFieldLabels[size_t(id - 50)] = r->value;
            }
        }

        // Rows 111 to 119 give the factors of report positions 0 to 8. The texts of positions 0 to
        // 9 come separately from rows 220 to 229, so the tenth position has no legacy factor.
        for (int id = 111; id <= 119; ++id)
            if (const Legacy* r = row(id))
                values_.ReportPositions[size_t(id - 111)].coef = toReal(id, r->value);
        if (const Legacy* r = row(130))
            values_.CfgModelMarkup[11] = toReal(130, r->value);

        // The layout is in ZRES, not in the value column. It comes after the reserve labels, so
        // within this step a label in the layout text replaces them; setUpSettings() later puts
        // any non-empty reserve label back on its field.
        if (const Legacy* r = row(140))
            applyLegacyOffersLayout(r->res, offersFields);

        for (int k = 0; k < 5; ++k)
            if (const Legacy* r = row(150 + k))
                values_.CfgLaminationReplace[size_t(k)] = r->value;
        for (int k = 0; k < 3; ++k)
            if (const Legacy* r = row(200 + k))
                values_.CfgLaminationSidePrefix[size_t(k)] = r->value;
        // The legacy table has two texts to a row, and both are used here: the row's name becomes
        // the first text of the position and its value the second.
        for (int k = 0; k < 10; ++k) {
            if (const Legacy* r = row(220 + k)) {
                values_.ReportPositions[size_t(k)].texts[0] = r->name;
                values_.ReportPositions[size_t(k)].texts[1] = r->value;
            }
        }
        for (int k = 0; k < 10; ++k)
            if (const Legacy* r = row(270 + k))
                values_.CfgDrawingSpecPositions[size_t(k)] = {r->name, r->value};
        // These names are appended and not stored by number: when row 312 is missing, the name of
        // row 313 follows directly after that of row 311.
        for (int k = 0; k < 10; ++k)
            if (const Legacy* r = row(310 + k))
                values_.GlassUnitCharNames << r->name;

        // Both prices sit in one row, the one for mounting as its value and the one for
        // dismounting in its name column, so the name must be a number here too.
        if (const Legacy* r = row(320)) {
            values_.CfgMontageRm.flag = 1;
            values_.CfgMontageRm.mount = toReal(320, r->value);
            values_.CfgMontageRm.dismount = toReal(320, r->name);
        }
        setSetting(19, 321);
        setSetting(105, 330);
        setSetting(204, 340);
    });
}

// At this point values_ may already hold legacy values, which the load below starts from. Creating
// the table and changing its columns are guarded; removing repeated rows, opening the table and
// loading the catalogue are not, so trouble there ends the run.
void SchemaUpgrade::setUpSettings() {
    const QString table = QStringLiteral("USERCONFIG");
    guarded(QStringLiteral("таблица USERCONFIG"), [&] {
        createTable(
            DbGlobal, table,
            "CREATE TABLE USERCONFIG (ID DID, GROUPNAME DNAME, NAME DNAME, REM DNAME, I1 DID, I2 DID, I3 "
            "DID, "
            "I4 DID, I5 DID, F1 DFLOAT, F2 DFLOAT, F3 DFLOAT, F4 DFLOAT, F5 DFLOAT, B1 DBLOB, B2 DBLOB, "
            "B3 DBLOB, B4 DBLOB, B5 DBLOB, S1 DNAME255, S2 DNAME255, S3 DNAME255, S4 DNAME255, S5 "
            "DNAME255);");
    });
    // A setting whose ID repeats keeps its first row: the value stays what it was.
    dml(DbGlobal, "delete from USERCONFIG u1 where exists (select 1 from USERCONFIG u2 "
                  "where u2.ID = u1.ID and u2.RDB$DB_KEY < u1.RDB$DB_KEY)");
    // The text columns are brought to DNAME255 before the table is opened and loaded, the same
    // domain the CREATE statement above gives them.
    for (int n = 1; n <= 5; ++n) {
        const QString column = QStringLiteral("S%1").arg(n);
        guarded(QStringLiteral("USERCONFIG.%1").arg(column),
                [&] { setColumnDomain(DbGlobal, table, column, QStringLiteral("DNAME255")); });
    }
    guarded(QStringLiteral("USERCONFIG.I1"),
            [&] { setColumnDomain(DbGlobal, table, QStringLiteral("I1"), QStringLiteral("DID")); });
    openTable(DbGlobal, QStringLiteral("userconfig"));
    SettingsTable userconfig = SettingsTable::userconfig(srv_);
    SettingsLoadOptions options;
    // The names are collected in the current order of offersFields, which a legacy layout may
    // already have changed.
    for (const OfferField& f : offersFields)
        options.offersFieldNames << f.name;
    loadSettingsCatalogue(userconfig, values_, options);
    // The reserve labels of the rows name the order fields.
    for (size_t n = 0; n < values_.ReserveFieldLabels.size(); ++n) {
        // A label without a matching ZRes field gives -1 and is skipped; an empty label leaves the
        // field's own one in place.
        const int field = findOfferField(offersFields, QStringLiteral("ZRes%1").arg(n));
        if (field >= 0 && !values_.ReserveFieldLabels[n].isEmpty())
            offersFields[size_t(field)].label = values_.ReserveFieldLabels[n];
    }
}

// Decides by what it finds. Only the scratch column there means an interrupted conversion, which
// is finished; neither column means that a later step adds ZREADYD; a DDATE domain means there is
// nothing to do. A date under another domain is altered in place, and anything else is treated as
// text and copied through the scratch column. The step is not guarded, so an error leaves run().
void SchemaUpgrade::convertReadyDate() {
    const QString table = QStringLiteral("OFFERS");
    const QString scratch = QStringLiteral("ZREADYD_DATE");
    auto domain = columnDomain(DbOffers, table, QStringLiteral("ZREADYD"));
    if (!domain && columnDomain(DbOffers, table, scratch)) {
        // A start that ended between dropping the text column and renaming the dates' column:
        // the dates are all in the new column, so it takes the name instead of the orders getting
        // a fresh column filled from another one.
        qCWarning(lcData) << "schema upgrade: resuming the readiness date conversion";
        ddl(DbOffers, QStringLiteral("ALTER TABLE OFFERS ALTER COLUMN %1 TO ZREADYD;").arg(scratch));
        srv_.transaction(DbOffers).commitRetaining();
        // Read again so that the checks below judge the renamed column and not the state before
        // the rename.
        domain = columnDomain(DbOffers, table, QStringLiteral("ZREADYD"));
    }
    if (!domain) {
        // The column is added, as a date, with the other order columns.
        qCDebug(lcData) << "schema upgrade: OFFERS has no ZREADYD yet";
        return;
    }
    // Only the first five letters count, so a domain whose name merely starts with DDATE is
    // accepted as well.
    if (domain->left(5).compare(QStringLiteral("DDATE"), Qt::CaseInsensitive) == 0)
        return;

    const auto type =
        fb::selectValue(srv_.transaction(DbOffers),
                        "select RDB$FIELD_TYPE from RDB$FIELDS where RDB$FIELD_NAME = ?", {*domain});
    const int fieldType = type ? type->toInt() : 0;
    if (fieldType == 35 || fieldType == 12) {
        // Already a date or time stamp under another domain: the engine converts it.
        setColumnDomain(DbOffers, table, QStringLiteral("ZREADYD"), QStringLiteral("DDATE"));
        return;
    }

    // A text column: the engine cannot retype it, so the dates go into a new column that then
    // takes the old one's name, position and indexes.
    if (columnDomain(DbOffers, table, scratch))
        ddl(DbOffers, QStringLiteral("ALTER TABLE OFFERS DROP %1;").arg(scratch)); // left by a broken run
    // Remembered now because dropping the column loses it. RDB$FIELD_POSITION counts from 0 and
    // ALTER COLUMN ... POSITION from 1, hence the + 1 below: a stored 13 is written as POSITION
    // 14.
    const auto position = fb::selectValue(
        srv_.transaction(DbOffers), "select RDB$FIELD_POSITION from RDB$RELATION_FIELDS "
                                    "where RDB$RELATION_NAME = 'OFFERS' and RDB$FIELD_NAME = 'ZREADYD'");
    struct Index {
        QString name;
        bool unique;
        bool descending;
    };
    // Holds what is needed to build the indexes again: name, uniqueness and direction. The query
    // takes only indexes over this single column and leaves out those of foreign keys.
    std::vector<Index> indexes;
    {
        fb::Statement s(srv_.transaction(DbOffers),
                        "select i.RDB$INDEX_NAME, i.RDB$UNIQUE_FLAG, i.RDB$INDEX_TYPE from RDB$INDICES i "
                        "join RDB$INDEX_SEGMENTS g on g.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                        "where i.RDB$RELATION_NAME = 'OFFERS' and g.RDB$FIELD_NAME = 'ZREADYD' "
                        "and i.RDB$SEGMENT_COUNT = 1 and i.RDB$FOREIGN_KEY is null");
        s.execute();
        while (s.next())
            indexes.push_back(
                {s.value(0).toString().trimmed(), s.value(1).toInt() == 1, s.value(2).toInt() == 1});
    }
    addColumn(DbOffers, table, scratch, QStringLiteral("DDATE"));
    fillDatesFromText(QStringLiteral("ZREADYD"), scratch);
    // Firebird refuses to drop a column that an index still uses, so the indexes go first. They
    // are created again under their old names once the new column is called ZREADYD.
    for (const Index& i : indexes)
        ddl(DbOffers, QStringLiteral("DROP INDEX %1;").arg(checkedIdentifier(i.name)));
    // The text column goes only after fillDatesFromText() has committed the dates. A run that
    // stops before this line leaves both columns, and the next start drops the scratch one and
    // copies again; a run that stops right after it leaves the scratch column alone, which the
    // branch at the top renames.
    ddl(DbOffers, QStringLiteral("ALTER TABLE OFFERS DROP ZREADYD;"));
    ddl(DbOffers, QStringLiteral("ALTER TABLE OFFERS ALTER COLUMN %1 TO ZREADYD;").arg(scratch));
    if (position)
        ddl(DbOffers, QStringLiteral("ALTER TABLE OFFERS ALTER COLUMN ZREADYD POSITION %1;")
                          .arg(position->toInt() + 1));
    for (const Index& i : indexes)
        ddl(DbOffers, QStringLiteral("CREATE %1%2INDEX %3 ON OFFERS (ZREADYD);")
                          .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(),
                               i.descending ? QStringLiteral("DESCENDING ") : QString(), i.name));
    srv_.transaction(DbOffers).commitRetaining();
    srv_.closeDatabase(DbOffers);
}

// Reads every order's text in sourceColumn as a date into targetColumn; a text that is not a
// date, or a row that cannot be written, leaves null.
void SchemaUpgrade::fillDatesFromText(const QString& sourceColumn, const QString& targetColumn) {
    fb::Transaction& tr = srv_.transaction(DbOffers);
    // The orders are read into memory and the cursor is closed before the first update, so the
    // loop does not change the table it is reading from.
    std::vector<std::pair<long long, QString>> orders;
    {
        fb::Statement s(tr, QStringLiteral("select ID, %1 from OFFERS").arg(checkedIdentifier(sourceColumn)));
        s.execute();
        while (s.next())
            orders.emplace_back(s.value(0).toLongLong(), s.isNull(1) ? QString() : s.value(1).toString());
    }
    fb::Statement update(
        tr, QStringLiteral("update OFFERS set %1 = :DT where ID = :ID").arg(checkedIdentifier(targetColumn)));
    for (const auto& [id, text] : orders) {
        // Texts that are no date are passed over without a log line. That is the normal case when
        // the source is the phone column, where dates and telephone numbers are mixed.
        const auto date = parseShortDate(text, shortDateFormat);
        if (!date)
            continue;
        // Caught for each order separately: one row the database refuses costs that order its
        // date, and the rest still get theirs. The commit after the loop covers the rows that went
        // through.
        try {
            update.bind(QStringLiteral("DT"), *date);
            update.bind(QStringLiteral("ID"), id);
            update.execute();
        } catch (const fb::EDatabaseError& e) {
            qCWarning(lcData).noquote()
                << "schema upgrade: readiness date of order" << id << "not kept:" << e.message();
        }
    }
    tr.commitRetaining();
}

// Comes after the legacy and settings steps because labels, visibility and order in offersFields
// serve here as defaults for rows 600 and up. The whole step is guarded, so a failure is reported
// and the upgrade goes on with the fields as they are by then.
void SchemaUpgrade::applyLayout() {
    guarded(QStringLiteral("раскладка таблицы заказов"), [&] {
        // Older offers databases lack the table; without it the layout would never be kept.
        createTable(
            DbOffers, "USERCONFIGO",
            "CREATE TABLE USERCONFIGO (ID DID, GROUPNAME DNAME, NAME DNAME, REM DNAME, I1 DID, I2 DID, "
            "I3 DID, I4 DID, I5 DID, F1 DFLOAT, F2 DFLOAT, F3 DFLOAT, F4 DFLOAT, F5 DFLOAT, B1 DBLOB, "
            "B2 DBLOB, B3 DBLOB, B4 DBLOB, B5 DBLOB, S1 DNAME255, S2 DNAME255, S3 DNAME255, S4 DNAME255, "
            "S5 DNAME255);");
        openTable(DbOffers, QStringLiteral("userconfigo"));
        SettingsTable userconfigo = SettingsTable::userconfigo(srv_);
        applyOffersLayout(userconfigo, offersFields);
    });
    progress(30);
    guarded(QStringLiteral("LamTypes"), [&] { openTable(DbGlobal, QStringLiteral("LamTypes")); });
}

// The mixture of guarded and bare calls is a distinction. Utypes, constrtypes, dsp_othergoods and
// dsp_articuls are opened without a guard, so an exception there ends the run, whereas trouble
// with goods or goodcat is only reported.
void SchemaUpgrade::upgradeReferenceTables() {
    // Seal colours.
    guarded(QStringLiteral("таблица UTYPES"),
            [&] { createTable(DbGlobal, "UTYPES", "CREATE TABLE UTYPES (ID DID,PID DNAME, NAME DNAME);"); });
    guarded(QStringLiteral("UTYPES.ZDSC"), [&] { addColumn(DbGlobal, "UTYPES", "ZDSC", "DNAME"); });
    openTable(DbGlobal, QStringLiteral("Utypes"));
    // Asks for rows and not for a new table, so the default colour is put back whenever the table
    // is empty.
    if (rowCount(DbGlobal, "UTYPES") == 0)
        guarded(QStringLiteral("строка UTYPES"), [&] {
            dml(DbGlobal, "INSERT INTO utypes (ID, PID, NAME) VALUES (?, ?, ?)",
                {1, QString(""), QString("по умолчанию")});
        });

    // Construction kinds and their price factors.
    values_.ConstrTypeCoef.clear();
    guarded(QStringLiteral("CONSTRTYPES.K"), [&] {
        // The starting factor is written only when the column is new; factors entered later
        // survive the next start.
        if (addColumn(DbGlobal, "CONSTRTYPES", "K", "DFLOAT"))
            dml(DbGlobal, "UPDATE constrtypes SET K=1");
    });
    for (const char* column : {"MS", "DS", "MP", "DP"})
        guarded(QStringLiteral("CONSTRTYPES.%1").arg(QLatin1String(column)),
                [&] { addColumn(DbGlobal, "CONSTRTYPES", QString::fromLatin1(column), "DFLOAT"); });
    openTable(DbGlobal, QStringLiteral("constrtypes"));
    {
        const FetchedRows rows = srv_.fetch(QStringLiteral("constrtypes"));
        int name = -1, k = -1;
        // The columns are found by name, ignoring case, since their order in the provider's select
        // is not fixed here. K may be missing, in which case the factors below are 1.0.
        for (size_t i = 0; i < rows.columns.size(); ++i) {
            if (rows.columns[i].name.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
                name = int(i);
            if (rows.columns[i].name.compare(QStringLiteral("K"), Qt::CaseInsensitive) == 0)
                k = int(i);
        }
        // Names and factors are filled together, one of each per row, so that an index means the
        // same kind in both lists. Without rows, or without a NAME column, the earlier names stay
        // while the factor list remains empty, as it was cleared above.
        if (!rows.rows.empty() && name >= 0) {
            values_.ConstrTypeNames.clear();
            for (const auto& r : rows.rows) {
                values_.ConstrTypeNames << r[size_t(name)].toString();
                // A kind without a factor is priced as it is.
                values_.ConstrTypeCoef.push_back(k >= 0 && !r[size_t(k)].isNull() ? r[size_t(k)].toDouble()
                                                                                  : 1.0);
            }
        }
    }

    // Goods, other goods and articles (grouprep, curarticuls and curkompl live in memory).
    guarded(QStringLiteral("goods"), [&] { openFixed(QStringLiteral("dsp_goods")); });
    guarded(QStringLiteral("goodcat"), [&] { openFixed(QStringLiteral("dsp_goodcat")); });
    openFixed(QStringLiteral("dsp_othergoods"));
    guarded(QStringLiteral("ARTICULS.PARENTID"),
            [&] { setColumnDomain(DbGlobal, "ARTICULS", "PARENTID", "DNAME"); });
    openFixed(QStringLiteral("dsp_articuls"));
    progress(40);
}

// Prepares the tables around an order: constructions, waybill history, statuses, types, clients
// and fitters. Column steps come before the open or registration of the same table, so that its
// select already finds the new columns.
void SchemaUpgrade::upgradeOrderTables() {
    // Offers database domains: reals in double precision, DID nullable.
    guarded(QStringLiteral("домен DFLOAT"), [&] {
        const auto type =
            fb::selectValue(srv_.transaction(DbOffers),
                            "select RDB$FIELD_TYPE from RDB$FIELDS where RDB$FIELD_NAME = 'DFLOAT'");
        // 27 is Firebird's type code for DOUBLE PRECISION; a domain that already has it is not
        // altered.
        if (type && type->toInt() != 27)
            ddl(DbOffers, "ALTER DOMAIN DFLOAT TYPE DOUBLE PRECISION;");
    });
    guarded(QStringLiteral("домен DID"), [&] {
        const auto flag = fb::selectValue(
            srv_.transaction(DbOffers), "select RDB$NULL_FLAG from RDB$FIELDS where RDB$FIELD_NAME = 'DID'");
        // The system table keeps a null flag for a nullable domain and a nonzero one for NOT NULL,
        // so null and 0 both mean that nothing has to be changed.
        if (flag && !flag->isNull() && flag->toInt() != 0)
            ddl(DbOffers, "ALTER DOMAIN DID DROP NOT NULL;");
    });

    // Constructions of an order.
    for (int i = 0; i <= 8; ++i)
        guarded(QStringLiteral("CONSTRUCTIONS.C%1").arg(i),
                [&] { addColumn(DbOffers, "CONSTRUCTIONS", QStringLiteral("C%1").arg(i), "DBLOB"); });
    guarded(QStringLiteral("CONSTRUCTIONS.PROFSYSNAME"),
            [&] { addColumn(DbOffers, "CONSTRUCTIONS", "PROFSYSNAME", "DNAME"); });
    // Not guarded, unlike the same pair of calls for TNHistory below: an exception over the
    // constructions ends the run, one over the waybill history is only reported.
    srv_.RegisterTable(DbOffers, QStringLiteral("constructions"));
    srv_.SetConstructionsPID(0);
    // Waybill issues of fractional store goods (foam, sealant, metres) were cut to whole numbers.
    for (const char* column : {"ZQTY", "I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9", "I10"})
        guarded(QStringLiteral("TNHISTORY.%1").arg(QLatin1String(column)),
                [&] { setColumnDomain(DbOffers, "TNHISTORY", QString::fromLatin1(column), "DFLOAT"); });
    guarded(QStringLiteral("TNHistory"), [&] {
        srv_.RegisterTable(DbOffers, QStringLiteral("TNHistory"));
        srv_.SetTNHistoryPID(0);
    });

    guarded(QStringLiteral("GOODS.MATGROUP"), [&] { addColumn(DbGlobal, "GOODS", "MATGROUP", "DNAME"); });
    guarded(QStringLiteral("GOODS.ARTICUL"), [&] { addColumn(DbGlobal, "GOODS", "ARTICUL", "DNAME"); });

    // Order statuses.
    guarded(QStringLiteral("таблица STATUS"), [&] {
        createTable(DbGlobal, "STATUS", "CREATE TABLE STATUS (ID    DID,NAME  DNAME,PSW   DNAME);");
    });
    // The locks of a status: an older table lacking them would leave every order unlocked.
    for (const char* column : {"I1", "I2", "I3", "I4"})
        guarded(QStringLiteral("STATUS.%1").arg(QLatin1String(column)),
                [&] { addColumn(DbGlobal, "STATUS", QString::fromLatin1(column), "DID"); });
    openTable(DbGlobal, QStringLiteral("status"));
    if (rowCount(DbGlobal, "STATUS") == 0) {
        // PSW stands between I1 and I2 in this column list, and the values below have to follow
        // it. Of the four locks, status 0 sets none, status 2 sets I1, and status 1 sets I2 and
        // I3.
        const QString insert =
            QStringLiteral("INSERT INTO STATUS (ID, NAME, I1, PSW, I2, I3, I4) VALUES (?, ?, ?, ?, ?, ?, ?)");
        const QVariant none;
        guarded(QStringLiteral("статус 0"), [&] {
            dml(DbGlobal, insert, {0, QString("Открыт"), none, none, none, none, none});
        });
        guarded(QStringLiteral("статус 2"), [&] {
            dml(DbGlobal, insert, {2, QString("Закрыт"), 1, QString("2"), none, none, none});
        });
        guarded(QStringLiteral("статус 1"), [&] {
            dml(DbGlobal, insert, {1, QString("В работе"), none, QString("1"), 1, 1, none});
        });
    }

    // Order and client types, client sources.
    struct Seed {
        const char* table;
        const char* dataSet;
        const char* create;
        std::vector<const char*> names;
    };
    const Seed seeds[] = {
        {"OFFERTYPE",
         "offertype",
         "CREATE TABLE OFFERTYPE (ID    DID,NAME  DNAME);",
         {"Частный заказчик", "Дилер", "Корпоратив", "Сотрудник"}},
        {"CLIENTSFROM",
         "ClientsFrom",
         "CREATE TABLE CLIENTSFROM (ID    DID,NAME  DNAME);",
         {"-", "Реклама", "Интернет", "Рекомендация"}},
    };
    for (const Seed& seed : seeds) {
        const QString table = QString::fromLatin1(seed.table);
        guarded(QStringLiteral("таблица %1").arg(table),
                [&] { createTable(DbGlobal, table, QString::fromUtf8(seed.create)); });
        openTable(DbGlobal, QString::fromLatin1(seed.dataSet));
        // A table that already has rows is left alone, even if some of the starting names are
        // missing from it.
        if (rowCount(DbGlobal, table) != 0)
            continue;
        // The index becomes the stored ID, so IDs start at 0 and the order of the names above
        // decides them. A new name belongs at the end of its list.
        for (size_t i = 0; i < seed.names.size(); ++i)
            guarded(QStringLiteral("строка %1 %2").arg(table).arg(i), [&] {
                dml(DbGlobal, QStringLiteral("INSERT INTO %1 (ID, NAME) VALUES (?, ?)").arg(table),
                    {int(i), QString::fromUtf8(seed.names[i])});
            });
    }

    // Clients and fitters.
    guarded(QStringLiteral("OFFERS.CLIENTID"), [&] { addColumn(DbOffers, "OFFERS", "CLIENTID", "DID"); });
    // The clients' migration below looks at every start for orders without a client: with the
    // index it reads those, not the whole table.
    guarded(QStringLiteral("индекс OFFERS_CLIENTID"), [&] {
        createIndex(DbOffers, "OFFERS_CLIENTID", "CREATE INDEX OFFERS_CLIENTID ON OFFERS (CLIENTID);");
    });
    guarded(QStringLiteral("генератор Clients_Id"), [&] { createGenerator(DbOffers, "CLIENTS_ID"); });
    guarded(QStringLiteral("таблица CLIENTS"), [&] {
        createTable(
            DbOffers, "CLIENTS",
            "CREATE TABLE CLIENTS (ID    DID,PID DID, NAME  DNAME, CITY DNAME, ADDR DNAME255, N DNAME, "
            "O DNAME, CTYPEID DID, TEL DNAME);");
    });
    guarded(QStringLiteral("CLIENTS.CFROMID"), [&] { addColumn(DbOffers, "CLIENTS", "CFROMID", "DID"); });
    openTable(DbOffers, QStringLiteral("Clients"));
    guarded(QStringLiteral("генератор makers_Id"), [&] { createGenerator(DbOffers, "MAKERS_ID"); });
    guarded(QStringLiteral("таблица MAKERS"), [&] {
        createTable(DbOffers, "MAKERS", "CREATE TABLE makers (ID    DID,PID DID, NAME  DNAME);");
    });
    openTable(DbOffers, QStringLiteral("makers"));
}

// Gives orders that carry only a customer's name a link to a row in CLIENTS, creating that row
// when no client of the name exists. It runs at every start and finds only orders whose CLIENTID
// is still null or 0. It is not guarded, so an error leaves run().
void SchemaUpgrade::migrateClients() {
    fb::Transaction& tr = srv_.transaction(DbOffers);
    struct Order {
        long long id;
        QString name, addr, tel;
    };
    std::vector<Order> orders;
    {
        fb::Statement s(
            tr, "select customername,customeraddr,customertel,id from offers where not(customername is "
                "null) and not(customername='') and ((clientid is null) or (clientid=0))");
        s.execute();
        while (s.next())
            orders.push_back({s.value(3).toLongLong(), s.value(0).toString(), s.value(1).toString(),
                              s.value(2).toString()});
    }
    // The usual case after the first run; it spares reading the whole client table.
    if (orders.empty())
        return;
    // Clients by name, ignoring case; the first row of a name wins.
    QHash<QString, long long> clients;
    {
        fb::Statement s(tr, "select ID, NAME from CLIENTS");
        s.execute();
        while (s.next()) {
            const QString key = s.value(1).toString().toLower();
            if (!clients.contains(key))
                clients.insert(key, s.value(0).toLongLong());
        }
    }
    for (const Order& o : orders) {
        // Names are compared in lower case but otherwise as written, so Alfa and ALFA are one
        // client while a different spacing makes another.
        const QString key = o.name.toLower();
        auto it = clients.find(key);
        if (it == clients.end()) {
            // The new client takes its address and telephone from the first order of that name,
            // with empty texts stored as null. It is put into the hash as well, so later orders of
            // the same name find it and do not create a second one.
            const long long id = srv_.GenIdOffers(QStringLiteral("clients"));
            fb::execute(tr, "insert into CLIENTS (ID, NAME, ADDR, TEL) values (?, ?, ?, ?)",
                        {id, o.name, o.addr.isEmpty() ? QVariant() : QVariant(o.addr),
                         o.tel.isEmpty() ? QVariant() : QVariant(o.tel)});
            it = clients.insert(key, id);
        }
        fb::execute(tr, "update offers set clientid = ? where id = ?", {*it, o.id});
        // Committed order by order, with a new client and the link to it in the same commit. After
        // an interruption the finished orders stay linked, and the query above picks up the others
        // at the next start.
        tr.commitRetaining();
    }
}

void SchemaUpgrade::upgradeCatalogueTables() {
    // Order columns added over the years.
    guarded(QStringLiteral("генератор OFFERSNO_Id"), [&] { createGenerator(DbOffers, "OFFERSNO_ID"); });
    const std::pair<const char*, const char*> columns[] = {
        {"COLOR", "DIDNULL"},       {"MAKERID", "DID"},     {"OS", "DNAME"},        {"OSDATE", "DDATE"},
        {"ZON", "DNAME"},           {"ONDATE", "DDATE"},    {"ZSUM", "DFLOAT"},     {"ZSQR", "DFLOAT"},
        {"OE", "DFLOAT"},           {"ZREM", "DNAME255"},   {"MANID", "DID"},       {"MANDATA", "DDATE"},
        {"STATUSID", "DID"},        {"OFFERTYPEID", "DID"}, {"ZQTY", "DID"},        {"ZREADYD", "DDATE"},
        {"CONSTRUCTNAME", "DNAME"}, {"PAY1", "DFLOAT"},     {"PAY2", "DFLOAT"},     {"PAY3", "DFLOAT"},
        {"NOTEXT", "DNAME"},        {"DATEOUT", "DDATE"},   {"PAYDATE", "DDATE"},   {"ZMAKE", "DID"},
        {"ZTYPE", "DID"},           {"PNO", "DID"},         {"ZRES0", "DNAME"},     {"ZRES1", "DNAME"},
        {"ZRES2", "DNAME"},         {"ZRES3", "DNAME"},     {"ZRES4", "DNAME"},     {"ZRES5", "DNAME"},
        {"PROFNAME", "DNAME"},      {"FURNNAME", "DNAME"},  {"COLORNAME", "DNAME"},
    };
    for (const auto& entry : columns) {
        const char* const domain = entry.second; // a plain variable: lambdas may not capture bindings
        const QString c = QString::fromLatin1(entry.first);
        // The phone column is read only when ZREADYD was added just now. A ZREADYD that existed
        // before went through convertReadyDate() and must not be overwritten from another source.
        guarded(QStringLiteral("OFFERS.%1").arg(c), [&] {
            // The readiness date was kept in the phone column before it had its own.
            if (addColumn(DbOffers, "OFFERS", c, QString::fromLatin1(domain)) && c == u"ZREADYD")
                fillDatesFromText(QStringLiteral("CUSTOMERTEL"), c);
        });
    }
    openTable(DbOffers, QStringLiteral("offers"));
    guarded(QStringLiteral("documents"), [&] { openTable(DbOffers, QStringLiteral("documents")); });
    guarded(QStringLiteral("organs"), [&] { openTable(DbOffers, QStringLiteral("organs")); });
    progress(50);

    // Material quantities of constructions.
    guarded(QStringLiteral("таблица CALCREP"), [&] {
        createTable(DbOffers, "CALCREP",
                    "CREATE TABLE CALCREP (PID     DIDNULL,GID     DIDNULL,ZVALUE  DFLOAT);");
    });
    guarded(QStringLiteral("CALCREP.PRICE"), [&] { addColumn(DbOffers, "CALCREP", "PRICE", "DFLOAT"); });
    guarded(QStringLiteral("индекс ACALCREP_IDX1"),
            [&] { createIndex(DbOffers, "ACALCREP_IDX1", "CREATE INDEX ACALCREP_IDX1 ON CALCREP (PID);"); });

    // Profile systems and hardware.
    guarded(QStringLiteral("PROFSYS.SV, VCUTOFF"), [&] {
        // Both columns share one guarded step, so if the first change fails the second is not
        // tried until the next start.
        setColumnDomain(DbGlobal, "PROFSYS", "SV", "DFLOAT");
        setColumnDomain(DbGlobal, "PROFSYS", "VCUTOFF", "DFLOAT");
    });
    guarded(QStringLiteral("PROFSYS.ORDERID"), [&] { addColumn(DbGlobal, "PROFSYS", "ORDERID", "DID"); });
    for (const char* column : {"MS", "DS", "MP", "DP"})
        guarded(QStringLiteral("PROFSYS.%1").arg(QLatin1String(column)),
                [&] { addColumn(DbGlobal, "PROFSYS", QString::fromLatin1(column), "DFLOAT"); });
    openFixed(QStringLiteral("dsp_profsys"));
    openFixed(QStringLiteral("dsp_furn"));
    progress(60);

    // Components.
    guarded(QStringLiteral("KOMPL.SKSSIZE"), [&] { setColumnDomain(DbGlobal, "KOMPL", "SKSSIZE", "DNAME"); });
    const std::pair<const char*, const char*> kompl[] = {
        {"SKP", "DID"},      {"TN", "DID"},       {"WSIZES", "DNAME"}, {"DEFVALUES", "DNAME"},
        {"SNAME1", "DNAME"}, {"SNAME2", "DNAME"}, {"SNAME3", "DNAME"}};
    for (const auto& entry : kompl) {
        const char* const column = entry.first;
        const char* const domain = entry.second;
        guarded(QStringLiteral("KOMPL.%1").arg(QLatin1String(column)), [&] {
            addColumn(DbGlobal, "KOMPL", QString::fromLatin1(column), QString::fromLatin1(domain));
        });
    }
    openFixed(QStringLiteral("dsp_kompl"));
    openFixed(QStringLiteral("dsp_komplCat"));

    // Order colours: seeded with the table.
    guarded(QStringLiteral("таблица COLORS"), [&] {
        // Leaves the step when the table is there already, so colours a user has deleted or
        // renamed are not seeded again.
        if (!createTable(DbGlobal, "COLORS",
                         "CREATE TABLE COLORS (ID    DID,PID   DID,NAME  DNAME,   BC    DID,    FC    DID);"))
            return;
        // Red is in the lowest byte and blue in the highest of the three: red is 255, blue 255 *
        // 65536 = 16711680, and orange 102 * 256 + 255 = 26367. Values written as RRGGBB would
        // come out with red and blue exchanged.
        const std::pair<const char*, int> colours[] = {
            {"Белый", 16777215},   {"Серый", 8421504},  {"Красный", 255},
            {"Оранжевый", 26367},  {"Желтый", 65535},   {"Зеленый", 65280},
            {"Голубой", 16763904}, {"Синий", 16711680}, {"Фиолетовый", 8650884}};
        for (size_t i = 0; i < std::size(colours); ++i)
            dml(DbGlobal, "INSERT INTO COLORS (ID,PID,NAME,BC,FC) VALUES (?,NULL,?,?,0)",
                {int(i), QString::fromUtf8(colours[i].first), colours[i].second});
    });
    openTable(DbGlobal, QStringLiteral("Colors"));

    // Overlay colours: seeded with the table.
    guarded(QStringLiteral("таблица FDECORS"), [&] {
        if (createTable(DbGlobal, "FDECORS",
                        "CREATE TABLE FDECORS (ID    DID,PID   DNAME,NAME  DNAME,DSC DNAME);"))
            dml(DbGlobal, "INSERT INTO FDECORS (ID,PID,NAME,DSC) VALUES (?,?,?,?)",
                {1, QString(""), QString("по умолчанию"), QString("")});
    });
    openTable(DbGlobal, QStringLiteral("FDecors"));

    // Glazing.
    guarded(QStringLiteral("PANETYPES.PID"), [&] { setColumnDomain(DbGlobal, "PANETYPES", "PID", "DNAME"); });
    guarded(QStringLiteral("PANETYPES.W"), [&] { addColumn(DbGlobal, "PANETYPES", "W", "DID"); });
    openFixed(QStringLiteral("dsp_panetypes"));
    openFixed(QStringLiteral("dsp_komplCat"));
    progress(70);
    openFixed(QStringLiteral("dsp_inners"));

    // Special and expansion profiles.
    guarded(QStringLiteral("PRICL.PID"), [&] { setColumnDomain(DbGlobal, "PRICL", "PID", "DNAME"); });
    guarded(QStringLiteral("PRICL.ZRES"), [&] { addColumn(DbGlobal, "PRICL", "ZRES", "DFLOAT"); });
    guarded(QStringLiteral("PRICL.ZDSC"), [&] { addColumn(DbGlobal, "PRICL", "ZDSC", "DNAME"); });
    openFixed(QStringLiteral("dsp_pricl"));
    guarded(QStringLiteral("RASSH.PID"), [&] { setColumnDomain(DbGlobal, "RASSH", "PID", "DNAME"); });
    guarded(QStringLiteral("RASSH.ALLIGN"), [&] {
        // Existing profiles get the value once, when the column is new; later changes by users are
        // kept.
        if (addColumn(DbGlobal, "RASSH", "ALLIGN", "DIDNULL"))
            dml(DbGlobal, "UPDATE RASSH SET ALLIGN=1");
    });
    guarded(QStringLiteral("RASSH.ZDSC"), [&] { addColumn(DbGlobal, "RASSH", "ZDSC", "DNAME"); });
    openFixed(QStringLiteral("dsp_rassh"));
}

void SchemaUpgrade::upgradeOptimiserTables() {
    guarded(QStringLiteral("OptProfiles"), [&] {
        guarded(QStringLiteral("OPTPROFILES.UNGROUP"),
                [&] { addColumn(DbGlobal, "OPTPROFILES", "UNGROUP", "DID"); });
        openTable(DbGlobal, QStringLiteral("OptProfiles"));
        // The return leaves only this step's lambda; OptProfiles1 below is handled all the same.
        if (rowCount(DbGlobal, "OPTPROFILES") != 0)
            return;
        // The IDs are given explicitly and have gaps, so unlike the lists seeded by index these
        // kinds can be reordered without changing what is stored.
        const std::pair<int, const char*> kinds[] = {
            {1, "рама"},        {2, "порог"},        {3, "импост"}, {4, "створка"},    {5, "штульп"},
            {11, "подоконный"}, {12, "соединитель"}, {13, "труба"}, {14, "усилитель"}, {15, "адаптер"},
            {16, "эркер"},      {17, "расширитель"}, {20, "сталь"}};
        for (const auto& [id, name] : kinds)
            dml(DbGlobal, "insert into optprofiles (id,name) values (?,?)", {id, QString::fromUtf8(name)});
    });
    guarded(QStringLiteral("OptProfiles1"), [&] {
        // P1 and P2 are reals, as the shipped schema has them.
        const std::pair<const char*, const char*> columns[] = {
            {"UR", "DID"}, {"CT", "DID"}, {"P1", "DFLOAT"}, {"P2", "DFLOAT"}};
        for (const auto& entry : columns) {
            const char* const column = entry.first;
            const char* const domain = entry.second;
            guarded(QStringLiteral("OPTPROFILES1.%1").arg(QLatin1String(column)), [&] {
                addColumn(DbGlobal, "OPTPROFILES1", QString::fromLatin1(column), QString::fromLatin1(domain));
            });
        }
        openTable(DbGlobal, QStringLiteral("OptProfiles1"));
        openTable(DbGlobal, QStringLiteral("optprofiles11"), QStringLiteral("dsp_optprofiles1"));
        // Runs within the guarded step and after the added columns, because the fetched template
        // columns are copied in full into each new row.
        deriveOptimiserProfiles();
    });
}

// Every material of type 1000 whose name holds a template's name becomes an optimised profile
// of that template, unless it is one already or is a laminated variant of one.
void SchemaUpgrade::deriveOptimiserProfiles() {
    fb::Transaction& tr = srv_.transaction(DbGlobal);
    const FetchedRows templates = srv_.fetch(QStringLiteral("dsp_optprofiles1"));
    // ID and NAME are needed to compare and to write, so their absence is an error. PID is
    // optional, and new rows are then written without a link to their template.
    int idColumn = -1, pidColumn = -1, nameColumn = -1;
    for (size_t i = 0; i < templates.columns.size(); ++i) {
        const QString& c = templates.columns[i].name;
        if (c.compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0)
            idColumn = int(i);
        else if (c.compare(QStringLiteral("PID"), Qt::CaseInsensitive) == 0)
            pidColumn = int(i);
        else if (c.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) == 0)
            nameColumn = int(i);
    }
    if (idColumn < 0 || nameColumn < 0)
        throw fb::EDatabaseError(QStringLiteral("В таблице OPTPROFILES1 нет полей ID и NAME"));

    struct Material {
        long long id;
        QString name;
    };
    std::vector<Material> materials;
    {
        // The order by ID has an effect: a laminated variant is recognised only when its base is
        // already among the profiles. A base with a lower ID than its variant is added first, and
        // the variant is then left out.
        fb::Statement s(tr, "select ID, MAT_NAME from GOODS where MAT_TYPE = 1000 order by ID");
        s.execute();
        while (s.next())
            materials.push_back({s.value(0).toLongLong(), s.value(1).toString()});
    }
    if (materials.empty())
        return;

    QStringList suffixes;
    for (const QString& s : values_.CfgLaminationReplace)
        if (!s.isEmpty())
            suffixes << s;
    // The rows as they grow: names and IDs.
    std::vector<std::pair<long long, QString>> profiles;
    // Starts with the rows already stored and grows with each insert below. This is why a material
    // whose name holds two template names is added once, for the first of them.
    for (const auto& r : templates.rows)
        profiles.emplace_back(r[size_t(idColumn)].toLongLong(), r[size_t(nameColumn)].toString());

    // Column list and placeholders are built from the fetched columns, so the statement fits the
    // table as it is, including columns this code does not name.
    QStringList columns, marks;
    for (const fb::ColumnInfo& c : templates.columns) {
        columns << checkedIdentifier(c.name);
        marks << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("insert into OPTPROFILES1 (%1) values (%2)")
                               .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // Only rows fetched at the beginning act as templates; profiles added in this loop do not
    // become templates until the next start.
    for (const auto& t : templates.rows) {
        const QString templateName = t[size_t(nameColumn)].toString();
        for (const Material& m : materials) {
            if (!m.name.contains(templateName))
                continue;
            bool known = false;
            for (const auto& [id, name] : profiles) {
                // Known by the same ID, or by the same name in any case. The suffix test is exact
                // instead: with the suffix -W, the material Frame 70-W is a variant of a profile
                // Frame 70 and is skipped, but frame 70-W would not match it.
                if (id == m.id || name.compare(m.name, Qt::CaseInsensitive) == 0)
                    known = true;
                for (const QString& suffix : suffixes)
                    if (m.name == name + suffix)
                        known = true;
                if (known)
                    break;
            }
            if (known)
                continue;
            // The new row is a copy of the template's row in which three values change: the
            // material's ID and name replace the template's, and PID points to the template's ID.
            std::vector<QVariant> row(t.begin(), t.end());
            row[size_t(idColumn)] = m.id;
            if (pidColumn >= 0)
                row[size_t(pidColumn)] = t[size_t(idColumn)];
            row[size_t(nameColumn)] = m.name;
            fb::execute(tr, insert, row);
            profiles.emplace_back(m.id, m.name);
        }
    }
    tr.commitRetaining();
}

void SchemaUpgrade::upgradeLeftoverTables() {
    guarded(QStringLiteral("генератор OstProfiles_Id"), [&] { createGenerator(DbOffers, "OSTPROFILES_ID"); });
    guarded(QStringLiteral("таблица OSTPROFILES"), [&] {
        createTable(DbOffers, "OSTPROFILES",
                    "CREATE TABLE OstProfiles (ID DID,PID DID, ZVALUE DID, ZQTY DID);");
    });
    for (const char* column : {"COLORNAME", "SIDENAME", "ZREM"})
        guarded(QStringLiteral("OSTPROFILES.%1").arg(QLatin1String(column)),
                [&] { addColumn(DbOffers, "OSTPROFILES", QString::fromLatin1(column), "DNAME"); });
    openTable(DbOffers, QStringLiteral("ostprofiles"));

    // The leftover history keeps 30 days; the cut-off is bound as a date.
    if (tableExists(DbOffers, "OSTPROFILESHISTORY"))
        guarded(QStringLiteral("старая история остатков"), [&] {
            // With today at 31 March the cut-off is 1 March: a cutting dated 1 March stays and
            // older ones go. This runs before the statement on the profile rows, which removes
            // what the deleted history leaves behind.
            dml(DbOffers, "delete from OstProfilesHistory where zdate < ?", {today.addDays(-30)});
        });
    // Both tables must exist, because the statement names both. Rows without a PID go too, as a
    // null never equals a history ID.
    if (tableExists(DbOffers, "OSTPROFILESPROFILES") && tableExists(DbOffers, "OSTPROFILESHISTORY"))
        guarded(QStringLiteral("строки удаленной истории остатков"), [&] {
            dml(DbOffers,
                "delete from OstProfilesProfiles where not exists (select id from OstProfilesHistory "
                "where OstProfilesHistory.id=OstProfilesProfiles.pid)");
        });
    guarded(QStringLiteral("генератор OstProfilesHistory_Id"),
            [&] { createGenerator(DbOffers, "OSTPROFILESHISTORY_ID"); });
    guarded(QStringLiteral("таблица OSTPROFILESHISTORY"), [&] {
        createTable(DbOffers, "OSTPROFILESHISTORY",
                    "CREATE TABLE OstProfilesHistory (ID DID,PID DID, NAME DNAME, ZDATE DDATE, ZREM DNAME);");
    });
    openTable(DbOffers, QStringLiteral("OstProfilesHistory"));
    guarded(QStringLiteral("генератор OstProfilesProfiles_Id"),
            [&] { createGenerator(DbOffers, "OSTPROFILESPROFILES_ID"); });
    guarded(QStringLiteral("таблица OSTPROFILESPROFILES"), [&] {
        createTable(DbOffers, "OSTPROFILESPROFILES",
                    "CREATE TABLE OstProfilesProfiles (ID DID,P_ID DID,PID DID, ZVALUE DID, ZQTY DID, "
                    "COLORNAME DNAME, SIDENAME DNAME,ZREM DNAME);");
    });
    openTable(DbOffers, QStringLiteral("OstProfilesProfiles"));
    // The orders each cutting booked leftovers for, so that cutting one again is not done unasked.
    guarded(QStringLiteral("генератор OstProfilesOrders_Id"),
            [&] { createGenerator(DbOffers, "OSTPROFILESORDERS_ID"); });
    guarded(QStringLiteral("таблица OSTPROFILESORDERS"), [&] {
        createTable(DbOffers, "OSTPROFILESORDERS",
                    "CREATE TABLE OstProfilesOrders (ID DID NOT NULL PRIMARY KEY, PID DID, ORDERID DID, "
                    "NONAKL DID, ZDATE DDATE);");
    });
}

void SchemaUpgrade::upgradeOfferSideTables() {
    guarded(QStringLiteral("totnakld1"), [&] { openTable(DbGlobal, QStringLiteral("totnakld1")); });
    guarded(QStringLiteral("totnakld2"), [&] { openTable(DbGlobal, QStringLiteral("totnakld2")); });

    // Per-construction compressed tables.
    srv_.RegisterTable(DbOffers, QStringLiteral("tablesc"));
    // Created without a guard, so a failure ends the run. SetTablescPID() follows only when the
    // table is there.
    if (!tableExists(DbOffers, "TABLESC"))
        ddl(DbOffers, "CREATE TABLE TABLESC (PID DID,C_ID DID,ZVALUE DBLOB);");
    srv_.SetTablescPID(0);

    // Offer report values.
    guarded(QStringLiteral("таблица OFFERSREP"), [&] {
        createTable(DbOffers, "OFFERSREP",
                    "CREATE TABLE offersrep (PID DID,RID DID,CID DID, ZVALUE DFLOAT);");
    });
    guarded(QStringLiteral("индекс AOFFERSREP_IDX1"), [&] {
        createIndex(DbOffers, "AOFFERSREP_IDX1", "CREATE INDEX AOFFERSREP_IDX1 ON OFFERSREP (PID);");
    });
    guarded(QStringLiteral("таблица OFFERSREPD"), [&] {
        createTable(DbOffers, "OFFERSREPD",
                    "CREATE TABLE offersrepd (PID DID,RID DID,CID DID, ZVALUE DFLOAT);");
    });
    guarded(QStringLiteral("индекс AOFFERSREPD_IDX1"), [&] {
        createIndex(DbOffers, "AOFFERSREPD_IDX1", "CREATE INDEX AOFFERSREPD_IDX1 ON OFFERSREPD (PID);");
    });

    // Holidays: the generator leaves room for the seeded rows, the rows come with the table.
    guarded(QStringLiteral("генератор holidays_Id"), [&] {
        // Moved to 1000 only when the generator is new, far above the seeded IDs 1 to 3; an
        // existing counter is not set back, which could hand out IDs already in use.
        if (createGenerator(DbOffers, "HOLIDAYS_ID"))
            ddl(DbOffers, "SET GENERATOR holidays_Id TO 1000;");
    });
    guarded(QStringLiteral("таблица HOLIDAYS"), [&] {
        if (!createTable(DbOffers, "HOLIDAYS",
                         "CREATE TABLE holidays (ID DID,PID DID, NAME  DNAME, M DID, D DID, Y DID,Q DID);"))
            return;
        // Day comes before month here and in the insert below, whereas the table itself has M
        // before D. Y and Q are left null, which loadHolidays() reads as 0: the planner then
        // treats the holiday as recurring every year and extends it to the Monday when it falls on
        // a weekend.
        const struct {
            int id;
            const char* name;
            int day, month;
        } holidays[] = {
            {1, "8 марта", 8, 3}, {2, "День Конституции", 28, 6}, {3, "День Независимости", 24, 8}};
        for (const auto& h : holidays)
            dml(DbOffers, "insert into holidays (ID,NAME,D,M) VALUES (?,?,?,?)",
                {h.id, QString::fromUtf8(h.name), h.day, h.month});
    });
    openTable(DbOffers, QStringLiteral("Holidays"));
    progress(80);
}

} // namespace data
