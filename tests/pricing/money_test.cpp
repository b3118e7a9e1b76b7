// Money texts and rounding: a sum rounded away from even, or a typed "12,5" read as 125 under one
// locale and 12.5 under another, would make the same construction cost differently per computer.
#include "pricing/money.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace pricing;

namespace {

struct LocaleGuard {
    explicit LocaleGuard(QLocale l) : saved(QLocale()) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(saved); }
    QLocale saved;
};

} // namespace

TEST(Money, RoundTo2HalvesGoToTheEvenNeighbour) {
    const struct {
        double in, out;
    } cases[] = {{0.125, 0.12}, {0.375, 0.38}, {-0.125, -0.12}, {0.015, 0.02},   {0.005, 0.0},
                 {2.5e-3, 0.0}, {1.005, 1.0},  {12.344, 12.34}, {12.346, 12.35}, {-0.001, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(RoundTo2(c.in), c.out);
    }
}

TEST(Money, FormatMoneyReadsBothSeparatorsUnderEitherLocale) {
    for (const QLocale& locale : {QLocale(QLocale::Russian, QLocale::Russia), QLocale::c()}) {
        LocaleGuard guard(locale);
        const QString sep = QLocale().decimalPoint();
        SCOPED_TRACE(sep.toStdString());
        EXPECT_EQ(FormatMoney(QStringLiteral("12,5")), QStringLiteral("12") + sep + QStringLiteral("50"));
        EXPECT_EQ(FormatMoney(QStringLiteral("12.5")), QStringLiteral("12") + sep + QStringLiteral("50"));
        EXPECT_EQ(FormatMoney(QString()), QStringLiteral("0") + sep + QStringLiteral("00"));
        EXPECT_EQ(FormatMoney(QStringLiteral("abc")), QStringLiteral("0") + sep + QStringLiteral("00"));
        EXPECT_EQ(FormatMoney(QStringLiteral("0.125")), QStringLiteral("0") + sep + QStringLiteral("12"));
    }
}

TEST(Money, FormatRateKeepsTwoToSixDecimals) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"8,5", "8.50"}, {"8.5", "8.50"}, {"0.1234567", "0.123457"}, {"27", "27.00"}, {"1.2345", "1.2345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FormatRate(QString::fromUtf8(c.in), u'.'), QString::fromUtf8(c.out));
    }
    EXPECT_FALSE(FormatRate(QStringLiteral("abc"), u'.'));
    EXPECT_EQ(FormatRate(QStringLiteral("8.5"), u','), QStringLiteral("8,50"));
}
