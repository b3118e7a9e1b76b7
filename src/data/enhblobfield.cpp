/*
 * Turns raw blob bytes into a QImage or into text lines. GraphicClass picks a kind from the
 * leading bytes and decodePicture passes the blob to the matching decoder: icons are unpacked
 * here, bitmaps go to Qt, JPEG and metafiles to helpers that report a reason. A decoder that
 * yields no image ends in EPictureError, so decodePicture never returns a null image;
 * pictureDisplay turns that exception into a message. The TEnhBlobField methods share this path
 * and differ in how they treat an empty blob and the destination's old content.
 */
#include "data/enhblobfield.h"

#include "data/jpegcodec.h"
#include "data/wmfplayer.h"
#include "platform/text/text.h"

#include <QPainter>
#include <QStringDecoder>

namespace data {

namespace {

// Little-endian: bytes 42 4D give 0x4D42. The uchar casts keep bytes above 0x7F from
// sign-extending into the result. There is no range check, so the caller must know that at + 1
// lies inside the array.
quint16 word(const QByteArray& b, qsizetype at) {
    return quint16(uchar(b[at]) | (uchar(b[at + 1]) << 8));
}

quint32 dword(const QByteArray& b, qsizetype at) {
    return word(b, at) | (quint32(word(b, at + 2)) << 16);
}

// The bitmap behind its header, or the whole blob.
QByteArray bitmapBytes(const QByteArray& blob) {
    return hasBitmapHeader(blob) ? blob.mid(8) : blob;
}

QString damaged(PictureKind kind) {
    return QStringLiteral("Не удалось прочитать рисунок (%1): данные повреждены.").arg(pictureKindName(kind));
}

// A device-independent bitmap of an icon entry: colour rows then the transparency mask, both
// bottom-up, the header counting both in its height.
QImage decodeIconDib(const QByteArray& b, qsizetype at, qsizetype size) {
    // The fixed header reads below reach offset 35, so 40 bytes cover them.
    if (size < 40 || at < 0 || at + size > b.size())
        return {};
    const QByteArray dib = b.mid(at, size);
    const quint32 headerSize = dword(dib, 0);
    const int width = int(qint32(dword(dib, 4)));
    // A 32x32 icon stores 64 here, 32 rows of colour and 32 of mask. A negative height is refused
    // below, since the rows are read bottom-up only.
    const int height = int(qint32(dword(dib, 8))) / 2;
    const int bpp = word(dib, 14);
    const quint32 compression = dword(dib, 16);
    quint32 colours = dword(dib, 32);
    if (headerSize < 40 || headerSize >= quint32(dib.size()) || width <= 0 || height <= 0 || width > 4096 ||
        height > 4096 || compression != 0)
        return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return {};
    // Zero means a full palette: at 4 bits, 16 entries of 4 bytes, so the pixels start 64 bytes
    // after the header.
    if (bpp <= 8 && (colours == 0 || colours > (1u << bpp)))
        colours = 1u << bpp;
    if (bpp > 8)
        colours = 0;
    const qsizetype paletteAt = headerSize;
    const qsizetype pixelsAt = paletteAt + qsizetype(colours) * 4;
    // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, which take 12 bytes; the mask
    // row of the same width takes 4.
    const qsizetype stride = ((qsizetype(width) * bpp + 31) / 32) * 4;
    const qsizetype maskStride = ((qsizetype(width) + 31) / 32) * 4;
    const qsizetype maskAt = pixelsAt + stride * height;
    // The colour rows must fit completely, which keeps the pixel reads below in range. The mask
    // may be absent or cut short; it is then ignored and the icon is opaque.
    if (maskAt > dib.size())
        return {};
    const bool hasMask = maskAt + maskStride * height <= dib.size();

    QImage img(width, height, QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const qsizetype row = pixelsAt + stride * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c;
            if (bpp == 32) {
                const qsizetype p = row + qsizetype(x) * 4;
                c = qRgba(uchar(dib[p + 2]), uchar(dib[p + 1]), uchar(dib[p]), uchar(dib[p + 3]));
                // If every alpha byte is zero, the channel is taken as unused and the mask
                // decides; otherwise the image would be wholly invisible.
                anyAlpha = anyAlpha || qAlpha(c) != 0;
            } else if (bpp == 24) {
                const qsizetype p = row + qsizetype(x) * 3;
                c = qRgb(uchar(dib[p + 2]), uchar(dib[p + 1]), uchar(dib[p]));
            } else {
                const qsizetype bit = qsizetype(x) * bpp;
                const int byte = uchar(dib[row + bit / 8]);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and
                // shift 0, the low half of the byte.
                const int index = (byte >> (8 - bpp - int(bit % 8))) & ((1 << bpp) - 1);
                if (quint32(index) >= colours)
                    return {};
                const qsizetype p = paletteAt + qsizetype(index) * 4;
                c = qRgb(uchar(dib[p + 2]), uchar(dib[p + 1]), uchar(dib[p]));
            }
            out[x] = c;
        }
    }
    if (bpp == 32 && anyAlpha)
        return img;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        const qsizetype row = maskAt + maskStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const bool transparent = hasMask && ((uchar(dib[row + x / 8]) >> (7 - x % 8)) & 1);
            out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xff000000u);
        }
    }
    return img;
}

