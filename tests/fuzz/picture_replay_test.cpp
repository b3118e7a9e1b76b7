// The picture fuzz targets' seeds and their cut and flipped variants run in every test build, so a
// picture that crashes the field reader or the metafile player shows up without the fuzzer.
#include "picturecheck.h"
#include "seeds.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

std::vector<QByteArray> seeds(const char* folder) {
    return fuzzcheck::ReadSeeds(QString::fromUtf8(folder));
}

using Check = bool (*)(const QByteArray&);

struct Target {
    const char* name;
    const char* corpus;
    Check check;
};

class PictureFuzzSeeds : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override { fuzzcheck::EnsurePictureApplication(); }
};

TEST_P(PictureFuzzSeeds, SeedsAndTheirCutAndFlippedVariantsAreShownOrRefused) {
    const auto all = seeds(GetParam().corpus);
    ASSERT_GE(all.size(), 3u);
    const Check check = GetParam().check;
    for (const QByteArray& s : all) {
        ASSERT_TRUE(check(s));
        for (qsizetype n = 0; n <= s.size(); n += 3)
            ASSERT_TRUE(check(s.left(n))) << n;
        for (qsizetype i = 0; i < s.size(); i += 2) {
            for (char x : {char(0x01), char(0x40), char(0x80)}) {
                QByteArray b = s;
                b[i] = char(b[i] ^ x);
                ASSERT_TRUE(check(b)) << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PictureFuzzSeeds,
    ::testing::Values(Target{"picturefield", RAMOSET_FUZZ_CORPUS_PICTUREFIELD, &fuzzcheck::CheckPictureInput},
                      Target{"wmfplayer", RAMOSET_FUZZ_CORPUS_WMFPLAYER, &fuzzcheck::CheckMetafileInput}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
