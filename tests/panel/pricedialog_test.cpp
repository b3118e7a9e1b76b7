// The price dialog: a row left showing without its inputs, mounting defaults from the wrong half of
// MONT, or a second-currency price converted the wrong way would mislead the price given to a client.
#include "base/errors.h"
#include "pricing/money.h"
#include "panel/pricedialog.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace panel;

namespace {

class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, warnings;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString&) override {}
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

} // namespace

TEST(PriceDialog, DefaultGroupNamesHideTheLastRow) {
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    PriceDialogSettings s;
    // MONT packs two percents: in 1510 the last two digits give 10 for mounting (SpinEdit7) and
    // the hundreds give 15 for dismounting (SpinEdit8).
    s.profileSystemMont = 1510;
    PriceDialogState d(s, c, prompt, {});
    EXPECT_FALSE(d.rowVisible(PriceDialogRow::Groups56));
    EXPECT_TRUE(d.groupVisible[3]);
    EXPECT_EQ(d.hiddenHeight(30), 4 * 30); // mounting rows too, without mounting at pricing
    EXPECT_EQ(d.SpinEdit7, 10);
    EXPECT_EQ(d.SpinEdit8, 15);
    EXPECT_TRUE(d.CheckBox1Visible);

    // Index 5 is the sixth group. Groups 5 and 6 share a row, so one name is enough to show the
    // row while the unnamed fifth group stays hidden in it.
    s.groupNames[5] = QStringLiteral("Москитные сетки");
    s.montageOnPricing = true;
    s.separateMontage = true;
    // With a rate per square metre, 12.5 goes to SpinEdit9 as money text and the percent in
    // SpinEdit7 becomes 0, although MONT is still 1510.
    s.montageM2 = true;
    s.montageM2Mount = 12.5;
    PriceDialogState e(s, c, prompt, {});
    EXPECT_TRUE(e.rowVisible(PriceDialogRow::Groups56));
    EXPECT_FALSE(e.groupVisible[4]);
    EXPECT_EQ(e.hiddenHeight(30), 0);
    EXPECT_FALSE(e.CheckBox1Visible);
    EXPECT_TRUE(e.CheckBox23Visible);
    EXPECT_EQ(e.SpinEdit9, pricing::formatMoneyValue(12.5));
    EXPECT_EQ(e.SpinEdit7, 0);
}

TEST(PriceDialog, PriceInTheSecondCurrency) {
    const QLocale saved;
    // Prices are formatted with the default locale; the C locale fixes the decimal point in the
    // expected texts. The old default is put back at the end for the tests that follow.
    QLocale::setDefault(QLocale::c());
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    c.Kurs = 2;
    // MultKurs chooses the direction: false divides, 100 / 2 = 50, and true multiplies, 100 x 2 =
    // 200. The dialog reads c at each press, so changing it between presses takes effect.
    c.MultKurs = false;
    int offers = 0;
    PriceDialogState d(PriceDialogSettings{}, c, prompt,
                       {[&] { ++offers; }, [] { return 100.0; }, {}, {}, {}, {}});
    d.Button1Click();
    EXPECT_EQ(prompt.infos.back(), QStringLiteral("Цена данной конструкции: 50.00"));
    c.MultKurs = true;
    d.Button1Click();
    EXPECT_EQ(prompt.infos.back(), QStringLiteral("Цена данной конструкции: 200.00"));
    // With a sign set the price names its currency: 100 x 2 = 200 dollars.
    c.SVALStr = QStringLiteral("$");
    d.Button1Click();
    EXPECT_EQ(prompt.infos.back(), QStringLiteral("Цена данной конструкции: 200.00 $"));
    // This button gives the price in the base currency, so neither the rate nor the sign is
    // applied.
    d.BitBtn2Click();
    EXPECT_EQ(prompt.infos.back(), QStringLiteral("Цена данной конструкции: 100.00"));
    EXPECT_EQ(d.OfferMode, 0);
    d.BitBtn1Click();
    EXPECT_EQ(d.OfferMode, 1);
    // Three presses of Button1 and one each of BitBtn2 and BitBtn1, with one call of the first
    // action per press.
    EXPECT_EQ(offers, 5);

    c.Kurs = 0;
    // Division has to be chosen again, since a zero rate is an arithmetic error only when
    // dividing.
    c.MultKurs = false;
    EXPECT_THROW(d.Button1Click(), EMathError);
    EXPECT_EQ(offers, 5); // refused before any pricing
    QLocale::setDefault(saved);
}

TEST(PriceDialog, MountingTicksInvalidateThePrice) {
    RecordingPrompt prompt;
    pricing::CurrencySettings c;
    int invalidated = 0;
    PriceDialogState d(PriceDialogSettings{}, c, prompt, {{}, {}, {}, {}, {}, [&] { ++invalidated; }});
    d.CheckBox2 = true;
    d.CheckBox2Click();
    EXPECT_EQ(invalidated, 1);
    d.setSpin(1, 150);
    // setSpin counts from 1 while SpinEdit counts from 0, and 150 is cut to the limit of 100.
    EXPECT_EQ(d.SpinEdit[0], 100);
}
