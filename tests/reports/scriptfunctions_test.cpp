// Without these, a replacement that creates a new occurrence would be missed, or one whose new text holds the
// old would hang.
#include "reports/scriptfunctions.h"

#include <gtest/gtest.h>

TEST(StrReplaceAll, RescansUntilNoOccurrenceIsLeft) {
    struct Case {
        const char* oldText;
        const char* newText;
        const char* s;
        const char* expected;
    } cases[] = {
        {" ", "", " 1 + 2 ", "1+2"},
        {"ab", "a", "aabbb", "aa"}, // each replacement forms a new "ab" to its left
        {"aa", "a", "aaaa", "a"},
        {"ab", "ba", "aab", "baa"}, // the new text moves the match leftwards
        {")^(", "o", "(1)^(0)^(1)", "(1o0o1)"},
        {"x", "x", "xxx", "xxx"},    // equal texts: unchanged
        {"", "y", "abc", "abc"},     // nothing to find
        {"a", "aa", "aba", "aabaa"}, // new text holds the old: each occurrence replaced once
        {"zz", "q", "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + " -> " + c.newText + " in " + c.s);
        EXPECT_EQ(
            StrReplaceAll(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText), QString::fromUtf8(c.s))
                .toStdString(),
            c.expected);
        EXPECT_EQ(StrReplaceAll(QByteArray(c.oldText), QByteArray(c.newText), QByteArray(c.s)),
                  QByteArray(c.expected));
    }
}

TEST(StrReplaceAll, HandlesCyrillicText) {
    EXPECT_EQ(StrReplaceAll(u"ОКНО"_qs, u"ДВЕРЬ"_qs, u"ОКНО и ОКНО"_qs).toStdString(), "ДВЕРЬ и ДВЕРЬ");
}
