// The fuzz target's seeds and their cut and flipped variants run in every test build, so a reader crash or a
// save that does not read back shows up without the fuzzer.
#include "constructionfilecheck.h"
#include "seeds.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
std::vector<QByteArray> seeds() {
    return fuzzcheck::ReadSeeds(QStringLiteral(RAMOSET_FUZZ_CORPUS));
}
} // namespace

TEST(ConstructionFileFuzzSeeds, SeedsReadAndRoundTrip) {
    const auto all = seeds();
    ASSERT_GE(all.size(), 3u);
    for (const QByteArray& s : all)
        EXPECT_TRUE(fuzzcheck::CheckConstructionFileInput(s));
}

TEST(ConstructionFileFuzzSeeds, CutAndFlippedSeedsNeverBreakTheReader) {
    for (const QByteArray& s : seeds()) {
        for (qsizetype n = 0; n <= s.size(); n += 7)
            ASSERT_TRUE(fuzzcheck::CheckConstructionFileInput(s.left(n))) << n;
        for (qsizetype i = 0; i < s.size(); i += 5) {
            for (char x : {char(0x01), char(0x10), char(0x80)}) {
                QByteArray b = s;
                b[i] = char(b[i] ^ x);
                ASSERT_TRUE(fuzzcheck::CheckConstructionFileInput(b)) << i;
            }
        }
    }
}
