// Picture blob fields: a picture recognised as the wrong kind, a headed bitmap left unread or a
// metafile shown as an empty frame would hide order pictures from users without a word.
#include "data/enhblobfield.h"
#include "data/jpegcodec.h"
#include "data/wmfplayer.h"
#include "platform/text/text.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace data;

namespace {

void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray& b, quint32 v) {
    put16(b, int(v & 0xffff));
    put16(b, int(v >> 16));
}

// A 4 × 3 picture with a different colour in every corner.
QImage corners() {
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(3, 0, qRgb(0, 255, 0));
    img.setPixel(0, 2, qRgb(0, 0, 255));
    img.setPixel(3, 2, qRgb(10, 20, 30));
    return img;
}

QByteArray bmpOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");
    return bytes;
}

QByteArray withHeader(const QByteArray& body, qsizetype length) {
    QByteArray b;
    put16(b, 1);
    put16(b, 256);
    put32(b, quint32(length));
    return b + body;
}

// An icon with one 2 × 2 entry of 24-bit colour; the mask makes the top right pixel transparent.
QByteArray icon() {
    QByteArray dib;
    put32(dib, 40);
    put32(dib, 2);
    put32(dib, 4); // colour and mask rows
    put16(dib, 1);
    put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    // Colour rows bottom-up, each padded to four bytes: bottom row blue, yellow; top row red, green.
    dib.append(QByteArray::fromHex("ff0000"
                                   "00ffff"
                                   "0000"));
    dib.append(QByteArray::fromHex("0000ff"
                                   "00ff00"
                                   "0000"));
    // Mask rows bottom-up: nothing transparent, then the right pixel of the top row.
    dib.append(QByteArray::fromHex("00000000"));
    dib.append(QByteArray::fromHex("40000000"));
    QByteArray b;
    put16(b, 0);
    put16(b, 1);
    put16(b, 1);
    b.append(char(2));
    b.append(char(2));
    b.append(char(0));
    b.append(char(0));
    put16(b, 1);
    put16(b, 24);
    put32(b, quint32(dib.size()));
    put32(b, 22);
    return b + dib;
}

// A placeable metafile 100 × 100 at 96 dots per inch built from raw records.
class Wmf {
public:
    Wmf& record(int function, std::initializer_list<int> words) {
        put32(records_, quint32(3 + words.size()));
        put16(records_, function);
        for (int w : words)
            put16(records_, w);
        return *this;
    }
    QByteArray bytes(int right = 100, int bottom = 100) const {
        QByteArray b;
        put32(b, 0x9AC6CDD7u);
        put16(b, 0);
        for (int v : {0, 0, right, bottom})
            put16(b, v);
        put16(b, 96);
        put32(b, 0);
        put16(b, 0);
        put16(b, 1);
        put16(b, 9);
        put16(b, 0x300);
        put32(b, quint32(9 + (records_.size() + 6) / 2));
        put16(b, 4);
        put32(b, 16);
        put16(b, 0);
        QByteArray eof;
        put32(eof, 3);
        put16(eof, 0);
        return b + records_ + eof;
    }

private:
    QByteArray records_;
};

// Red left half, no outline, on a white ground.
Wmf redLeftHalf() {
    Wmf w;
    w.record(0x020B, {0, 0})                    // window origin
        .record(0x020C, {100, 100})             // window extent
        .record(0x02FC, {0, 0x00ff, 0x0000, 0}) // solid red brush: style, colour, hatch
        .record(0x012D, {0})                    // select it
        .record(0x02FA, {5, 0, 0, 0, 0})        // null pen
        .record(0x012D, {1})                    // select it
        .record(0x041B, {100, 50, 0, 0});       // rectangle: bottom, right, top, left
    return w;
}