// An icon file: a directory of images; the largest and deepest one is shown.
QImage decodeIcon(const QByteArray& b) {
    if (b.size() < 6 || word(b, 0) != 0 || (word(b, 2) != 1 && word(b, 2) != 2))
        return {};
    const int count = word(b, 4);
    // Guarantees at least one entry, so best is set after the loop, and keeps the directory reads
    // in range.
    if (count == 0 || 6 + qsizetype(count) * 16 > b.size())
        return {};
    int best = -1;
    long bestScore = -1;
    for (int i = 0; i < count; ++i) {
        const qsizetype e = 6 + qsizetype(i) * 16;
        // The size is a single byte, so 0 stands for 256.
        const int w = uchar(b[e]) ? uchar(b[e]) : 256;
        const int h = uchar(b[e + 1]) ? uchar(b[e + 1]) : 256;
        // Area outweighs depth: 48x48 at 4 bits scores 147460, 32x32 at 32 bits only 65568. On a
        // tie the earlier entry stays.
        const long score = long(w) * h * 64 + word(b, e + 6);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    const qsizetype e = 6 + qsizetype(best) * 16;
    const qsizetype size = dword(b, e + 8);
    const qsizetype at = dword(b, e + 12);
    if (at >= b.size() || size > b.size() - at)
        return {};
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // An entry can hold a complete PNG stream instead of a headerless bitmap, so the signature is
    // tested before the bytes are read as a bitmap header.
    if (b.mid(at, 8) == png)
        return QImage::fromData(b.mid(at, size), "PNG");
    return decodeIconDib(b, at, size);
}

} // namespace

EPictureError::EPictureError(const QString& message) : std::runtime_error(message.toStdString()) {}

bool hasBitmapHeader(const QByteArray& blob) {
    // The size test comes first because the later reads need all 8 bytes. A blob of 108 bytes must
    // state a length of 100.
    return blob.size() > 7 && word(blob, 0) == 1 && word(blob, 2) == 256 &&
           qsizetype(dword(blob, 4)) == blob.size() - 8;
}

PictureKind GraphicClass(const QByteArray& blob) {
    if (blob.size() < 2)
        return PictureKind::None;
    // Some writers put a length header before a bitmap; the picture behind it is a bitmap all the same.
    if (hasBitmapHeader(blob) && blob.size() >= 10 && word(blob, 8) == 0x4D42)
        return PictureKind::Bitmap;
    switch (word(blob, 0)) {
    // Two zero bytes are enough to be classed as an icon; decodeIcon checks the rest.
    case 0x0000:
        return PictureKind::Icon;
    case 0x4D42:
        return PictureKind::Bitmap;
    case 0xCDD7:
        return PictureKind::Metafile;
    case 0xD8FF:
        return PictureKind::Jpeg;
    default:
        return PictureKind::None;
    }
}

QString pictureKindName(PictureKind kind) {
    switch (kind) {
    case PictureKind::Icon:
        return QStringLiteral("значок ICO");
    case PictureKind::Bitmap:
        return QStringLiteral("точечный рисунок BMP");
    case PictureKind::Metafile:
        return QStringLiteral("метафайл WMF");
    case PictureKind::Jpeg:
        return QStringLiteral("рисунок JPEG");
    case PictureKind::None:
        break;
    }
    return QStringLiteral("неизвестный формат");
}

