// Without these, a stored formula could give another number, a wrong position in its message, or a different
// value under a "," locale.
#include "calculation/calcexpression.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// One formula that must evaluate to value. The text is UTF-8, because checkAll decodes it with
// fromUtf8.
struct ValueCase {
    const char* text;
    double value;
};

// The rows fix rules that are easy to break. Comparisons and logic give exactly 0 or 1, so "1 AND
// 2" is 1. Comparisons chain from the left: "3<2<1" becomes 0<1, which is 1. round sends halves to
// the even neighbour (2.5 to 2, 3.5 to 4), rup goes towards plus infinity (-2.1 to -2), and sin
// takes degrees. A comma counts as a decimal point, so arguments are separated by ";".
const ValueCase kValues[] = {
    {"2+3*4", 14},
    {"7-2-1", 4},
    {"10/4", 2.5},
    {"-2*-3", 6},
    {"2e3", 2000},
    {"1.5e-1", 0.15},
    {"2E+2", 200},
    {"1,5+1.5", 3},
    {" 1 + 1 ", 2},
    {"1 OR 0", 1},
    {"0 OR 0", 0},
    {"1 AND 0", 0},
    {"1 AND 2", 1},
    {"3>=3", 1},
    {"2<>2", 0},
    {"1<2=1", 1},
    {"1<2<3", 1},
    {"3<2<1", 1},
    {"2<=1", 0},
    {"2>1", 1},
    {"2=2", 1},
    {"min(3;5)", 3},
    {"max(3;5)", 5},
    {"MIN(5;3)", 3},
    {"max(2;2)", 2},
    {"rup(2.1)", 3},
    {"rup(-2.1)", -2},
    {"rup(4)", 4},
    {"round(2.5)", 2},
    {"round(3.5)", 4},
    {"round(-2.5)", -2},
    {"round(2.4)", 2},
    {"round(-3.5)", -4},
    {"not(0)", 1},
    {"not(5)", 0},
    {"sin(90)", 1},
    {"cos(0)", 1},
    {"abs(-7.25)", 7.25},
    {"ln(1)", 0},
    {"--3", 3},
    {"+4", 4},
    {"(1+2)*(3+4)", 21},
    {"1>0 AND 2>1 OR 0", 1},
    {"((2))", 2},
    {"2*3/4", 1.5},
    {"1anot(0)", 1},
    {"2 3", 23}, // blanks go before anything is read
};

// message may be null only in kArithmetic, where the exception type alone is then checked; the
// kErrors loop compares it without a null test.
struct ErrorCase {
    const char* text;
    const char* message; // full message including the normalised text
};

// Positions count from 1 in the normalised text, which has brackets put around it. "1." becomes
// "(1.)", so the missing digit is reported at 4, where the closing bracket stands. For an
// undeclared variable the position is the one just after the name: "Y" gives 3.
const ErrorCase kErrors[] = {
    {"1 and 0", "Необъявленная переменная nd0 в позиции 7\r\r(1and0)"},
    {"min(3,5)", "Некорректный символ в позиции 10\r\r(min(3.5))"},
    {"", "Некорректный символ в позиции 2\r\r()"},
    {"abc", "Необъявленная переменная abc в позиции 5\r\r(abc)"},
    {"foo(1)", "Неизвестная функция foo\r\r(foo(1))"},
    {"1.", "Ожидается цифра в позиции 4\r\r(1.)"},
    {"2E", "Ожидается цифра в позиции 4\r\r(2E)"},
    {"2E+", "Ожидается цифра в позиции 5\r\r(2E+)"},
    {"min(1", "Неожиданный конец строки\r\r(min(1)"},
    {"(1", "Ожидается \")\" в позиции 5\r\r((1)"},
    {"1+", "Некорректный символ в позиции 4\r\r(1+)"},
    {".5", "Некорректный символ в позиции 2\r\r(.5)"},
    {"[A]*2", "Некорректный символ в позиции 2\r\r([A]*2)"},
    {"Y", "Необъявленная переменная Y в позиции 3\r\r(Y)"},
    {"sin(1", "Ожидается \")\" в позиции 8\r\r(sin(1)"},
};

// These must never come out as inf or NaN.
const ErrorCase kArithmetic[] = {
    {"1/0", "Деление на ноль в позиции 3\r\r(1/0)"},
    {"1/(2-2)", nullptr},
    {"ln(0)", nullptr},
    {"ln(-1)", nullptr},
    {"1e308*10", nullptr},
    {"1e999", nullptr},
    {"rup(3e9)", nullptr},
    {"round(1e30)", nullptr},
};

