// The dialect fuzz target's seeds and their cut and flipped variants run in every test build, so a
// script text that crashes the engine shows up without the fuzzer.
#include "dialectcheck.h"
#include "seeds.h"

#include <gtest/gtest.h>

TEST(DialectFuzzSeeds, SeedsAndTheirCutAndFlippedVariantsCompileOrEndWithAMessage) {
    const auto all = fuzzcheck::ReadSeeds(QStringLiteral(RAMOSET_FUZZ_CORPUS_DIALECT));
    ASSERT_GE(all.size(), 3u);
    for (const QByteArray& s : all) {
        ASSERT_TRUE(fuzzcheck::CheckDialectInput(s));
        for (qsizetype n = 0; n <= s.size(); n += 5)
            ASSERT_TRUE(fuzzcheck::CheckDialectInput(s.left(n))) << n;
        for (qsizetype i = 0; i < s.size(); i += 3) {
            QByteArray b = s;
            b[i] = char(b[i] ^ 0x20);
            ASSERT_TRUE(fuzzcheck::CheckDialectInput(b)) << i;
        }
    }
}
