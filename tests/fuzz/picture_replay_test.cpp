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

// Before, a seed of a few hundred bytes took 0.7 s to show and its cut variants up to seconds. Each
// seed and variant is drawn or refused within the bound of drawing work: the bound itself plus what
// the figure that crossed it was counted at (its fill and outline, at most the picture twice over
// 1024 x 1024 pixels, and its points, at most 65,535).
TEST(MetafileSeeds, EachIsDrawnWithinTheBoundOfDrawingWork) {
    fuzzcheck::EnsurePictureApplication();
    const qint64 bound = data::MetafileWorkLimit + 2LL * 1024 * 1024 + 65535;
    int drawn = 0;
    for (const char* corpus : {RAMOSET_FUZZ_CORPUS_WMFPLAYER, RAMOSET_FUZZ_CORPUS_PICTUREFIELD})
        for (const QByteArray& s : seeds(corpus)) {
            if (data::GraphicClass(s) != data::PictureKind::Metafile)
                continue;
            qint64 work = 0;
            if (!data::playPlaceableMetafile(s, nullptr, &work).isNull())
                ++drawn;
            EXPECT_LE(work, bound);
            for (qsizetype i = 0; i < s.size(); i += 2) {
                QByteArray b = s;
                b[i] = char(b[i] ^ 0x40);
                data::playPlaceableMetafile(b, nullptr, &work);
                EXPECT_LE(work, bound) << i;
            }
        }
    EXPECT_GE(drawn, 4); // shapes, text and palettes are pictures, not refusals
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PictureFuzzSeeds,
    ::testing::Values(Target{"picturefield", RAMOSET_FUZZ_CORPUS_PICTUREFIELD, &fuzzcheck::CheckPictureInput},
                      Target{"wmfplayer", RAMOSET_FUZZ_CORPUS_WMFPLAYER, &fuzzcheck::CheckMetafileInput}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

} // namespace
