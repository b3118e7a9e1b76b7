// One value per line: a stray line break inside a value, or a lost empty line, shifts every later value of a
// construction file.
#include "constructionfile/enhstringlist.h"

#include <gtest/gtest.h>

using catalogue::TEnhStringList;

// A null string still takes up a line of its own, and 0.00001 must come out in plain decimals, not
// with an exponent. The last bytes are the four CP1251 letters of the added word.
TEST(EnhStringList, WritesCp1251LinesEndedByCrLf) {
    TEnhStringList l;
    l.AddInt(-1);
    l.AddFloat(0.1, u',');
    l.AddFloat(0.00001, u'.');
    l.Add(QString());
    l.Add(QStringLiteral("Окно"));
    EXPECT_EQ(l.Text(), QByteArray("-1\r\n0,1\r\n0.00001\r\n\r\n\xCE\xEA\xED\xEE\r\n"));
}

// A CR LF pair turns into one blank, not two, so the value stays on one line and the 5 stays the
// second line.
TEST(EnhStringList, LineBreaksInsideAValueBecomeBlanks) {
    TEnhStringList l;
    l.Add(QStringLiteral("первая\r\nвторая\nтретья\rчетвертая"));
    l.AddInt(5);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_EQ(l[0], QStringLiteral("первая вторая третья четвертая"));
    EXPECT_EQ(TEnhStringList::FromText(l.Text()).Lines(), l.Lines());
}

// A line end closes a line and does not open another: a lone CR LF is one empty line, while empty
// text has no lines.
TEST(EnhStringList, ReadsEveryLineEndAndKeepsEmptyLines) {
    struct Case {
        QByteArray text;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(TEnhStringList::FromText(c.text).Lines(), c.lines);
    }
}
