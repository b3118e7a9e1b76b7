#pragma once
// The server data module: the four database connections of a session, the table and query
// providers the client datasets read through, keys from generators, scripts, the login check
// and the order audit log.

#include "data/sqlprovider.h"
#include "platform/dataset/dataset.h"
#include "platform/fb/fb.h"

#include <QLoggingCategory>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcData)

namespace data {

// Database numbers.
enum DatabaseNo : int { DbGlobal = 1, DbModels = 3, DbOffers = 4, DbStore = 5 };

inline const QString kGlobalFile = QStringLiteral("RMGlobal.fdb");
inline const QString kOffersFile = QStringLiteral("RMOffers.fdb");
inline const QString kStoreFile = QStringLiteral("RMStore.fdb");

// Kinds of change written into the audit log.
enum AuditKind : int {
    AuditLoadOrderFile = -1,
    AuditConstructionBack = 2,
    AuditPrint = 3,
    AuditDeleteOrder = 4,
    AuditProduction = 5
};

class TRMSRV {
public:
    TRMSRV();
    ~TRMSRV(); // commits what is pending on the global and models databases, then closes

    TRMSRV(const TRMSRV&) = delete;
    TRMSRV& operator=(const TRMSRV&) = delete;

    // Where the databases are and how to log in to them, set by the login window before Login.
    QString DbHostPrefix;   // empty for the embedded engine, else a host ("host:" after Login)
    QString DbFolderGlobal; // folder of RMGlobal.fdb and RMStore.fdb
    QString DbFolderOffers; // folder of RMOffers.fdb and the users' models databases
    QString DbUser;
    QString DbPassword;
    bool ClosedUserList = false;

    // The logged-in user.
    int CurrentUserId = 0;
    int CurrentUserStatusId = 0;
    QString UserName;
    QString UserFilter; // FILT of the user's row, a filter on store rows for the reserved users
    // Client-side filters of the store tables inout and goods1 for the reserved users; empty for none.
    QString StoreInOutFilter;
    QString StoreGoodsFilter;
    QString ComputerName;

    // Connections.
    void SetupConnections();
    fb::Database& database(int databaseNo);
    // The session transaction of a database, connecting it first when it is closed.
    fb::Transaction& transaction(int databaseNo);
    // The database's transaction holds something not yet committed that a lost attachment would
    // lose (asks nothing of the server).
    bool hasUncommittedWrites(int databaseNo) const;
    bool isConnected(int databaseNo) const;
    void closeDatabase(int databaseNo);
    QString databaseFileName(int databaseNo) const;
    // How a module with a connection of its own (the cache loader) reaches a database.
    fb::ConnectParams connectParams(int databaseNo) const;
    // prefix + folder + file, with a separator added when the folder lacks one.
    QString joinPath(const QString& folder, const QString& file) const;

    // Providers.
    SqlProvider* provider(const QString& name);
    bool RegisterTable(int databaseNo, const QString& name);
    // Registers a provider for a client dataset named after its table: returns the provider
    // that the dataset's provider name selects.
    SqlProvider* providerForDataSet(int databaseNo, const QString& dataSetName, const QString& providerName);
    FetchedRows fetch(const QString& providerName, const SqlParams& params = {});
    // Binds a client dataset to the provider its provider name selects and passes its command
    // text on; a dataset whose provider is unknown stays as it is.
    void BindClientDataSet(dataset::DataSet& dataSet);
    // Every client dataset owned by `owner` binds itself on open and on execute, where it has no
    // handler of its own for that event.
    void HookClientDataSets(QObject& owner);

    // Runs one apply step and commits, retaining, when the provider's rules say so.
    void afterApply(const SqlProvider& provider);

    // Parent filters; true when the filter changed and the caller must refresh.
    bool SetConstructionsPID(int id);
    bool SetTablescPID(int id);
    bool SetTNHistoryPID(int id);
    bool SetInOutPID(int id);

    // Keys from generators "<table>_ID"; each call consumes a value. They raise an error
    // when no key can be had, so that no invented key is ever stored.
    long long GenIdOffers(const QString& tableName);
    long long GenIdStore(const QString& tableName);
    long long GenIdModels(const QString& tableName);

    void ExecScriptGlobal(const QString& script);
    void ExecScriptOffers(const QString& script);
    void ExecScript(int databaseNo, const QString& script);

    // A statement prepared once on the database's attachment and kept for later calls: a batch run
    // writes the same few statements for every construction, and preparing them again each time
    // cost a quarter of its time. Dropped with the attachment. The caller binds every parameter
    // anew before each execute.
    fb::Statement& prepared(int databaseNo, const QString& sql);
    // Runs a kept statement with positional values, in the database's transaction.
    void executePrepared(int databaseNo, const QString& sql, const std::vector<QVariant>& values);

    // Units of work on the offers database open now (see orders::OffersWrite): an inner unit
    // becomes part of the outer one and is committed with it.
    int& openWrites(int databaseNo) { return connection(databaseNo).openWrites; }

    // The audit table is made by the first audit row of an installation.
    void EnsureOfferStatTable();
    // commit false: the row joins the caller's unit of work and is committed with it.
    void LogOfferChange(int offerId, int constructionId, int kind, const QString& oldText, const QString& newText,
                        const QString& oldText2, const QString& newText2, const QString& name, double sum,
                        bool commit = true);

    // Login check: 0 accepted, 1 refused. Database errors are raised.
    int Login(const QString& userName, const QString& password);
    bool DatabaseExists(const QString& fileName, const QString& folder);
    void CreateUserDatabase(const QString& userName);

    // Letters, digits and "_": a user name that may become part of a file name.
    static bool isValidUserName(const QString& userName);

    // The reserved users of the sibling store programs.
    static bool isStoreUser(const QString& userName);

private:
    void applyStoreFilters();
    struct Connection {
        fb::Database db;
        std::unique_ptr<fb::Transaction> tr;
        QString fileName;
        int dialect = 1;
        unsigned lossesSeen = 0; // fb::connectionLossCount() when last found working
        bool lost = false;       // dropped as dead and not attached again yet
        bool offerStatTable = false; // the audit table was found or made on this attachment
        int openWrites = 0;
        // Last, so that it goes before the transaction and the attachment it was prepared on.
        std::map<QString, std::unique_ptr<fb::Statement>> statements;
    };

    fb::ConnectParams paramsFor(const QString& fileName, int dialect) const;
    Connection& connection(int databaseNo);
    const Connection* findConnection(int databaseNo) const;
    void connect(int databaseNo);
    void registerFixedProviders();
    void addProvider(std::unique_ptr<SqlProvider> p);
    bool setParentFilter(const QString& component, const QString& field, int id, int& cache);
    long long genId(int databaseNo, const QString& generatorName);
    void synchroniseStore();
    bool hasColumn(int databaseNo, const QString& table, const QString& column);

    std::map<int, Connection> connections_;
    std::map<QString, std::unique_ptr<SqlProvider>> providers_; // key: upper-case name
    std::map<const SqlProvider*, std::shared_ptr<dataset::Provider>> bridges_;
    int constructionsPid_ = -1;
    int tablescPid_ = -1;
    int tnHistoryPid_ = -1;
    int inOutPid_ = -1;
};

} // namespace data
