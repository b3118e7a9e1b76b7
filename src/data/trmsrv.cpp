/*
 * Holds the program's database attachments and the SQL providers that client datasets read and
 * write through. Each database number has one record with its attachment, one shared transaction
 * and a cache of prepared statements. Most work asks for transaction() or prepared(), which attach
 * on demand and replace an attachment that died. SetupConnections, run by Login, must come first,
 * since it names the files; the models file gets its name only from an accepted login or
 * CreateUserDatabase. Datasets reach providers by name through BindClientDataSet, and afterApply
 * decides whether applied changes are committed at once.
 */
#include "trmsrv.h"

#include "data/fbdatasetprovider.h"
#include "data/passwordhash.h"
#include "platform/fb/script.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

Q_LOGGING_CATEGORY(lcData, "ramoset.data")

namespace data {

namespace {

QString upper(const QString& s) { return s.toUpper(); }

} // namespace

// The fixed providers exist from construction, so names resolve before a login. No database is
// touched here.
TRMSRV::TRMSRV() : ComputerName(QSysInfo::machineHostName()) { registerFixedProviders(); }

TRMSRV::~TRMSRV()
{
    // Providers of the global database apply without committing, so their changes may still be
    // pending here. A failed commit is logged and the other databases are still closed, because a
    // destructor must not throw.
    for (int no : {int(DbGlobal), int(DbModels)}) {
        auto it = connections_.find(no);
        if (it == connections_.end() || !it->second.tr || !it->second.tr->active())
            continue;
        try {
            it->second.tr->commit();
        } catch (const std::exception& e) {
            qCWarning(lcData) << "commit at close failed:" << e.what();
        }
    }
    // Teardown runs from dependent to owner: statements were prepared on the transaction, and the
    // transaction was built on the attachment. Reversing the order would leave objects pointing at
    // something already destroyed.
    for (auto& [no, c] : connections_) {
        c.statements.clear();
        c.tr.reset();
        try {
            c.db.detach();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Connections

bool TRMSRV::isValidUserName(const QString& userName)
{
    // The name becomes part of a file name in Login and CreateUserDatabase, so its length and
    // characters are limited. 60 characters pass, 61 do not.
    if (userName.isEmpty() || userName.size() > 60)
        return false;
    // Letters and digits of other alphabets pass as well. Dots, spaces, colons and path separators
    // are refused, so the name cannot change the folder it is joined to.
    for (QChar c : userName)
        if (!c.isLetterOrNumber() && c != u'_')
            return false;
    return true;
}

bool TRMSRV::isStoreUser(const QString& userName)
{
    // The comparison is exact, including case. Both names contain lower-case letters, so Login
    // accepts them only by a matching stored password and creates no models database for them.
    return userName == u"DeponaUser" || userName == u"OlbarnUser";
}

QString TRMSRV::joinPath(const QString& folder, const QString& file) const
{
    // The separator follows the style already used in the folder: "C:\data" and "x.fdb" give
    // "C:\data\x.fdb", while "/srv/data" gives "/srv/data/x.fdb". A folder without separators gets
    // "/", and an empty folder adds none. The host prefix goes in front of the whole path.
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += path.contains(u'\\') && !path.contains(u'/') ? u'\\' : u'/';
    return DbHostPrefix + path + file;
}

void TRMSRV::SetupConnections()
{
    // Attachments are closed one by one before the map is emptied, so a failing disconnect is
    // logged and does not stop the rest. References to a connection, transaction or statement
    // taken earlier are invalid afterwards.
    for (auto& [no, c] : connections_) {
        c.statements.clear();
        c.tr.reset();
        try {
            c.db.detach();
        } catch (const std::exception& e) {
            qCWarning(lcData) << "disconnect failed:" << e.what();
        }
    }
    connections_.clear();
    connections_[DbGlobal].fileName = joinPath(DbFolderGlobal, kGlobalFile);
    connections_[DbGlobal].dialect = 1;
    connections_[DbOffers].fileName = joinPath(DbFolderOffers, kOffersFile);
    connections_[DbOffers].dialect = 1;
    connections_[DbStore].fileName = joinPath(DbFolderGlobal, kStoreFile);
    connections_[DbStore].dialect = 1;
    // Until a file name is set, connect() refuses this database with an error instead of attaching
    // to something undefined.
    connections_[DbModels].dialect = 3; // its file is set by the login
}

fb::ConnectParams TRMSRV::paramsFor(const QString& fileName, int dialect) const
{
    fb::ConnectParams p;
    p.database = fileName;
    p.user = DbUser;
    p.password = DbPassword;
    p.dialect = dialect;
    return p;
}

TRMSRV::Connection& TRMSRV::connection(int databaseNo)
{
    // The record must already exist: an unknown number throws instead of silently adding an empty
    // entry, as operator[] would. findConnection is the variant for const queries and answers with
    // a null pointer.
    auto it = connections_.find(databaseNo);
    if (it == connections_.end())
        throw fb::EDatabaseError(QStringLiteral("Неизвестный номер базы данных: %1").arg(databaseNo));
    return it->second;
}

const TRMSRV::Connection* TRMSRV::findConnection(int databaseNo) const
{
    auto it = connections_.find(databaseNo);
    return it == connections_.end() ? nullptr : &it->second;
}

void TRMSRV::connect(int databaseNo)
{
    // Attaches when needed and is cheap when already attached, which matters because nearly every
    // access passes through it. It makes sure the transaction object exists but does not start it;
    // transaction() and prepared() do that.
    Connection& c = connection(databaseNo);
    if (c.db.connected()) {
        // Only after some attachment was reported lost is this one asked whether it still works;
        // a dead one is dropped and made anew, so the program goes on without a restart.
        const unsigned losses = fb::connectionLossCount();
        // Comparing counters avoids a round trip to the server. If 3 losses were seen and the
        // count is still 3, nothing is asked; at 4 this attachment is tested once and then
        // remembers 4.
        if (c.lossesSeen == losses)
            return;
        c.lossesSeen = losses;
        if (c.db.alive())
            return;
        qCWarning(lcData) << "database" << databaseNo << "lost its connection; connecting again";
        // Cached statements belong to the dead attachment and must go before it is detached. The
        // next prepared() call makes them again from their SQL text.
        c.statements.clear();
        // The transaction object stays (callers may hold it); its dead handle goes.
        if (c.tr) {
            // A rollback over a broken connection may fail, and that error tells the user nothing
            // new. The pending work went with the connection.
            try {
                c.tr->rollback();
            } catch (const fb::EDatabaseError&) {
            }
        }
        c.db.detach();
        // Stays set while attaching keeps failing, so each later attempt reports a lost connection
        // too. A first attach that fails keeps the library's own error.
        c.lost = true;
    }
    if (c.fileName.isEmpty())
        throw fb::EDatabaseError(QStringLiteral("Имя базы данных %1 не задано").arg(databaseNo));
    // Taken before the attach, so a loss reported during or after it still differs from the
    // remembered count and triggers a check next time.
    c.lossesSeen = fb::connectionLossCount();
    try {
        c.db.attach(paramsFor(c.fileName, c.dialect));
    } catch (const fb::EDatabaseError& e) {
        // Still away: the user is told that, not just the library's text; the next action tries again.
        if (c.lost)
            throw fb::connectionLostError(e.message());
        throw;
    }
    c.lost = false;
    // Forces EnsureOfferStatTable to look at the database again after each new attachment.
    c.offerStatTable = false;
    if (!c.tr)
        c.tr = std::make_unique<fb::Transaction>(c.db);
}

fb::Statement& TRMSRV::prepared(int databaseNo, const QString& sql)
{
    // Must precede the cache lookup, because reconnecting clears the cached statements.
    connect(databaseNo);
    Connection& c = connection(databaseNo);
    c.tr->startIfNeeded();
    // The SQL text is the cache key, so callers keep it constant and bind the values. Callers with
    // the same text share one statement object, so a cursor must be finished with before the same
    // text is used again.
    std::unique_ptr<fb::Statement>& s = c.statements[sql];
    if (!s)
        s = std::make_unique<fb::Statement>(*c.tr, sql);
    return *s;
}

void TRMSRV::executePrepared(int databaseNo, const QString& sql, const std::vector<QVariant>& values)
{
    fb::Statement& s = prepared(databaseNo, sql);
    // Values are bound by position, counted from 0, so their order must match the placeholders in
    // the SQL.
    for (std::size_t i = 0; i < values.size(); ++i)
        s.bind(int(i), values[i]);
    s.execute();
}

fb::Database& TRMSRV::database(int databaseNo)
{
    // Attaches but starts no transaction, unlike transaction().
    connect(databaseNo);
    return connection(databaseNo).db;
}

fb::Transaction& TRMSRV::transaction(int databaseNo)
{
    // The returned object is shared by all work on this database, so a commit or rollback by one
    // caller covers the pending changes of the others. The reference survives a reconnect but not
    // closeDatabase() or SetupConnections().
    connect(databaseNo);
    Connection& c = connection(databaseNo);
    c.tr->startIfNeeded();
    return *c.tr;
}

bool TRMSRV::hasUncommittedWrites(int databaseNo) const
{
    // Asks without attaching; an unknown or never opened database simply has no pending writes.
    const Connection* c = findConnection(databaseNo);
    return c && c->tr && c->tr->hasWrites();
}

bool TRMSRV::isConnected(int databaseNo) const
{
    const Connection* c = findConnection(databaseNo);
    return c && c->db.connected();
}

void TRMSRV::closeDatabase(int databaseNo)
{
    // The record and its file name stay, so the next transaction() or prepared() attaches again.
    // Closing an unknown number does nothing.
    auto it = connections_.find(databaseNo);
    if (it == connections_.end())
        return;
    Connection& c = it->second;
    // A failing commit throws before anything is released, leaving the attachment and transaction
    // object in place for the caller to deal with.
    if (c.tr && c.tr->active())
        c.tr->commit();
    c.statements.clear();
    c.tr.reset();
    c.db.detach();
}

fb::ConnectParams TRMSRV::connectParams(int databaseNo) const
{
    // Only builds the parameters from the stored name and dialect; this database is not attached
    // by the call.
    const Connection* c = findConnection(databaseNo);
    if (!c || c->fileName.isEmpty())
        throw fb::EDatabaseError(QStringLiteral("Имя базы данных %1 не задано").arg(databaseNo));
    return paramsFor(c->fileName, c->dialect);
}

QString TRMSRV::databaseFileName(int databaseNo) const
{
    const Connection* c = findConnection(databaseNo);
    return c ? c->fileName : QString();
}

// ---------------------------------------------------------------------------------------------
// Providers

void TRMSRV::addProvider(std::unique_ptr<SqlProvider> p)
{
    // Keys are upper case without the "dsp_" prefix, so "dsp_goods", "goods" and "GOODS" all lead
    // to one provider. Adding a second provider under the same key replaces the first.
    QString key = upper(p->name());
    if (key.startsWith(u"DSP_"))
        key = key.mid(4);
    providers_[key] = std::move(p);
}

void TRMSRV::registerFixedProviders()
{
    using K = SqlProvider::Kind;
    // The commit flag is what afterApply reads: with false, applied changes stay pending in the
    // shared transaction until something commits it.
    auto table = [&](const QString& component, const QString& tableName, int db, bool commit) {
        addProvider(std::make_unique<SqlProvider>(QStringLiteral("dsp_") + component, K::Table, tableName, db,
                                                  commit, false));
    };
    auto query = [&](const QString& component, const QString& sql, int db, bool commit, bool commandText) {
        addProvider(std::make_unique<SqlProvider>(QStringLiteral("dsp_") + component, K::Query, sql, db, commit,
                                                  commandText));
    };
    // Global reference database: applied without committing.
    table("goods", "GOODS", DbGlobal, false);
    query("bysql", "select * from bysql", DbGlobal, false, true);
    table("params", "PARAMS", DbGlobal, false);
    table("prmvalues", "PRMVALUES", DbGlobal, false);
    // The last argument allows the SQL to be replaced by the command text of the dataset, which
    // BindClientDataSet does at opening.
    query("wq", "", DbGlobal, false, true);
    query("ewq1", "", DbGlobal, false, true);
    query("ewq2", "", DbGlobal, false, true);
    for (const char* t : {"profsys", "furn", "pricl", "rassh", "inners", "articuls", "kompl", "panetypes",
                          "othergoods", "frst", "scnd"})
        table(QString::fromLatin1(t), QString::fromLatin1(t).toUpper(), DbGlobal, false);
    // Needs its own entry because the table name differs from the component name; RegisterTable
    // would derive KOMPLCAT from it.
    table("komplCat", "KOMLCAT", DbGlobal, false);
    // Models database.
    table("modeli", "MODELI", DbModels, true);
    table("ugols", "UGOLS", DbModels, true);
    table("linii", "LINII", DbModels, true);
    query("wq2", "", DbModels, true, true);
    // Offers database.
    query("wqo", "", DbOffers, false, true);
    // Store database.
    table("customers", "CUSTOMERS", DbStore, true);
    table("inout", "INOUT", DbStore, true);
    table("invoices", "INVOICES", DbStore, true);
    table("goodcat", "GOODCAT", DbStore, true);
    table("cuscat", "CUSCAT", DbStore, true);
    // The name "goods" already belongs to the global database, so the store's GOODS table is
    // reached as "goods1". Confusing the two reads or changes the wrong database.
    table("goods1", "GOODS", DbStore, true);
    // A second provider over the same table keeps its own state, so a filter set on "invoices" or
    // "inout" does not carry over to the "D" variants.
    table("invoicesD", "INVOICES", DbStore, true);
    table("inoutD", "INOUT", DbStore, true);
    query("qag", "select * from customers where Ztype=1", DbStore, false, true);
    query("ewq11", "", DbStore, true, true);
    query("ewq21", "", DbStore, true, true);
    query("wq11", "", DbStore, true, true);
}

SqlProvider* TRMSRV::provider(const QString& name)
{
    // Normalises the name exactly as addProvider does; the two must stay alike or registered
    // providers would no longer be found.
    QString key = upper(name);
    if (key.startsWith(u"DSP_"))
        key = key.mid(4);
    auto it = providers_.find(key);
    return it == providers_.end() ? nullptr : it->second.get();
}

bool TRMSRV::RegisterTable(int databaseNo, const QString& name)
{
    // An existing name wins whatever database was asked for: registering "goods" for the store
    // returns false and leaves the global provider in place.
    if (provider(name))
        return false;
    // The name becomes the table name in generated SQL, so it is checked as an identifier before a
    // provider is made from it.
    checkedIdentifier(name);
    // Tables in the four known databases commit after each apply. Any other number is registered
    // as database 0 without commit.
    const bool known = databaseNo == DbGlobal || databaseNo == DbModels || databaseNo == DbOffers ||
                       databaseNo == DbStore;
    addProvider(std::make_unique<SqlProvider>(QStringLiteral("dsp_") + name, SqlProvider::Kind::Table,
                                              name.toUpper(), known ? databaseNo : 0, known, false));
    return true;
}

SqlProvider* TRMSRV::providerForDataSet(int databaseNo, const QString& dataSetName, const QString& providerName)
{
    // The table is registered under the dataset's name even when another provider is named. That
    // named provider is not created here and must already exist.
    RegisterTable(databaseNo, dataSetName);
    SqlProvider* p = provider(providerName.isEmpty() ? dataSetName : providerName);
    if (!p)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не найден").arg(providerName));
    return p;
}

FetchedRows TRMSRV::fetch(const QString& providerName, const SqlParams& params)
{
    SqlProvider* p = provider(providerName);
    if (!p)
        throw fb::EDatabaseError(QStringLiteral("Провайдер %1 не найден").arg(providerName));
    return p->fetch(transaction(p->databaseNumber()), params);
}

void TRMSRV::BindClientDataSet(dataset::DataSet& dataSet)
{
    SqlProvider* p = provider(dataSet.providerName());
    // A dataset with an unknown provider name is left as it is, so one that brings its own
    // provider still opens.
    if (!p)
        return;
    // One bridge is made per provider and shared by the datasets bound to it. They also share the
    // provider's SQL, so a command text set for one dataset applies to the others until another
    // replaces it.
    auto& bridge = bridges_[p];
    if (!bridge)
        bridge = std::make_shared<FbDataSetProvider>(*this, *p);
    dataSet.setProvider(bridge);
    if (!dataSet.commandText().isEmpty() && p->allowCommandText())
        p->setCommandText(dataSet.commandText());
}

void TRMSRV::HookClientDataSets(QObject& owner)
{
    // Covers nested children, but only those existing now; datasets created later need another
    // call. The handlers keep a pointer to this object, so it must outlive their use.
    for (dataset::DataSet* ds : owner.findChildren<dataset::DataSet*>()) {
        // A handler that is already set is kept, and its owner must then bind the dataset itself.
        if (!ds->beforeOpen)
            ds->beforeOpen = [this](dataset::DataSet& d) { BindClientDataSet(d); };
        if (!ds->beforeExecute)
            ds->beforeExecute = [this](dataset::DataSet& d) { BindClientDataSet(d); };
    }
}

void TRMSRV::afterApply(const SqlProvider& p)
{
    // The connection test keeps a closed database from being opened just to commit nothing. The
    // retaining commit keeps the transaction going, so the shared object can be used on without a
    // restart.
    if (p.commitAfterApply() && isConnected(p.databaseNumber()))
        transaction(p.databaseNumber()).commitRetaining();
}

bool TRMSRV::setParentFilter(const QString& component, const QString& field, int id, int& cache)
{
    // Only positive ids are remembered. With 15 in the cache, asking for 15 returns false and 16
    // sets the filter; 0 or a negative id sets it again on each call.
    if (cache > 0 && cache == id)
        return false;
    SqlProvider* p = provider(component);
    if (!p)
        throw fb::EDatabaseError(QStringLiteral("Таблица %1 не зарегистрирована").arg(component));
    p->setParentFilter(ParentFilter{field, id});
    // Opening the component: a missing table shows here.
    fb::Statement probe(transaction(p->databaseNumber()), p->selectSql());
    // Stored only after the probe succeeded, so a failed attempt is made again when the same id is
    // asked for.
    cache = id;
    return true;
}

// Constructions, tablesc and tnhistory are not among the fixed providers, so they must be
// registered before their filter is set; otherwise the call throws.
bool TRMSRV::SetConstructionsPID(int id) { return setParentFilter("constructions", "PID", id, constructionsPid_); }
bool TRMSRV::SetTablescPID(int id) { return setParentFilter("tablesc", "PID", id, tablescPid_); }
bool TRMSRV::SetTNHistoryPID(int id) { return setParentFilter("tnhistory", "PID", id, tnHistoryPid_); }
bool TRMSRV::SetInOutPID(int id) { return setParentFilter("inout", "I_PID", id, inOutPid_); }

// ---------------------------------------------------------------------------------------------
// Keys and scripts

long long TRMSRV::genId(int databaseNo, const QString& generatorName)
{
    try {
        // A generator name cannot be passed as a bound parameter and is put into the SQL text,
        // hence the check before it is used.
        if (!fb::isPlainIdentifier(generatorName))
            throw fb::EDatabaseError(QStringLiteral("Недопустимое имя генератора: %1").arg(generatorName));
        fb::Statement& s =
            prepared(databaseNo, QStringLiteral("select gen_id(%1, 1) from RDB$DATABASE").arg(generatorName));
        s.execute();
        if (!s.next())
            throw fb::EDatabaseError(QStringLiteral("Генератор %1 не вернул значение").arg(generatorName));
        const long long value = s.value(0).toLongLong();
        // The statement stays in the cache, so its cursor is closed for the next key from the same
        // generator. Generators work outside transactions: a rollback does not give the number
        // back, and gaps in the keys are normal.
        s.close();
        return value;
    } catch (const fb::EDatabaseError& e) {
        // The generator is added to the message while the original error code is kept for callers
        // that examine it.
        throw fb::EDatabaseError(QStringLiteral("Не удалось получить новый ключ %1: %2").arg(generatorName, e.message()),
                                 e.gdsCode());
    }
}

// Tables and generators are paired by name: "OFFERS" takes its keys from OFFERS_id. The case of
// the suffix does not matter, as Firebird folds unquoted names to upper case.
long long TRMSRV::GenIdOffers(const QString& tableName) { return genId(DbOffers, tableName + QStringLiteral("_id")); }
long long TRMSRV::GenIdStore(const QString& tableName) { return genId(DbStore, tableName + QStringLiteral("_id")); }
long long TRMSRV::GenIdModels(const QString& tableName) { return genId(DbModels, tableName + QStringLiteral("_ID")); }

void TRMSRV::ExecScript(int databaseNo, const QString& script)
{
    fb::Transaction& tr = transaction(databaseNo);
    fb::ScriptRunner runner(tr);
    runner.run(script);
    // Also commits whatever was already pending in this database's shared transaction, so run
    // scripts only where that is acceptable.
    tr.commitRetaining();
}

void TRMSRV::ExecScriptGlobal(const QString& script) { ExecScript(DbGlobal, script); }
void TRMSRV::ExecScriptOffers(const QString& script) { ExecScript(DbOffers, script); }

bool TRMSRV::hasColumn(int databaseNo, const QString& table, const QString& column)
{
    // The system tables hold unquoted names in upper case, so both names are converted before
    // comparing.
    return fb::selectValue(transaction(databaseNo),
                           "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ?",
                           {table.toUpper(), column.toUpper()})
        .has_value();
}

void TRMSRV::EnsureOfferStatTable()
{
    // Must come before the flag is read: it may reconnect, and reconnecting resets the flag.
    fb::Transaction& tr = transaction(DbOffers);
    Connection& c = connection(DbOffers);
    if (c.offerStatTable)
        return;
    // The generator stands for the whole set, because it is created in the same transaction as the
    // table.
    const bool exists = fb::selectValue(tr, "select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME = 'OFFERSSTAT_ID'")
                            .has_value();
    if (!exists) {
        fb::Database& db = database(DbOffers);
        db.executeImmediate(tr, "create generator OFFERSSTAT_ID");
        // gen_id adds before it returns, so the first key handed out is 2.
        db.executeImmediate(tr, "set generator OFFERSSTAT_ID to 1");
        db.executeImmediate(tr, "CREATE TABLE OFFERSSTAT (\n"
                                "ID DID,\nUSERID DID,\nZDATE DDATE,\nZMAKE DID,\nZOFFERSID DID,\nZCONSTRID DID,\n"
                                "ZSUM DFLOAT,\nZOLDRED DNAME,\nZNEWRED DNAME,\nZOLDINCRED DNAME,\nZNEWINCRED DNAME,\n"
                                "ZNAME DNAME);");
        // Firebird completes table creation at commit, so without this the INSERT prepared in
        // LogOfferChange would not find the table.
        tr.commitRetaining();
    }
    c.offerStatTable = true;
}

void TRMSRV::LogOfferChange(int offerId, int constructionId, int kind, const QString& oldText,
                            const QString& newText, const QString& oldText2, const QString& newText2,
                            const QString& name, double sum, bool commit)
{
    // The table must exist before the INSERT below is prepared, as preparing checks the table and
    // its columns.
    EnsureOfferStatTable();
    fb::Transaction& tr = transaction(DbOffers);
    const long long id = GenIdOffers("OFFERSSTAT");
    fb::Statement& s = prepared(DbOffers, "INSERT INTO OFFERSSTAT (ID,ZDATE,USERID,ZOFFERSID,ZCONSTRID,ZOLDRED,ZNEWRED,ZOLDINCRED,"
                        "ZNEWINCRED,ZMAKE,ZNAME,ZSUM) VALUES (:ID,:ZDATE,:USERID,:ZOFFERSID,:ZCONSTRID,:ZOLDRED,"
                        ":ZNEWRED,:ZOLDINCRED,:ZNEWINCRED,:ZMAKE,:ZNAME,:ZSUM)");
    // DNAME columns are limited; an over-long text is cut rather than losing the whole row.
    auto cut = [](const QString& t) { return t.left(100); };
    s.bind("ID", id);
    s.bind("ZDATE", QDateTime::currentDateTime());
    s.bind("USERID", CurrentUserId);
    s.bind("ZOFFERSID", offerId);
    s.bind("ZCONSTRID", constructionId);
    s.bind("ZOLDRED", cut(oldText));
    s.bind("ZNEWRED", cut(newText));
    s.bind("ZOLDINCRED", cut(oldText2));
    s.bind("ZNEWINCRED", cut(newText2));
    s.bind("ZMAKE", kind);
    s.bind("ZNAME", cut(name));
    s.bind("ZSUM", sum);
    s.execute();
    // Without the flag the row stays in the shared transaction and is kept or undone together with
    // the change it describes.
    if (commit)
        tr.commitRetaining();
}

// ---------------------------------------------------------------------------------------------
// Login

bool TRMSRV::DatabaseExists(const QString& fileName, const QString& folder)
{
    try {
        // Uses a separate attachment, so the managed connections are not disturbed. Any failure
        // gives false, so false means "could not be opened", not only "no such file".
        fb::Database probe;
        probe.attach(paramsFor(joinPath(folder, fileName), 1));
        fb::Transaction tr(probe, fb::Transaction::Mode::ReadOnly);
        fb::selectValue(tr, "select 1 from RDB$DATABASE");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TRMSRV::CreateUserDatabase(const QString& userName)
{
    if (!isValidUserName(userName))
        throw fb::EDatabaseError(QStringLiteral("Недопустимое имя пользователя: %1").arg(userName));
    Connection& c = connection(DbModels);
    // The models connection is released first, because its record is about to point to a different
    // file.
    c.statements.clear();
    c.tr.reset();
    c.db.detach();
    c.fileName = joinPath(DbFolderOffers, QStringLiteral("RM_") + userName + QStringLiteral(".fdb"));
    c.dialect = 3;
    c.db.create(paramsFor(c.fileName, 3));
    // The new file is attached again through connect(), which also sets up the transaction object
    // used for the tables.
    c.db.detach();
    connect(DbModels);
    fb::Transaction& tr = *c.tr;
    // Coordinates need double precision: FLOAT loses more than the model's tolerance.
    const QString tables[] = {
        "CREATE TABLE LINII(\nID INTEGER,\nX1 DOUBLE PRECISION,\nY1 DOUBLE PRECISION,\nX2 DOUBLE PRECISION,\n"
        "Y2 DOUBLE PRECISION,\nR DOUBLE PRECISION,\nID1 INTEGER,\nID2 INTEGER,\nTYP INTEGER,\nPARENTID INTEGER,\n"
        "NASTVOR INTEGER);",
        "CREATE TABLE MODELI(\nID INTEGER,\nNAME VARCHAR(80),\nTIP INTEGER,\nCOLSTV INTEGER,\nTYP INTEGER,\n"
        "zRIGHT INTEGER,\nzLEFT INTEGER);",
        "CREATE TABLE UGOLS(\nID INTEGER,\nNOUG INTEGER,\nTIP INTEGER,\nU90 INTEGER,\nPARENTID INTEGER,\n"
        "XL INTEGER,\nYL INTEGER,\nXR INTEGER,\nYR INTEGER);"};
    const char* names[] = {"LINII", "MODELI", "UGOLS"};
    for (int i = 0; i < 3; ++i) {
        c.db.executeImmediate(tr, tables[i]);
        // The names follow the table name plus "_ID" that GenIdModels builds. Starting from 0, the
        // first key of each table is 1.
        c.db.executeImmediate(tr, QStringLiteral("create generator %1_Id").arg(names[i]));
        c.db.executeImmediate(tr, QStringLiteral("set generator %1_ID to 0").arg(names[i]));
    }
    tr.commit();
    // The file name stays set, so Login can attach again with transaction(DbModels).
    closeDatabase(DbModels);
}

int TRMSRV::Login(const QString& userName, const QString& password)
{
    // The member itself is changed, "server" becoming "server:", and the test keeps a second login
    // from adding another colon.
    if (!DbHostPrefix.isEmpty() && !DbHostPrefix.endsWith(u':'))
        DbHostPrefix += u':';
    SetupConnections();
    // Filters of the previous user are removed from the providers before anything can return, so a
    // refused login does not leave them active.
    UserFilter.clear();
    StoreInOutFilter.clear();
    StoreGoodsFilter.clear();
    applyStoreFilters();
    if (userName.isEmpty())
        return 1;
    if (!isValidUserName(userName))
        throw fb::EDatabaseError(QStringLiteral("Недопустимое имя пользователя: %1").arg(userName));

    fb::Transaction& offers = transaction(DbOffers);
    // Older databases lack this column. If it cannot be added the login goes on, and the user's
    // status id becomes 0.
    if (!hasColumn(DbOffers, "USERS", "CSID")) {
        try {
            ExecScriptOffers("ALTER TABLE users ADD CSID DID;");
        } catch (const fb::EDatabaseError& e) {
            qCWarning(lcData) << "users.CSID could not be added:" << e.what();
        }
    }

    bool nameExists = false;
    bool matched = false;
    struct Rehash {
        long long id;
        QString hash;
    };
    std::optional<Rehash> rehash;
    {
        // Several rows may share a name. They are tried in ID order and the first whose password
        // fits decides the user, while nameExists notes that the name is taken even when no
        // password fits.
        fb::Statement s(offers, "select * from USERS where NAME = ? order by ID");
        s.bind(0, userName);
        s.execute();
        const int filt = s.columnIndex("FILT");
        const int csid = s.columnIndex("CSID");
        while (s.next()) {
            nameExists = true;
            if (matched)
                continue;
            const QString stored = s.value("PASSWRD").toString();
            if (!verifyPassword(stored, password))
                continue;
            matched = true;
            CurrentUserId = s.value("ID").toInt();
            CurrentUserStatusId = csid >= 0 ? s.value(csid).toInt() : 0;
            UserFilter = filt >= 0 ? s.value(filt).toString() : QString();
            // A password stored in another form is replaced by its hash once it has matched. The
            // update waits until the cursor over USERS is closed at the end of the block.
            if (!isPasswordHash(stored))
                rehash = Rehash{s.value("ID").toLongLong(), hashPassword(password)};
        }
    }
    if (rehash)
        fb::execute(offers, "update USERS set PASSWRD = ? where ID = ?", {rehash->hash, rehash->id});
    // Depends on the name being unknown, not on the login failing: a wrong password for an
    // existing name never adds a row.
    if (!ClosedUserList && !nameExists) {
        const long long id = GenIdOffers("USERS");
        fb::execute(offers, "insert into USERS (ID, NAME, PASSWRD) values (?, ?, ?)",
                    {id, userName, hashPassword(password)});
        if (userName == userName.toUpper())
            CurrentUserId = int(id);
    }
    // Keeps the new user row or password hash whatever the outcome of the login. closeDatabase
    // then destroys the transaction, so the reference "offers" must not be used below; later code
    // asks for a new one.
    offers.commit();
    closeDatabase(DbOffers);

    // Either a stored password matched, or the name is new, has no lower-case letters and the user
    // list is open. The result is 0 for accepted and 1 for refused.
    const bool accepted = matched || (!nameExists && userName == userName.toUpper() && !ClosedUserList);
    if (!accepted)
        return 1;

    UserName = userName;
    // Needs UserFilter, which was read with the user's row above. An error while copying leaves
    // Login as an exception.
    if (isStoreUser(userName))
        synchroniseStore();

    connection(DbModels).fileName = joinPath(DbFolderOffers, QStringLiteral("RM_") + userName + QStringLiteral(".fdb"));
    // For names without lower-case letters the database is created if necessary and attached now.
    // For others only the file name is set, and attaching waits for the first use.
    if (userName == userName.toUpper()) {
        if (!DatabaseExists(QStringLiteral("RM_") + userName + QStringLiteral(".fdb"), DbFolderOffers))
            CreateUserDatabase(userName);
        transaction(DbModels);
    }
    // Attaching here makes an unreachable database show during the login rather than in the first
    // window.
    transaction(DbGlobal);
    transaction(DbOffers);
    return 0;
}

void TRMSRV::synchroniseStore()
{
    // The stamps tell whether the store's copy of the goods tables differs from the global one. A
    // missing row counts as an empty stamp, so two missing rows mean no copying.
    const auto globalStamp = fb::selectValue(transaction(DbGlobal), "select EXPR from PARAMS where ID = 0");
    const auto storeStamp = fb::selectValue(transaction(DbStore), "select EXPR from PARAMS where ID = 0");
    const QString g = globalStamp ? globalStamp->toString() : QString();
    const QString st = storeStamp ? storeStamp->toString() : QString();
    if (g != st) {
        // One transaction on the store: a failure leaves it as it was.
        fb::Transaction& store = transaction(DbStore);
        try {
            for (const QString& table : {QStringLiteral("GOODS"), QStringLiteral("GOODCAT")}) {
                // The temporary provider reads the whole table into memory before the store's rows
                // are deleted. It is not registered, so the provider map is unaffected.
                const FetchedRows rows = SqlProvider("copy", SqlProvider::Kind::Table, table, DbGlobal, false, false)
                                             .fetch(transaction(DbGlobal));
                fb::execute(store, QStringLiteral("delete from %1").arg(table));
                QStringList targetFields;
                {
                    // System tables pad names with blanks, and without trim the comparison with
                    // the source columns would fail.
                    fb::Statement cols(store, "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                                              "where RDB$RELATION_NAME = ?");
                    cols.bind(0, table);
                    cols.execute();
                    while (cols.next())
                        targetFields << cols.value(0).toString();
                }
                QStringList fields, marks;
                std::vector<int> sourceIndex;
                for (size_t i = 0; i < rows.columns.size(); ++i) {
                    // Only columns present on both sides are copied, so the two tables may differ.
                    // With source columns ID, NOTE, NAME and a store without NOTE, the statement
                    // lists ID,NAME with two placeholders and sourceIndex holds 0 and 2.
                    if (targetFields.contains(rows.columns[i].name, Qt::CaseInsensitive)) {
                        fields << checkedIdentifier(rows.columns[i].name);
                        marks << QStringLiteral("?");
                        sourceIndex.push_back(int(i));
                    }
                }
                if (fields.isEmpty())
                    continue;
                fb::Statement ins(store, QStringLiteral("insert into %1 (%2) values (%3)")
                                             .arg(table, fields.join(u','), marks.join(u',')));
                for (const auto& row : rows.rows) {
                    for (size_t k = 0; k < sourceIndex.size(); ++k)
                        ins.bind(int(k), row[size_t(sourceIndex[k])]);
                    ins.execute();
                }
            }
            fb::execute(store, "update PARAMS set EXPR = ? where ID = 1", {g});
            store.commitRetaining();
        } catch (...) {
            // Brings back the deleted rows of both tables, then passes the error on to Login.
            store.rollback();
            throw;
        }
    }
    // The filter is an expression the administrator wrote for this user; it stays a client-side
    // filter of the store rows and never becomes SQL text.
    if (!UserFilter.isEmpty() && UserFilter != u"-") {
        StoreInOutFilter = UserFilter;
        // Movements refer to goods by G_ID, while the goods table calls the same key ID. A filter
        // "G_ID < 500" on movements therefore becomes "ID < 500" on goods.
        StoreGoodsFilter = QString(UserFilter).replace(QStringLiteral("G_ID"), QStringLiteral("ID"), Qt::CaseInsensitive);
    }
    applyStoreFilters();
}

void TRMSRV::applyStoreFilters()
{
    // The store's movements and goods as every client dataset over them reads them.
    if (SqlProvider* p = provider(QStringLiteral("inout")))
        p->setRowFilter(StoreInOutFilter);
    // Only the store's goods are filtered; the global provider "goods" is left alone. Empty
    // filters are passed on too, which is how Login removes those of the previous user.
    if (SqlProvider* p = provider(QStringLiteral("goods1")))
        p->setRowFilter(StoreGoodsFilter);
}

} // namespace data
