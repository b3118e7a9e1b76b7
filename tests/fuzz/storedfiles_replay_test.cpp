// The seeds of the buffer file, stored list and grid layout file fuzz targets, with their cut and
// flipped variants, run in every test build: a reader that crashes, allocates from a length it did
// not check, or reads back other data than it wrote shows up without the fuzzer.
#include "bufferfilecheck.h"
#include "layoutfilecheck.h"
#include "seeds.h"
#include "storedlistcheck.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

struct Reader {
    const char* name;
    const char* corpus;
    std::function<bool(const QByteArray&)> check;
};

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"buffer file", RAMOSET_FUZZ_CORPUS_BUFFERFILE, fuzzcheck::CheckBufferFileInput},
        {"stored list", RAMOSET_FUZZ_CORPUS_STOREDLIST, fuzzcheck::CheckStoredListInput},
        {"layout file", RAMOSET_FUZZ_CORPUS_LAYOUTFILE, fuzzcheck::CheckLayoutFileInput},
    };
    return all;
}

} // namespace

TEST(StoredFileFuzzSeeds, SeedsPassTheirChecks) {
    for (const Reader& r : readers()) {
        SCOPED_TRACE(r.name);
        const auto seeds = fuzzcheck::ReadSeeds(QString::fromUtf8(r.corpus));
        ASSERT_GE(seeds.size(), 3u);
        for (const QByteArray& s : seeds)
            EXPECT_TRUE(r.check(s));
    }
}

TEST(StoredFileFuzzSeeds, CutAndFlippedSeedsNeverBreakTheReaders) {
    for (const Reader& r : readers()) {
        SCOPED_TRACE(r.name);
        for (const QByteArray& s : fuzzcheck::ReadSeeds(QString::fromUtf8(r.corpus))) {
            for (qsizetype n = 0; n <= s.size(); ++n)
                ASSERT_TRUE(r.check(s.left(n))) << n;
            for (qsizetype i = 0; i < s.size(); i += 3) {
                for (char x : {char(0x01), char(0x40), char(0x80), char(0xFF)}) {
                    QByteArray b = s;
                    b[i] = char(b[i] ^ x);
                    ASSERT_TRUE(r.check(b)) << i;
                }
            }
        }
    }
}
