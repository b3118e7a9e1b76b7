#pragma once
// A push button with a glyph and a caption whose face is filled with its own colour and which always
// draws in the classic unthemed style: a raised frame, a flat shadow-coloured border while pressed,
// an embossed caption when disabled.

#include "components/bitbtnlayout.h"

#include <QColor>
#include <QPixmap>
#include <QPushButton>

namespace components {

class GlyphButton : public QPushButton {
    Q_OBJECT
public:
    explicit GlyphButton(QWidget* parent = nullptr);

    QColor ButtonColor() const { return buttonColor_; }
    // Repaints only when the colour changes.
    void setButtonColor(const QColor& c);

    BitBtnKind Kind() const { return kind_; }
    // Sets caption, result and glyph as the kind says.
    void setKind(BitBtnKind kind);
    // The glyph holds NumGlyphs images side by side: up, disabled, down, exclusive.
    void setGlyph(const QPixmap& glyph, int numGlyphs = 1);
    const QPixmap& Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    ButtonLayout Layout = ButtonLayout::GlyphLeft;
    int Margin = -1;
    int Spacing = 4;
    int ModalResult = mrNone;

    QSize sizeHint() const override;

signals:
    void buttonColorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void clickedWithKind();
    QPixmap glyphImage(int index) const;
    bool activeDefault() const;

    QColor buttonColor_;
    BitBtnKind kind_ = BitBtnKind::Custom;
    QPixmap glyph_;
    int numGlyphs_ = 1;
};

} // namespace components
