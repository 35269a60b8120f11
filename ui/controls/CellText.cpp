/*
 * Shapes each text once as a single unwrapped line, splits it into words at breakable blanks and
 * records every word's start and end x on that line. FirstWords cuts lines greedily from those
 * positions, and LineStarts, Need, Size and Draw all build on it. CutLines keeps the glyph runs
 * for the last width asked, so Size and Draw at one width cut once. Text holding any right-to-left
 * character skips all this and goes to Qt's metrics and word wrap.
 */
#include "ui/controls/CellText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// Blanks a line may break at; the no-break spaces keep their word together.
bool IsBlank(QChar c) {
    return c.isSpace() && c != QChar(0x00A0) && c != QChar(0x2007) && c != QChar(0x202F);
}

// Line and paragraph breaks and tabs in a device's text are blanks like the others: a cell
// decides its lines itself, and one text is one shaped line.
QString OneLine(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        switch (c.unicode()) {
            case '\t':
            case '\n':
            case '\v':
            case '\f':
            case '\r':
            case 0x0085:
            case 0x2028:
            case 0x2029:
                // Replaced one for one, so the text keeps its length and character indices.
                c = QLatin1Char(' ');
                break;
            default:
                break;
        }
    }
    return out;
}

// One strongly right-to-left character, or an opening right-to-left embedding, override or
// isolate, sends the whole text to Qt's own wrap.
bool RightToLeft(const QString& text) {
    for (QChar c : text) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

// m_text is declared before m_layout, so the layout shapes the cleaned text.
CellText::CellText(const QString& text, const QFont& font)
    : m_text(OneLine(text)), m_layout(m_text, font), m_plain(!RightToLeft(m_text)) {
    m_layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout.setTextOption(option);
    m_layout.beginLayout();
    QTextLine line = m_layout.createLine();
    if (line.isValid()) {
        // A width of a million pixels with no wrap keeps the whole text on this one line, whose x
        // positions are what lines are cut by.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    m_layout.endLayout();
    m_lineHeight = line.isValid() ? line.height() : QFontMetricsF(font).height();
    // For "  ab cd " the leading blanks are skipped and words {2,4} and {5,7} recorded; trailing
    // blanks make no word.
    for (int i = 0; i < m_text.size();) {
        while (i < m_text.size() && IsBlank(m_text[i])) ++i;
        if (i == m_text.size()) break;
        const int start = i;
        while (i < m_text.size() && !IsBlank(m_text[i])) ++i;
        m_words.push_back({start, i});
    }
    if (!line.isValid()) {
        m_words.clear();  // nothing was laid out to measure
        return;
    }
    m_start = line.cursorToX(0);
    m_x.reserve(m_words.size() * 2);
    for (const Word& w : m_words) {
        m_x.push_back(line.cursorToX(w.start));
        m_x.push_back(line.cursorToX(w.end));
    }
}

std::vector<size_t> CellText::FirstWords(qreal width) const {
    std::vector<size_t> first;
    if (m_words.empty()) return first;
    first.push_back(0);
    qreal left = m_start;
    // Word 0 always opens line one. A later word opens a new line when its end, measured from the
    // line's left, exceeds width. Example: left 0, word 1 from 50 to 90, width 60: 90 > 60, so it
    // opens line two at left 50. A word wider than width thus sits alone.
    for (size_t w = 1; w < m_words.size(); ++w) {
        if (m_x[2 * w + 1] - left > width) {
            first.push_back(w);
            left = m_x[2 * w];
        }
    }
    return first;
}

std::vector<int> CellText::LineStarts(qreal width) const {
    std::vector<int> starts;
    // The first line keeps any blanks the text starts with, as a word-wrapped layout does.
    for (const size_t w : FirstWords(width)) starts.push_back(w == 0 ? 0 : m_words[w].start);
    return starts;
}

int CellText::Need(int lines) const {
    if (m_words.empty()) return 0;
    qreal widest = 0;
    for (size_t w = 0; w < m_words.size(); ++w)
        widest = std::max(widest, m_x[2 * w + 1] - (w == 0 ? m_start : m_x[2 * w]));
    // A width below the widest word never holds the text whole; from there on, fewer lines
    // the wider it gets.
    int low = int(std::ceil(widest));
    // At high the text is one line, so the binary search always ends on a width giving at most
    // max(lines, 1) lines.
    int high = std::max(low, int(std::ceil(m_x.back() - m_start)));
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (int(FirstWords(mid).size()) <= std::max(lines, 1))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void CellText::CutLines(int width) {
    // m_cutWidth starts at -1, so the first call always cuts.
    if (m_cutWidth == width) return;
    m_cutWidth = width;
    m_lines.clear();
    const std::vector<size_t> first = FirstWords(width);
    for (size_t k = 0; k < first.size(); ++k) {
        const size_t last = (k + 1 < first.size() ? first[k + 1] : m_words.size()) - 1;
        // Line one starts at character 0, keeping leading blanks; later lines start at their first
        // word, dropping the blanks at the break.
        const int from = k == 0 ? 0 : m_words[first[k]].start;
        const qreal left = k == 0 ? m_start : m_x[2 * first[k]];
        m_lines.push_back({m_layout.glyphRuns(from, m_words[last].end - from), left,
                           m_x[2 * last + 1] - left});
    }
}

QSizeF CellText::Size(int width) {
    // Right-to-left text is measured as one line by the font's metrics; width plays no part.
    if (!m_plain) return QFontMetricsF(m_layout.font()).boundingRect(m_text).size();
    CutLines(width);
    qreal widest = 0;
    for (const Line& line : m_lines) widest = std::max(widest, line.width);
    return QSizeF(widest, m_lineHeight * qreal(m_lines.size()));
}

void CellText::Draw(QPainter* painter, const QRect& rect, Qt::Alignment alignment) {
    if (!m_plain) {
        painter->drawText(rect, int(alignment) | Qt::TextWordWrap, m_text);
        return;
    }
    CutLines(rect.width());
    if (m_lines.empty()) return;
    const int height = qRound(m_lineHeight * qreal(m_lines.size()));
    // Lines that do not all fit start at the top: the first of them is what identifies.
    int top = rect.top();
    // Vertical alignment applies only when all lines fit: rect 40 high, two lines of 15 give
    // height 30, so AlignVCenter moves top down by 5.
    if (height < rect.height()) {
        if (alignment & Qt::AlignVCenter)
            top += (rect.height() - height) / 2;
        else if (alignment & Qt::AlignBottom)
            top += rect.height() - height;
    }
    qreal y = top;
    for (const Line& line : m_lines) {
        qreal x = rect.left();
        if (alignment & Qt::AlignHCenter)
            x += (rect.width() - line.width) / 2;
        else if (alignment & Qt::AlignRight)
            x += rect.width() - line.width;
        // Runs keep their shaped x, so subtracting line.left puts the line's first character at x.
        const QPointF offset(x - line.left, y);
        for (const QGlyphRun& run : line.runs) painter->drawGlyphRun(offset, run);
        y += m_lineHeight;
    }
}

CellText& CellTextCache::Shaped(const QString& text, const QFont& font) {
    Key key{text, font};
    CellText* shaped = m_cache.object(key);
    // On a miss the text is shaped and handed to the cache, which owns it and deletes it on
    // eviction.
    if (!shaped) {
        shaped = new CellText(text, font);
        m_cache.insert(std::move(key), shaped);
    }
    return *shaped;
}
