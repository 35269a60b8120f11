/*
 * A label whose face, weight, cell height and colours live in fields; every setter funnels into
 * Restyle, which rebuilds font and palette from all of them, so setters may be called in any
 * order.
 */
#include "ui/controls/CTStatic.h"

#include "ui/controls/SkinFont.h"

CTStatic::CTStatic(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    Restyle();
}

// Delegates so the text is set only after plain-text format and the default style are in place.
CTStatic::CTStatic(const QString& text, QWidget* parent) : CTStatic(parent) { setText(text); }

void CTStatic::SetStaticLook(const SkinTextLook& look) {
    m_faceName = look.face;
    m_fontWeight = look.weight;
    m_fontHeight = look.height;
    m_textColor = look.text;
    m_bkColor = look.second;
    Restyle();
}

void CTStatic::SetTextColor(const QColor& color) {
    m_textColor = color;
    Restyle();
}

void CTStatic::SetTransparent(bool transparent) {
    m_bTransparent = transparent;
    Restyle();
}

void CTStatic::Restyle() {
    // The height is a cell height: CellHeightFont shrinks the em size until ascent plus descent
    // fit it.
    setFont(CellHeightFont(m_faceName, m_fontHeight, m_fontWeight));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_textColor);
    pal.setColor(QPalette::Window, m_bkColor);
    setPalette(pal);
    // Transparent: the window behind shows through, whatever the background colour says.
    setAutoFillBackground(!m_bTransparent);
}
