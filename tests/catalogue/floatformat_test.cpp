// Stored reals must come out in one stable plain form, or byte-exact files and golden texts drift, and
// nobody reading a file or report may meet an exponent form.
#include "platform/text/floatformat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>

// Checks three text functions, first against fixed tables and then by round trips over seeded
// random values. formatFloatGeneral rounds to fifteen significant digits, while
// formatFloatShortest writes as many as the double needs to read back exactly.
// parseFloatWithSeparator turns either text back into a number, or gives nullopt. Every call gets
// its decimal separator explicitly or by default, so the process locale must have no influence.
TEST(FloatFormat, GeneralFormatMatchesStoredFiles) {
    struct Case {
        double value;
        QChar sep;
        const char* text;
    } cases[] = {
        {0, u'.', "0"},
        {1, u'.', "1"},
        {-1, u'.', "-1"},
        {0.1, u',', "0,1"},
        {1234.5, u',', "1234,5"},
        {1234.5, u'.', "1234.5"},
        {100, u'.', "100"},
        {0.0001, u'.', "0.0001"},
        {0.00001, u'.', "0.00001"},
        {-0.000015, u',', "-0,000015"},
        {2.5e-05, u'.', "0.000025"},
        {1e14, u'.', "100000000000000"},
        {123456789012345, u'.', "123456789012345"},
        {1e15, u'.', "1000000000000000"},
        {100000, u'.', "100000"},
        {1e6, u',', "1000000"},
        {-2.5e20, u'.', "-250000000000000000000"},
        {1.0 / 3, u'.', "0.333333333333333"},
        {2.0 / 3, u'.', "0.666666666666667"},
        {0.1 + 0.2, u'.', "0.3"},
        {46000.5, u'.', "46000.5"},
        {1.92, u',', "1,92"},
    };
    // A decimal-comma locale would show up here if the formatter took its separator from the C
    // library. setlocale leaves the locale as it was when the system lacks the named one, so the
    // table then runs again under the previous one.
    for (const char* loc : {"C", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(text::formatFloatGeneral(c.value, c.sep), QString::fromLatin1(c.text));
        }
    }
    // The locale is process-wide, so later tests would inherit the last one set.
    std::setlocale(LC_ALL, "C");
}

// A wrong separator refuses the whole text: "1.5" with a comma gives nullopt, not 1 or 15. Outer
// spaces are accepted but inner ones are not, and "1e999" is refused instead of becoming infinity.
// Exponents are read although the formatters write none.
TEST(FloatFormat, ParseAcceptsOnlyTheGivenSeparator) {
    struct Case {
        const char16_t* in;
        QChar sep;
        std::optional<double> out;
    } cases[] = {
        {u"1,5", u',', 1.5},          {u"1.5", u',', std::nullopt},   {u"1.5", u'.', 1.5},
        {u"1,5", u'.', std::nullopt}, {u"1E-5", u'.', 1e-5},          {u"-1,5E-5", u',', -1.5e-5},
        {u" 2 ", u'.', 2.0},          {u"", u'.', std::nullopt},      {u"abc", u'.', std::nullopt},
        {u"+-1", u'.', std::nullopt}, {u"1e999", u'.', std::nullopt}, {u"inf", u'.', std::nullopt},
        {u"1 2", u'.', std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
        EXPECT_EQ(text::parseFloatWithSeparator(c.in, c.sep), c.out);
    }
}

// Writing what was read must give the same text again, or every save would change a stored file.
TEST(FloatFormat, TextIsStableThroughParse) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 18);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes run from tiny fractions up to nearly 1e19, where a general number format
        // would normally switch to an exponent.
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        for (QChar sep : {QChar(u'.'), QChar(u',')}) {
            const QString once = text::formatFloatGeneral(v, sep);
            const auto back = text::parseFloatWithSeparator(once, sep);
            ASSERT_TRUE(back) << once.toStdString();
            // Texts are compared, not doubles, because fifteen digits can lose the last bits: 0.1
            // + 0.2 gives "0.3", which reads back as a different double but prints as "0.3" again.
            ASSERT_EQ(text::formatFloatGeneral(*back, sep), once);
        }
    }
}

// Without this, stored reals lost their last digits: 1.9599999999999989 came back as 1.96.
TEST(FloatFormat, ShortestFormReadsBackAsTheSameDouble) {
    EXPECT_EQ(text::formatFloatShortest(1.9599999999999989), QStringLiteral("1.9599999999999989"));
    EXPECT_EQ(text::formatFloatShortest(0.1 + 0.2, u','), QStringLiteral("0,30000000000000004"));
    // Sixteen digits are enough here, while the sum above needs seventeen, so the digit count
    // cannot be fixed.
    EXPECT_EQ(text::formatFloatShortest(1.0 / 3), QStringLiteral("0.3333333333333333"));
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-12, 18);
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        for (QChar sep : {QChar(u'.'), QChar(u',')}) {
            const QString once = text::formatFloatShortest(v, sep);
            const auto back = text::parseFloatWithSeparator(once, sep);
            ASSERT_TRUE(back) << once.toStdString();
            // Exact equality is intended; a tolerance would hide a lost last digit.
            ASSERT_EQ(*back, v) << once.toStdString();
            ASSERT_EQ(text::formatFloatShortest(*back, sep), once);
            // Values that fifteen digits hold keep the text older files have.
            const QString general = text::formatFloatGeneral(v, sep);
            // For 1.0 / 3 the fifteen-digit text reads back as another double, so the two forms
            // may differ and the check is skipped.
            if (text::parseFloatWithSeparator(general, sep) == v) {
                ASSERT_EQ(once, general);
            }
        }
    }
}
