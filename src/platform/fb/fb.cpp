/*
 * Wraps the Firebird client library in Database, Transaction and Statement objects and turns its
 * errors into EDatabaseError. A Statement starts its transaction if needed and prepares the text;
 * then come bind, execute, and next until it returns false, with value reading the current row.
 * Committing is left to the caller. Calls that may wait for a server run through guarded, which
 * registers them with a background watchdog thread and marks the attachment lost when the error
 * says so. After that, further guarded calls on that Database fail at once until it is detached or
 * opened again.
 */
#include "fb.h"

#include "platform/text/text.h"

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <algorithm>
#include <list>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

namespace {

IMaster* master()
{
    static IMaster* const m = fb_get_master_interface();
    return m;
}

IUtil* util() { return master()->getUtilInterface(); }

// One status object per call, disposed with the wrapper.
class Status {
public:
    Status() : status_(master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    // Lets a Status be passed as &st where the library expects its wrapper. ThrowStatusWrapper
    // throws FbException on an error status, so the calls here need no check after each one.
    ThrowStatusWrapper* operator&() { return &wrapper_; }

private:
    IStatus* status_;
    ThrowStatusWrapper wrapper_;
};

// Counted for the whole process. A watched call remembers the value at its start, so a different
// value later means that some other call has reported a loss meanwhile.
std::atomic<unsigned> connectionLosses{0};

// The status vector starts with a tag and, for a Firebird error, its code. Gives 0 when the vector
// holds no such code.
long gdsCodeOf(const FbException& e)
{
    const intptr_t* errors = e.getStatus()->getErrors();
    return (errors && errors[0] == isc_arg_gds) ? long(errors[1]) : 0;
}

// `attaching`: the error of a new attachment, which cannot have lost anything yet; it keeps the
// library's own text.
[[noreturn]] void rethrow(const FbException& e, bool attaching = false)
{
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, e.getStatus());
    const long code = gdsCodeOf(e);
    const QString message = QString::fromUtf8(buffer).trimmed();
    if (isConnectionLost(code) && !attaching) {
        ++connectionLosses;
        throw connectionLostError(message);
    }
    throw EDatabaseError(message, code);
}

// ---------------------------------------------------------------------------------------------
// The watchdog over calls that wait for a server

std::atomic<unsigned> abandonedCalls{0};

// Owned by a WatchedScope on the calling thread's stack; the watchdog holds a bare pointer to it,
// which is valid only while the call is in CallWatch::calls.
struct WatchedCall {
    IAttachment* attachment;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastProbe;
    unsigned lossesAtStart;
    QString host;
    int port;
    bool abandoned = false;
};

// The mutex guards the list, the limits and the running flag, and also the changing fields of the
// listed calls.
struct CallWatch {
    std::mutex mutex;
    std::list<WatchedCall*> calls;
    CallWatchLimits limits;
    bool running = false;
};

CallWatch& callWatch()
{
    static CallWatch* const w = new CallWatch; // outlives the static objects the exit destroys
    return *w;
}

// True when a TCP connection to the port is made within the timeout.
bool portAnswers(const QString& host, int port, int timeoutSeconds)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // The timeout holds for each address, not for the whole probe: a host with two silent
            // addresses and a limit of 5 seconds takes about 10, plus the name lookup.
            if (poll(&p, 1, timeoutSeconds * 1000) == 1) {
                int error = 0;
                socklen_t len = sizeof error;
                // A writable socket tells only that the connection attempt has ended; SO_ERROR
                // tells whether it succeeded or was refused.
                answered = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
            }
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return answered;
}

// Called with the CallWatch mutex held, so the WatchedCall cannot be removed meanwhile. The abort
// comes from the watchdog's thread and breaks the connection under the waiting call, which then
// ends with an error in its own thread. The flag keeps later rounds from aborting it again.
void abandonCall(WatchedCall& c)
{
    c.abandoned = true;
    ++abandonedCalls;
    try {
        Status st;
        c.attachment->cancelOperation(&st, fb_cancel_abort);
    } catch (const FbException&) {
    }
}

// Each round picks the overdue calls under the lock, probes their servers without it, then takes
// the lock again to abandon the calls whose server did not answer. A slow query on a server that
// still answers is left running.
void watchCalls()
{
    using namespace std::chrono;
    CallWatch& w = callWatch();
    for (;;) {
        std::this_thread::sleep_for(milliseconds(250));
        struct Probe {
            WatchedCall* call;
            QString host;
            int port;
        };
        std::vector<Probe> probes;
        int probeTimeout;
        {
            std::lock_guard<std::mutex> lock(w.mutex);
            const auto now = steady_clock::now();
            probeTimeout = w.limits.probeTimeoutSeconds;
            for (WatchedCall* c : w.calls) {
                if (c->abandoned)
                    continue;
                const auto waited = now - c->start;
                // After a loss reported elsewhere, a call is abandoned without a probe once it has
                // waited afterLossSeconds. Otherwise the port is tried at intervals: with
                // probeAfterSeconds at 10, after about 10 seconds, then 20, and so on.
                if (connectionLosses.load() != c->lossesAtStart && waited >= seconds(w.limits.afterLossSeconds)) {
                    abandonCall(*c);
                } else if (waited >= seconds(w.limits.probeAfterSeconds) &&
                           now - c->lastProbe >= seconds(w.limits.probeAfterSeconds)) {
                    c->lastProbe = now;
                    probes.push_back({c, c->host, c->port});
                }
            }
        }
        // Asked without the lock: a server that is gone makes the probe wait its full timeout.
        for (Probe& p : probes)
            if (portAnswers(p.host, p.port, probeTimeout))
                p.call = nullptr;
        std::lock_guard<std::mutex> lock(w.mutex);
        // A call may have ended during the probe and its WatchedCall been freed. The pointer is
        // therefore looked up in the list first, and abandoned is read only when it is found
        // there.
        for (const Probe& p : probes)
            if (p.call && std::find(w.calls.begin(), w.calls.end(), p.call) != w.calls.end() && !p.call->abandoned)
                abandonCall(*p.call);
    }
}

