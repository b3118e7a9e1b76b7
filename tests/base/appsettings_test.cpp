// Without these the main window could read the wrong registry key, keep the older key forever,
// lose the waybill text or number, or let an unreadable value break the rest of the settings.
#include "base/appsettings.h"
#include "platform/settings/registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test runs settings through a load and save cycle against a registry kept in an ini file
// inside a temporary directory, so nothing outlives the test. GoogleTest builds a new fixture for
// each test, so the tests share no stored values. Most write raw texts under the current or older
// key, load them into a settings object and check its fields. Where a save follows, they check the
// stored names or load again into a second object.
class AppSettingsTest : public ::testing::Test {
protected:
    // Must stay declared before the registry: members are initialised in declaration order and the
    // registry's path comes from this directory. Destruction runs in reverse, so the registry goes
    // before its directory is removed.
    QTemporaryDir dir;
    settings::Registry registry{dir.filePath(QStringLiteral("registry.ini"))};
    const int client = 7;
    QString current() const { return base::appSettingsKey(client); }
    QString older() const { return base::olderAppSettingsKey(client); }
};

// The keys are spelled out here because the other tests get them from the same two functions and
// would still pass if a key name changed.
TEST_F(AppSettingsTest, KeysCarryTheClientNumber) {
    EXPECT_EQ(current(), "\\Software\\K\\Ramoset_1_7");
    EXPECT_EQ(older(), "\\Software\\K\\Ramoset7");
}

