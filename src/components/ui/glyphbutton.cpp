#include "components/ui/glyphbutton.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace components {

namespace {

// The kinds' pictures come from the style's standard icons, normal and disabled side by side.
QPixmap kindGlyph(BitBtnKind kind, const QStyle* style) {
    QStyle::StandardPixmap sp;
    switch (kind) {
    case BitBtnKind::OK:
        sp = QStyle::SP_DialogOkButton;
        break;
    case BitBtnKind::Cancel:
        sp = QStyle::SP_DialogCancelButton;
        break;
    case BitBtnKind::Help:
        sp = QStyle::SP_DialogHelpButton;
        break;
    case BitBtnKind::Yes:
        sp = QStyle::SP_DialogYesButton;
        break;
    case BitBtnKind::No:
        sp = QStyle::SP_DialogNoButton;
        break;
    case BitBtnKind::Close:
        sp = QStyle::SP_DialogCloseButton;
        break;
    case BitBtnKind::Abort:
        sp = QStyle::SP_DialogAbortButton;
        break;
    case BitBtnKind::Retry:
        sp = QStyle::SP_DialogRetryButton;
        break;
    case BitBtnKind::Ignore:
        sp = QStyle::SP_DialogIgnoreButton;
        break;
    case BitBtnKind::All:
        sp = QStyle::SP_DialogYesToAllButton;
        break;
    default:
        return {};
    }
    const QIcon icon = style->standardIcon(sp);
    QPixmap both(36, 18);
    both.fill(Qt::transparent);
    QPainter p(&both);
    p.drawPixmap(0, 0, icon.pixmap(18, 18, QIcon::Normal));
    p.drawPixmap(18, 0, icon.pixmap(18, 18, QIcon::Disabled));
    return both;
}

} // namespace

GlyphButton::GlyphButton(QWidget* parent) : QPushButton(parent), buttonColor_(palette().color(QPalette::Button)) {
    connect(this, &QPushButton::clicked, this, &GlyphButton::clickedWithKind);
}

void GlyphButton::setButtonColor(const QColor& c) {
    if (c == buttonColor_)
        return;
    buttonColor_ = c;
    update();
    emit buttonColorChanged(c);
}

void GlyphButton::setKind(BitBtnKind kind) {
    kind_ = kind;
    const BitBtnKindInfo info = bitBtnKindInfo(kind);
    if (kind == BitBtnKind::Custom)
        return;
    setText(info.caption);
    ModalResult = info.modalResult;
    if (info.isDefault)
        setDefault(true);
    setGlyph(kindGlyph(kind, style()), 2);
}

void GlyphButton::setGlyph(const QPixmap& glyph, int numGlyphs) {
    glyph_ = glyph;
    numGlyphs_ = std::clamp(numGlyphs, 1, 4);
    updateGeometry();
    update();
}

QPixmap GlyphButton::glyphImage(int index) const {
    if (glyph_.isNull())
        return {};
    const int w = glyph_.width() / numGlyphs_;
    if (index >= numGlyphs_)
        index = 0;
    return glyph_.copy(index * w, 0, w, glyph_.height());
}

QSize GlyphButton::sizeHint() const {
    QSize s = QPushButton::sizeHint();
    if (!glyph_.isNull())
        s.rwidth() += glyph_.width() / numGlyphs_ + Spacing;
    return s.expandedTo(QSize(75, 25));
}

bool GlyphButton::activeDefault() const {
    if (hasFocus())
        return true;
    if (!isDefault())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return !qobject_cast<const QPushButton*>(focus) || window() != focus->window();
}

void GlyphButton::clickedWithKind() {
    if (kind_ == BitBtnKind::Close) {
        window()->close();
        return;
    }
    if (ModalResult != mrNone)
        if (auto* dlg = qobject_cast<QDialog*>(window()))
            dlg->done(ModalResult);
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    QRect r = rect();
    const bool down = isDown() || isChecked();
    const bool isActiveDefault = activeDefault();
    const bool focused = hasFocus();
    if (isActiveDefault || focused) {
        p.setPen(pal.color(QPalette::WindowText));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    if (down) {
        p.setPen(pal.color(QPalette::Dark));
        p.setBrush(buttonColor_);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    } else {
        qDrawWinButton(&p, r, pal, false, nullptr);
        r.adjust(2, 2, -2, -2);
    }
    p.fillRect(r, buttonColor_);
    r.adjust(-1, -1, 1, 1);
    if (isActiveDefault)
        r = rect().adjusted(1, 1, -1, -1);
    p.setFont(font());
    if (down)
        r.translate(1, 1);

    const QPixmap g = glyphImage(!isEnabled() ? 1 : (down && numGlyphs_ > 2 ? 2 : 0));
    const QString caption = text();
    const QSize textSize =
        caption.isEmpty() ? QSize(0, 0) : fontMetrics().size(Qt::TextShowMnemonic, caption);
    const GlyphPlacement gp =
        layoutGlyphAndCaption(r, g.isNull() ? QSize(0, 0) : g.size(), textSize, Layout, Margin, Spacing);
    if (!g.isNull())
        p.drawPixmap(gp.glyphPos, g);
    if (!caption.isEmpty()) {
        const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!isEnabled()) {
            p.setPen(pal.color(QPalette::Light));
            p.drawText(gp.textRect.translated(1, 1), flags, caption);
            p.setPen(pal.color(QPalette::Dark));
            p.drawText(gp.textRect, flags, caption);
        } else {
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(gp.textRect, flags, caption);
        }
    }
    if (isActiveDefault && focused) {
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

} // namespace components