// Registers one call on an attachment through a server for as long as it runs.
class WatchedScope {
public:
    // Leaves call_ empty, and so watches nothing, when there is no attachment or the database path
    // names no server.
    explicit WatchedScope(Database* db)
    {
        if (!db || !db->handle())
            return;
        const auto server = serverOf(db->params().database);
        if (!server)
            return;
        const auto now = std::chrono::steady_clock::now();
        call_ = std::make_unique<WatchedCall>(
            WatchedCall{db->handle(), now, now, connectionLosses.load(), server->first, server->second});
        CallWatch& w = callWatch();
        std::lock_guard<std::mutex> lock(w.mutex);
        // The thread starts with the first call that goes through a server and then serves the
        // whole process. The flag is read and set under the mutex, so two first calls cannot start
        // two threads.
        if (!w.running) {
            std::thread(watchCalls).detach();
            w.running = true;
        }
        w.calls.push_back(call_.get());
    }
    ~WatchedScope() { end(); }
    // Abandoning happens under the same mutex, so once this returns the watchdog can no longer
    // abort this call. A second run, from the destructor, does nothing.
    void end()
    {
        if (!call_)
            return;
        CallWatch& w = callWatch();
        std::lock_guard<std::mutex> lock(w.mutex);
        w.calls.remove(call_.get());
        call_.reset();
    }

private:
    std::unique_ptr<WatchedCall> call_;
};

// Runs a call of the library on db's attachment. An attachment that reported a lost connection is
// closed on the client's side at once: what its socket would still answer can no longer be
// trusted (the library was seen to wait for ever for the answer to the next statement), and the
// server has dropped the attachment with all it had not committed anyway.
template <typename F>
auto guarded(Database* db, F&& f) -> decltype(f())
{
    // Refused before the library is reached, because a lost attachment keeps its handle and would
    // otherwise look usable.
    if (db && db->lost())
        throw connectionLostError(QStringLiteral("connection lost earlier"));
    WatchedScope watch(db);
    try {
        return f();
    } catch (const FbException& e) {
        // The call is over, so it leaves the watch before its attachment is abandoned here.
        watch.end();
        // Must come before rethrow, which does not return. Other errors, such as a lock conflict,
        // leave the attachment in use.
        if (db && isConnectionLost(gdsCodeOf(e)))
            db->abandon();
        rethrow(e);
    }
}

// Converts ":NAME" parameters into "?" outside quotes and comments and returns the names
// in order. PSQL bodies keep their ":variables", so DDL is left as it is.
QString convertNamedParameters(const QString& sql, QStringList& names)
{
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|RECREATE|EXECUTE\\s+BLOCK)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The names list stays empty for such a text, so the Statement constructor fills it with
    // blanks and the parameters can be bound by index only.
    if (ddl.match(sql).hasMatch())
        return sql;
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            const int j = int(text::sqlClosingQuote(sql, i));
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (const int end = int(text::sqlCommentEnd(sql, i)); end > i) {
            out += sql.mid(i, end - i);
            i = end - 1;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                ++j;
            // Stored in upper case because bind and hasParameter upper-case the name they look
            // for. A repeated name is listed once for each mark.
            names << sql.mid(i + 1, j - i - 1).toUpper();
            out += u'?';
            i = j - 1;
        } else {
            // An unnamed mark takes an empty place in the list, so that list positions match the
            // mark numbers: "A = ? AND B = :x" gives an empty name and X.
            if (c == u'?')
                names << QString();
            out += c;
        }
    }
    return out;
}

std::string pathText(const QString& s) { return s.toUtf8().toStdString(); }

} // namespace

// The text is kept as UTF-8 in the base class; lastErrorText decodes what() the same way, so
// non-Latin messages survive.
EDatabaseError::EDatabaseError(const QString& message, long gdsCode)
    : std::runtime_error(message.toUtf8().toStdString()), gdsCode_(gdsCode)
{
}

QString lastErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool isPlainIdentifier(const QString& name) { return text::isPlainIdentifier(name); }

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() = default;
Database::~Database()
{
    try {
        detach();
    } catch (...) {
    }
}

// The source gives up its attachment; otherwise both destructors would detach the same handle.
Database::Database(Database&& other) noexcept
    : params_(other.params_), attachment_(other.attachment_), lost_(other.lost_)
{
    other.attachment_ = nullptr;
    other.lost_ = false;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        try {
            detach();
        } catch (...) {
        }
        params_ = other.params_;
        attachment_ = other.attachment_;
        lost_ = other.lost_;
        other.attachment_ = nullptr;
        other.lost_ = false;
    }
    return *this;
}

