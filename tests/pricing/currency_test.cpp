// Currency settings: rates lost between runs, the older key ignored after an upgrade, a typed
// "8,5" refused, or a rate change without its audit row would each cost a firm real money.
#include "pricing/currencysettings.h"
#include "platform/settings/registry.h"

#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pricing;

namespace {

class RecordingPrompt : public base::Prompt {
public:
    QStringList errors;
    void info(const QString&) override {}
    void warning(const QString&) override {}
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

class CurrencyTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    settings::Registry reg{dir.filePath(QStringLiteral("registry.ini"))};
};

} // namespace

TEST_F(CurrencyTest, StoredAndReadBack) {
    CurrencySettings s{QStringLiteral("$"),   41.25, false, QStringLiteral("€"), 44.5, true,
                       QStringLiteral("евро")};
    SaveCurrencySettings(reg, 68, s);
    CurrencySettings back;
    LoadCurrencySettings(reg, 68, back);
    EXPECT_EQ(back, s);
}

TEST_F(CurrencyTest, OlderKeyIsReadOnlyWithoutTheNewerOne) {
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset68"), QStringLiteral("Kurs"),
                    QStringLiteral("8,5"));
    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset68"), QStringLiteral("SVALStr"),
                    QStringLiteral("грн"));
    CurrencySettings s;
    LoadCurrencySettings(reg, 68, s);
    EXPECT_EQ(s.Kurs, 8.5);
    EXPECT_EQ(s.SVALStr, QStringLiteral("грн"));

    reg.writeString(QStringLiteral("\\Software\\K\\Ramoset_1_68"), QStringLiteral("Kurs"),
                    QStringLiteral("9"));
    CurrencySettings t;
    LoadCurrencySettings(reg, 68, t);
    EXPECT_EQ(t.Kurs, 9);
    EXPECT_EQ(t.SVALStr, QString()); // the older key is not mixed in
}

TEST_F(CurrencyTest, BadStoredValuesLoadAsDefaults) {
    const QString key = QStringLiteral("\\Software\\K\\Ramoset_1_68");
    reg.writeString(key, QStringLiteral("Kurs"), QStringLiteral("x"));
    reg.writeString(key, QStringLiteral("MultKurs"), QStringLiteral("y"));
    reg.writeString(key, QStringLiteral("DKurs"), QString());
    CurrencySettings s;
    s.Kurs = 5;
    s.MultKurs = false;
    s.DKurs = 7;
    LoadCurrencySettings(reg, 68, s);
    EXPECT_EQ(s.Kurs, 1.0);
    EXPECT_TRUE(s.MultKurs);
    EXPECT_EQ(s.DKurs, 7); // empty: kept
}

TEST(CurrencyDialog, OkFormatsStoresAndAudits) {
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()}) {
        const QLocale saved;
        QLocale::setDefault(locale);
        const QString sep = QLocale().decimalPoint();
        SCOPED_TRACE(sep.toStdString());
        RecordingPrompt prompt;
        std::vector<RateAudit> audits;
        int stored = 0, invalidated = 0;
        CurrencySettings c;
        c.DKurs = 40;
        CostRates rates{1, 2, 3, 4, 5, 6, 7, 8, 9};
        CurrencyDialogState d(c, rates, true,
                              {prompt, [&](const RateAudit& a) { audits.push_back(a); },
                               [&](const CostRates&) { ++stored; }, [&] { ++invalidated; }});
        d.Edit1 = QStringLiteral("8,5");
        d.RadioButton1 = false;
        d.Edit3 = QStringLiteral("0.1234567");
        d.costEdits[5] = QStringLiteral("6.5"); // only among 4..9: no cost audit
        EXPECT_TRUE(d.BitBtn1Click());
        EXPECT_EQ(c.Kurs, 8.5);
        EXPECT_FALSE(c.MultKurs);
        EXPECT_EQ(d.Edit1, QStringLiteral("8") + sep + QStringLiteral("50"));
        EXPECT_EQ(d.Edit3, QStringLiteral("0") + sep + QStringLiteral("123457"));
        ASSERT_EQ(audits.size(), 1u); // the offer rate, always
        EXPECT_EQ(audits[0].oldText, QStringLiteral("40"));
        EXPECT_EQ(audits[0].newText, QStringLiteral("0.123457"));
        EXPECT_EQ(rates[5], 6.5);
        EXPECT_EQ(stored, 1);
        EXPECT_EQ(invalidated, 1);

        d.costEdits[0] = QStringLiteral("27,1");
        EXPECT_TRUE(d.BitBtn1Click());
        ASSERT_EQ(audits.size(), 3u);
        EXPECT_EQ(audits[2].newText, QStringLiteral("27.1 2 3 4 5 6.5 7 8 9"));
        EXPECT_EQ(audits[2].oldText, QStringLiteral("1 2 3 4 5 6.5 7 8 9"));
        QLocale::setDefault(saved);
    }
}

TEST(CurrencyDialog, ABadRateKeepsItsValueAndTheOtherSteps) {
    RecordingPrompt prompt;
    CurrencySettings c;
    c.Kurs = 3;
    CostRates rates{};
    CurrencyDialogState d(c, rates, false, {prompt, {}, {}, {}});
    d.Edit1 = QStringLiteral("abc");
    d.Edit3 = QStringLiteral("2.5");
    d.costEdits[8] = QStringLiteral("??");
    EXPECT_FALSE(d.BitBtn1Click());
    EXPECT_EQ(c.Kurs, 3);
    EXPECT_EQ(c.DKurs, 2.5);
    EXPECT_EQ(prompt.errors, (QStringList{QStringLiteral("Неверный курс!"),
                                          QStringLiteral("Неверный курс валют для расчета стоимости!")}));
}