// Shared by two tests so that the same tables run with and without a comma locale. A failed ASSERT
// leaves only this function, so the calling test still goes on to its own clean-up.
void checkAll() {
    for (const auto& c : kValues) {
        SCOPED_TRACE(c.text);
        double v = 0;
        ASSERT_NO_THROW(v = CalcExpression(QString::fromUtf8(c.text)));
        // Compared with a tolerance because values such as 0.15 have no exact binary form.
        EXPECT_NEAR(v, c.value, 1e-12);
    }
    for (const auto& c : kErrors) {
        SCOPED_TRACE(c.text);
        try {
            CalcExpression(QString::fromUtf8(c.text));
            ADD_FAILURE() << "no error";
        } catch (const EArithmeticError& e) {
            // This handler stands before the ESyntaxError one, so an arithmetic error can't pass
            // as a syntax error even if the two types are related.
            ADD_FAILURE() << "arithmetic instead of syntax: " << e.what();
        } catch (const ESyntaxError& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    for (const auto& c : kArithmetic) {
        SCOPED_TRACE(c.text);
        try {
            const double v = CalcExpression(QString::fromUtf8(c.text));
            // The value is printed so that an inf or NaN that slipped through shows in the
            // failure.
            ADD_FAILURE() << "no error, value " << v;
        } catch (const EArithmeticError& e) {
            if (c.message) {
                EXPECT_EQ(e.message().toStdString(), c.message);
            }
        }
    }
}

} // namespace

TEST(CalcExpression, WorkedCasesAndMessages) {
    checkAll();
}

// Changes state of the whole process: LOCPATH, the C locale and Qt's default locale. The last
// lines put it back for tests that run later.
TEST(CalcExpression, SameResultsUnderCommaLocale) {
    // Build a locale whose decimal separator is "," in a temporary folder; the machine may have none.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder carries the locale's name because setlocale looks for a folder of that name under
    // LOCPATH.
    const QByteArray path = QDir(dir.path()).filePath("ru_RU.UTF-8").toLocal8Bit();
    const std::string cmd = "localedef -i ru_RU -f UTF-8 '" + path.toStdString() + "' >/dev/null 2>&1";
    // localedef can return non-zero for mere warnings and still write the locale, so the test is
    // skipped only if the folder is absent too.
    if (std::system(cmd.c_str()) != 0 && !QDir(QString::fromLocal8Bit(path)).exists())
        GTEST_SKIP() << "localedef could not build ru_RU";
    // Must come before setlocale, which reads the variable when it searches.
    setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr);
    // Without a real "," here the checks below would pass and prove nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    // Qt keeps its default locale apart from the C library's, so each has to be switched.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));

    checkAll();

    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
}

TEST(CalcExpression, ConditionIsTrueForAnyNonZero) {
    // 0.5 would turn false if the result were cut to an integer, and -1 if only positive values
    // counted.
    EXPECT_TRUE(CalcCondition(u"0.5"_qs));
    EXPECT_TRUE(CalcCondition(u"-1"_qs));
    EXPECT_FALSE(CalcCondition(u"2>3"_qs));
    EXPECT_THROW(CalcCondition(u"Y"_qs), ESyntaxError);
}

// Unbounded recursion over 100000 levels could exhaust the stack and kill the whole test program.
TEST(CalcExpression, DeepNestingIsAnErrorNotACrash) {
    const QString deep = QString(100000, u'(') + u'1' + QString(100000, u')');
    EXPECT_THROW(CalcExpression(deep), ESyntaxError);
    // Signs nest without any bracket, so they need the limit as well.
    const QString minus = QString(100000, u'-') + u'1';
    EXPECT_THROW(CalcExpression(minus), ESyntaxError);
    // Ordinary depth must keep working: 50 levels have to stay below the limit.
    EXPECT_EQ(CalcExpression(QString(50, u'(') + u'7' + QString(50, u')')), 7);
}

TEST(CalcExpression, CyrillicCharacterIsReportedAtItsBytePosition) {
    try {
        CalcExpression(u"1+Ш"_qs);
        FAIL();
    } catch (const ESyntaxError& e) {
        EXPECT_EQ(e.message().toStdString(), "Некорректный символ в позиции 4\r\r(1+Ш)");
    }
}

// Plain values are read without the whole normalising pass; they must come out as the parser
// reads them when the same text stands in brackets, and what is not quite a value still fails.
TEST(CalcExpression, PlainValuesReadAsTheParserReadsThem) {
    for (const char* text : {"0", "-0", "12.5", "-0.1", "007", "0.30000000000001", "123456789012345678901234567890",
                             "1234567890123456789012345678901234567890", "99999999999999999999999999999999999999999.5"}) {
        SCOPED_TRACE(text);
        const QString plain = QString::fromLatin1(text);
        const double direct = CalcExpression(plain);
        const double parsed = CalcExpression(u'(' + plain + u')');
        EXPECT_EQ(direct, parsed);
        // -0 and 0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(direct), std::signbit(parsed));
    }
    // Each text starts like a number or is empty; reading just the valid beginning, such as 5 from
    // "5.", would be wrong.
    for (const char* text : {"5.", "-", "1.2.3", "1-", ""})
        EXPECT_THROW(CalcExpression(QString::fromLatin1(text)), ESyntaxError) << text;
}
