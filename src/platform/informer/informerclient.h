#pragma once
// The client side of the informer exchange: asks the informer service on the database server
// where the folders of a database set are and which database account to use.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace informer {

inline constexpr std::uint16_t InformerPort = 2321;

struct InformerReply {
    QString folderGlobal; // global and store databases
    QString user;
    QString password;
    std::uint8_t closedUserList = 0; // non-zero: unknown users are not added
    QString folderOffers;            // offers database and the users' models databases
};

class EInformerError : public std::runtime_error {
public:
    enum class Kind { Connect, Reply };
    EInformerError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }
    QString message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

// One reply line as the service writes it: the first character is the service's own and is
// dropped, a CR before the LF is dropped, and at most 255 characters are kept.
QString decodeReplyLine(const QByteArray& lineWithoutLf);

class InformerClient {
public:
    explicit InformerClient(std::uint16_t port = InformerPort, int timeoutMs = 10000);

    // Throws EInformerError: Kind::Connect when the service cannot be reached,
    // Kind::Reply when its answer is broken, late or incomplete.
    InformerReply exchange(const QString& host, int serverSetNo, int offersSetNo) const;

    // Longer reply lines are refused rather than cut.
    static constexpr int MaxLineLength = 16384;

private:
    std::uint16_t port_;
    int timeoutMs_;
};

} // namespace informer
