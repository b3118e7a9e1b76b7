// Without these, the session could lose the server module it takes over at login or ask for
// access codes the installation never set.
#include "app/session.h"
#include "base/errors.h"
#include "fakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Session, TakesOverTheServerModuleAndReadsTheAccessCodes) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    base::AccessCodes::store(reg, 2, QStringLiteral("c2"));
    FakePrompt prompt;
    auto db = std::make_unique<FakeDatabase>();
    FakeDatabase* raw = db.get();
    std::vector<int> gauge;
    app::LoginContext ctx;
    ctx.userName = QStringLiteral("IVANOV");
    {
        app::Session session(ctx, std::move(db), {prompt, reg, [&gauge](int v) { gauge.push_back(v); }});
        EXPECT_EQ(&session.server(), raw);
        EXPECT_EQ(session.RMSRV(), nullptr);
        EXPECT_EQ(session.context().userName, QStringLiteral("IVANOV"));
        ASSERT_FALSE(gauge.empty());
        EXPECT_EQ(gauge.back(), 100);
        EXPECT_TRUE(std::is_sorted(gauge.begin(), gauge.end()));

        prompt.typedPasswords = {QString(), QStringLiteral("c2")};
        EXPECT_TRUE(session.access().CheckAccess(2));
        EXPECT_EQ(prompt.passwordDialogs, 1);
        // Firm 0, slot 3 has no code: the empty text opens it.
        prompt.typedPasswords = {QString()};
        EXPECT_TRUE(session.access().CheckAccess(3));
    }
}

// Without the rights path a refused user was asked for a password like anyone else, and without
// the flags a granted slot 0 never reached the calculation, which then failed where it should warn.
TEST(Session, UserRightsDecideSlotsAndTheSlot0GrantReachesTheCalculation) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    base::UserRights::store(reg, QStringLiteral("PETROV"), 0, true);
    base::UserRights::store(reg, QStringLiteral("PETROV"), 1, false);
    base::UserRights::store(reg, QStringLiteral("IVANOV"), 0, false);
    FakePrompt prompt;
    app::LoginContext ctx;
    ctx.userName = QStringLiteral("PETROV");
    app::Session session(ctx, std::make_unique<FakeDatabase>(), {prompt, reg, {}});

    EXPECT_FALSE(session.calcFlags().accessSlot0Granted);
    EXPECT_TRUE(session.access().CheckAccess(0));
    EXPECT_EQ(prompt.passwordDialogs, 0);
    EXPECT_TRUE(session.calcFlags().accessSlot0Granted);
    try {
        session.access().CheckAccess(1);
        ADD_FAILURE() << "a refused right must end the action";
    } catch (const EMathError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Доступ закрыт!"));
    }
    EXPECT_EQ(prompt.passwordDialogs, 0);
    // A slot the rights do not name still asks for its password.
    prompt.typedPasswords = {QString()};
    EXPECT_TRUE(session.access().CheckAccess(2));
    EXPECT_EQ(prompt.passwordDialogs, 1);
}
