// Files of the program are cp1251; a wrong table entry would corrupt every Russian caption.
#include "platform/text/text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

TEST(Cp1251, RoundTripsRussianAndSigns) {
    const QString s = QStringLiteral("Окно ПВХ №1 ёЁ «тест» – €");
    const QByteArray b = text::toCp1251(s);
    EXPECT_EQ(b.size(), s.size());
    EXPECT_EQ(text::fromCp1251(b), s);
    EXPECT_EQ(static_cast<unsigned char>(text::toCp1251(u"А")[0]), 0xC0);
    EXPECT_EQ(static_cast<unsigned char>(text::toCp1251(u"я")[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(text::toCp1251(u"№")[0]), 0xB9);
}

// The construction file's lines are read as slices of the whole file: a slice must end where
// it says, and an empty line must read as an empty text, as it did when each line was a copy.
TEST(Cp1251, ReadsASliceOfABufferUpToItsEnd) {
    const QByteArray file("\xCE\xEA\xED\xEE\r\n12,5\r\n\r\n");
    const QByteArrayView all(file);
    EXPECT_EQ(text::fromCp1251(all.sliced(0, 4)), QStringLiteral("Окно"));
    EXPECT_EQ(text::fromCp1251(all.sliced(6, 4)), QStringLiteral("12,5"));
    const QString empty = text::fromCp1251(all.sliced(12, 0));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
}

TEST(Cp1251, UnmappableBecomesQuestionMark) {
    EXPECT_EQ(text::toCp1251(u"a\u4e2db"), QByteArray("a?b"));
}

TEST(Numbers, ParseAcceptsBothSeparatorsUnderAnyLocale) {
    for (const char* loc : {"C", "ru_RU.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(loc);
        std::setlocale(LC_ALL, loc);
        struct Case {
            const char16_t* in;
            std::optional<double> out;
        } cases[] = {{u"1,5", 1.5}, {u" 2.25 ", 2.25}, {u"-3", -3.0}, {u"+4", 4.0},
                     {u"", std::nullopt}, {u"1,2,3", std::nullopt}, {u"12a", std::nullopt},
                     {u"inf", std::nullopt}};
        for (const auto& c : cases) {
            SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
            EXPECT_EQ(text::parseNumber(c.in), c.out);
        }
        EXPECT_EQ(text::formatNumber(1.5), "1.5");
        EXPECT_EQ(text::formatNumber(1.5, 2, u','), "1,50");
        std::setlocale(LC_ALL, "C");
    }
}

// A number is read from its characters alone: a letter outside ASCII ends it as any other letter
// does, and a long text of digits reads as a short one.
TEST(Numbers, ParseRefusesCharactersOutsideNumbersAndReadsLongTexts) {
    struct Case {
        QString in;
        std::optional<double> out;
    } cases[] = {
        {QStringLiteral("5\u20ac"), std::nullopt},          // "5€"
        {QStringLiteral("\uff11"), std::nullopt},           // a full-width one
        {QStringLiteral("\u0410"), std::nullopt},           // a Cyrillic letter alone
        {QStringLiteral("1\u00a0"), 1.0},                   // a no-break space is trimmed
        {QStringLiteral("\t7,25\r\n"), 7.25},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("1 2"), std::nullopt},
        {QStringLiteral("1.5") + QChar(u'\0'), std::nullopt},
        // 0.5 written with 100 zeros after the 5: 103 characters.
        {QStringLiteral("0,5") + QString(100, u'0'), 0.5},
        {QString(80, u'1') + QStringLiteral("x"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(text::parseNumber(c.in), c.out);
    }
}

// Integers of files and tables: a text that is not wholly one decimal integer must not read as
// one (a damaged file would load with wrong counts), and a long or padded one still reads.
TEST(Numbers, IntegerParseTakesOnlyWholeDecimalIntegers) {
    struct Case {
        QString in;
        std::optional<long long> out;
    } cases[] = {
        {QStringLiteral("42"), 42},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("\t 12 \r\n"), 12},
        {QStringLiteral("1\u00a0"), 1}, // a no-break space is trimmed
        {QStringLiteral("0"), 0},
        {QStringLiteral("007"), 7},
        {QStringLiteral("9223372036854775807"), 9223372036854775807LL},
        {QStringLiteral("-9223372036854775808"), std::numeric_limits<long long>::min()},
        {QStringLiteral("9223372036854775808"), std::nullopt}, // one past the largest
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral("1.5"), std::nullopt},
        {QStringLiteral("1,5"), std::nullopt},
        {QStringLiteral("1 2"), std::nullopt},
        {QStringLiteral("12x"), std::nullopt},
        {QStringLiteral("\uff11"), std::nullopt},  // a full-width one
        {QStringLiteral("5\u0410"), std::nullopt}, // a Cyrillic letter after the digit
        {QStringLiteral("1") + QChar(u'\0'), std::nullopt},
        // 70 characters: zeros before a 5, longer than the short texts read on the stack.
        {QString(69, u'0') + QStringLiteral("5"), 5},
        {QString(69, u'0') + QStringLiteral("\u0410"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(text::parseInteger(c.in), c.out);
    }
}

// The one rule for numbers the user, a report or a file gets: before, 100000 came out as "1e+05"
// and 1e6 as "1e+06" in grids, reports and stored texts.
TEST(Numbers, FormatNeverWritesExponentForm) {
    struct Case {
        double value;
        int decimals;
        QChar sep;
        const char* text;
    } cases[] = {
        {100000, -1, u'.', "100000"},
        {1e6, -1, u'.', "1000000"},
        {2.5e-05, -1, u'.', "0.000025"},
        {-2.5e-05, -1, u',', "-0,000025"},
        {1e15, -1, u'.', "1000000000000000"},
        {1234.5, -1, u',', "1234,5"},
        {0.1, -1, u'.', "0.1"},
        {-0.0, -1, u'.', "0"},
        {1e6, 2, u',', "1000000,00"},
        {2.5e-05, 2, u'.', "0.00"},
        {1e20, 0, u'.', "100000000000000000000"},
    };
    for (const char* loc : {"C", "ru_RU.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            const QString out = text::formatNumber(c.value, c.decimals, c.sep);
            EXPECT_EQ(out, QString::fromLatin1(c.text));
            EXPECT_FALSE(out.contains(u'e') || out.contains(u'E'));
        }
    }
    std::setlocale(LC_ALL, "C");
    // Every magnitude a double can take reads back as the same number.
    for (double v : {1e-300, 3.14159e-20, 6.02e23, 1.7e308}) {
        const QString out = text::formatNumber(v);
        EXPECT_FALSE(out.contains(u'e')) << out.toStdString();
        EXPECT_EQ(text::parseNumber(out), v);
    }
}

// Plain decimal texts are read by a short path of their own; it must give the very double the
// general rule gives, to the last bit and the sign of zero. The expected values are the compiler's
// own reading of the same literals, which is correctly rounded.
TEST(Numbers, PlainDecimalsReadToTheSameBitsAsTheGeneralRule) {
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    struct Case {
        const char16_t* in;
        std::optional<double> out;
    } cases[] = {
        {u"1", 1.0},
        {u"-0", -0.0}, // the sign stays: -0.0, not 0.0
        {u"-0,000", -0.0},
        {u"1e5", 100000.0},
        {u"1,5", 1.5},
        {u" 2", 2.0},
        {u"007", 7.0},
        {u"1.", 1.0},
        {u".5", 0.5},
        {u"-.5", -0.5},
        {u"0.1", 0.1},
        {u"0.3", 0.3},
        {u"2.675", 2.675},
        {u"12345.678", 12345.678},
        // 2^53 = 9007199254740992 is a double; 2^53 + 1 is not and rounds to the even neighbour 2^53.
        {u"9007199254740992", 9007199254740992.0},
        {u"9007199254740993", 9007199254740992.0},
        // 19 digits, more than 2^53: the general rule reads them.
        {u"123456789012345678.9", 123456789012345678.9},
        // 22 digits after the point, more than the short path takes: 1e-22 all the same.
        {u"0.0000000000000000000001", 1e-22},
        // 23 digits after the point: 1 + 1e-23 is nearer 1 than the next double (1 + 2.2e-16).
        {u"1.00000000000000000000001", 1.0},
        // The largest double is 1.7976931348623157e308; the next step up, 2^1024, is no double,
        // and texts past the halfway point 1.7976931348623158e308 would round to it: refused.
        {u"1.7976931348623157E+308", 1.7976931348623157E+308},
        {u"1.797693134862316E+308", std::nullopt},
        {u"+-1", -1.0}, // one "+" is taken off, and "-1" is read
        {u"++1", std::nullopt},
        {u"inf", std::nullopt},
        {u"nan", std::nullopt},
        {u"1e400", std::nullopt},
        {u"0x10", std::nullopt},
        {u"-", std::nullopt},
        {u".", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"1,2.3", std::nullopt},
        {u"- 1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.in).toStdString());
        const auto got = text::parseNumber(c.in);
        ASSERT_EQ(got.has_value(), c.out.has_value());
        if (got) {
            EXPECT_EQ(bits(*got), bits(*c.out)) << *got;
        }
    }
}

// Texts of the short path's shape, many of them: each must read as std::from_chars reads it
// (the general rule), bit for bit. The texts come from a fixed sequence, so a failure repeats.
TEST(Numbers, PlainDecimalsAgreeWithTheGeneralRuleOnManyTexts) {
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    std::uint64_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 6364136223846793005ULL + 1442695040888963407ULL; };
    for (int i = 0; i < 20000; ++i) {
        // Up to 19 digits, a point somewhere among them or none, sometimes a sign.
        const int count = 1 + int(next() >> 59) % 19;
        std::string digits;
        for (int k = 0; k < count; ++k)
            digits += char('0' + (next() >> 60) % 10);
        const int point = int((next() >> 40) % std::uint64_t(count + 2)) - 1; // -1: no point
        std::string s = (next() >> 63) ? "-" : "";
        s += point < 0 ? digits
                       : digits.substr(0, std::size_t(point)) + "." + digits.substr(std::size_t(point));
        double general = 0;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), general);
        SCOPED_TRACE(s);
        if (ec != std::errc() || ptr != s.data() + s.size()) { // "." or "-." alone
            EXPECT_FALSE(text::parseNumber(QString::fromStdString(s)).has_value());
            continue;
        }
        const auto got = text::parseNumber(QString::fromStdString(s));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(bits(*got), bits(general));
        std::string comma = s;
        std::replace(comma.begin(), comma.end(), '.', ',');
        const auto withComma = text::parseNumber(QString::fromStdString(comma));
        ASSERT_TRUE(withComma.has_value());
        EXPECT_EQ(bits(*withComma), bits(general));
    }
}
