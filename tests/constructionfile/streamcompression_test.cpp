// Stored constructions are zlib streams; a reader that mistakes damage for text or inflates without limit
// loses or hangs on orders.
#include "constructionfile/streamcompression.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace catalogue;

namespace {
// Long, repetitive text that compresses well. It starts with the letter R, which cannot begin a
// zlib stream, so it also serves as plain input.
QByteArray sample() {
    QByteArray b("RAMOSET MODEL FILE\r\n5\r\n1.0\r\n");
    for (int i = 0; i < 2000; ++i)
        b += QByteArray::number(i * 7) + "\r\n";
    return b;
}
QByteArray packed(const QByteArray& plain, int level = 3) {
    QByteArray out;
    CompressStream(plain, out, level);
    return out;
}
} // namespace

// Runs the four levels through zlib's own uncompress as well as DecompressStream, so an error
// shared by the two functions under test cannot hide.
TEST(StreamCompression, RoundTripsAtEveryLevelAsPlainZlib) {
    const QByteArray plain = sample();
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const QByteArray z = packed(plain, level);
        ASSERT_TRUE(HasZlibHeader(z));
        // Plain zlib, readable by any other zlib user: nothing before or after the stream.
        QByteArray viaZlib(plain.size(), '\0');
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        uLongf len = uLongf(viaZlib.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(viaZlib.data()), &len,
                             reinterpret_cast<const Bytef*>(z.constData()), uLong(z.size())),
                  Z_OK);
        EXPECT_EQ(viaZlib.left(qsizetype(len)), plain);
        QByteArray back("kept:");
        DecompressStream(z, back);
        EXPECT_EQ(back, "kept:" + plain); // appended
    }
    // 0xDA is 11011010 in binary; the top two bits, 3, are zlib's mark for its strongest
    // compression.
    EXPECT_EQ(static_cast<unsigned char>(packed(plain)[1]), 0xDA); // best level
}

// No data still compresses to a real stream with a header. That differs from an empty input to
// DecompressStream, which the next test expects to be refused.
TEST(StreamCompression, EmptySourceGivesValidEmptyStream) {
    const QByteArray z = packed({});
    EXPECT_TRUE(HasZlibHeader(z));
    QByteArray out;
    DecompressStream(z, out);
    EXPECT_TRUE(out.isEmpty());
}

// Covers plain text, a stream cut in half, a bare header, a changed byte in the middle, a wrong
// checksum and no bytes at all. The destination must keep its "x", so output may be appended just
// when the whole stream has proved good.
TEST(StreamCompression, DamagedStreamsRaiseAndLeaveDestination) {
    const QByteArray z = packed(sample());
    QByteArray flipped = z;
    flipped[z.size() / 2] = char(flipped[z.size() / 2] ^ 0x5A);
    QByteArray badChecksum = z;
    // A zlib stream ends with its Adler-32 checksum. The compressed data before it is intact, so
    // comparing the checksum is the one way to notice this.
    badChecksum[z.size() - 1] = char(badChecksum[z.size() - 1] ^ 1);
    const QByteArray cases[] = {sample(), z.left(z.size() / 2), z.left(2),
                                flipped,  badChecksum,          QByteArray()};
    for (const QByteArray& c : cases) {
        SCOPED_TRACE(c.size());
        QByteArray out("x");
        EXPECT_THROW(DecompressStream(c, out), ECompressionError);
        EXPECT_EQ(out, "x");
    }
}

// 4 MiB of one letter shrink to a few kilobytes, so the packed size says nothing about the result;
// the limit of 1 MiB has to apply while inflating. InflateOrPlain must pass the error on and not
// return the packed bytes as plain text.
TEST(StreamCompression, InflatingIsCapped) {
    const QByteArray bomb = packed(QByteArray(4 * 1024 * 1024, 'a'));
    QByteArray out;
    EXPECT_THROW(DecompressStream(bomb, out, 0, 1024 * 1024), ECompressionError);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_THROW(InflateOrPlain(bomb, 1024 * 1024), ECompressionError);
}

TEST(StreamCompression, ReadersTakePlainTextButNotDamage) {
    const QByteArray plain = sample();
    EXPECT_EQ(InflateOrPlain(plain), plain);
    EXPECT_EQ(InflateOrPlain(packed(plain)), plain);
    // An old plain file may begin with "80", which is also a valid zlib header.
    const QByteArray oldText("805 600 8.75\r\n3 2 0 0 0 0 0\r\n");
    // The bytes are 0x38 and 0x30: the low four bits of the first, 8, mean deflate, and 0x3830 =
    // 14384 = 464 x 31 passes the header's divisibility check. The header alone therefore cannot
    // tell text from a stream.
    ASSERT_TRUE(HasZlibHeader(oldText));
    EXPECT_EQ(InflateOrPlain(oldText), oldText);
    QByteArray damaged = packed(plain);
    // Removes the checksum and some data before it. Unlike the text above, this began as a real
    // stream and must raise.
    damaged.truncate(damaged.size() - 10);
    EXPECT_THROW(InflateOrPlain(damaged), ECompressionError);
}

TEST(StreamCompression, FilesInPlace) {
    QTemporaryDir dir;
    const QString name = dir.filePath("model.rmm");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sample());
    // Closing writes out the buffered bytes before CompressFile opens the same file.
    f.close();

    // Source and destination are one file, so the source has to be read completely before the
    // destination is overwritten.
    CompressFile(name, name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray z = f.readAll();
    f.close();
    EXPECT_TRUE(HasZlibHeader(z));

    DecompressFile(name, name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), sample());
    f.close();

    // A plain file is not zlib: nothing is written over it.
    EXPECT_THROW(DecompressFile(name, name), ECompressionError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), sample());
    f.close();

    // Covers a source that does not exist and a destination in a folder that does not exist.
    EXPECT_THROW(CompressFile(dir.filePath("missing"), name), ECompressionError);
    EXPECT_THROW(CompressFile(name, dir.filePath("no/such/folder/x")), ECompressionError);
}
