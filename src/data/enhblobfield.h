#pragma once
// Pictures stored in blob columns without a record of their format: construction pictures of
// order items, requisite pictures, invoice images, cut images. The kind is recognised from the
// first bytes of the blob; icons, bitmaps (also behind the 8-byte length header some writers put
// before them), placeable metafiles and JPEG images are decoded into a QImage.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace data {

enum class PictureKind { None, Icon, Bitmap, Metafile, Jpeg };

// A picture loader's error; the message is meant for the user.
class EPictureError : public std::runtime_error {
public:
    explicit EPictureError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// One graphic of a known kind, decoded.
struct Graphic {
    PictureKind kind = PictureKind::None;
    QImage image;
    bool empty() const { return image.isNull(); }
};

// A picture holds at most one graphic; clearing it drops the graphic.
struct Picture {
    std::optional<Graphic> graphic;
    void clear() { graphic.reset(); }
    bool empty() const { return !graphic || graphic->empty(); }
};

// The kind of picture a blob holds, from its first two bytes read as a little-endian word;
// a bitmap behind a valid length header counts as a bitmap. Shorter than two bytes: None.
PictureKind GraphicClass(const QByteArray& blob);

// True when the blob starts with the 8-byte header: words 1 and 256 and the length of the rest.
bool hasBitmapHeader(const QByteArray& blob);

// Decodes a blob by its kind (the kind it announces when `kind` is None). Throws EPictureError
// with a message in the program's language when the bytes do not hold a readable picture.
QImage decodePicture(const QByteArray& blob, PictureKind kind = PictureKind::None);

// A user-facing name of a picture kind, for messages.
QString pictureKindName(PictureKind kind);

// What a picture view shows: the picture, or the reason there is none. An empty blob shows
// neither; a blob that cannot be shown always has a message, never a blank frame.
struct PictureDisplay {
    QImage image;
    QString message;
};
PictureDisplay pictureDisplay(const QByteArray& blob);

// The content of a picture blob field.
class TEnhBlobField {
public:
    TEnhBlobField() = default;
    explicit TEnhBlobField(QByteArray blob) : blob_(std::move(blob)) {}
    virtual ~TEnhBlobField() = default;

    const QByteArray& data() const { return blob_; }
    void setData(const QByteArray& blob) { blob_ = blob; }
    bool isNull() const { return blob_.isEmpty(); }
    virtual bool isGraphicField() const { return false; }

    PictureKind GraphicClass() const { return data::GraphicClass(blob_); }

    // Assignment to the destinations the program uses.
    void AssignTo(QStringList& lines) const; // the blob as text lines
    // A JPEG is drawn onto the bitmap at the top left and the bitmap keeps its size (an empty
    // bitmap takes the picture's size); any other blob goes through LoadBitmap.
    void AssignTo(QImage& bitmap) const;
    void AssignTo(Picture& picture) const { LoadPicture(picture); }
    void AssignTo(Graphic& graphic) const { LoadGraphic(graphic); }

    // Loads a bitmap, after the 8-byte header when there is one. An empty blob empties it.
    void LoadBitmap(QImage& bitmap) const;
    // No picture kind: the picture is cleared; otherwise it gets a new graphic of the kind.
    virtual void LoadPicture(Picture& picture) const;
    // Loads the graphic from the blob; an empty blob leaves it untouched.
    virtual void LoadGraphic(Graphic& graphic) const;

private:
    QByteArray blob_;
};

class TEnhGraphicField : public TEnhBlobField {
public:
    using TEnhBlobField::TEnhBlobField;
    bool isGraphicField() const override { return true; }
};

} // namespace data
