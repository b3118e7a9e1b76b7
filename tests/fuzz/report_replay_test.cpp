// The seeds of the report template, prepared-page and workbook fuzz targets, and their cut and
// flipped variants, run in every test build: a reader crash or a save that does not read back
// shows up without the fuzzer.
#include "reportcheck.h"
#include "seeds.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
std::vector<QByteArray> seeds(const char* folder) {
    return fuzzcheck::ReadSeeds(QStringLiteral(RAMOSET_FUZZ_CORPORA "/") + QString::fromUtf8(folder));
}

struct Reader {
    const char* corpus;
    bool (*check)(const QByteArray&);
    int step; // every step-th byte is flipped, to keep the slower readers quick
};

const Reader readers[] = {
    {"reporttemplate", fuzzcheck::CheckReportTemplateInput, 11},
    {"fr3template", fuzzcheck::CheckFr3TemplateInput, 13},
    {"preparedreport", fuzzcheck::CheckPreparedReportInput, 3},
    {"xlsxread", fuzzcheck::CheckXlsxInput, 97},
    {"xlsread", fuzzcheck::CheckXlsxInput, 97},
};
} // namespace

TEST(ReportFuzzSeeds, SeedsReadAndRoundTrip) {
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.corpus);
        const auto all = seeds(r.corpus);
        ASSERT_GE(all.size(), 3u);
        for (const QByteArray& s : all)
            EXPECT_TRUE(r.check(s));
    }
}

TEST(ReportFuzzSeeds, CutAndFlippedSeedsNeverBreakTheReaders) {
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.corpus);
        for (const QByteArray& s : seeds(r.corpus)) {
            for (qsizetype n = 0; n <= s.size(); n += std::max<qsizetype>(7, s.size() / 40))
                ASSERT_TRUE(r.check(s.left(n))) << n;
            for (qsizetype i = 0; i < s.size(); i += r.step) {
                QByteArray b = s;
                b[i] = char(b[i] ^ 0x10);
                ASSERT_TRUE(r.check(b)) << i;
            }
        }
    }
}
