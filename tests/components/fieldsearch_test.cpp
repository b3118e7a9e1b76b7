// Without these, typing in the field search could jump to a wrong record or fail on a text that does not fit.
#include "components/fieldsearch.h"
#include "testdata.h"

#include <gtest/gtest.h>

using namespace components;

TEST(FieldSearch, MovesToTheFirstRecordBeginningWithTheTextInAnyCase) {
    Table t = clientsTable();
    t->setIndexFieldNames(QStringLiteral("CITY;NAME"));
    FieldSearch s(t.ds.get(), QStringLiteral("CITY"), QStringLiteral("Город"));
    EXPECT_EQ(s.caption(), QStringLiteral("Поиск по полю Город"));
    EXPECT_TRUE(s.textChanged(QStringLiteral("о")));
    EXPECT_EQ(currentName(*t), QStringLiteral("Петров")); // Омск, first in the current order
    EXPECT_TRUE(s.textChanged(QStringLiteral("ТУ")));
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
    EXPECT_FALSE(s.textChanged(QStringLiteral("Тверь")));
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
    EXPECT_TRUE(s.textChanged(QString()));
    EXPECT_EQ(currentName(*t), QStringLiteral("Борисов")); // Абакан, the first record
}

TEST(FieldSearch, TextThatIsNotANumberLeavesANumericFieldAlone) {
    Table t = clientsTable();
    t->locate(QStringLiteral("id"), 3);
    FieldSearch s(t.ds.get(), QStringLiteral("id"), QStringLiteral("Код"));
    EXPECT_FALSE(s.textChanged(QStringLiteral("abc")));
    EXPECT_EQ(currentName(*t), QStringLiteral("Сидоров"));
    EXPECT_TRUE(s.textChanged(QStringLiteral("2")));
    EXPECT_EQ(currentName(*t), QStringLiteral("Алексеев"));
}

TEST(FieldSearch, UnknownFieldIsIgnored) {
    Table t = clientsTable();
    FieldSearch s(t.ds.get(), QStringLiteral("NOSUCH"), QStringLiteral("?"));
    EXPECT_FALSE(s.textChanged(QStringLiteral("a")));
}
