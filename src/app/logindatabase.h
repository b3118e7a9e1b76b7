#pragma once
// What the login window needs of the server data module: where the databases are, which
// account opens them, and the check of a user against the users table.

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace data {
class TRMSRV;
}

namespace app {

struct ConnectionTarget {
    QString hostPrefix;   // database server host; empty opens the files by path alone
    QString folderGlobal; // with its trailing separator
    QString folderOffers;
    QString user;
    QString password;
    std::uint8_t closedUserList = 0;
};

// A user name that can never log in (it could not be part of a file name); the message is shown
// as it is and the attempt ends without touching a database.
class EUserNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoginDatabase {
public:
    virtual ~LoginDatabase() = default;
    virtual void setTarget(const ConnectionTarget& target) = 0;
    // True when the user is accepted. A database failure throws an exception whose what() is
    // the database's own text (UTF-8).
    virtual bool login(const QString& userName, const QString& password) = 0;
    // The server data module behind this login, when there is one.
    virtual data::TRMSRV* serverModule() { return nullptr; }
};

} // namespace app
