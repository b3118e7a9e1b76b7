// The database layer: a wrong type mapping or a lost parameter here corrupts every stored value.
#include "platform/fb/fb.h"
#include "support/tempdb.h"

#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace fb;

namespace {

// The database text is a bare path without a host, so the file is opened locally; user and
// password keep their defaults.
ConnectParams localParams(const QString& path, int dialect)
{
    ConnectParams p;
    p.database = path;
    p.dialect = dialect;
    return p;
}

// With a server the host is put before the same path. The server process opens the file itself, so
// the path must also be valid for it.
ConnectParams routeParams(const testsupport::Route& route, const QString& path, int dialect)
{
    ConnectParams p = localParams(path, dialect);
    if (route.viaServer) {
        p.database = testsupport::serverHost() + u':' + path;
        p.user = testsupport::serverUser();
        p.password = testsupport::serverPassword();
    }
    return p;
}

} // namespace

class FbRoutes : public ::testing::TestWithParam<int> {};

TEST(FbDatabase, RoundTripsEveryColumnTypeInBothDialects)
{
    // Each pairing of route and dialect gets its own temporary folder, so create() never meets a
    // database left by an earlier round.
    for (const auto& route : testsupport::availableRoutes()) {
        for (int dialect : {1, 3}) {
            SCOPED_TRACE(std::string(route.name) + " dialect " + std::to_string(dialect));
            testsupport::TempFolder dir;
            Database db;
            db.create(routeParams(route, dir.file("t.fdb"), dialect));
            Transaction tr(db);
            db.executeImmediate(tr, "create table T (ID integer, BIG numeric(18,0), F double precision, "
                                    "M numeric(15,2), S varchar(40), D timestamp, B blob sub_type 0, "
                                    "X blob sub_type 1)");
            // Firebird lets statements use a new table once its creation is committed, so this
            // must come before the insert is prepared. The same Transaction object then carries
            // on, with no explicit restart.
            tr.commit();
            Statement ins(tr, "insert into T (ID, BIG, F, M, S, D, B, X) values (:ID, :BIG, :F, :M, :S, :D, :B, :X)");
            const QDateTime when(QDate(2026, 12, 17), QTime(10, 30, 15));
            // The length is given because the data starts with a zero byte; without it the array
            // would end there and be empty.
            QByteArray blob("\x00\x01\x02zlib\xff", 8);
            ins.bind("ID", 7);
            // The lower-case name must reach :BIG, and the value needs more than 32 bits, so a
            // narrowing conversion would show.
            ins.bind("big", 1234567890123LL);
            ins.bind("F", 0.1 + 0.2);
            // This double has no short decimal form, so a detour through rounded text would change
            // it.
            ins.bind("M", 12.34);
            ins.bind("S", QStringLiteral("Окно \"двухстворчатое\" 'ПВХ'"));
            ins.bind("D", when);
            ins.bind("B", blob);
            ins.bind("X", QStringLiteral("длинный текст"));
            ins.execute();
            EXPECT_EQ(ins.rowsAffected(), 1);
            tr.commit();

            // The row is found by its text, quotes included, so the comparison value must arrive
            // unchanged as well. Positional parameters and columns both count from 0.
            Statement sel(tr, "select ID, BIG, F, M, S, D, B, X from T where S = ?");
            sel.bind(0, QStringLiteral("Окно \"двухстворчатое\" 'ПВХ'"));
            sel.execute();
            ASSERT_TRUE(sel.next());
            EXPECT_EQ(sel.value("ID").toInt(), 7);
            EXPECT_EQ(sel.value("BIG").toLongLong(), 1234567890123LL);
            EXPECT_DOUBLE_EQ(sel.value("F").toDouble(), 0.1 + 0.2);
            EXPECT_DOUBLE_EQ(sel.value("M").toDouble(), 12.34);
            EXPECT_EQ(sel.value("D").toDateTime(), when);
            EXPECT_EQ(sel.value("B").toByteArray(), blob);
            EXPECT_EQ(sel.value("X").toString(), QStringLiteral("длинный текст"));
            EXPECT_EQ(sel.column(4).type, ColumnType::String);
            // The size is the declared length of the varchar, not the length of the stored text.
            EXPECT_EQ(sel.column(4).size, 40);
            EXPECT_EQ(sel.column(6).type, ColumnType::Blob);
            EXPECT_FALSE(sel.next());
            // Reading used the transaction again, so it is ended before the database is dropped.
            tr.commit();
            db.drop();
        }
    }
}

