// Without these, the session could lose the server module it takes over at login or ask for
// access codes the installation never set.
#include "app/session.h"
#include "fakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Session, TakesOverTheServerModuleAndReadsTheAccessCodes) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    app::AccessCodes::store(reg, 2, QStringLiteral("c2"));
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
