/*
 * Supplies the preset caption, dialog result and glyph name of each button kind, and works out
 * where glyph and caption go inside a button. Placement first centres both across the layout
 * direction, then settles margin and spacing along it, and finally puts the glyph at its side with
 * the caption next to it. Neither function keeps state.
 */
#include "bitbtnlayout.h"

namespace components {

BitBtnKindInfo bitBtnKindInfo(BitBtnKind kind) {
    switch (kind) {
    case BitBtnKind::OK:
        return {QStringLiteral("OK"), mrOk, "BBOK_K", true, false};
    case BitBtnKind::Cancel:
        return {QStringLiteral("Отмена"), mrCancel, "BBCANCEL_K", false, true};
    case BitBtnKind::Help:
        return {QStringLiteral("&Справка"), mrNone, "BBHELP_K"};
    case BitBtnKind::Yes:
        return {QStringLiteral("&Да"), mrYes, "BBYES_K"};
    case BitBtnKind::No:
        return {QStringLiteral("&Нет"), mrNo, "BBNO_K"};
    case BitBtnKind::Close:
        return {QStringLiteral("&Закрыть"), mrNone, "BBCLOSE_K"};
    case BitBtnKind::Abort:
        return {QStringLiteral("Прервать"), mrAbort, "BBABORT_K"};
    case BitBtnKind::Retry:
        return {QStringLiteral("&Повторить"), mrRetry, "BBRETRY_K"};
    case BitBtnKind::Ignore:
        return {QStringLiteral("&Пропустить"), mrIgnore, "BBIGNORE_K"};
    case BitBtnKind::All:
        return {QStringLiteral("&Все"), mrAll, "BBALL_K"};
    case BitBtnKind::Custom:
        break;
    }
    // Custom presets nothing: no caption, result or glyph.
    return {QString(), mrNone, ""};
}

GlyphPlacement layoutGlyphAndCaption(QRect client, QSize glyphSize, QSize textSize, ButtonLayout layout,
                                     int margin, int spacing) {
    // A default QSize is -1 by -1, which would distort the sums below, so it is treated as zero.
    if (!textSize.isValid())
        textSize = QSize(0, 0);
    if (!glyphSize.isValid())
        glyphSize = QSize(0, 0);
    const QSize cs = client.size();
    const bool horizontal = layout == ButtonLayout::GlyphLeft || layout == ButtonLayout::GlyphRight;
    QPoint g, t;
    if (horizontal) {
        // The added 1 rounds an odd remainder up: height 25 and glyph 16 give (25 - 16 + 1) / 2 =
        // 5.
        g.setY((cs.height() - glyphSize.height() + 1) / 2);
        t.setY((cs.height() - textSize.height() + 1) / 2);
    } else {
        g.setX((cs.width() - glyphSize.width() + 1) / 2);
        t.setX((cs.width() - textSize.width() + 1) / 2);
    }
    // With one part missing there is no gap. This also turns spacing -1 into 0, so a lone caption
    // with margin -1 is centred below instead of being placed at a third.
    if (textSize.width() == 0 || glyphSize.width() == 0)
        spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            const QSize total(glyphSize.width() + textSize.width(), glyphSize.height() + textSize.height());
            // Width 100, glyph 16 and text 40 leave 44, so margin and gap are 14 each and the
            // rounding remainder falls at the far end.
            margin = horizontal ? (cs.width() - total.width()) / 3 : (cs.height() - total.height()) / 3;
            spacing = margin;
        } else {
            const QSize total(glyphSize.width() + spacing + textSize.width(),
                              glyphSize.height() + spacing + textSize.height());
            // The same widths with spacing 4 occupy 60, giving margin (40 + 1) / 2 = 20.
            margin =
                horizontal ? (cs.width() - total.width() + 1) / 2 : (cs.height() - total.height() + 1) / 2;
        }
    } else if (spacing == -1) {
        // The margin is fixed and the caption is centred in what remains: with margin 4, 80 are
        // left, so the gap is (80 - 40) / 2 = 20.
        const QSize total(cs.width() - (margin + glyphSize.width()),
                          cs.height() - (margin + glyphSize.height()));
        spacing =
            horizontal ? (total.width() - textSize.width()) / 2 : (total.height() - textSize.height()) / 2;
    }
    switch (layout) {
    case ButtonLayout::GlyphLeft:
        g.setX(margin);
        t.setX(g.x() + glyphSize.width() + spacing);
        break;
    case ButtonLayout::GlyphRight:
        g.setX(cs.width() - margin - glyphSize.width());
        t.setX(g.x() - spacing - textSize.width());
        break;
    case ButtonLayout::GlyphTop:
        g.setY(margin);
        t.setY(g.y() + glyphSize.height() + spacing);
        break;
    case ButtonLayout::GlyphBottom:
        g.setY(cs.height() - margin - glyphSize.height());
        t.setY(g.y() - spacing - textSize.height());
        break;
    }
    // Everything above is relative to the client's corner, which is added only here.
    return {g + client.topLeft(), QRect(t + client.topLeft(), textSize)};
}

} // namespace components
