/*
 * Answers TCP clients that send set numbers, one per line. The first number gets the set's folder,
 * user, password and closed flag; the second gets a folder alone, and then the connection ends.
 * onNewConnection registers each socket, onReadyRead cuts its buffer into lines for answer, and
 * drop forgets it on disconnect. The stage in Connection tells answer which of the two requests it
 * is serving.
 */
#include "informer/informerservice.h"

#include "informer/informerconfig.h"
#include "platform/text/text.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInformer, "ramoset.informer")

namespace informer {

namespace {

constexpr int MaxRequestLength = 64;

// The program drops the first character of every line it reads.
QByteArray replyLine(const QString& value) {
    // A line break inside a value would add a line to the reply and shift the fields after it.
    QString v = value;
    v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return "+" + text::toCp1251(v) + "\r\n";
}

} // namespace

InformerService::InformerService(QString configPath, QObject* parent)
    : QObject(parent), configPath_(std::move(configPath)) {
    connect(&server_, &QTcpServer::newConnection, this, &InformerService::onNewConnection);
}

bool InformerService::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void InformerService::onNewConnection() {
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connections_[socket] = Connection{};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        // Nothing restarts this timer, so it limits the whole life of the connection, busy or not.
        // With the socket as context, it dies with the socket.
        QTimer::singleShot(idleTimeoutMs_, socket, [this, socket] {
            qCInfo(lcInformer) << "dropping idle client" << socket->peerAddress().toString();
            socket->disconnectFromHost();
        });
    }
}

// Runs inside the socket's own signal, hence deleteLater instead of delete; erase lets it happen
// once per socket.
void InformerService::drop(QTcpSocket* socket) {
    if (connections_.erase(socket))
        socket->deleteLater();
}

void InformerService::onReadyRead(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    Connection& c = it->second;
    c.buffer += socket->readAll();
    // A read may bring part of a line or several: "2\r\n3\r\n" is answered twice, while "2" waits
    // in the buffer.
    for (;;) {
        const qsizetype lf = c.buffer.indexOf('\n');
        if (lf < 0) {
            if (c.buffer.size() > MaxRequestLength) {
                qCWarning(lcInformer) << "request too long from" << socket->peerAddress().toString();
                socket->disconnectFromHost();
            }
            return;
        }
        QByteArray request = c.buffer.left(lf);
        c.buffer.remove(0, lf + 1);
        if (request.endsWith('\r'))
            request.chop(1);
        answer(socket, c, request);
        // Closing the socket can run drop at once, which erases the entry c refers to, so c must
        // not be touched after this. The socket itself still exists, since its deletion is
        // deferred.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void InformerService::answer(QTcpSocket* socket, Connection& c, const QByteArray& request) {
    const QString peer = socket->peerAddress().toString();
    const auto setNo = text::parseInteger(QString::fromLatin1(request));
    if (!setNo || *setNo < 0 || *setNo > 1'000'000 || c.stage > 1) {
        qCWarning(lcInformer) << "bad request from" << peer << request.left(MaxRequestLength);
        socket->disconnectFromHost();
        return;
    }
    // Read at every request, so that an edited file takes effect without a restart.
    QString error;
    const auto config = InformerConfig::load(configPath_, &error);
    // set points into config, which therefore has to live until the reply is built. A failed load
    // leaves set null and is handled like an unknown set.
    const DatabaseSet* set = config ? config->find(int(*setNo)) : nullptr;
    if (!config)
        qCWarning(lcInformer) << "configuration:" << error;

    if (c.stage == 0) {
        if (!set) {
            qCWarning(lcInformer) << "request from" << peer << "for unknown set" << *setNo;
            socket->write(replyLine(QStringLiteral("На сервере не настроен набор баз %1.").arg(*setNo)));
            socket->disconnectFromHost();
            return;
        }
        // The password is kept out of the log.
        qCInfo(lcInformer).noquote() << "request from" << peer << "set" << *setNo << "folder" << set->folder
                                     << "user" << set->user << "closed" << set->closed;
        // The lines carry no names, so their order alone tells the fields apart.
        socket->write(replyLine(set->folder) + replyLine(set->user) + replyLine(set->password) +
                      replyLine(set->closed));
        c.stage = 1;
        return;
    }
    if (!set) {
        // The program takes any single line here as the folder, so an unknown set gets none.
        qCWarning(lcInformer) << "request from" << peer << "for unknown offers set" << *setNo;
        socket->disconnectFromHost();
        return;
    }
    qCInfo(lcInformer).noquote() << "request from" << peer << "offers set" << *setNo << "folder"
                                 << set->folder;
    socket->write(replyLine(set->folder));
    // Set before disconnecting, because c may be gone afterwards. disconnectFromHost still sends
    // the data already written.
    c.stage = 2;
    socket->disconnectFromHost();
}

} // namespace informer
