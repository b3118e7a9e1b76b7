#pragma once
// Database access over the Firebird 3 object API.
//
// Every handle is owned by an RAII class. Statements take values only through bound
// parameters (":NAME" or "?"), never through SQL text built from values, and every error
// carries Firebird's own message text.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fb {

// A database error; what() holds Firebird's formatted status text.
class EDatabaseError : public std::runtime_error {
public:
    EDatabaseError(const QString& message, long gdsCode = 0);
    QString message() const { return QString::fromUtf8(what()); }
    // The first ISC error code of the status vector, 0 when the error is ours.
    long gdsCode() const { return gdsCode_; }

private:
    long gdsCode_;
};

// True for the errors that mean the attachment is gone: the server stopped or restarted, the
// network failed, or the attachment was shut down. Such an attachment never works again.
bool isConnectionLost(long gdsCode);
// True for the errors of a row another transaction holds: a no-wait transaction meets them at once
// where a waiting one would wait; trying again later may succeed.
bool isLockConflict(long gdsCode);
// How many lost-connection errors the program has met so far: holders of attachments compare it
// with the count they last saw to know when to check theirs.
unsigned connectionLossCount();
// The error of an attachment that was lost and could not be made again: it says so in Russian,
// with the library's own text, and counts as a lost connection.
EDatabaseError connectionLostError(const QString& detail);

// The client library shuts every attachment down when the process gets SIGINT or SIGTERM and
// leaves the process running. This refuses that shutdown and calls onSignal instead, from the
// signal handler: it may only do what is safe there.
void keepAttachmentsOnSignals(void (*onSignal)());

struct ConnectParams {
    QString database; // "host:path" through a server, or a plain path through the embedded engine
    QString user;     // empty: SYSDBA, which the embedded engine accepts without a password
    QString password;
    int dialect = 3;
    int pageSize = 4096; // used when creating
};

class Transaction;

class Database {
public:
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void attach(const ConnectParams& params);
    // Creates the database with UTF8 as its default character set; the parameters go
    // through the parameter block, never through SQL text.
    void create(const ConnectParams& params);
    void detach();
    // Drops the attached database; used by tests and by nothing that holds user data.
    void drop();

    bool connected() const;
    // Asks the server whether the attachment still works; false for a dead one.
    bool alive();
    // The attachment reported a lost connection. Its socket was closed then, so nothing more is
    // sent on it or waited for: every later call fails at once until it is attached again.
    bool lost() const { return lost_; }
    // Closes the client's side of the attachment without asking the server; called when the
    // attachment reported a lost connection.
    void abandon();
    int dialect() const { return params_.dialect; }
    const ConnectParams& params() const { return params_; }

    // Runs one statement without parameters (DDL, SET GENERATOR...) in the transaction.
    void executeImmediate(Transaction& transaction, const QString& sql);

    Firebird::IAttachment* handle() const { return attachment_; }

private:
    void open(const ConnectParams& params, bool createIt);

    ConnectParams params_;
    Firebird::IAttachment* attachment_ = nullptr;
    bool lost_ = false;
};

// A call on an attachment through a server waits for the server's answer without a time limit of
// its own. A watchdog closes the attachment of a call that waits while the server no longer takes
// connections, or that still waits some seconds after another attachment reported a lost
// connection; the call then fails as a lost connection instead of holding the program for ever.
struct CallWatchLimits {
    int afterLossSeconds = 10;   // waiting this long after a loss was reported elsewhere
    int probeAfterSeconds = 30;  // waiting this long: is the server's port still answering?
    int probeTimeoutSeconds = 5; // a connection to the port not made within this is an answer "no"
};
void setCallWatchLimits(const CallWatchLimits& limits);
// Calls the watchdog ended by closing their attachment, for the log and for tests.
unsigned abandonedCallCount();
// Host and port of a "host:path" or "host/port:path" database text; nullopt for a local file.
std::optional<std::pair<QString, int>> serverOf(const QString& database);

class Transaction {
public:
    enum class Mode { ReadWrite, ReadOnly };

    // Read committed, record versions, no wait: the parameters every connection of the program uses.
    explicit Transaction(Database& database, Mode mode = Mode::ReadWrite);
    ~Transaction(); // rolls back a transaction that is still active
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    void startIfNeeded()
    {
        if (!active())
            start();
    }
    bool active() const { return transaction_ != nullptr; }
    void commit();
    void commitRetaining();
    void rollback();

    Database& database() const { return database_; }
    Firebird::ITransaction* handle() const { return transaction_; }
    // Something other than a read ran since the transaction started or last committed: a lost
    // attachment would lose it, so an action in it cannot simply be made again elsewhere.
    bool hasWrites() const { return transaction_ && wrote_; }
    void noteWrite() { wrote_ = true; }

private:
    Database& database_;
    Mode mode_;
    Firebird::ITransaction* transaction_ = nullptr;
    bool wrote_ = false;
};

enum class ColumnType { Integer, BigInt, Double, String, Date, Time, TimeStamp, Blob, Text, Boolean };

struct ColumnInfo {
    QString name;  // field name
    QString alias; // name in the select list
    QString relation;
    ColumnType type;
    int size = 0; // characters for strings
    int scale = 0;
    bool nullable = true;
};

class Statement {
public:
    // Prepares the statement in the transaction, which is started when it is not active.
    Statement(Transaction& transaction, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const;
    QStringList parameterNames() const { return paramNames_; }
    // Binds by name (all places of ":NAME", ignoring case) or by position (0-based);
    // a null QVariant binds SQL NULL.
    void bind(const QString& name, const QVariant& value);
    void bind(int index, const QVariant& value);
    bool hasParameter(const QString& name) const;

    // Runs the statement; a select opens its cursor, to be read with next().
    void execute();
    bool isSelect() const;
    bool next();
    void close();

    int columnCount() const;
    const ColumnInfo& column(int index) const;
    int columnIndex(const QString& name) const; // -1 when absent
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    bool isNull(int index) const { return value(index).isNull(); }

    // Rows touched by the last insert, update or delete.
    long long rowsAffected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QStringList paramNames_;
};

// The next value of a generator: gen_id(name, step). The name must be a plain identifier.
long long generatorNext(Transaction& transaction, const QString& generatorName, int step = 1);

// True for names made of letters, digits, "_" and "$" that start with a letter:
// the only names that may be put into SQL text.
bool isPlainIdentifier(const QString& name);

// Runs "select ..." with bound values and returns the first column of the first row, or nullopt.
std::optional<QVariant> selectValue(Transaction& transaction, const QString& sql,
                                    const std::vector<QVariant>& values = {});
// Runs one statement with positional values.
void execute(Transaction& transaction, const QString& sql, const std::vector<QVariant>& values = {});

// The text of a Firebird status, for messages.
QString lastErrorText(const std::exception& e);

} // namespace fb
