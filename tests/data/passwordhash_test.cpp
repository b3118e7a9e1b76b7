// Stored passwords: a hash that verified the wrong password, or a salt reused between rows, opens accounts.
#include "data/passwordhash.h"

#include <gtest/gtest.h>

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAndSaltsEachHash)
{
    const QString h1 = data::hashPassword("секрет");
    const QString h2 = data::hashPassword("секрет");
    EXPECT_TRUE(data::isPasswordHash(h1));
    EXPECT_NE(h1, h2);
    EXPECT_LE(h1.size(), 100); // fits the DNAME column of the users table
    EXPECT_TRUE(data::verifyPassword(h1, "секрет"));
    EXPECT_FALSE(data::verifyPassword(h1, "Секрет"));
    EXPECT_FALSE(data::verifyPassword(h1, ""));
}

TEST(PasswordHash, ClearTextRowsCompareExactly)
{
    EXPECT_FALSE(data::isPasswordHash("demo"));
    EXPECT_TRUE(data::verifyPassword("demo", "demo"));
    EXPECT_FALSE(data::verifyPassword("demo", "DEMO"));
    EXPECT_FALSE(data::verifyPassword("pbkdf2-sha256$x$y$z", "pbkdf2-sha256$x$y$z"));
}
