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

// Before, a window stored on a second monitor reopened off screen once that monitor was gone.
TEST(FormPlacement, APositionOnAMissingMonitorIsNotRestored) {
    const QList<QRect> oneScreen{QRect(0, 0, 1024, 768)};
    const QList<QRect> twoScreens{QRect(0, 0, 1024, 768), QRect(1024, 0, 1280, 1024)};
    const QSize size(300, 200);
    struct Case {
        QPoint at;
        QList<QRect> screens;
        std::optional<QPoint> placed;
    } cases[] = {
        {{100, 100}, oneScreen, QPoint(100, 100)},
        {{1500, 300}, twoScreens, QPoint(1500, 300)},
        {{1500, 300}, oneScreen, std::nullopt},  // the right monitor is gone
        {{-800, 100}, oneScreen, std::nullopt},  // left of every screen
        {{900, 700}, oneScreen, QPoint(724, 568)}, // sticks out: moved back inside
        {{1010, 100}, oneScreen, std::nullopt},   // no title bar left to grab
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x());
        EXPECT_EQ(components::placeOnScreens(c.at, c.screens, size), c.placed);
    }
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    FormPlacement p(&reg, QStringLiteral("ramoset"), QStringLiteral("TEnterSZ"));
    p.store(true, QPoint(1500, 300));
    EXPECT_EQ(p.restoreOnScreens(true, twoScreens, size), QPoint(1500, 300));
    EXPECT_FALSE(p.restoreOnScreens(true, oneScreen, size));
}

// Before, the report designer opened 1200×800 and the report preview 1000 pixels high on a 1024×768
// screen, with their right and bottom edges out of reach.
TEST(FormPlacement, AWindowIsShownNoLargerThanItsScreenAndInsideIt) {
    const QRect screen(0, 0, 1024, 740); // the area left beside a task bar
    const QRect second(1024, 0, 1280, 1024);
    struct Case {
        const char* what;
        QRect window;
        QSize minimum;
        QRect screen;
        QRect shown;
    } cases[] = {
        {"fits already", {100, 50, 600, 400}, {}, screen, {100, 50, 600, 400}},
        {"too wide and high", {0, 0, 1200, 800}, {}, screen, {0, 0, 1024, 740}},
        {"too high, centred above the top", {62, -130, 900, 1000}, {}, screen, {62, 0, 900, 740}},
        {"sticks out to the right", {900, 100, 300, 200}, {}, screen, {724, 100, 300, 200}},
        {"never below its minimum", {0, 0, 1200, 800}, {1100, 300}, screen, {0, 0, 1100, 740}},
        {"on the second screen", {1100, 0, 1200, 800}, {}, second, {1100, 0, 1200, 800}},
        {"too large for the second screen", {1100, 0, 1400, 1100}, {}, second, {1024, 0, 1280, 1024}},
        {"no screen known", {0, 0, 1200, 800}, {}, {}, {0, 0, 1200, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(components::fitOnScreen(c.window, c.minimum, c.screen), c.shown);
    }
}
