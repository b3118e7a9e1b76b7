// Without these, a server text like "srv:x:5" would pick the wrong database set.
#include "app/servertext.h"

#include <gtest/gtest.h>

TEST(ServerText, SetNumbersComeFromTheColonFields) {
    struct Case {
        const char16_t* text;
        const char16_t* host;
        int set, offers;
    } cases[] = {{u"srv", u"srv", 1, 1},       {u"srv:3", u"srv", 3, 3},
                 {u"srv:3:5", u"srv", 3, 5},   {u"srv:x:5", u"srv", 1, 5},
                 {u"srv:3:y", u"srv", 3, 3},   {u"srv::", u"srv", 1, 1},
                 {u"srv:2:7:9", u"srv", 2, 7}, {u"localhost:2", u"localhost", 2, 2}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const auto st = app::parseServerText(text);
        EXPECT_FALSE(st.local);
        EXPECT_EQ(st.host, QString::fromUtf16(c.host));
        EXPECT_EQ(st.serverSetNo, c.set);
        EXPECT_EQ(st.offersSetNo, c.offers);
    }
}

TEST(ServerText, BackslashMeansALocalFolderWithItsSeparator) {
    auto st = app::parseServerText(QStringLiteral("\\D:\\base\\"));
    EXPECT_TRUE(st.local);
    EXPECT_EQ(st.serverSetNo, 0);
    EXPECT_EQ(st.localFolder, QStringLiteral("D:\\base\\"));
    // Without its separator the file names would be glued onto the folder's last name.
    st = app::parseServerText(QStringLiteral("\\/srv/demo"));
    EXPECT_EQ(st.localFolder, QStringLiteral("/srv/demo/"));
    EXPECT_EQ(st.serverSetNo, 0);
}