TEST_F(AppSettingsTest, AFirstStartKeepsDefaultsAndTheFirstSaveWritesEveryValue) {
    base::AppSettings s;
    s.owntel = "kept";
    base::LoadParams(s, registry, client, 1);
    // A text with no stored value keeps what the caller had put in it, unlike Telef, which a load
    // clears.
    EXPECT_EQ(s.owntel, "kept");
    EXPECT_EQ(s.NoBill, "0");
    EXPECT_EQ(s.nonakl, "0");
    EXPECT_EQ(s.ColCountInOffers, 3);
    // The last argument of the load picks the second currency's defaults: 1 gives "$" and USD
    // here, 2 gives "грн." and UAH in the last test.
    EXPECT_EQ(s.DSVALStr, "$");
    EXPECT_EQ(s.DSDSC, "USD");
    // Loading only reads; the key must not appear until the first save.
    EXPECT_FALSE(registry.keyExists(current()));
    base::SaveParams(s, registry, client);
    const QStringList names = registry.valueNames(current());
    // The lookup is case-sensitive, so these are the exact spellings a save must write. GR1, GR6,
    // GI1 and GI6 stand for the ends of the two groups of six.
    for (const char* n : {"owntel",
                          "Telef",
                          "Rules",
                          "Remark",
                          "NoNakl",
                          "NoText",
                          "NoBill",
                          "Kurs",
                          "MultKurs",
                          "SVALStr",
                          "DKurs",
                          "DMultKurs",
                          "DSVALStr",
                          "DSDSC",
                          "Manager",
                          "Construct",
                          "FltFld",
                          "FltVle",
                          "ColCountInOffers",
                          "VertI",
                          "ViewByReady",
                          "StartFromCurrent",
                          "ShowPDays",
                          "ViewQTY",
                          "GR1",
                          "GR6",
                          "GI1",
                          "GI6"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(names.contains(QString::fromLatin1(n)));
    }
}

TEST_F(AppSettingsTest, TheOlderKeyIsReadFirstAndRemovedOnSave) {
    registry.writeString(older(), "Telef", "old phone");
    registry.writeString(older(), "GR2", "5");
    registry.writeString(current(), "Telef", "new phone");
    registry.writeString(current(), "GR2", "9");
    base::AppSettings s;
    base::LoadParams(s, registry, client, 0);
    EXPECT_EQ(s.Telef, "old phone");
    // Array positions start at zero while value names start at one, so GR2 lands in element 1. The
    // older key's 5 wins over the current key's 9.
    EXPECT_EQ(s.GroupDiscounts[1], 5);
    base::SaveParams(s, registry, client);
    EXPECT_FALSE(registry.keyExists(older()));
    base::AppSettings again;
    // With the older key gone, this fresh object can only get its values from the current key,
    // which proves the save carried them over before the removal.
    base::LoadParams(again, registry, client, 0);
    EXPECT_EQ(again.Telef, "old phone");
    EXPECT_EQ(again.GroupDiscounts[1], 5);
}

TEST_F(AppSettingsTest, UnusableTextsTakeTheirFallbacks) {
    struct Case {
        const char* name;
        const char* text;
        std::function<bool(const base::AppSettings&)> check;
    };
    // An out-of-range number and an unreadable one fall back differently: a column count of 7
    // becomes 2, while "abc" becomes 3. A decimal comma is accepted, so "27,5" reads as 27.5.
    const Case cases[] = {
        {"ColCountInOffers", "7", [](const auto& s) { return s.ColCountInOffers == 2; }},
        {"ColCountInOffers", "abc", [](const auto& s) { return s.ColCountInOffers == 3; }},
        {"ColCountInOffers", "4", [](const auto& s) { return s.ColCountInOffers == 4; }},
        {"Kurs", "abc", [](const auto& s) { return s.Kurs == 1.0; }},
        {"Kurs", "27,5", [](const auto& s) { return s.Kurs == 27.5; }},
        {"DKurs", "x", [](const auto& s) { return s.DKurs == 1.0; }},
        {"MultKurs", "x", [](const auto& s) { return s.MultKurs == 1; }},
        {"VertI", "1", [](const auto& s) { return s.VertI; }},
        {"VertI", "0", [](const auto& s) { return !s.VertI; }},
        {"GR3", "x", [](const auto& s) { return s.GroupDiscounts[2] == 0 && s.GroupMarkups[0] == 4; }},
        {"NoBill", "", [](const auto& s) { return s.NoBill == "0"; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.name) + "=" + k.text);
        // Both keys are emptied so that a value from the previous case cannot decide this one.
        registry.deleteKey(older());
        registry.deleteKey(current());
        // A readable markup stands beside the tested value; the GR3 case checks that it still
        // loads as 4 although the discount is unreadable.
        registry.writeString(current(), "GI1", "4");
        registry.writeString(current(), k.name, k.text);
        base::AppSettings s;
        // Starting from 9 shows that the fallback of 1.0 is assigned by the load and not just left
        // over from the object's initial state.
        s.Kurs = 9.0;
        base::LoadParams(s, registry, client, 0);
        EXPECT_TRUE(k.check(s));
    }
}

TEST_F(AppSettingsTest, EveryValueSurvivesARoundTrip) {
    base::AppSettings s;
    s.owntel = "tel";
    s.Telef = "t";
    s.Rules = "r";
    s.remark = "rem";
    s.NoBill = "12";
    s.nonakl = "34";
    s.notext = "waybill text";
    s.Kurs = 41.25;
    // Zero differs from the fallback of 1 used for unreadable text, so a value lost on the way
    // would show.
    s.MultKurs = 0;
    s.SVALStr = "грн";
    s.DKurs = 0.5;
    s.DMultKurs = 0;
    s.DSVALStr = "€";
    s.DSDSC = "EURO";
    s.VertI = true;
    s.Manager = "Иванов";
    s.Construct = "Петров";
    s.FltFld = "f";
    s.FltVle = "v";
    s.ColCountInOffers = 4;
    s.ViewByReady = 1;
    s.ShowPDays = 14;
    s.ViewQTY = 2;
    s.StartFromCurrent = 1;
    // One group rises and the other falls, so swapped groups or shifted positions would fail the
    // comparison.
    s.GroupDiscounts = {1, 2, 3, 4, 5, 6};
    s.GroupMarkups = {6, 5, 4, 3, 2, 1};
    base::SaveParams(s, registry, client);
    base::AppSettings r;
    // Loading with 2 would give "грн." and UAH by default, so the stored "€" and EURO must
    // override the defaults.
    base::LoadParams(r, registry, client, 2);
    EXPECT_EQ(r.owntel, s.owntel);
    EXPECT_EQ(r.Telef, s.Telef);
    EXPECT_EQ(r.Rules, s.Rules);
    EXPECT_EQ(r.remark, s.remark);
    EXPECT_EQ(r.NoBill, s.NoBill);
    EXPECT_EQ(r.nonakl, s.nonakl);
    EXPECT_EQ(r.notext, s.notext);
    EXPECT_DOUBLE_EQ(r.Kurs, s.Kurs);
    EXPECT_EQ(r.MultKurs, s.MultKurs);
    EXPECT_EQ(r.SVALStr, s.SVALStr);
    EXPECT_DOUBLE_EQ(r.DKurs, s.DKurs);
    EXPECT_EQ(r.DMultKurs, s.DMultKurs);
    EXPECT_EQ(r.DSVALStr, s.DSVALStr);
    EXPECT_EQ(r.DSDSC, s.DSDSC);
    EXPECT_EQ(r.VertI, s.VertI);
    EXPECT_EQ(r.Manager, s.Manager);
    EXPECT_EQ(r.Construct, s.Construct);
    EXPECT_EQ(r.FltFld, s.FltFld);
    EXPECT_EQ(r.FltVle, s.FltVle);
    EXPECT_EQ(r.ColCountInOffers, s.ColCountInOffers);
    EXPECT_EQ(r.ViewByReady, s.ViewByReady);
    EXPECT_EQ(r.ShowPDays, s.ShowPDays);
    EXPECT_EQ(r.ViewQTY, s.ViewQTY);
    EXPECT_EQ(r.StartFromCurrent, s.StartFromCurrent);
    EXPECT_EQ(r.GroupDiscounts, s.GroupDiscounts);
    EXPECT_EQ(r.GroupMarkups, s.GroupMarkups);
}

TEST_F(AppSettingsTest, ValueNamesMatchWithoutRegardToCase) {
    // Older versions wrote "Remark", "NoNakl" and "NoText" while reading the lower-case names.
    registry.writeString(current(), "Remark", "note");
    registry.writeString(current(), "NoNakl", "15");
    registry.writeString(current(), "NoText", "text");
    registry.writeString(current(), "KURS", "3");
    base::AppSettings s;
    base::LoadParams(s, registry, client, 0);
    EXPECT_EQ(s.remark, "note");
    EXPECT_EQ(s.nonakl, "15");
    EXPECT_EQ(s.notext, "text");
    EXPECT_EQ(s.Kurs, 3.0);
    base::SaveParams(s, registry, client);
    // This list search is case-sensitive, so it shows that the save replaced the "KURS" spelling
    // instead of leaving it in place.
    EXPECT_FALSE(registry.valueNames(current()).contains("KURS"));
    EXPECT_TRUE(registry.valueNames(current()).contains("Kurs"));
}

// The object is deliberately dirty and neither key exists, so each checked field must be reset by
// the load itself: 8 becomes 0, 3.0 becomes 1.0 and 4 columns become 3.
TEST_F(AppSettingsTest, LoadResetsTheValuesThatAreNotCarriedOver) {
    base::AppSettings s;
    s.Telef = "left over";
    s.GroupDiscounts[0] = 8;
    s.DKurs = 3.0;
    s.ColCountInOffers = 4;
    base::LoadParams(s, registry, client, 2);
    EXPECT_TRUE(s.Telef.isEmpty());
    EXPECT_EQ(s.GroupDiscounts[0], 0);
    EXPECT_EQ(s.DKurs, 1.0);
    EXPECT_EQ(s.ColCountInOffers, 3);
    EXPECT_EQ(s.DSVALStr, "грн.");
    EXPECT_EQ(s.DSDSC, "UAH");
}

} // namespace
