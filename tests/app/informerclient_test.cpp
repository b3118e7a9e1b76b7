// Without these, a short, late or malformed informer reply could hang the login or connect
// the program to the wrong folder.
#include "platform/informer/informerclient.h"

#include <QList>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A one-connection peer on the loopback address that answers each request with a script.
class ScriptedPeer {
public:
    // replies[i] is written after the i-th request line; a reply list shorter than the
    // requests closes the connection instead, unless hold keeps it open and silent.
    explicit ScriptedPeer(std::vector<QByteArray> replies, bool hold = false) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so the test needs no fixed number that another
        // process may hold; getsockname below then tells which port was given.
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 1);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // The peer needs its own thread because exchange blocks the test until the answers are in.
        // The lambda works on this object's members, so the destructor has to join the thread
        // before they go away.
        thread_ = std::thread([this, replies = std::move(replies), hold] {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            // One reply answers one request line. With two replies the peer waits for two
            // requests, then leaves the loop and, unless hold is set, closes, which the client
            // sees as the end of the connection.
            for (const QByteArray& reply : replies) {
                QByteArray line;
                char ch;
                while (::read(c, &ch, 1) == 1 && ch != '\n')
                    line += ch;
                // The request is noted before its reply is written, so a client that already has
                // the answer finds the request in the list. Only '\n' ends a line here, so a '\r'
                // stays in the text.
                received_ << line;
                if (!reply.isEmpty())
                    (void)::write(c, reply.constData(), reply.size());
            }
            char rest;
            if (hold) // silent until the client gives up and hangs up, however long it takes
                while (::read(c, &rest, 1) > 0) {
                }
            ::close(c);
        });
    }
    ~ScriptedPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // The shutdown above makes an accept that is still waiting fail on Linux, so the thread
        // returns and the join ends. Without it a peer that nobody connected to would hang the
        // test here.
        thread_.join();
    }
    quint16 port() const { return port_; }
    QList<QByteArray> received() const { return received_; }

private:
    int fd_;
    quint16 port_;
    std::thread thread_;
    QList<QByteArray> received_;
};

TEST(InformerReplyLine, DropsTheLeadingCharacterAndTheCr) {
    EXPECT_EQ(informer::decodeReplyLine("xD:\\base\\\r"), QStringLiteral("D:\\base\\"));
    EXPECT_EQ(informer::decodeReplyLine(""), QString());
    EXPECT_EQ(informer::decodeReplyLine("\r"), QString());
    EXPECT_EQ(informer::decodeReplyLine(QByteArray("+") + QByteArray(300, 'a')).size(), 255);
    // Each byte gives one Cyrillic letter, as in Windows-1251; read as UTF-8 these bytes would not
    // form the word.
    EXPECT_EQ(informer::decodeReplyLine("+\xcf\xe0\xef\xea\xe0"), QStringLiteral("Папка"));
}

// The first reply carries folder, user, password and flag in one write, with mixed line ends and a
// different leading character on some lines. The flag line " 0" loses its blank and reads as 0.
// The second request, "3", fetches the offers folder.
TEST(InformerClient, ReadsTheFourLinesThenTheOffersFolder) {
    ScriptedPeer peer({"xD:\\db\\\r\n+WEB\n+pw\r\n 0\r\n", "=E:\\offers\\\r\n"});
    const informer::InformerClient client(peer.port(), 5000);
    const auto r = client.exchange(QStringLiteral("127.0.0.1"), 2, 3);
    EXPECT_EQ(r.folderGlobal, QStringLiteral("D:\\db\\"));
    EXPECT_EQ(r.user, QStringLiteral("WEB"));
    EXPECT_EQ(r.password, QStringLiteral("pw"));
    EXPECT_EQ(r.closedUserList, 0);
    EXPECT_EQ(r.folderOffers, QStringLiteral("E:\\offers\\"));
    EXPECT_EQ(peer.received(), (QList<QByteArray>{"2\r", "3\r"}));
}

TEST(InformerClient, ClosedListFlagIsAnyNonZeroInteger) {
    // The value is brought down to 1 whatever the number was. 256 would turn into 0 if it were cut
    // to one byte, and -1 would be lost by a test for values above zero.
    for (const char* flag : {"1", "256", "-1"}) {
        SCOPED_TRACE(flag);
        ScriptedPeer peer({QByteArray("+f\n+u\n+p\n+") + flag + "\n", "+o\n"});
        EXPECT_EQ(
            informer::InformerClient(peer.port(), 5000).exchange(QStringLiteral("127.0.0.1"), 1, 1).closedUserList,
            1);
    }
}

// In the first two cases the connection closes before four lines are in. The fourth case has a
// complete first reply but no answer to the second request, so it gets a message of its own. The
// endless line has no '\n' and must be stopped by the length limit.
TEST(InformerClient, BrokenRepliesGiveAReplyError) {
    struct Case {
        const char* name;
        std::vector<QByteArray> replies;
        const char16_t* messagePart;
    } cases[] = {
        {"short reply", {"+f\n+u\n"}, u"неполный ответ"},
        {"unknown set", {"+На сервере не настроен набор баз 9.\r\n"}, u"неполный ответ"},
        {"flag not an integer", {"+f\n+u\n+p\n+yes\n"}, u"«yes»"},
        {"no offers folder", {"+f\n+u\n+p\n+0\n"}, u"папку базы заказов"},
        {"endless line", {QByteArray(informer::InformerClient::MaxLineLength + 10, 'a')}, u"слишком длинную"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.replies);
        try {
            informer::InformerClient(peer.port(), 5000).exchange(QStringLiteral("127.0.0.1"), 9, 9);
            ADD_FAILURE() << "no error";
        } catch (const informer::EInformerError& e) {
            EXPECT_EQ(e.kind(), informer::EInformerError::Kind::Reply);
            EXPECT_TRUE(e.message().contains(QString::fromUtf16(c.messagePart))) << e.message().toStdString();
        }
    }
}

TEST(InformerClient, SilentServiceTimesOut) {
    // The peer sends one line of the four and then keeps the connection open, so only the client's
    // 300 ms limit can end the wait. A late answer counts as a Reply error, because the connection
    // itself was made.
    ScriptedPeer peer({"+f\n"}, true);
    try {
        informer::InformerClient(peer.port(), 300).exchange(QStringLiteral("127.0.0.1"), 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const informer::EInformerError& e) {
        EXPECT_EQ(e.kind(), informer::EInformerError::Kind::Reply);
        EXPECT_EQ(e.message(), QStringLiteral("Информатор не ответил вовремя."));
    }
}

TEST(InformerClient, NobodyListeningIsAConnectError) {
    quint16 port;
    {
        // This peer lives just long enough to get a port number from the system. After the block
        // its socket is closed, so the connection attempt below is refused.
        ScriptedPeer peer({});
        port = peer.port();
    }
    try {
        informer::InformerClient(port, 2000).exchange(QStringLiteral("127.0.0.1"), 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const informer::EInformerError& e) {
        EXPECT_EQ(e.kind(), informer::EInformerError::Kind::Connect);
        EXPECT_EQ(e.message(), QStringLiteral("Ошибка подключения к серверу!"));
    }
}

} // namespace
