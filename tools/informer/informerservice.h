#pragma once
// The informer service: tells the program where the databases of a set are. One exchange per
// connection: a set number, four lines (global folder, user, password, closed-list flag), a
// second set number, one line (offers folder).

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <map>

class QTcpSocket;

namespace informer {

class InformerService : public QObject {
    Q_OBJECT
public:
    explicit InformerService(QString configPath, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }

    // A client that sends nothing for this long is dropped.
    void setIdleTimeoutMs(int ms) { idleTimeoutMs_ = ms; }

private:
    struct Connection {
        int stage = 0; // 0: waiting for the set number, 1: for the offers set number
        QByteArray buffer;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Connection& c, const QByteArray& request);
    void drop(QTcpSocket* socket);

    QString configPath_;
    QTcpServer server_;
    std::map<QTcpSocket*, Connection> connections_;
    int idleTimeoutMs_ = 30000;
};

} // namespace informer