bool near(QRgb a, QRgb b, int tolerance = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

TEST(PictureKind, RecognisedFromTheFirstBytes) {
    const QByteArray bmp = bmpOf(corners());
    const struct {
        const char* name;
        QByteArray blob;
        PictureKind kind;
    } cases[] = {
        {"icon", icon(), PictureKind::Icon},
        {"bitmap", bmp, PictureKind::Bitmap},
        {"bitmap after its header", withHeader(bmp, bmp.size()), PictureKind::Bitmap},
        {"header with a wrong length", withHeader(bmp, bmp.size() + 1), PictureKind::None},
        {"header before something else", withHeader(QByteArray("GIF89a"), 6), PictureKind::None},
        {"metafile", redLeftHalf().bytes(), PictureKind::Metafile},
        {"jpeg", encodeJpeg(corners()), PictureKind::Jpeg},
        {"gif", QByteArray("GIF89a"), PictureKind::None},
        {"one byte", QByteArray(1, '\0'), PictureKind::None},
        {"empty", QByteArray(), PictureKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicClass(c.blob), c.kind);
    }
}

TEST(PictureBlob, EveryKindDecodesToItsPicture) {
    const QImage expectedCorners = corners();
    const QByteArray bmp = bmpOf(expectedCorners);
    const struct {
        const char* name;
        QByteArray blob;
        PictureKind kind;
    } cases[] = {
        {"bitmap", bmp, PictureKind::Bitmap},
        {"bitmap after its header", withHeader(bmp, bmp.size()), PictureKind::Bitmap},
        {"jpeg", encodeJpeg(expectedCorners.scaled(40, 30), 95), PictureKind::Jpeg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        TEnhBlobField(c.blob).LoadPicture(picture);
        ASSERT_TRUE(picture.graphic.has_value());
        EXPECT_EQ(picture.graphic->kind, c.kind);
        const QImage img = picture.graphic->image;
        ASSERT_FALSE(img.isNull());
        if (c.kind == PictureKind::Bitmap) {
            EXPECT_EQ(img.size(), expectedCorners.size());
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    EXPECT_EQ(img.pixel(x, y), expectedCorners.pixel(x, y)) << x << "," << y;
        } else {
            EXPECT_EQ(img.size(), QSize(40, 30));
            EXPECT_TRUE(near(img.pixel(3, 3), qRgb(255, 0, 0), 40));
            EXPECT_TRUE(near(img.pixel(20, 15), qRgb(255, 255, 255), 40));
        }
    }
}

TEST(PictureBlob, HeadedAndPlainBitmapsLoadTheSamePicture) {
    const QByteArray bmp = bmpOf(corners());
    QImage plain, headed;
    TEnhBlobField(bmp).LoadBitmap(plain);
    TEnhBlobField(withHeader(bmp, bmp.size())).LoadBitmap(headed);
    EXPECT_FALSE(plain.isNull());
    EXPECT_EQ(plain, headed);

    // A header that does not measure the rest is not skipped: the blob is no bitmap then.
    QImage kept = solid(2, 2, Qt::blue);
    EXPECT_THROW(TEnhBlobField(withHeader(bmp, bmp.size() - 1)).LoadBitmap(kept), EPictureError);
    EXPECT_EQ(kept.size(), QSize(2, 2));
}

TEST(PictureBlob, IconKeepsItsTransparentPixels) {
    Graphic g;
    TEnhBlobField(icon()).LoadGraphic(g);
    EXPECT_EQ(g.kind, PictureKind::Icon);
    ASSERT_EQ(g.image.size(), QSize(2, 2));
    EXPECT_EQ(g.image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(g.image.pixel(1, 0)), 0);
    EXPECT_EQ(g.image.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(g.image.pixel(1, 1), qRgb(255, 255, 0));
}

TEST(PictureBlob, EmptyBlobClearsAPictureAndLeavesAGraphic) {
    Picture picture;
    TEnhBlobField(bmpOf(corners())).LoadPicture(picture);
    ASSERT_FALSE(picture.empty());
    TEnhBlobField().LoadPicture(picture);
    EXPECT_FALSE(picture.graphic.has_value());

    Graphic g{PictureKind::Bitmap, solid(3, 3, Qt::green)};
    TEnhBlobField().LoadGraphic(g);
    EXPECT_EQ(g.image.size(), QSize(3, 3));
    EXPECT_EQ(g.kind, PictureKind::Bitmap);

    // Bytes of no known kind clear a picture as well.
    TEnhBlobField(QByteArray("GIF89a")).LoadPicture(picture);
    EXPECT_FALSE(picture.graphic.has_value());
}

TEST(PictureBlob, JpegIsDrawnIntoABitmapWithoutResizingIt) {
    QImage bitmap = solid(100, 100, Qt::blue);
    TEnhBlobField(encodeJpeg(solid(20, 10, Qt::red), 95)).AssignTo(bitmap);
    EXPECT_EQ(bitmap.size(), QSize(100, 100));
    EXPECT_TRUE(near(bitmap.pixel(2, 2), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(bitmap.pixel(17, 7), qRgb(255, 0, 0)));
    EXPECT_EQ(bitmap.pixel(25, 5), qRgb(0, 0, 255));
    EXPECT_EQ(bitmap.pixel(50, 50), qRgb(0, 0, 255));

    QImage empty;
    TEnhBlobField(encodeJpeg(solid(20, 10, Qt::red), 95)).AssignTo(empty);
    EXPECT_EQ(empty.size(), QSize(20, 10));
}

TEST(PictureBlob, DamagedPicturesRaiseAClearError) {
    const QByteArray jpeg = encodeJpeg(corners());
    const QByteArray bmp = bmpOf(corners());
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"truncated jpeg", jpeg.left(20)},    {"jpeg marker only", QByteArray("\xff\xd8", 2)},
        {"truncated bitmap", bmp.left(20)},   {"icon directory pointing outside", icon().left(30)},
        {"zero bytes", QByteArray(16, '\0')}, {"truncated metafile", redLeftHalf().bytes().left(30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        try {
            TEnhBlobField(c.blob).LoadPicture(picture);
            ADD_FAILURE() << "no error";
        } catch (const EPictureError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // A graphic of one kind does not take the bytes of another.
    Graphic g{PictureKind::Jpeg, {}};
    EXPECT_THROW(TEnhBlobField(bmp).LoadGraphic(g), EPictureError);
}

TEST(Metafile, SimpleDrawingIsPlayed) {
    Graphic g;
    TEnhGraphicField field(redLeftHalf().bytes());
    EXPECT_TRUE(field.isGraphicField());
    field.LoadGraphic(g);
    EXPECT_EQ(g.kind, PictureKind::Metafile);
    ASSERT_EQ(g.image.size(), QSize(100, 100));
    EXPECT_TRUE(near(g.image.pixel(25, 50), qRgb(255, 0, 0), 2));
    EXPECT_TRUE(near(g.image.pixel(75, 50), qRgb(255, 255, 255), 2));
}

TEST(Metafile, WindowExtentScalesTheDrawing) {
    Wmf w;
    w.record(0x020C, {1000, 1000}) // logical units ten times finer than the frame
        .record(0x02FC, {0, 0x0000, 0x00ff, 0})
        .record(0x012D, {0})
        .record(0x02FA, {5, 0, 0, 0, 0})
        .record(0x012D, {1})
        .record(0x0324, {3, 0, 0, 1000, 0, 0, 1000}); // triangle over the top left half
    QString why;
    const QImage img = playPlaceableMetafile(w.bytes(), &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    EXPECT_TRUE(near(img.pixel(10, 10), qRgb(0, 0, 255), 2));
    EXPECT_TRUE(near(img.pixel(90, 90), qRgb(255, 255, 255), 2));
}

TEST(Metafile, UndrawableOneGivesAMessageInsteadOfABlank) {
    Wmf w = redLeftHalf();
    w.record(0x0419, {0, 0, 50, 50}); // a flood fill: not drawn here
    Picture picture;
    try {
        TEnhBlobField(w.bytes()).LoadPicture(picture);
        FAIL() << "drawn half-way";
    } catch (const EPictureError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("WMF"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("не может быть показан")));
    }
}

TEST(Jpeg, EncodesAndDecodesWithinTolerance) {
    QImage img(32, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent); // transparent parts come out white
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, qRgb(0, 128, 0));
    const QByteArray jpeg = encodeJpeg(img, 95);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8"));
    QString why;
    const QImage back = decodeJpeg(jpeg, &why);
    ASSERT_EQ(back.size(), img.size()) << why.toStdString();
    EXPECT_TRUE(near(back.pixel(4, 8), qRgb(0, 128, 0)));
    EXPECT_TRUE(near(back.pixel(28, 8), qRgb(255, 255, 255)));
    EXPECT_TRUE(encodeJpeg(QImage()).isEmpty());
    EXPECT_TRUE(decodeJpeg(QByteArray()).isNull());
}

TEST(BlobText, LinesOfUtf8AndCp1251Texts) {
    const QString expected[] = {QStringLiteral("Окно ПВХ"), QStringLiteral(""),
                                QStringLiteral("1200 x 1400")};
    const QString joined = expected[0] + "\r\n" + expected[1] + "\r\n" + expected[2] + "\r\n";
    for (const QByteArray& blob : {joined.toUtf8(), text::toCp1251(joined)}) {
        QStringList lines;
        TEnhBlobField(blob).AssignTo(lines);
        ASSERT_EQ(lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lines[i], expected[i]);
    }
}

TEST(Metafile, TextAndStretchedBitmapsArePlayed) {
    // Text needs fonts, and fonts need the application object the program always has.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "picture_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);

    // The corner picture's bitmap without its file header, stretched over the whole frame.
    const QByteArray dib = bmpOf(corners()).mid(14);
    Wmf w;
    QByteArray record;
    put32(record, 0x00CC0020u); // plain copy
    put16(record, 0);           // RGB colours
    for (int v : {3, 4, 0, 0, 100, 100, 0, 0})
        put16(record, v); // source height, width, y, x; destination height, width, y, x
    record += dib;
    if (record.size() % 2)
        record.append('\0');
    std::vector<int> words;
    for (qsizetype i = 0; i < record.size(); i += 2)
        words.push_back(uchar(record[i]) | (uchar(record[i + 1]) << 8));
    QByteArray raw;
    put32(raw, quint32(3 + words.size()));
    put16(raw, 0x0F43);
    for (int v : words)
        put16(raw, v);
    const QByteArray caption = text::toCp1251(QStringLiteral("Окно"));
    w.record(0x0521, {4, uchar(caption[0]) | (uchar(caption[1]) << 8),
                      uchar(caption[2]) | (uchar(caption[3]) << 8), 10, 10}); // text out: length, text, y, x
    QByteArray bytes = w.bytes();
    bytes.insert(22 + 18, raw); // the bitmap first, so that the caption is drawn over it
    QString why;
    const QImage img = playPlaceableMetafile(bytes, &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    EXPECT_TRUE(near(img.pixel(5, 90), qRgb(0, 0, 255), 2));
    EXPECT_TRUE(near(img.pixel(95, 5), qRgb(0, 255, 0), 2));
}

TEST(PictureDisplay, ShowsThePictureOrSaysWhyNot) {
    Wmf fill = redLeftHalf();
    fill.record(0x0419, {0, 0, 50, 50});
    const struct {
        const char* name;
        QByteArray blob;
        bool image;
        bool message;
    } cases[] = {
        {"nothing stored", QByteArray(), false, false},
        {"bitmap", bmpOf(corners()), true, false},
        {"drawable metafile", redLeftHalf().bytes(), true, false},
        {"undrawable metafile", fill.bytes(), false, true},
        {"unknown bytes", QByteArray("GIF89a"), false, true},
        {"damaged jpeg", QByteArray("\xff\xd8\xff\xe0", 4), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDisplay shown = pictureDisplay(c.blob);
        EXPECT_EQ(!shown.image.isNull(), c.image);
        EXPECT_EQ(!shown.message.isEmpty(), c.message);
    }
}

TEST(Jpeg, HugeAnnouncedSizeIsRefused) {
    // A valid small JPEG whose frame header is patched to claim 60000 × 60000 pixels.
    QByteArray jpeg = encodeJpeg(solid(8, 8, Qt::red));
    const qsizetype sof = jpeg.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    jpeg[sof + 5] = char(0xEA);
    jpeg[sof + 6] = char(0x60);
    jpeg[sof + 7] = char(0xEA);
    jpeg[sof + 8] = char(0x60);
    QString why;
    EXPECT_TRUE(decodeJpeg(jpeg, &why).isNull());
    EXPECT_TRUE(why.contains(QStringLiteral("too large"))) << why.toStdString();
}

TEST(PictureDisplay, CutOrCorruptedBlobsNeverCrash) {
    Wmf shapes = redLeftHalf();
    shapes.record(0x0324, {3, 0, 0, 100, 0, 0, 100})
        .record(0x0538, {2, 3, 3, 0, 0, 9, 0, 0, 9, 5, 5, 8, 5, 5, 8});
    const QByteArray bmp = bmpOf(corners());
    const QByteArray fixtures[] = {icon(), bmp, withHeader(bmp, bmp.size()), shapes.bytes(),
                                   encodeJpeg(corners())};
    for (const QByteArray& original : fixtures) {
        for (qsizetype cut = 0; cut < original.size(); ++cut)
            pictureDisplay(original.left(cut));
        for (qsizetype at = 0; at < original.size(); ++at) {
            for (char value : {char(0x00), char(0x7f), char(0xff)}) {
                QByteArray damaged = original;
                damaged[at] = value;
                const PictureDisplay shown = pictureDisplay(damaged);
                EXPECT_TRUE(!shown.image.isNull() || !shown.message.isEmpty());
            }
        }
    }
}

TEST(Metafile, PieAndChordFollowTheirRadialLines) {
    // A pie of the top right quarter (from 3 to 12 o'clock, counter-clockwise) and a chord
    // cutting off the bottom left quarter; both filled green with no outline.
    Wmf w;
    w.record(0x02FC, {0, 0xff00, 0x0000, 0})
        .record(0x012D, {0})
        .record(0x02FA, {5, 0, 0, 0, 0})
        .record(0x012D, {1})
        .record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0})  // end (50, 0), start (100, 50)
        .record(0x0830, {100, 50, 50, 0, 100, 100, 0, 0}); // end (50, 100), start (0, 50)
    QString why;
    const QImage img = playPlaceableMetafile(w.bytes(), &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    const QRgb green = qRgb(0, 255, 0), white = qRgb(255, 255, 255);
    EXPECT_TRUE(near(img.pixel(70, 30), green, 2)); // inside the pie
    EXPECT_TRUE(near(img.pixel(30, 30), white, 2)); // top left: neither
    EXPECT_TRUE(near(img.pixel(70, 70), white, 2)); // bottom right: neither
    EXPECT_TRUE(near(img.pixel(20, 80), green, 2)); // inside the chord
    EXPECT_TRUE(near(img.pixel(40, 60), white, 2)); // on the centre's side of the chord
}

// A picture found in a field: a font selected under a one-unit window extent with the origin far
// away scaled the text beyond what the painter can handle, and the program crashed showing it.
TEST(Metafile, FiguresScaledFarOutsideThePictureAreRefusedNotDrawn) {
    const QByteArray found = QByteArray::fromHex(
        "d7cdc69a0000005b0000e803e803a00500000000b152010009000003160100000a0064000000000008000000fa020000"
        "02000000ff00000007000000fc0200001302f40114000f000000fb020000280000000000040000002d01020004000000"
        "2e011800050000000c022d010100040000002d010200090000002105050048656c6c640007000000");
    ASSERT_EQ(found.size(), 136);
    const PictureDisplay shown = pictureDisplay(found);
    EXPECT_TRUE(!shown.image.isNull() || !shown.message.isEmpty());
    QString why;
    const QImage img = playPlaceableMetafile(found, &why);
    EXPECT_TRUE(img.isNull());
    EXPECT_TRUE(why.startsWith(QStringLiteral("Метафайл WMF не может быть показан"))) << why.toStdString();

    // Shapes and pens far beyond the device after the transform are refused the same way.
    struct Case {
        const char* name;
        Wmf wmf;
    };
    Case cases[] = {
        {"rectangle",
         Wmf().record(0x020B, {0x7000, 0x7000}).record(0x020C, {1, 1}).record(0x041B, {10, 10, 0, 0})},
        {"line", Wmf().record(0x020C, {1, 1}).record(0x0213, {0x7000, 0x7000})},
        {"wide pen", Wmf()
                         .record(0x020C, {1, 1})
                         .record(0x02FA, {0, 0x7fff, 0, 0, 0})
                         .record(0x012D, {0})
                         .record(0x0213, {0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString message;
        EXPECT_TRUE(playPlaceableMetafile(c.wmf.bytes(), &message).isNull());
        EXPECT_FALSE(message.isEmpty());
    }
    // An ordinary picture under the same checks still plays.
    EXPECT_FALSE(playPlaceableMetafile(redLeftHalf().bytes()).isNull());
}

// A 274-byte metafile took 2.5 s to show: the painter fills a figure reaching far past the picture
// a thousand times slower than one within it. Only the part within the picture is filled now; what
// shows must be what the whole figure shows.
TEST(Metafile, FiguresFarLargerThanThePictureShowTheirPartOfIt) {
    // Window extent 10 on a 100-pixel picture: ten pixels a unit. A circle of radius 2000 units
    // (20,000 pixels) centred at (-1995, 5) ends at x = 5 units = 50 pixels, nearly straight there
    // (at 50 pixels from its axis it bends by 50² / (2 · 20,000) = 0.06 pixel).
    const auto circle = [](int pen) {
        return Wmf()
            .record(0x020C, {10, 10})
            .record(0x02FC, {0, 0xff00, 0x0000, 0}) // solid green brush
            .record(0x012D, {0})
            .record(0x02FA, {pen, 0, 0, 0, 0})
            .record(0x012D, {1})
            .record(0x0418, {2005, 5, -1995, -3995}); // ellipse: bottom, right, top, left
    };
    const QRgb green = qRgb(0, 255, 0), white = qRgb(255, 255, 255);
    QString why;
    const QImage filled = playPlaceableMetafile(circle(5).bytes(), &why); // no outline
    ASSERT_FALSE(filled.isNull()) << why.toStdString();
    for (int y : {0, 50, 99}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(filled.pixel(0, y), green, 2));
        EXPECT_TRUE(near(filled.pixel(47, y), green, 2));
        EXPECT_TRUE(near(filled.pixel(53, y), white, 2));
        EXPECT_TRUE(near(filled.pixel(99, y), white, 2));
    }
    // With a black outline of one pixel, the line shows at x = 50, and the fill on its left.
    const QImage outlined = playPlaceableMetafile(circle(0).bytes(), &why);
    ASSERT_FALSE(outlined.isNull()) << why.toStdString();
    EXPECT_LT(qGreen(outlined.pixel(50, 50)), 160);
    EXPECT_TRUE(near(outlined.pixel(45, 50), green, 2));
    EXPECT_TRUE(near(outlined.pixel(55, 50), white, 2));
    // A pen 2 units wide is 20 pixels: the outline covers x = 40 .. 60, fill left of it.
    const QImage wide = playPlaceableMetafile(circle(0)
                                                  .record(0x02FA, {0, 2, 0, 0, 0})
                                                  .record(0x012D, {2})
                                                  .record(0x0418, {2005, 5, -1995, -3995})
                                                  .bytes(),
                                              &why);
    ASSERT_FALSE(wide.isNull()) << why.toStdString();
    const QRgb black = qRgb(0, 0, 0);
    for (int y : {0, 50, 99}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(wide.pixel(35, y), green, 2));
        EXPECT_TRUE(near(wide.pixel(43, y), black, 2));
        EXPECT_TRUE(near(wide.pixel(57, y), black, 2));
        EXPECT_TRUE(near(wide.pixel(65, y), white, 2));
    }
}

// A pen thousands of pixels wide around a small figure kept the painter busy for seconds outlining
// far past the picture. A rectangle 2 .. 8 units (20 .. 80 pixels) outlined with a pen 1000 units
// wide covers everything within 5000 pixels of its edges: the whole picture, its inside too.
TEST(Metafile, APenFarWiderThanThePictureCoversWhatItReaches) {
    const QByteArray bytes = Wmf()
                                 .record(0x020C, {10, 10})
                                 .record(0x02FA, {0, 1000, 0, 0, 0}) // solid black pen
                                 .record(0x012D, {0})
                                 .record(0x041B, {8, 8, 2, 2}) // rectangle: bottom, right, top, left
                                 .bytes();
    QString why;
    const QImage img = playPlaceableMetafile(bytes, &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    for (QPoint at : {QPoint(0, 0), QPoint(50, 50), QPoint(99, 99), QPoint(20, 80)}) {
        SCOPED_TRACE(at.x() * 1000 + at.y());
        EXPECT_TRUE(near(img.pixel(at), qRgb(0, 0, 0), 2));
    }
}

// The lowest free slot used to be found by walking the table from slot 0 for every new object:
// a metafile of 40,000 palettes took most of a minute. Slot reuse must stay as it was.
TEST(Metafile, NewObjectsTakeTheLowestFreedSlot) {
    Wmf w;
    w.record(0x020B, {0, 0}).record(0x020C, {100, 100});
    for (int i = 0; i < 3; ++i)
        w.record(0x00F7, {0x300, 0});      // palettes in slots 0, 1, 2
    w.record(0x01F0, {1})                  // free slot 1
        .record(0x02FC, {0, 0x00ff, 0, 0}) // red brush: slot 1
        .record(0x02FC, {0, 0xff00, 0, 0}) // green brush: slot 3
        .record(0x012D, {1})
        .record(0x02FA, {5, 0, 0, 0, 0}) // null pen: slot 4
        .record(0x012D, {4})
        .record(0x041B, {100, 100, 0, 0});
    QString why;
    const QImage img = playPlaceableMetafile(w.bytes(), &why);
    ASSERT_FALSE(img.isNull()) << why.toStdString();
    EXPECT_TRUE(near(img.pixel(50, 50), qRgb(255, 0, 0)));
}

// Before, metafiles of a few hundred bytes took up to two seconds to show: a picture announced at
// poster size was drawn on 4096 x 4096 pixels and each figure covered all of them. The work is now
// counted, and a picture that asks for more than the bound is refused early with a message.
TEST(Metafile, DrawingWorkIsCountedAndBounded) {
    qint64 work = 0;
    QString why;
    // The default pen (black, one pixel) and brush (white). 100 x 100 image: 10,000; the rectangle
    // (10,20)-(60,50) filled: 50 x 30 = 1,500 and its 5 points; its outline within the pen's reach
    // of one pixel: 52 x 32 = 1,664. 10,000 + 1,500 + 5 + 1,664 = 13,169.
    ASSERT_FALSE(playPlaceableMetafile(Wmf().record(0x041B, {50, 60, 20, 10}).bytes(), &why, &work).isNull())
        << why.toStdString();
    EXPECT_EQ(work, 13169);

    // Forty rectangles over a whole 1024 x 1024 picture (606 bytes). Image: 1,048,576; each
    // rectangle: fill 1,048,576 + 5 points, outline 1,048,576 = 2,097,157. After seven:
    // 1,048,576 + 7 x 2,097,157 = 15,728,675, within 16 x 1024 x 1024 = 16,777,216; the eighth's fill
    // makes 16,777,256 and the picture is refused there, the other 32 never drawn.
    Wmf many;
    for (int i = 0; i < 40; ++i)
        many.record(0x041B, {1024, 1024, 0, 0});
    const QByteArray bytes = many.bytes(1024, 1024);
    EXPECT_EQ(bytes.size(), 22 + 18 + 40 * 14 + 6);
    EXPECT_TRUE(playPlaceableMetafile(bytes, &why, &work).isNull());
    EXPECT_TRUE(why.contains(QStringLiteral("слишком долго"))) << why.toStdString();
    EXPECT_EQ(work, 16777256);
    EXPECT_EQ(MetafileWorkLimit, 16777216);

    // A picture announced at 4096 x 4096 pixels is drawn on 1024 x 1024.
    const QImage large = playPlaceableMetafile(Wmf().record(0x041B, {50, 60, 20, 10}).bytes(4096, 4096), &why);
    ASSERT_FALSE(large.isNull()) << why.toStdString();
    EXPECT_EQ(large.size(), QSize(1024, 1024));
}