void Database::attach(const ConnectParams& params) { open(params, false); }
void Database::create(const ConnectParams& params) { open(params, true); }

// The old attachment is closed first, so a failed open leaves the object unconnected rather than
// on its former database. params_ changes only after success. Errors are rethrown as attaching
// errors, which do not count as a lost connection.
void Database::open(const ConnectParams& params, bool createIt)
{
    detach();
    try {
        Status st;
        IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        struct Dispose {
            IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } guard{dpb};
        const QString user = params.user.isEmpty() ? QStringLiteral("SYSDBA") : params.user;
        dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
        if (!params.password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, params.password.toUtf8().constData());
        // fetchRow decodes text as UTF-8 and execute sends it as UTF-8, so the connection
        // character set must stay the same.
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        if (createIt) {
            dpb->insertInt(&st, isc_dpb_page_size, params.pageSize);
            dpb->insertString(&st, isc_dpb_set_db_charset, "UTF8");
            dpb->insertInt(&st, isc_dpb_sql_dialect, params.dialect);
        }
        IProvider* provider = master()->getDispatcher();
        const std::string path = pathText(params.database);
        // The provider reference is given back on both paths; the attachment lives on without it.
        try {
            attachment_ = createIt ? provider->createDatabase(&st, path.c_str(), dpb->getBufferLength(&st),
                                                              dpb->getBuffer(&st))
                                   : provider->attachDatabase(&st, path.c_str(), dpb->getBufferLength(&st),
                                                              dpb->getBuffer(&st));
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
    } catch (const FbException& e) {
        rethrow(e, true);
    }
    params_ = params;
    lost_ = false;
}

// The fields are cleared before the library is called, so the object is unattached even if the
// detach fails. A successful detach also gives up the interface; after a failure it has to be
// released here. It does not go through guarded, which would refuse a lost attachment.
void Database::detach()
{
    if (!attachment_)
        return;
    IAttachment* a = attachment_;
    attachment_ = nullptr;
    lost_ = false;
    try {
        Status st;
        a->detach(&st);
    } catch (const FbException&) {
        a->release();
    }
}

// The handle is forgotten only after the drop has succeeded; when it throws, the database stays
// attached.
void Database::drop()
{
    if (!attachment_)
        return;
    guarded(this, [&] {
        Status st;
        attachment_->dropDatabase(&st);
    });
    attachment_ = nullptr;
}

bool Database::connected() const { return attachment_ != nullptr; }

// Marks the attachment lost and breaks its connection, but keeps the handle: connected() still
// returns true, and a later detach frees it. The flag is set first, so a repeated call does
// nothing.
void Database::abandon()
{
    if (!attachment_ || lost_)
        return;
    lost_ = true;
    try {
        Status st;
        attachment_->cancelOperation(&st, fb_cancel_abort);
    } catch (const FbException&) {
        // The embedded engine has no socket to close; nothing of it waits on a network.
    }
}

void setCallWatchLimits(const CallWatchLimits& limits)
{
    // The watchdog reads the limits anew each round, so a change also applies to calls already
    // waiting.
    CallWatch& w = callWatch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.limits = limits;
}

unsigned abandonedCallCount() { return abandonedCalls.load(); }

// "srv:/data/a.fdb" gives srv and 3050, "srv/3051:/data/a.fdb" gives srv and 3051. A port part
// that is not a number from 1 to 65535 leaves 3050. Without a value the calls on that database are
// not watched.
std::optional<std::pair<QString, int>> serverOf(const QString& database)
{
    // "C:\\path" is a drive, not a host; a path starting with "/" has no host at all.
    const qsizetype colon = database.indexOf(u':');
    if (colon <= 1 || database.startsWith(u'/') || database.startsWith(u'\\'))
        return std::nullopt;
    QString host = database.left(colon);
    int port = 3050;
    if (const qsizetype slash = host.indexOf(u'/'); slash >= 0) {
        bool ok = false;
        const int p = host.mid(slash + 1).toInt(&ok);
        if (ok && p > 0 && p < 65536)
            port = p;
        host = host.left(slash);
    }
    if (host.isEmpty())
        return std::nullopt;
    return std::make_pair(host, port);
}

// Asks the server, so it may wait. A ping that fails with a lost connection also marks the
// attachment lost through guarded; other database errors give false without doing so.
bool Database::alive()
{
    if (!attachment_ || lost_)
        return false;
    try {
        guarded(this, [&] {
            Status st;
            attachment_->ping(&st);
        });
        return true;
    } catch (const EDatabaseError&) {
        return false;
    }
}

// These codes decide whether guarded abandons the attachment, whether rethrow counts a loss, and
// whether the user sees the connection message. Adding a code here changes all three.
bool isConnectionLost(long gdsCode)
{
    switch (gdsCode) {
    case isc_shutdown:
    case isc_conn_lost:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
        return true;
    default:
        return false;
    }
}

// Transactions here start with nowait, so such a conflict is reported at once instead of after a
// wait for the other transaction.
bool isLockConflict(long gdsCode)
{
    return gdsCode == isc_lock_conflict || gdsCode == isc_deadlock || gdsCode == isc_update_conflict;
}

unsigned connectionLossCount() { return connectionLosses.load(); }

// Carries isc_network_error whatever the first code was, so isConnectionLost holds for this error
// too, including when guarded refuses a call on an attachment lost earlier.
EDatabaseError connectionLostError(const QString& detail)
{
    // What happens: the server drops what the action had not committed. Whatever the program keeps
    // for a later save (a grid's changes) is the caller's to tell.
    return EDatabaseError(QStringLiteral("Связь с сервером базы данных потеряна: сервер остановлен или недоступен. "
                                         "Последнее действие не выполнено, на сервере от него ничего не записано. "
                                         "Когда сервер снова будет доступен, следующее действие подключится к нему "
                                         "заново.\n") +
                              detail,
                          isc_network_error);
}

namespace {

void (*signalHook)() = nullptr;

// A result other than 0 makes the library call off its shutdown. Only a shutdown caused by a
// signal is refused; for other reasons 0 lets it go on.
int refuseShutdownOnSignal(const int reason, const int, void*)
{
    if (reason != fb_shutrsn_signal)
        return 0;
    if (signalHook)
        signalHook();
    return 1;
}

} // namespace

void keepAttachmentsOnSignals(void (*onSignal)())
{
    // Set before the callback is registered, so a signal arriving straight afterwards finds the
    // hook. With a null hook the shutdown is still refused.
    signalHook = onSignal;
    master(); // the library sets up its own signal handling when it is loaded
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, refuseShutdownOnSignal, fb_shut_confirmation, nullptr);
}

