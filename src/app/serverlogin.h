#pragma once
// The login window's view of the server data module.

#include "app/logindatabase.h"

#include <memory>

namespace app {

class ServerModuleLogin : public LoginDatabase {
public:
    ServerModuleLogin();
    explicit ServerModuleLogin(std::unique_ptr<data::TRMSRV> module);
    ~ServerModuleLogin() override;

    void setTarget(const ConnectionTarget& target) override;
    bool login(const QString& userName, const QString& password) override;
    data::TRMSRV* serverModule() override { return module_.get(); }

private:
    std::unique_ptr<data::TRMSRV> module_;
};

} // namespace app
