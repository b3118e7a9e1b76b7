// Without these, a glass cutting table would get outlines with wrong coordinates, groups in the
// wrong order or a file without its end.
#include "reports/dxfwriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;

namespace {
// A file that cannot be opened reads as an empty array, the same as an empty file, so a missing
// drawing fails the comparison with expected bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(DxfWriter, NumberTextDropsTrailingZerosDownToOne) {
    // The last case is a value too small for the decimals kept: 0.00004 comes out as zero, and
    // still with one digit after the point.
    const struct {
        double v;
        const char* text;
    } cases[] = {{12.5, "12.5"},   {3, "3.0"},       {0.1, "0.1"},
                 {1000, "1000.0"}, {-2.25, "-2.25"}, {0.00004, "0.0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(DxfNumber(c.v).toStdString(), c.text);
    }
}

TEST(DxfWriter, EmptyDrawingIsSectionAndEnd) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"empty.dxf"_qs);
    DxfWriter w;
    w.DxfBegin(path);
    w.DxfEnd();
    EXPECT_EQ(readAll(path), QByteArray("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n"));
}

TEST(DxfWriter, PaneOutlineAsTheBrowserWritesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"panes.dxf"_qs);
    DxfWriter w;
    w.DxfBegin(path);
    w.DxfPolyline(true, 0.1);
    // The two arguments come out swapped: group 10 gets the second (1000.0) and group 20 the first
    // (250.0).
    w.DxfVertex(250, 1000);
    w.DxfVertex(0, 12.5);
    w.DxfSeqEnd();
    w.DxfEnd();
    // The writer is still in scope here, so DxfEnd itself must close the drawing and put it at its
    // path before the read below.
    EXPECT_FALSE(w.isOpen());
    const QByteArray expected =
        "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
        "0\r\nPOLYLINE\r\n8\r\n0\r\n6\r\nCONTINUOUS\r\n66\r\n1\r\n70\r\n1\r\n40\r\n0.1\r\n41\r\n0.1\r\n"
        "0\r\nVERTEX\r\n8\r\n0\r\n6\r\nCONTINUOUS\r\n10\r\n1000.0\r\n20\r\n250.0\r\n"
        "0\r\nVERTEX\r\n8\r\n0\r\n6\r\nCONTINUOUS\r\n10\r\n12.5\r\n20\r\n0.0\r\n"
        "0\r\nSEQEND\r\n"
        "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    EXPECT_EQ(readAll(path), expected);
}

TEST(DxfWriter, OpenPolylineHasNoFlagGroup) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"open.dxf"_qs);
    DxfWriter w;
    w.DxfBegin(path);
    w.DxfPolyline(false, 0);
    w.DxfSeqEnd();
    w.DxfEnd();
    const QByteArray text = readAll(path);
    // The line breaks on both sides make this match a whole line, not digits inside another value.
    EXPECT_FALSE(text.contains("\r\n70\r\n"));
    // With no group 70, the widths follow group 66 directly, and a width of 0 is still written in
    // both 40 and 41.
    EXPECT_TRUE(text.contains("66\r\n1\r\n40\r\n0.0\r\n41\r\n0.0\r\n"));
}

TEST(DxfWriter, FileThatCannotBeCreatedRaises) {
    QTemporaryDir dir;
    DxfWriter w;
    EXPECT_THROW(w.DxfBegin(dir.filePath(u"no/such/folder/x.dxf"_qs)), EInOutError);
    // After the failed DxfBegin no drawing is open, so a vertex must raise too instead of being
    // lost silently.
    EXPECT_THROW(w.DxfVertex(1, 2), EInOutError);
}

TEST(DxfWriter, UnfinishedExportLeavesTheOldFileAlone) {
    // Without it an export that stops half way leaves a drawing without its end for the cutting
    // table, in place of the last good one.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"panes.dxf"_qs);
    {
        DxfWriter w;
        w.DxfBegin(path);
        w.DxfEnd();
    }
    const QByteArray good = readAll(path);
    {
        // This writer begins on the path of the finished drawing, so neither DxfBegin nor the
        // destructor may touch those bytes.
        DxfWriter w;
        w.DxfBegin(path);
        w.DxfPolyline(false, 0.1);
        w.DxfVertex(1, 2);
    } // dropped before DxfEnd, as after an error
    EXPECT_EQ(readAll(path), good);
    {
        DxfWriter w;
        w.DxfBegin(dir.filePath(u"new.dxf"_qs));
        w.DxfPolyline(false, 0.1);
    }
    // With no earlier drawing at the path, an unfinished one must leave no file at all.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"new.dxf"_qs)));
}