// The text goes to the server as it stands: no parameters are converted or bound and no result is
// read. The write is noted before the run, so a failed statement is noted as well.
void Database::executeImmediate(Transaction& transaction, const QString& sql)
{
    transaction.startIfNeeded();
    transaction.noteWrite();
    const QByteArray text = sql.toUtf8();
    guarded(this, [&] {
        Status st;
        attachment_->execute(&st, transaction.handle(), 0, text.constData(), unsigned(params_.dialect), nullptr,
                             nullptr, nullptr, nullptr);
    });
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database& database, Mode mode) : database_(database), mode_(mode) {}

// Work that was not committed is rolled back. Errors are swallowed because a destructor must not
// throw.
Transaction::~Transaction()
{
    if (transaction_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

// Does nothing while a transaction is open, so it cannot replace one with uncommitted work.
void Transaction::start()
{
    if (transaction_)
        return;
    if (!database_.connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    guarded(&database_, [&] {
        Status st;
        IXpbBuilder* tpb = util()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
        struct Dispose {
            IXpbBuilder* b;
            ~Dispose() { b->dispose(); }
        } guard{tpb};
        // Read committed with record versions: each statement sees what others have committed so
        // far and reads the last committed version of a row someone is changing, instead of
        // stopping at it.
        tpb->insertTag(&st, isc_tpb_read_committed);
        tpb->insertTag(&st, isc_tpb_rec_version);
        tpb->insertTag(&st, isc_tpb_nowait);
        tpb->insertTag(&st, mode_ == Mode::ReadOnly ? isc_tpb_read : isc_tpb_write);
        transaction_ = database_.handle()->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    });
    wrote_ = false;
}

// The handle is cleared only after success. A failed commit leaves the transaction open, so the
// caller or the destructor can still roll it back.
void Transaction::commit()
{
    if (!transaction_)
        return;
    guarded(&database_, [&] {
        Status st;
        transaction_->commit(&st);
    });
    transaction_ = nullptr;
    wrote_ = false;
}

// Saves the work but keeps the transaction handle and its context, so open cursors can go on being
// read.
void Transaction::commitRetaining()
{
    if (!transaction_)
        return;
    guarded(&database_, [&] {
        Status st;
        transaction_->commitRetaining(&st);
    });
    wrote_ = false;
}

// The handle is forgotten first, unlike in commit: even if the rollback fails, the object is ready
// for a new start and the destructor does not try again.
void Transaction::rollback()
{
    if (!transaction_)
        return;
    ITransaction* t = transaction_;
    transaction_ = nullptr;
    wrote_ = false;
    // Checked before guarded, which would throw for a lost attachment and leave the interface
    // unreleased.
    if (database_.lost()) {
        // The server rolled it back when it dropped the attachment.
        t->release();
        return;
    }
    guarded(&database_, [&] {
        Status st;
        try {
            t->rollback(&st);
        } catch (...) {
            t->release();
            throw;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Statement

struct Statement::Impl {
    // Not owned: the Transaction, and the Database behind it, must outlive the statement, since
    // execute, next and the blob calls all use them.
    Transaction* transaction = nullptr;
    IStatement* statement = nullptr;
    IResultSet* cursor = nullptr;
    IMessageMetadata* inMeta = nullptr;
    IMessageMetadata* outMeta = nullptr;
    std::vector<QVariant> params;
    std::vector<ColumnInfo> columns;
    // Where each column sits in the output message; read once at prepare, not for every row.
    struct Slot {
        unsigned offset, nullOffset, type, length;
        int scale;
    };
    std::vector<Slot> layout;
    std::vector<unsigned char> outBuffer;
    std::vector<QVariant> row;
    unsigned type = 0;
    long long affected = 0;
    // Set when a non-select has delivered its single output row and next has not yet handed it
    // out.
    bool hasRow = false;

    // The cursor belongs to the statement and so is closed before the statement is freed. A
    // successful free gives up the interface; after an error it is released instead.
    ~Impl()
    {
        closeCursor();
        if (inMeta)
            inMeta->release();
        if (outMeta)
            outMeta->release();
        if (statement) {
            try {
                Status st;
                statement->free(&st);
            } catch (const FbException&) {
                statement->release();
            }
        }
    }

    // Harmless without an open cursor, so execute, next and the destructor call it freely. The
    // pointer is cleared first, so a failing close is not tried twice.
    void closeCursor()
    {
        if (!cursor)
            return;
        IResultSet* c = cursor;
        cursor = nullptr;
        try {
            Status st;
            c->close(&st);
        } catch (const FbException&) {
            c->release();
        }
    }

    QByteArray readBlob(ISC_QUAD id)
    {
        QByteArray out;
        Status st;
        IBlob* blob =
            transaction->database().handle()->openBlob(&st, transaction->handle(), &id, 0, nullptr);
        char buf[32768];
        for (;;) {
            unsigned len = 0;
            const int r = blob->getSegment(&st, sizeof buf, buf, &len);
            // RESULT_SEGMENT means the segment was longer than the buffer; its bytes count, and
            // the next call brings the rest. Other results end the loop.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                out.append(buf, int(len));
            else
                break;
        }
        blob->close(&st);
        return out;
    }

    // Stores the data as a new blob and returns its id, which then stands for the value in the
    // input message. Segments are limited to less than 64 KB, so the data goes in pieces: 70000
    // bytes become 32768, 32768 and 4464. Empty data still makes a blob, not a NULL.
    ISC_QUAD writeBlob(const QByteArray& data)
    {
        ISC_QUAD id{};
        Status st;
        IBlob* blob =
            transaction->database().handle()->createBlob(&st, transaction->handle(), &id, 0, nullptr);
        for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
            const qsizetype len = std::min<qsizetype>(32768, data.size() - pos);
            blob->putSegment(&st, unsigned(len), data.constData() + pos);
        }
        blob->close(&st);
        return id;
    }

    // Converts the raw output message into row. Blobs are read in full here, so each blob column
    // costs further calls for every row fetched, and the transaction must still be open.
    void fetchRow()
    {
        const unsigned char* buf = outBuffer.data();
        row.assign(columns.size(), QVariant());
        for (unsigned i = 0; i < columns.size(); ++i) {
            const Slot& slot = layout[i];
            // A flag other than 0 means NULL; the column keeps the invalid QVariant that assign
            // put there.
            if (*reinterpret_cast<const short*>(buf + slot.nullOffset))
                continue;
            const unsigned char* p = buf + slot.offset;
            const unsigned t = slot.type;
            const int scale = slot.scale;
            // NUMERIC and DECIMAL values may arrive as integers with a negative scale: 12345 with
            // scale -2 becomes 123.45. Without a scale the result is a 64-bit integer.
            auto scaled = [&](long long v) -> QVariant {
                if (scale >= 0)
                    return QVariant(v);
                return QVariant(double(v) / std::pow(10.0, -scale));
            };
            QVariant v;
            switch (t) {
            case SQL_SHORT:
                v = scale < 0 ? scaled(*reinterpret_cast<const short*>(p)) : QVariant(int(*reinterpret_cast<const short*>(p)));
                break;
            case SQL_LONG:
                v = scale < 0 ? scaled(*reinterpret_cast<const int*>(p)) : QVariant(*reinterpret_cast<const int*>(p));
                break;
            case SQL_INT64:
                v = scaled(*reinterpret_cast<const long long*>(p));
                break;
            case SQL_FLOAT:
                v = double(*reinterpret_cast<const float*>(p));
                break;
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                v = *reinterpret_cast<const double*>(p);
                break;
            case SQL_BOOLEAN:
                v = bool(*p);
                break;
            case SQL_TEXT: {
                // CHAR values come padded with spaces to their full length, so trailing spaces are
                // cut, including those that were stored on purpose.
                QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), int(slot.length));
                while (s.endsWith(u' '))
                    s.chop(1);
                v = s;
                break;
            }
            case SQL_VARYING: {
                // A VARCHAR starts with a two-byte length, and the text follows at p + 2; bytes
                // after that length may be left over from an earlier row.
                const unsigned short len = *reinterpret_cast<const unsigned short*>(p);
                v = QString::fromUtf8(reinterpret_cast<const char*>(p + 2), len);
                break;
            }
            case SQL_TIMESTAMP: {
                const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                unsigned y, m, d, hh, mm, ss, frac;
                util()->decodeDate(ts->timestamp_date, &y, &m, &d);
                // Firebird counts fractions in ten-thousandths of a second and QTime in
                // milliseconds, hence the division by 10: 1234 becomes 123 ms, and the last digit
                // is dropped.
                util()->decodeTime(ts->timestamp_time, &hh, &mm, &ss, &frac);
                v = QDateTime(QDate(int(y), int(m), int(d)), QTime(int(hh), int(mm), int(ss), int(frac / 10)));
                break;
            }
            case SQL_TYPE_DATE: {
                unsigned y, m, d;
                util()->decodeDate(*reinterpret_cast<const ISC_DATE*>(p), &y, &m, &d);
                v = QDate(int(y), int(m), int(d));
                break;
            }
            case SQL_TYPE_TIME: {
                unsigned hh, mm, ss, frac;
                util()->decodeTime(*reinterpret_cast<const ISC_TIME*>(p), &hh, &mm, &ss, &frac);
                v = QTime(int(hh), int(mm), int(ss), int(frac / 10));
                break;
            }
            case SQL_BLOB: {
                QByteArray data = readBlob(*reinterpret_cast<const ISC_QUAD*>(p));
                v = columns[i].type == ColumnType::Text ? QVariant(QString::fromUtf8(data)) : QVariant(data);
                break;
            }
            default:
                break;
            }
            row[i] = v;
        }
    }
};

// Prepares at once, so errors in the SQL show up here and not in execute. Parameters start as NULL
// and stay so until bound.
Statement::Statement(Transaction& transaction, const QString& sql) : d(std::make_unique<Impl>())
{
    d->transaction = &transaction;
    transaction.startIfNeeded();
    const QString converted = convertNamedParameters(sql, paramNames_);
    const QByteArray text = converted.toUtf8();
    guarded(&transaction.database(), [&] {
        Status st;
        d->statement = transaction.database().handle()->prepare(&st, transaction.handle(), 0, text.constData(),
                                                               unsigned(transaction.database().dialect()),
                                                               IStatement::PREPARE_PREFETCH_METADATA);
        d->type = d->statement->getType(&st);
        d->inMeta = d->statement->getInputMetadata(&st);
        d->outMeta = d->statement->getOutputMetadata(&st);
        const unsigned inCount = d->inMeta->getCount(&st);
        d->params.assign(inCount, QVariant());
        // The server's count decides. When the converted text gave a different number of names,
        // blanks replace them, and the parameters can then be bound by index only.
        if (paramNames_.size() != int(inCount))
            paramNames_ = QStringList(QList<QString>(inCount));
        const unsigned outCount = d->outMeta->getCount(&st);
        d->columns.resize(outCount);
        for (unsigned i = 0; i < outCount; ++i) {
            ColumnInfo& c = d->columns[i];
            c.name = QString::fromUtf8(d->outMeta->getField(&st, i));
            c.alias = QString::fromUtf8(d->outMeta->getAlias(&st, i));
            c.relation = QString::fromUtf8(d->outMeta->getRelation(&st, i));
            c.nullable = d->outMeta->isNullable(&st, i);
            c.scale = d->outMeta->getScale(&st, i);
            const unsigned len = d->outMeta->getLength(&st, i);
            // The lowest bit of a type code only says that the column may be NULL, so it is masked
            // off: 497 becomes 496, SQL_LONG.
            switch (d->outMeta->getType(&st, i) & ~1u) {
            case SQL_SHORT:
            case SQL_LONG:
                // Must agree with fetchRow, which turns scaled integers into doubles. A
                // NUMERIC(9,2) held as SQL_LONG with scale -2 is therefore a Double column.
                c.type = c.scale < 0 ? ColumnType::Double : ColumnType::Integer;
                break;
            case SQL_INT64:
                c.type = c.scale < 0 ? ColumnType::Double : ColumnType::BigInt;
                break;
            case SQL_FLOAT:
            case SQL_DOUBLE:
            case SQL_D_FLOAT:
                c.type = ColumnType::Double;
                break;
            case SQL_BOOLEAN:
                c.type = ColumnType::Boolean;
                break;
            case SQL_TEXT:
            case SQL_VARYING: {
                c.type = ColumnType::String;
                // A UTF8 VARCHAR(20) reports 80 bytes and gets size 20; with other character sets
                // the byte length is taken as the size.
                const unsigned cs = d->outMeta->getCharSet(&st, i);
                c.size = int(cs == 4 ? len / 4 : len); // UTF8 takes four bytes a character
                break;
            }
            case SQL_TIMESTAMP:
                c.type = ColumnType::TimeStamp;
                break;
            case SQL_TYPE_DATE:
                c.type = ColumnType::Date;
                break;
            case SQL_TYPE_TIME:
                c.type = ColumnType::Time;
                break;
            case SQL_BLOB:
                // Subtype 1 is text, which fetchRow decodes into a QString; other subtypes stay
                // raw bytes.
                c.type = d->outMeta->getSubType(&st, i) == 1 ? ColumnType::Text : ColumnType::Blob;
                break;
            default:
                c.type = ColumnType::String;
                break;
            }
        }
        d->outBuffer.assign(d->outMeta->getMessageLength(&st), 0);
        d->layout.resize(outCount);
        for (unsigned i = 0; i < outCount; ++i)
            d->layout[i] = {d->outMeta->getOffset(&st, i), d->outMeta->getNullOffset(&st, i),
                           d->outMeta->getType(&st, i) & ~1u, d->outMeta->getLength(&st, i),
                           d->outMeta->getScale(&st, i)};
    });
}

// Defined here because the unique_ptr needs the complete Impl to destroy it.
Statement::~Statement() = default;

int Statement::parameterCount() const { return int(d->params.size()); }

bool Statement::hasParameter(const QString& name) const { return paramNames_.contains(name.toUpper()); }

// Sets each mark that carries the name, so ":D ... :d" needs a single bind. Values stay for later
// executions until bound again.
void Statement::bind(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    bool found = false;
    for (int i = 0; i < paramNames_.size(); ++i) {
        if (paramNames_[i] == key) {
            d->params[size_t(i)] = value;
            found = true;
        }
    }
    if (!found)
        throw EDatabaseError(QStringLiteral("Параметр %1 не найден").arg(name));
}

// Indexes start at 0 and count marks, not names: in "A = :x OR B = :x" the second use is index 1.
void Statement::bind(int index, const QVariant& value)
{
    if (index < 0 || index >= int(d->params.size()))
        throw EDatabaseError(QStringLiteral("Номер параметра %1 вне диапазона").arg(index));
    d->params[size_t(index)] = value;
}

// EXECUTE PROCEDURE and statements with RETURNING may give output, but are not selects by this
// test: execute runs them without a cursor.
bool Statement::isSelect() const { return d->type == isc_info_sql_stmt_select || d->type == isc_info_sql_stmt_select_for_upd; }

// May be called repeatedly with new values on the same prepared statement. An open cursor is
// closed first, and a transaction that was committed meanwhile is started again.
void Statement::execute()
{
    d->closeCursor();
    d->hasRow = false;
    d->transaction->startIfNeeded();
    guarded(&d->transaction->database(), [&] {
        Status st;
        // The input message is built from the bound values; Firebird converts them to the
        // parameters' own types.
        IMetadataBuilder* builder = d->inMeta->getBuilder(&st);
        struct Release {
            IReferenceCounted* r;
            ~Release()
            {
                if (r)
                    r->release();
            }
        } builderGuard{builder};
        const unsigned n = unsigned(d->params.size());
        std::vector<QByteArray> texts(n);
        // First pass: choose how each value is sent, from its own type. The values are written in
        // a second pass, because their offsets are known only when all types and lengths are set.
        for (unsigned i = 0; i < n; ++i) {
            const QVariant& v = d->params[i];
            const unsigned original = d->inMeta->getType(&st, i) & ~1u;
            // A NULL keeps the type the server described; the second pass sets its flag and writes
            // no data.
            if (v.isNull())
                continue;
            if (original == SQL_BLOB) {
                builder->setType(&st, i, SQL_BLOB);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Long:
            case QMetaType::Short:
                builder->setType(&st, i, SQL_INT64);
                // The described scale must go, since whole numbers are sent as they are: with the
                // scale -2 of a NUMERIC(9,2) parameter, 5 would be read as 0.05.
                builder->setScale(&st, i, 0);
                builder->setLength(&st, i, 8);
                break;
            case QMetaType::Bool:
                // A parameter that is not BOOLEAN, such as a SMALLINT flag, gets the number 1 or
                // 0.
                if (original == SQL_BOOLEAN)
                    break;
                builder->setType(&st, i, SQL_INT64);
                builder->setScale(&st, i, 0);
                builder->setLength(&st, i, 8);
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                builder->setType(&st, i, SQL_DOUBLE);
                builder->setScale(&st, i, 0);
                builder->setLength(&st, i, 8);
                break;
            case QMetaType::QDateTime:
            case QMetaType::QDate:
                // A plain date also goes as a timestamp, at the start of its day; the server
                // converts it to the parameter's type.
                builder->setType(&st, i, SQL_TIMESTAMP);
                builder->setLength(&st, i, 8);
                break;
            case QMetaType::QTime:
                builder->setType(&st, i, SQL_TYPE_TIME);
                builder->setLength(&st, i, 4);
                break;
            default:
                texts[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                builder->setType(&st, i, SQL_VARYING);
                // Character set 1 is OCTETS, so bytes go through without conversion; 4 is UTF8,
                // matching toUtf8 above.
                builder->setCharSet(&st, i, v.typeId() == QMetaType::QByteArray ? 1 : 4);
                // Length in bytes, not characters. An empty string still declares a length of 1;
                // the length written in the second pass is the true 0.
                builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
                break;
            }
        }
        IMessageMetadata* meta = builder->getMetadata(&st);
        Release metaGuard{meta};
        std::vector<unsigned char> in(meta->getMessageLength(&st) + 8, 0);
        for (unsigned i = 0; i < n; ++i) {
            const QVariant& v = d->params[i];
            short* nullFlag = reinterpret_cast<short*>(in.data() + meta->getNullOffset(&st, i));
            unsigned char* p = in.data() + meta->getOffset(&st, i);
            if (v.isNull()) {
                *nullFlag = -1;
                continue;
            }
            *nullFlag = 0;
            switch (meta->getType(&st, i) & ~1u) {
            case SQL_INT64:
                *reinterpret_cast<long long*>(p) = v.toLongLong();
                break;
            case SQL_BOOLEAN:
                *p = v.toBool() ? 1 : 0;
                break;
            case SQL_DOUBLE:
                *reinterpret_cast<double*>(p) = v.toDouble();
                break;
            case SQL_TIMESTAMP: {
                const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                auto* ts = reinterpret_cast<ISC_TIMESTAMP*>(p);
                ts->timestamp_date =
                    util()->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()), unsigned(dt.date().day()));
                // The reverse of fetchRow's conversion: 250 ms becomes 2500 ten-thousandths of a
                // second.
                ts->timestamp_time = util()->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                                        unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
                break;
            }
            case SQL_TYPE_TIME: {
                const QTime t = v.toTime();
                *reinterpret_cast<ISC_TIME*>(p) =
                    util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()), unsigned(t.msec() * 10));
                break;
            }
            case SQL_BLOB: {
                // The blob is written before the statement runs and in the same transaction; the
                // message itself holds just its id.
                const QByteArray data = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                *reinterpret_cast<ISC_QUAD*>(p) = d->writeBlob(data);
                break;
            }
            case SQL_VARYING: {
                const QByteArray& t = texts[i];
                *reinterpret_cast<unsigned short*>(p) = static_cast<unsigned short>(t.size());
                // The bytes follow the two-byte length, in the layout fetchRow reads. texts keeps
                // the converted bytes so that the declared length and the copied data agree.
                std::memcpy(p + 2, t.constData(), size_t(t.size()));
                break;
            }
            default:
                break;
            }
        }
        if (isSelect()) {
            d->cursor = d->statement->openCursor(&st, d->transaction->handle(), meta, in.data(), d->outMeta, 0);
        } else {
            // Noted before the run, so a statement that fails part way is noted too.
            d->transaction->noteWrite();
            d->statement->execute(&st, d->transaction->handle(), meta, in.data(), d->outMeta,
                                  d->outBuffer.empty() ? nullptr : d->outBuffer.data());
            if (!d->columns.empty()) {
                d->fetchRow(); // EXECUTE PROCEDURE or RETURNING: one row
                d->hasRow = true;
            }
            // Read after the run and only on this path; opening a cursor does not change it.
            d->affected = (long long)d->statement->getAffectedRecords(&st);
        }
    });
}

// Call it before reading the first row of a select, since execute only opens the cursor.
bool Statement::next()
{
    if (!d->cursor) {
        // A non-select with output gives its one row once.
        if (d->hasRow) {
            d->hasRow = false;
            return true;
        }
        return false;
    }
    return guarded(&d->transaction->database(), [&] {
        Status st;
        // At the end the cursor is closed at once, so further calls find neither a cursor nor a
        // waiting row and return false.
        if (d->cursor->fetchNext(&st, d->outBuffer.data()) != IStatus::RESULT_OK) {
            d->closeCursor();
            return false;
        }
        d->fetchRow();
        return true;
    });
}

void Statement::close() { d->closeCursor(); }

int Statement::columnCount() const { return int(d->columns.size()); }

const ColumnInfo& Statement::column(int index) const { return d->columns.at(size_t(index)); }

// All aliases are tried before the names: in "select NAME as CODE, CODE as X", CODE finds column
// 0. Of several equal aliases the first wins, and -1 means none matched.
int Statement::columnIndex(const QString& name) const
{
    for (size_t i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].alias.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    for (size_t i = 0; i < d->columns.size(); ++i) {
        if (d->columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// An index out of range gives the same invalid QVariant as a NULL, so a wrong index is not
// reported.
QVariant Statement::value(int index) const
{
    if (index < 0 || size_t(index) >= d->row.size())
        return {};
    return d->row[size_t(index)];
}

// Unlike the index form, an unknown column throws here, so a misspelt name is not taken for a
// NULL.
QVariant Statement::value(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(name));
    return value(i);
}

long long Statement::rowsAffected() const { return d->affected; }

// ---------------------------------------------------------------------------------------------

long long generatorNext(Transaction& transaction, const QString& generatorName, int step)
{
    // The name cannot be a parameter, so it becomes part of the text and must be a plain
    // identifier. gen_id adds step and returns the new value: from 10 with step 5 it gives 15. A
    // rollback does not take the step back.
    if (!isPlainIdentifier(generatorName))
        throw EDatabaseError(QStringLiteral("Недопустимое имя генератора: %1").arg(generatorName));
    Statement s(transaction,
                QStringLiteral("select gen_id(%1, %2) from RDB$DATABASE").arg(generatorName).arg(step));
    s.execute();
    if (!s.next())
        throw EDatabaseError(QStringLiteral("Генератор %1 не вернул значение").arg(generatorName));
    return s.value(0).toLongLong();
}

// No row gives nullopt, while a NULL in the first column gives a present but invalid QVariant.
// Values fill the marks by position, named ones included; further rows and columns are ignored.
std::optional<QVariant> selectValue(Transaction& transaction, const QString& sql, const std::vector<QVariant>& values)
{
    Statement s(transaction, sql);
    for (size_t i = 0; i < values.size(); ++i)
        s.bind(int(i), values[i]);
    s.execute();
    if (!s.next())
        return std::nullopt;
    return s.value(0);
}

// Binds like selectValue. Any output is dropped with the Statement, and the caller still has to
// commit.
void execute(Transaction& transaction, const QString& sql, const std::vector<QVariant>& values)
{
    Statement s(transaction, sql);
    for (size_t i = 0; i < values.size(); ++i)
        s.bind(int(i), values[i]);
    s.execute();
}

} // namespace fb
