// Without these, the login values would be stored under names the next start does not read.
#include "app/loginsettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// An entry counts only when a semicolon follows it, so "a;LOCALHOST;b;tail" gives a and b, while
// "tail" is dropped. The comparison with localhost ignores case. A user name that was never
// written comes back unset.
TEST(LoginSettings, UsedServersSkipLocalhostAndTextAfterTheLastSemicolon) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    reg.writeString(app::LoginKey, QStringLiteral("UsedServers"), QStringLiteral("a;LOCALHOST;b;tail"));
    const auto s = app::loadStoredLogin(reg);
    ASSERT_TRUE(s.usedServers);
    EXPECT_EQ(*s.usedServers, (QStringList{"a", "b"}));
    EXPECT_FALSE(s.userName);
}

TEST(LoginSettings, SavedValuesReadBackAndThePasswordIsNeverStored) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.ini"));
    {
        // The block ends the first registry object, so the checks below read what reached the file
        // and not values kept in memory.
        settings::Registry reg(path);
        app::saveStoredLogin(reg, QStringLiteral("ИВАНОВ"), QStringLiteral("srv:2"), true,
                             QStringList{"srv:2", "localhost"});
    }
    settings::Registry reg(path);
    EXPECT_EQ(reg.readString(app::LoginKey, QStringLiteral("UsedServers")),
              QStringLiteral("srv:2;localhost;"));
    EXPECT_EQ(reg.readString(app::LoginKey, QStringLiteral("IgnorBuffer")), QStringLiteral("1"));
    // The complete list of names is compared, so a stored password would show up here as a fifth
    // value.
    EXPECT_EQ(reg.valueNames(app::LoginKey),
              (QStringList{"IgnorBuffer", "ServerName_d", "UsedServers", "UserName"}));
    const auto s = app::loadStoredLogin(reg);
    EXPECT_EQ(s.userName, QStringLiteral("ИВАНОВ"));
    EXPECT_EQ(s.serverName, QStringLiteral("srv:2"));
    EXPECT_EQ(s.ignoreBuffer, true);
}

TEST(LoginSettings, LocalAdminPasswordHasItsDefaultUntilSet) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    // Both reads use the same registry object, so the second also shows that the default is not
    // kept once a value has been written.
    EXPECT_EQ(app::localAdminPassword(reg), QStringLiteral("masterkey"));
    reg.writeString(app::LoginKey, QStringLiteral("LocalAdminPassword"), QStringLiteral("other"));
    EXPECT_EQ(app::localAdminPassword(reg), QStringLiteral("other"));
}
