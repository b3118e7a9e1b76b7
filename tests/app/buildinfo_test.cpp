// Without these, a damaged "ver.txt" could leave the build number at a wrong value.
#include "app/buildinfo.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BuildNo, FirstIntegerOfVerTxtOr424) {
    struct Case {
        const char* content; // nullptr: no file
        int expected;
    } cases[] = {{nullptr, 424}, {"7", 7}, {"build 512\r\n13", 512}, {"", 424}, {"none", 424}, {"  31 ", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(missing)");
        QTemporaryDir dir;
        if (c.content) {
            QFile f(dir.filePath(QStringLiteral("ver.txt")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        EXPECT_EQ(app::readBuildNo(dir.path()), c.expected);
    }
}