TEST(FbDatabase, NullsAndQuotesStayValuesNotSql)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("n.fdb"), 3));
    Transaction tr(db);
    db.executeImmediate(tr, "create table T (ID integer, S varchar(60))");
    tr.commitRetaining();
    // Spliced into the statement, this text would end the literal and delete the rows. Bound as a
    // parameter it is stored letter for letter, which the count and the comparison below confirm.
    const QString hostile = QStringLiteral("x'); delete from T; --");
    execute(tr, "insert into T values (?, ?)", {1, hostile});
    execute(tr, "insert into T values (?, ?)", {2, QVariant()});
    tr.commit();
    EXPECT_EQ(selectValue(tr, "select count(*) from T")->toInt(), 2);
    EXPECT_EQ(selectValue(tr, "select S from T where ID = 1")->toString(), hostile);
    // selectValue tells two cases apart: a row whose column is null gives a null value, while no
    // row at all gives an empty optional. Dereference the result only when a row is certain.
    EXPECT_TRUE(selectValue(tr, "select S from T where ID = 2")->isNull());
    EXPECT_FALSE(selectValue(tr, "select S from T where ID = 3").has_value());
}

TEST(FbDatabase, ErrorsCarryFirebirdText)
{
    testsupport::TempFolder dir;
    Database db;
    try {
        db.attach(localParams(dir.file("missing.fdb"), 1));
        FAIL() << "attaching a missing file must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("missing.fdb")) << e.what();
        EXPECT_NE(e.gdsCode(), 0);
    }
    // The failed attach must leave the object usable, since the same one now creates a database.
    db.create(localParams(dir.file("e.fdb"), 3));
    Transaction tr(db);
    try {
        // The constructor already prepares the statement, so an unknown table is reported here,
        // before any execute().
        Statement s(tr, "select * from NO_SUCH_TABLE");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("NO_SUCH_TABLE")) << e.what();
    }
}

TEST(FbDatabase, GeneratorsGiveConsecutiveValuesAndRefuseOddNames)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("g.fdb"), 1));
    Transaction tr(db);
    db.executeImmediate(tr, "create generator USERS_ID");
    tr.commitRetaining();
    // The name works in either case, and the next value is compared with this one, so the test
    // does not depend on where the generator starts.
    const long long a = generatorNext(tr, "users_id");
    EXPECT_EQ(generatorNext(tr, "USERS_ID"), a + 1);
    // A text that is no identifier and a well-formed name with no generator behind it both end in
    // EDatabaseError.
    EXPECT_THROW(generatorNext(tr, "X; drop table T"), EDatabaseError);
    EXPECT_THROW(generatorNext(tr, "NO_SUCH_ID"), EDatabaseError);
}

TEST(FbTransaction, CommitRetainingIsSeenByAnotherConnectionAndRollbackIsNot)
{
    testsupport::TempFolder dir;
    Database a;
    a.create(localParams(dir.file("c.fdb"), 3));
    {
        // The table is committed in its own scope before the second connection attaches, so both
        // see it.
        Transaction t(a);
        a.executeImmediate(t, "create table T (ID integer)");
        t.commit();
    }
    Database b;
    b.attach(localParams(dir.file("c.fdb"), 3));
    // Both transactions are constructed before the first insert, yet tb must see the row once ta
    // has committed it.
    Transaction ta(a), tb(b);
    execute(ta, "insert into T values (1)");
    // Publishes row 1 but keeps ta active. The later rollback therefore takes back only row 2, and
    // the other connection still counts one.
    ta.commitRetaining();
    EXPECT_TRUE(ta.active());
    EXPECT_EQ(selectValue(tb, "select count(*) from T")->toInt(), 1);
    execute(ta, "insert into T values (2)");
    ta.rollback();
    EXPECT_EQ(selectValue(tb, "select count(*) from T")->toInt(), 1);
}

TEST(FbStatement, NamedParameterUsedTwiceAndColonsInsideQuotes)
{
    testsupport::TempFolder dir;
    Database db;
    db.create(localParams(dir.file("p.fdb"), 3));
    Transaction tr(db);
    Statement s(tr, "select ':NOT' || cast(:A as varchar(10)) from RDB$DATABASE where cast(:a as varchar(10)) = '5'");
    // The count is of places, not names: :A and :a are one name in two places, and a single bind
    // fills both. The :NOT inside quotes is text, so the result is ":NOT" followed by 5.
    EXPECT_EQ(s.parameterCount(), 2);
    s.bind("A", QStringLiteral("5"));
    s.execute();
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.value(0).toString(), ":NOT5");
    EXPECT_THROW(s.bind("B", 1), EDatabaseError);
}

