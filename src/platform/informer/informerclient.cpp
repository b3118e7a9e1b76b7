/*
 * Asks a service over TCP for connection settings, in a blocking dialogue of two numbers sent and
 * five lines read. Each exchange uses its own socket and line reader, so calls share no state. A
 * failed connection raises a Connect error, and a late, cut short or malformed answer raises a
 * Reply error.
 */
#include "platform/informer/informerclient.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInformer, "ramoset.informer")
#include "platform/text/text.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace informer {

EInformerError::EInformerError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

// Drops the first byte of the line, whatever it is, before decoding: "+ABC\r" gives "ABC". The
// carriage return goes first, so an empty line or a lone "\r" gives an empty string.
QString decodeReplyLine(const QByteArray& lineWithoutLf) {
    QByteArray line = lineWithoutLf;
    if (line.endsWith('\r'))
        line.chop(1);
    return text::fromCp1251(line.mid(1)).left(255);
}

namespace {

// Bytes that arrive after a line feed stay in the buffer for the next call, so one reader must
// serve the whole connection; a second one would miss them.
class LineReader {
public:
    LineReader(QTcpSocket& socket, int timeoutMs) : socket_(socket), timeoutMs_(timeoutMs) {}

    // nullopt when the service closed the connection before the line was complete.
    std::optional<QByteArray> readLine() {
        // The deadline covers one whole line, so a service sending single bytes cannot extend it,
        // but each new line gets the full time again.
        const QDeadlineTimer deadline(timeoutMs_);
        for (;;) {
            const qsizetype lf = buffer_.indexOf('\n');
            if (lf >= 0) {
                QByteArray line = buffer_.left(lf);
                buffer_.remove(0, lf + 1);
                return line;
            }
            if (buffer_.size() > InformerClient::MaxLineLength)
                throw EInformerError(EInformerError::Kind::Reply,
                                     QStringLiteral("Информатор прислал слишком длинную строку ответа."));
            // Received bytes are taken before the state is checked, because a service may send its
            // last line and close at once. Text left without a line feed after the close is not
            // returned.
            if (socket_.bytesAvailable() > 0) {
                buffer_ += socket_.readAll();
                continue;
            }
            if (socket_.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            if (deadline.hasExpired())
                throw EInformerError(EInformerError::Kind::Reply,
                                     QStringLiteral("Информатор не ответил вовремя."));
            // The deadline can pass after the check above, so the wait is kept at 1 ms or more.
            if (!socket_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
                if (socket_.bytesAvailable() > 0)
                    continue;
                if (socket_.state() != QAbstractSocket::ConnectedState)
                    return std::nullopt;
                if (deadline.hasExpired())
                    throw EInformerError(EInformerError::Kind::Reply,
                                         QStringLiteral("Информатор не ответил вовремя."));
            }
        }
    }

private:
    QTcpSocket& socket_;
    int timeoutMs_;
    QByteArray buffer_;
};

void sendNumber(QTcpSocket& socket, int number, int timeoutMs) {
    // A failed write shows up as a missing reply line, which names what was asked for.
    socket.write(QByteArray::number(number) + "\r\n");
    socket.waitForBytesWritten(timeoutMs);
}

// The count covers complete lines only: a close after two of four reports 2 and appends the second
// line, the last thing the service said.
[[noreturn]] void incomplete(int got, int expected, const QString& lastLine) {
    QString msg =
        QStringLiteral("Информатор прислал неполный ответ (строк: %1 из %2).").arg(got).arg(expected);
    if (!lastLine.isEmpty())
        msg += QLatin1Char('\n') + lastLine;
    throw EInformerError(EInformerError::Kind::Reply, msg);
}

} // namespace

InformerClient::InformerClient(std::uint16_t port, int timeoutMs) : port_(port), timeoutMs_(timeoutMs) {}

// The second number is sent only after all four lines of the first answer are read and the flag is
// parsed. Connecting, two writes and five lines each have their own timeout, so a slow service can
// hold the caller for about eight times timeoutMs_.
InformerReply InformerClient::exchange(const QString& host, int serverSetNo, int offersSetNo) const {
    QTcpSocket socket;
    socket.connectToHost(host, port_);
    if (!socket.waitForConnected(timeoutMs_)) {
        qCWarning(lcInformer) << "informer at" << host << port_ << "not reachable:" << socket.errorString();
        throw EInformerError(EInformerError::Kind::Connect, QStringLiteral("Ошибка подключения к серверу!"));
    }
    LineReader reader(socket, timeoutMs_);

    sendNumber(socket, serverSetNo, timeoutMs_);
    QString lines[4];
    for (int i = 0; i < 4; ++i) {
        const auto line = reader.readLine();
        if (!line)
            incomplete(i, 4, i > 0 ? lines[i - 1] : QString());
        lines[i] = decodeReplyLine(*line);
    }
    InformerReply reply;
    reply.folderGlobal = lines[0];
    reply.user = lines[1];
    reply.password = lines[2];
    // The line has already lost its first byte here, so "+1" is parsed as "1".
    const auto flag = text::parseInteger(lines[3]);
    if (!flag)
        throw EInformerError(
            EInformerError::Kind::Reply,
            QStringLiteral("Информатор прислал неверный признак списка пользователей: «%1».").arg(lines[3]));
    // Any non-zero value closes the list; keeping only the low byte would open it for 256.
    reply.closedUserList = *flag != 0 ? 1 : 0;

    sendNumber(socket, offersSetNo, timeoutMs_);
    const auto offers = reader.readLine();
    if (!offers)
        throw EInformerError(
            EInformerError::Kind::Reply,
            QStringLiteral("Информатор не прислал папку базы заказов для набора %1.").arg(offersSetNo));
    reply.folderOffers = decodeReplyLine(*offers);
    socket.disconnectFromHost();
    // The password is left out of the log entry.
    qCInfo(lcInformer) << "informer" << host << "set" << serverSetNo << offersSetNo << "->" << reply.folderGlobal
                  << reply.folderOffers << "user" << reply.user;
    return reply;
}

} // namespace informer