QImage decodePicture(const QByteArray& blob, PictureKind kind) {
    if (kind == PictureKind::None)
        kind = GraphicClass(blob);
    QImage img;
    switch (kind) {
    case PictureKind::None:
        throw EPictureError(QStringLiteral("Данные поля не являются рисунком известного формата "
                                           "(значок ICO, BMP, метафайл WMF, JPEG)."));
    case PictureKind::Icon:
        img = decodeIcon(blob);
        break;
    case PictureKind::Bitmap: {
        const QByteArray bmp = bitmapBytes(blob);
        if (bmp.startsWith("BM"))
            img = QImage::fromData(bmp, "BMP");
        break;
    }
    case PictureKind::Jpeg: {
        QString why;
        img = decodeJpeg(blob, &why);
        if (img.isNull())
            throw EPictureError(QStringLiteral("Не удалось прочитать рисунок JPEG: %1.").arg(why));
        break;
    }
    case PictureKind::Metafile: {
        QString why;
        img = playPlaceableMetafile(blob, &why);
        if (img.isNull())
            throw EPictureError(why);
        break;
    }
    }
    // Only icons and bitmaps get here with a null image, as the other decoders have already thrown
    // with their own reason.
    if (img.isNull())
        throw EPictureError(damaged(kind));
    return img;
}

PictureDisplay pictureDisplay(const QByteArray& blob) {
    PictureDisplay shown;
    if (blob.isEmpty())
        return shown;
    try {
        shown.image = decodePicture(blob);
    } catch (const EPictureError& e) {
        shown.message = e.message();
    }
    return shown;
}

void TEnhBlobField::AssignTo(QStringList& lines) const {
    // Texts written by this program are UTF-8; older ones are cp1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs during this conversion to QString, so hasError must be asked afterwards.
    QString textValue = utf8.decode(blob_);
    if (utf8.hasError())
        textValue = text::fromCp1251(blob_);
    // Pairs go first, or each would become two line breaks.
    textValue.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    textValue.replace(u'\r', u'\n');
    lines = textValue.split(u'\n');
    // An empty blob splits into one empty string, so it ends as an empty list. "a\n\n" keeps its
    // blank line: only one trailing element is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line, it starts none
}

void TEnhBlobField::AssignTo(QImage& bitmap) const {
    if (GraphicClass() != PictureKind::Jpeg) {
        LoadBitmap(bitmap);
        return;
    }
    // Decoded before the bitmap is touched, so an error leaves it as it was. Parts of a larger
    // picture beyond the bitmap's edges are clipped.
    const QImage picture = decodePicture(blob_, PictureKind::Jpeg);
    if (bitmap.isNull()) {
        bitmap = picture;
        return;
    }
    QPainter p(&bitmap);
    p.drawImage(0, 0, picture);
}

void TEnhBlobField::LoadBitmap(QImage& bitmap) const {
    if (blob_.isEmpty()) {
        bitmap = QImage();
        return;
    }
    const QByteArray bmp = bitmapBytes(blob_);
    // Checked here so that the message can name the kind actually found, which decodePicture would
    // report merely as a damaged bitmap.
    if (!bmp.startsWith("BM"))
        throw EPictureError(QStringLiteral("Данные поля не являются точечным рисунком BMP (%1).")
                                .arg(pictureKindName(data::GraphicClass(blob_))));
    bitmap = decodePicture(blob_, PictureKind::Bitmap);
}

void TEnhBlobField::LoadPicture(Picture& picture) const {
    const PictureKind kind = GraphicClass();
    if (kind == PictureKind::None) {
        picture.clear();
        return;
    }
    // The old graphic is replaced before decoding. If LoadGraphic throws, the picture holds the
    // new kind with a null image.
    picture.graphic = Graphic{kind, {}};
    LoadGraphic(*picture.graphic);
}

void TEnhBlobField::LoadGraphic(Graphic& graphic) const {
    if (blob_.isEmpty())
        return;
    // A kind preset by the caller wins over detection. Image and kind change only after decoding
    // succeeds, so an exception leaves the graphic as it was.
    const PictureKind kind = graphic.kind != PictureKind::None ? graphic.kind : GraphicClass();
    graphic.image = decodePicture(blob_, kind);
    graphic.kind = kind;
}

} // namespace data
