// Without these, a window could open at a half-stored position or under another program's position.
#include "components/formplacement.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace components;

TEST(FormPlacement, StoresAndRestoresOnlyDesignedForms) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    FormPlacement p(&reg, QStringLiteral("ramoset"), QStringLiteral("TEnterSZ"));
    p.store(false, QPoint(10, 20));
    EXPECT_FALSE(reg.keyExists(FormPlacement::key(QStringLiteral("ramoset"), QStringLiteral("TEnterSZ"))));
    p.store(true, QPoint(10, 20));
    EXPECT_EQ(reg.readInteger(QStringLiteral("\\Software\\K\\Vov\\ramoset\\TEnterSZ"), QStringLiteral("X")),
              10);
    EXPECT_EQ(p.restore(true), QPoint(10, 20));
    EXPECT_FALSE(p.restore(false));
    FormPlacement other(&reg, QStringLiteral("ramoset_test"), QStringLiteral("TEnterSZ"));
    EXPECT_FALSE(other.restore(true));
}

TEST(FormPlacement, HalfStoredPositionIsNotUsed) {
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    reg.writeInteger(FormPlacement::key(QStringLiteral("ramoset"), QStringLiteral("TMrkFrm")),
                     QStringLiteral("X"), 5);
    FormPlacement p(&reg, QStringLiteral("ramoset"), QStringLiteral("TMrkFrm"));
    EXPECT_FALSE(p.restore(true));
}
