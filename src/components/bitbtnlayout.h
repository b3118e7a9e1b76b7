#pragma once
// Kinds of the coloured bit button and the placement of its glyph and caption, done the way the
// classic bit button does it so that old forms keep their look.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace components {

enum class BitBtnKind { Custom, OK, Cancel, Help, Yes, No, Close, Abort, Retry, Ignore, All };
enum class ButtonLayout { GlyphLeft, GlyphRight, GlyphTop, GlyphBottom };

// Dialog results as the forms read them.
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

struct BitBtnKindInfo {
    QString caption; // "&" marks the accelerator
    int modalResult = mrNone;
    const char* resource;   // name of the glyph picture; empty for Custom
    bool isDefault = false; // OK becomes the default button
    bool isCancel = false;  // Cancel answers Escape
};
BitBtnKindInfo bitBtnKindInfo(BitBtnKind kind);

struct GlyphPlacement {
    QPoint glyphPos;
    QRect textRect;
};

// client: where glyph and caption go (already moved for a pressed button); glyphSize is one image;
// textSize the caption's extent (empty for none). margin -1 centres both, spacing -1 spreads the
// free space evenly.
GlyphPlacement layoutGlyphAndCaption(QRect client, QSize glyphSize, QSize textSize, ButtonLayout layout,
                                     int margin, int spacing);

} // namespace components
