// The order file fuzz target's seeds and their cut and flipped variants run in every test build: a
// reader that crashes, allocates from a length it did not check, or reads back other data than it
// wrote shows up without the fuzzer.
#include "orderfilecheck.h"
#include "seeds.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
std::vector<QByteArray> seeds() {
    return fuzzcheck::ReadSeeds(QStringLiteral(RAMOSET_ORDERFILE_CORPUS));
}
} // namespace

TEST(OrderFileFuzzSeeds, SeedsReadAndRoundTrip) {
    const auto all = seeds();
    ASSERT_GE(all.size(), 3u);
    for (const QByteArray& s : all)
        EXPECT_TRUE(fuzzcheck::CheckOrderFileInput(s));
}

TEST(OrderFileFuzzSeeds, CutAndFlippedSeedsNeverBreakTheReader) {
    for (const QByteArray& s : seeds()) {
        for (qsizetype n = 0; n <= s.size(); ++n)
            ASSERT_TRUE(fuzzcheck::CheckOrderFileInput(s.left(n))) << n;
        for (qsizetype i = 0; i < s.size(); i += 3) {
            for (char x : {char(0x01), char(0x40), char(0x80), char(0xFF)}) {
                QByteArray b = s;
                b[i] = char(b[i] ^ x);
                ASSERT_TRUE(fuzzcheck::CheckOrderFileInput(b)) << i;
            }
        }
    }
}