// ---------------------------------------------------------------------------------------------
// Lost connections

TEST(FbServerAddress, HostAndPortOfTheDatabaseText)
{
    // The host ends at the first colon, so a drive letter after it belongs to the path. A slash
    // after the host introduces the port; without one it is 3050, Firebird's usual port.
    struct Case {
        const char* database;
        std::optional<std::pair<QString, int>> server;
    } cases[] = {
        {"localhost:/var/db/RMOffers.fdb", std::make_pair(QStringLiteral("localhost"), 3050)},
        {"db.firm.ru/3051:/var/db/RMOffers.fdb", std::make_pair(QStringLiteral("db.firm.ru"), 3051)},
        {"10.0.0.5:D:\\Ramoset\\RMOffers.fdb", std::make_pair(QStringLiteral("10.0.0.5"), 3050)},
        {"/tmp/RMOffers.fdb", std::nullopt},      // a local file
        {"C:\\Ramoset\\RMOffers.fdb", std::nullopt}, // a drive letter is no host
        {"\\\\folder\\RMOffers.fdb", std::nullopt},
        {"RMOffers.fdb", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverOf(QString::fromUtf8(c.database)), c.server) << c.database;
}

namespace {

// Passes one client's bytes to the Firebird server and back, until pulled: then it forwards
// nothing more and takes no new connections, while the client's socket stays open, as when the
// server's machine loses its power or its cable.
class Cable {
public:
    // The port is left at zero, so the system picks a free one and getsockname() reads it back.
    // The thread starts last, when the listener and port_ are ready, so port() is valid as soon as
    // the object exists.
    Cable()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t len = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    // The thread uses the sockets until it is joined, so they are closed only afterwards. Its poll
    // and its pause last about 20 ms each, so it soon sees stop_.
    ~Cable()
    {
        stop_ = true;
        thread_.join();
        for (int fd : {listener_, client_, server_})
            if (fd >= 0)
                ::close(fd);
    }
    int port() const { return port_; }
    void pull() { pulled_ = true; }

private:
    void run()
    {
        std::vector<char> buffer(65536);
        while (!stop_) {
            // Closing the listener makes new connections fail, which is what the watchdog looks
            // for. The open pair is neither read nor closed, so the client gets silence instead of
            // a broken connection.
            if (pulled_) {
                if (listener_ >= 0) {
                    ::close(listener_);
                    // Keeps the next round and the destructor from closing the same descriptor
                    // again.
                    listener_ = -1;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            // Rebuilt each round because the sockets appear later. The listener is always entry 0,
            // so the copying loop below starts at 1.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            if (client_ >= 0)
                fds.push_back({client_, POLLIN, 0});
            if (server_ >= 0)
                fds.push_back({server_, POLLIN, 0});
            // The short timeout returns control to the loop, so pull() and the destructor take
            // effect even when no bytes flow.
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            // Only one client is served: the condition leaves any later connection waiting in the
            // listener's queue.
            if ((fds[0].revents & POLLIN) && client_ < 0) {
                client_ = accept(listener_, nullptr, nullptr);
                server_ = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(3050);
                ::connect(server_, reinterpret_cast<sockaddr*>(&a), sizeof a);
                continue;
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const int from = fds[i].fd, to = from == client_ ? server_ : client_;
                const ssize_t n = read(from, buffer.data(), buffer.size());
                if (n > 0)
                    (void)!write(to, buffer.data(), std::size_t(n));
            }
        }
    }

    int listener_ = -1, client_ = -1, server_ = -1;
    int port_ = 0;
    // Set by the test's thread and read by the worker, hence atomic. The sockets need no lock: the
    // worker alone touches them between its start and the join.
    std::atomic<bool> pulled_{false}, stop_{false};
    std::thread thread_;
};

} // namespace

// The attachment is cut by the server (as a restart does): the first call reports the loss in
// Russian, every later one fails at once without waiting for the server, and attaching again
// works.
TEST(FbLostConnection, AnAttachmentThatReportedTheLossIsNotAskedAgain)
{
    if (testsupport::serverHost().isEmpty())
        GTEST_SKIP() << "no Firebird server: RAMOSET_FB_SERVER is not set";
    testsupport::TempFolder dir;
    const ConnectParams params = routeParams({"server", true}, dir.file("l.fdb"), 3);
    // Creates the database and stays attached, so that it can later cut the other connection from
    // outside.
    Database killer;
    killer.create(params);
    {
        Transaction t(killer);
        killer.executeImmediate(t, "create table T (ID integer)");
        t.commit();
    }
    Database a;
    a.attach(params);
    Transaction ta(a);
    // Left uncommitted, so the row must be gone after the loss; the count of 0 at the end depends
    // on it.
    execute(ta, "insert into T values (1)");
    execute(ta, "savepoint S1");
    {
        Transaction tk(killer);
        // Firebird closes an attachment whose row is deleted from this monitoring table. The
        // condition spares the connection that runs the statement.
        execute(tk, "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        tk.commit();
    }
    // True only if the call throws EDatabaseError with both a lost-connection code and the Russian
    // message. A call that succeeds or fails for another reason gives false.
    const auto lostCall = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const EDatabaseError& e) {
            return isConnectionLost(e.gdsCode()) && e.message().contains(QStringLiteral("Связь с сервером"));
        }
        return false;
    };
    // The counter is not tied to one Database, so only its growth is compared: this loss must add
    // exactly one.
    const unsigned losses = connectionLossCount();
    EXPECT_TRUE(lostCall([&] { execute(ta, "insert into T values (2)"); }));
    EXPECT_EQ(connectionLossCount(), losses + 1);
    EXPECT_TRUE(a.lost());
    // The statement that waited for ever before: the rollback to the savepoint of a unit of work.
    EXPECT_TRUE(lostCall([&] { execute(ta, "rollback to savepoint S1"); }));
    EXPECT_FALSE(a.alive());
    // Clean-up after a loss must not throw, although no server is left to answer; the cut has
    // already ended the transaction there.
    EXPECT_NO_THROW(ta.rollback());
    // Attaching the same object again clears its lost state. New work then runs in a new
    // Transaction, not in ta.
    a.attach(params);
    EXPECT_FALSE(a.lost());
    Transaction again(a);
    EXPECT_EQ(selectValue(again, "select count(*) from T")->toInt(), 0); // the first insert was never committed
}

// The server's machine vanishes while a statement waits for its answer: the watchdog finds the
// server's port no longer taking connections and ends the call as a lost connection.
TEST(FbLostConnection, ACallWaitingOnAServerThatIsGoneEnds)
{
    if (testsupport::serverHost().isEmpty())
        GTEST_SKIP() << "no Firebird server: RAMOSET_FB_SERVER is not set";
    testsupport::TempFolder dir;
    ConnectParams params = routeParams({"server", true}, dir.file("w.fdb"), 3);
    {
        // Created directly on the server and detached at the end of the scope, so the Cable later
        // carries the connection of a alone.
        Database creator;
        creator.create(params);
    }
    Cable cable;
    // The Cable's port stands in the database text, so both the connection and the watchdog's
    // check of the server go to the Cable, not to the real port.
    params.database = QStringLiteral("127.0.0.1/%1:%2").arg(cable.port()).arg(dir.file("w.fdb"));
    Database a;
    a.attach(params);
    Transaction t(a);
    // Shows that the route works and gets the transaction going before the cut, so the next select
    // fails for the missing answer and not for a bad setup.
    EXPECT_EQ(selectValue(t, "select 1 from RDB$DATABASE")->toInt(), 1);
    // The limits are set by a free function and reach beyond this database, so the defaults are
    // put back right after the call, before the checks.
    setCallWatchLimits({10, 1, 1});
    const unsigned abandoned = abandonedCallCount();
    cable.pull();
    bool lost = false;
    try {
        // Returns only because the watchdog ends it: the client's socket is still open, so nothing
        // else reports the loss.
        selectValue(t, "select 2 from RDB$DATABASE");
    } catch (const EDatabaseError& e) {
        lost = isConnectionLost(e.gdsCode());
    }
    setCallWatchLimits({});
    EXPECT_TRUE(lost);
    // Shows that the call was given up by the watchdog, exactly once, and did not fail in some
    // other way.
    EXPECT_EQ(abandonedCallCount(), abandoned + 1);
    EXPECT_TRUE(a.lost());
}
