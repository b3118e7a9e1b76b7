// Without these, amounts in words (thousands in the right case, Ukrainian words spelt as in
// Ukrainian, not half Russian), base-36 keys, real texts and path pieces of stored scripts
// would come out wrong on printed documents and in file names.
#include "reports/scriptfunctions.h"

#include <gtest/gtest.h>

TEST(GetSumName, WritesRussianAndUkrainianWords) {
    const struct {
        double f;
        const char* ru;
        const char* ua;
    } cases[] = {
        {1234.5, " одна тысяча двести тридцать четыре грн. 50 коп.",
         " одна тисяча двісті тридцять чотири грн. 50 коп."},
        {0.07, " грн. 7 коп.", " грн. 7 коп."},
        {21000, " двадцать одна тысяча грн. 0 коп.", " двадцять одна тисяча грн. 0 коп."},
        {5000, " пять тысяч грн. 0 коп.", " п'ять тисяч грн. 0 коп."},
        {3000, " три тысячи грн. 0 коп.", " три тисячі грн. 0 коп."},
        {12000, " двенадцать тысяч грн. 0 коп.", " дванадцять тисяч грн. 0 коп."},
        {119.25, " сто девятнадцать грн. 25 коп.", " сто дев'ятнадцять грн. 25 коп."},
        {1.999, " две грн. 0 коп.", " дві грн. 0 коп."}, // kopecks that round to 100 carry over
        {2001000, " два миллиона одна тысяча грн. 0 коп.", " два мільйони одна тисяча грн. 0 коп."},
        {468.3, " четыреста шестьдесят восемь грн. 30 коп.", " чотириста шістдесят вісім грн. 30 коп."},
        {615, " шестьсот пятнадцать грн. 0 коп.", " шістсот п'ятнадцять грн. 0 коп."},
        {818, " восемьсот восемнадцать грн. 0 коп.", " вісімсот вісімнадцять грн. 0 коп."},
        {30, " тридцать грн. 0 коп.", " тридцять грн. 0 коп."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(GetSumName(c.f).toStdString(), c.ru);
        EXPECT_EQ(GetSumNameU(c.f).toStdString(), c.ua);
    }
    EXPECT_EQ(GetSumName(3, u"руб."_qs, u"коп."_qs).toStdString(), " три руб. 0 коп.");
}

// Before, a script that wrote roubles got " одна руб. 0 коп." and " двадцать одна руб.": the last one
// and two take the gender of the currency the script names; the hryvnia stays feminine.
TEST(GetSumName, TakesTheGenderOfTheNamedCurrency) {
    EXPECT_EQ(GetSumName(1, u"руб."_qs, u"коп."_qs).toStdString(), " один руб. 0 коп.");
    EXPECT_EQ(GetSumName(21, u"руб."_qs, u"коп."_qs).toStdString(), " двадцать один руб. 0 коп.");
    EXPECT_EQ(GetSumName(2002, u"$"_qs, u"ц."_qs).toStdString(), " две тысячи два $ 0 ц.");
    EXPECT_EQ(GetSumName(5000, u"руб."_qs, u"коп."_qs).toStdString(), " пять тысяч руб. 0 коп.");
    EXPECT_EQ(GetSumName(1).toStdString(), " одна грн. 0 коп.");
    EXPECT_EQ(GetSumName(2, u"гривны"_qs, u"коп."_qs).toStdString(), " две гривны 0 коп.");
    EXPECT_TRUE(currencyIsMasculine(u"EURO"_qs));
    EXPECT_FALSE(currencyIsMasculine(u"UAH"_qs));
}

TEST(IntTo26Z, PadsBase36Digits) {
    EXPECT_EQ(IntTo26Z(0, 2), u"00"_qs);
    EXPECT_EQ(IntTo26Z(36, 1), u"10"_qs);
    EXPECT_EQ(IntTo26Z(35, 3), u"00Z"_qs);
    EXPECT_EQ(IntTo26Z(-5, 2), u"00"_qs);
    EXPECT_EQ(IntTo26Z(1295, 1), u"ZZ"_qs);
}

TEST(ScriptTextHelpers, HexRealTextAndPathPieces) {
    EXPECT_EQ(IntToHex(255, 4), u"00FF"_qs);
    EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF"_qs);
    EXPECT_EQ(DefaultRealText(1.5), u" 1.50000000000000E+0000"_qs);
    EXPECT_EQ(DefaultRealText(-1234.5), u"-1.23450000000000E+0003"_qs);
    EXPECT_EQ(DefaultRealText(0.001), u" 1.00000000000000E-0003"_qs);
    EXPECT_EQ(ZExtractFileName(u"C:\\work\\CUTS\\a.xls"_qs), u"a.xls"_qs);
    EXPECT_EQ(ZExtractFilePath(u"/work/CUTS/a.xls"_qs), u"/work/CUTS/"_qs);
    EXPECT_EQ(ZExtractFileExt(u"/work.d/a"_qs), QString());
    EXPECT_EQ(ZExtractFileExt(u"/work/a.tar.gz"_qs), u".gz"_qs);
    EXPECT_EQ(ZChangeFileExt(u"/work/a.txt"_qs, u".pas"_qs), u"/work/a.pas"_qs);
}

TEST(StrReplaceAll, LongTextKeepsEveryCharacter) {
    const QString s = u"ab"_qs + QString(598, u'x');
    const QString r = StrReplaceAll(u"ab"_qs, u"b"_qs, s);
    EXPECT_EQ(r.size(), 599);
    EXPECT_EQ(r, u"b"_qs + QString(598, u'x'));
    EXPECT_EQ(StrReplaceAll(u"ab"_qs, u"b"_qs, u"aab"_qs), u"b"_qs);
}

TEST(KeyState, NoKeysWithoutAWindowSystem) {
    EXPECT_FALSE(IsShiftDown());
    EXPECT_FALSE(IsCtrlDown());
}
