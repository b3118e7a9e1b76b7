// Without these, login values written under a Windows key path would land somewhere no reader looks.
#include "platform/settings/registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("registry.ini")); }
};

TEST_F(RegistryTest, ValuesSurviveReopeningUnderTheSameKeyPath) {
    {
        settings::Registry reg(path());
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName"),
                        QStringLiteral("ИВАНОВ"));
        reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers"),
                        QStringLiteral("a;b,c;"));
        reg.writeInteger(QStringLiteral("\\Software\\K\\Vov\\Grid"), QStringLiteral("Width"), -12);
        ASSERT_TRUE(reg.flush());
    }
    settings::Registry reg(path());
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName")),
              QStringLiteral("ИВАНОВ"));
    // A comma inside a text must not turn it into a list.
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UsedServers")),
              QStringLiteral("a;b,c;"));
    EXPECT_EQ(reg.readInteger(QStringLiteral("\\Software\\K\\Vov\\Grid"), QStringLiteral("Width")), -12);
    // Both spellings of the path reach the same key.
    EXPECT_EQ(reg.readInteger(QStringLiteral("Software\\K\\Vov\\Grid\\"), QStringLiteral("Width")), -12);
    EXPECT_EQ(reg.subkeyNames(QStringLiteral("\\Software\\K")), (QStringList{"Ramoset", "Vov"}));
}

// A key path is its pieces between backslashes, empty ones dropped, so that every spelling of a
// path (doubled, leading or trailing backslashes) reaches the same group.
TEST(RegistryKeyPath, GroupIsThePiecesBetweenBackslashes) {
    const struct {
        const char* path;
        const char* group;
    } cases[] = {
        {"\\Software\\K\\Ramoset", "Software/K/Ramoset"},
        {"Software\\K\\", "Software/K"},
        {"\\\\a\\\\\\b\\", "a/b"},
        {"a", "a"},
        {"\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(settings::groupOf(QString::fromLatin1(c.path)), QString::fromLatin1(c.group));
    }
}

TEST_F(RegistryTest, ValuesOutsideAnyGroupAndUnderDoubledBackslashes) {
    settings::Registry reg(path());
    reg.writeString(QStringLiteral("\\"), QStringLiteral("Top"), QStringLiteral("1"));
    reg.writeString(QStringLiteral("\\Software\\\\K\\"), QStringLiteral("Deep"), QStringLiteral("2"));
    EXPECT_EQ(reg.readString(QString(), QStringLiteral("Top")), QStringLiteral("1"));
    EXPECT_EQ(reg.readString(QStringLiteral("Software\\K"), QStringLiteral("Deep")), QStringLiteral("2"));
    EXPECT_FALSE(reg.readString(QStringLiteral("Software"), QStringLiteral("Deep")).has_value());
}

// Before, a run of many windows rewrote the file once per window, each saving the same values.
TEST_F(RegistryTest, AHeldFlushWritesOnlyWhenReleased) {
    const QString key = QStringLiteral("\\Software\\K\\Ramoset_1_0");
    // The file itself: registries of one process share what they have not written yet.
    const auto onDisk = [this] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("R1=5");
    };
    settings::Registry reg(path());
    reg.holdFlush();
    reg.writeString(key, QStringLiteral("R1"), QStringLiteral("5"));
    EXPECT_TRUE(reg.flush());
    EXPECT_FALSE(onDisk()); // not yet written
    EXPECT_EQ(reg.readString(key, QStringLiteral("R1")), QStringLiteral("5"));
    ASSERT_TRUE(reg.releaseFlush());
    EXPECT_TRUE(onDisk());

    // Writing the same value again is harmless; another value goes out at the next flush.
    reg.writeInteger(key, QStringLiteral("R1"), 5);
    EXPECT_EQ(reg.readInteger(key, QStringLiteral("R1")), 5);
    reg.writeString(key, QStringLiteral("R2"), QStringLiteral("7"));
    ASSERT_TRUE(reg.flush());
    EXPECT_EQ(settings::Registry(path()).readString(key, QStringLiteral("R2")), QStringLiteral("7"));
}

TEST_F(RegistryTest, MissingKeysAndBadIntegersReadAsAbsent) {
    settings::Registry reg(path());
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset")));
    EXPECT_FALSE(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("UserName")));
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("IgnorBuffer"),
                    QStringLiteral("x1"));
    EXPECT_TRUE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset")));
    EXPECT_FALSE(reg.readInteger(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("IgnorBuffer")));
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsValuesAndSubkeysOnly) {
    settings::Registry reg(path());
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset4"), QStringLiteral("A"), QStringLiteral("1"));
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset4\\Sub"), QStringLiteral("B"), QStringLiteral("2"));
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("A"), QStringLiteral("3"));
    reg.deleteKey(QStringLiteral("\\Software\\K\\Ramoset4"));
    EXPECT_FALSE(reg.keyExists(QStringLiteral("\\Software\\K\\Ramoset4")));
    EXPECT_EQ(reg.readString(QStringLiteral("\\Software\\K\\Ramoset"), QStringLiteral("A")),
              QStringLiteral("3"));
}

} // namespace
