// Without these, a protected action could open without its code, or a grant outlive a later request.
#include "base/accesscheck.h"
#include "app/fakes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AccessCheckTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("r.ini"))};
    FakePrompt prompt;
};

TEST_F(AccessCheckTest, AGrantIsAskedOnceAndWithdrawnByAnotherRequest) {
    base::AccessCodes::store(reg, 41, QStringLiteral("k41"));
    base::AccessCodes::store(reg, 42, QStringLiteral("k42"));
    base::AccessCheck access(prompt, base::AccessCodes::load(reg), 4);

    prompt.typedPasswords = {QStringLiteral("k41")};
    EXPECT_TRUE(access.CheckAccess(1));
    EXPECT_TRUE(access.CheckAccess(1));
    EXPECT_EQ(prompt.passwordDialogs, 1);

    prompt.typedPasswords = {QStringLiteral("k42")};
    EXPECT_TRUE(access.CheckAccess(2));
    EXPECT_FALSE(access.granted(1));
    prompt.typedPasswords = {QStringLiteral("<esc>")};
    EXPECT_FALSE(access.CheckAccess(1));
    EXPECT_EQ(prompt.passwordDialogs, 3);
    // Giving up withdraws the other grant too.
    EXPECT_FALSE(access.granted(2));
    EXPECT_EQ(prompt.requests.back().caption, QStringLiteral("Введите пароль"));
    EXPECT_EQ(prompt.requests.back().tag, 41);
}

TEST_F(AccessCheckTest, WrongTextsKeepTheDialogOpenUntilTheRightOne) {
    base::AccessCodes::store(reg, 3, QStringLiteral("abc12"));
    base::AccessCheck access(prompt, base::AccessCodes::load(reg), 0);
    prompt.typedPasswords = {QStringLiteral(""), QStringLiteral("ABC12"), QStringLiteral("abc12")};
    EXPECT_TRUE(access.CheckAccess(3, QStringLiteral("Редактор отчета")));
    EXPECT_TRUE(prompt.typedPasswords.empty());
    EXPECT_EQ(prompt.requests.back().prompt, QStringLiteral("Редактор отчета"));
}

TEST_F(AccessCheckTest, CallersPasswordIsComparedExactly) {
    base::AccessCheck access(prompt, base::AccessCodes::defaults(), 1);
    struct Case {
        const char16_t* typed;
        bool granted;
    } cases[] = {{u"Pass", true}, {u"pass", false}, {u"", false}, {u"Pass ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.typed).toStdString());
        access.AccessGrantedFlags().fill(0);
        prompt.typedPasswords = {QString::fromUtf16(c.typed)};
        EXPECT_EQ(access.CheckAccess(0, {}, QStringLiteral("Pass")), c.granted);
    }
}

TEST_F(AccessCheckTest, WithoutACodeOnlyTheEmptyTextOpens) {
    base::AccessCheck access(prompt, base::AccessCodes::load(reg), 2);
    prompt.typedPasswords = {QStringLiteral("x")};
    EXPECT_FALSE(access.CheckAccess(4));
    prompt.typedPasswords = {QString()};
    EXPECT_TRUE(access.CheckAccess(4));
}

TEST_F(AccessCheckTest, CodesAreStoredAsDigestsAndAnUnreadableEntryOpensNothing) {
    base::AccessCodes::store(reg, 43, QStringLiteral("secret7"));
    const auto stored = reg.readString(base::AccessCodes::Key, QStringLiteral("43"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->contains(QStringLiteral("secret7")));
    // A code written by hand in clear is not trusted as a code, nor does it open with an empty text.
    reg.writeString(base::AccessCodes::Key, QStringLiteral("44"), QStringLiteral("plain"));
    const auto codes = base::AccessCodes::load(reg);
    EXPECT_TRUE(codes.accepts(43, QStringLiteral("secret7")));
    EXPECT_FALSE(codes.accepts(43, QStringLiteral("secret")));
    EXPECT_FALSE(codes.accepts(44, QStringLiteral("plain")));
    EXPECT_FALSE(codes.accepts(44, QString()));
    base::AccessCodes::store(reg, 43, QString());
    EXPECT_FALSE(base::AccessCodes::load(reg).hasCode(43));
}

TEST_F(AccessCheckTest, SlotsOutsideTheTableAreRefusedWithoutAsking) {
    base::AccessCheck access(prompt, base::AccessCodes::defaults(), 0);
    prompt.typedPasswords = {QString()};
    EXPECT_FALSE(access.CheckAccess(11));
    EXPECT_FALSE(access.CheckAccess(-1));
    EXPECT_EQ(prompt.passwordDialogs, 0);
}

} // namespace
