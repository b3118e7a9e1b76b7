// The login through the server data module.
#include "app/serverlogin.h"

#include "data/trmsrv.h"

namespace app {

ServerModuleLogin::ServerModuleLogin() : module_(std::make_unique<data::TRMSRV>()) {}

ServerModuleLogin::ServerModuleLogin(std::unique_ptr<data::TRMSRV> module) : module_(std::move(module)) {}

ServerModuleLogin::~ServerModuleLogin() = default;

void ServerModuleLogin::setTarget(const ConnectionTarget& target) {
    module_->DbHostPrefix = target.hostPrefix;
    module_->DbFolderGlobal = target.folderGlobal;
    module_->DbFolderOffers = target.folderOffers;
    module_->DbUser = target.user;
    module_->DbPassword = target.password;
    module_->ClosedUserList = target.closedUserList != 0;
}

bool ServerModuleLogin::login(const QString& userName, const QString& password) {
    if (!userName.isEmpty() && !data::TRMSRV::isValidUserName(userName))
        throw EUserNameError(QStringLiteral("Недопустимое имя пользователя: %1\nИмя может содержать только "
                                            "буквы, цифры и знак «_», не больше 60 знаков.")
                                 .arg(userName)
                                 .toStdString());
    return module_->Login(userName, password) == 0;
}

} // namespace app
