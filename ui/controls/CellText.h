#pragma once
// How the device lists lay a text out in a cell or a header: lines break at blanks only, never
// inside an address, a MAC, a model name or a Chinese word, and a word wider than the cell runs
// over its edges. The text is shaped once, as one line, and cut into lines by the shaped
// advances; its glyphs are drawn from that one shaping. Shaping is most of what drawing a page
// of 1,400 cells costs, so the shaped texts last seen are kept for the next paint.

#include <QCache>
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <Qt>
#include <vector>

class QPainter;
class QRect;

class CellText {
  public:
    CellText(const QString& text, const QFont& font);

    // Where each line starts when the text is cut to `width` pixels (empty for no text).
    std::vector<int> LineStarts(qreal width) const;
    // The narrowest whole-pixel width that holds the text whole on at most `lines` lines.
    int Need(int lines) const;
    // Draws the text into `rect` with the painter's pen, cut to the rect's width and aligned
    // in it by `alignment`; lines that do not fit below run out of the rect at the bottom.
    void Draw(QPainter* painter, const QRect& rect, Qt::Alignment alignment);
    // The room the lines take when cut to `width`: the widest line, and the lines' height.
    QSizeF Size(int width);
    // Whether the text is drawn by the plain rule above (false: right-to-left text, which the
    // caller draws with Qt's own word wrap).
    bool Plain() const { return m_plain; }
    qreal LineHeight() const { return m_lineHeight; }

  private:
    struct Word {
        int start;  // first character
        int end;    // one past its last character, the blanks after it not counted
    };
    struct Line {
        QList<QGlyphRun> runs;  // positioned as on the one shaped line
        qreal left;             // x of its first character on the shaped line
        qreal width;            // without the blanks after it
    };
    // The index of each line's first word when the text is cut to `width` pixels.
    std::vector<size_t> FirstWords(qreal width) const;
    void CutLines(int width);

    QString m_text;
    QTextLayout m_layout;
    bool m_plain = true;
    qreal m_lineHeight = 0;
    std::vector<Word> m_words;
    qreal m_start = 0;       // x of the text's start on the shaped line
    std::vector<qreal> m_x;  // x of each word's start and end, two per word
    int m_cutWidth = -1;
    std::vector<Line> m_lines;
};

// Draws texts as CellText does, keeping the shaped texts last drawn: a page drawn again (every
// refresh, every scroll) shapes nothing. One per grid and per header, owned by the widget, so
// that no shaped text outlives the fonts of the application.
class CellTextCache {
  public:
    explicit CellTextCache(int texts = 2000) : m_cache(texts) {}
    void Draw(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text,
              const QFont& font) {
        if (!text.isEmpty()) Shaped(text, font).Draw(painter, rect, alignment);
    }
    CellText& Shaped(const QString& text, const QFont& font);

  private:
    struct Key {
        QString text;
        QFont font;
        bool operator==(const Key& other) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed = 0) noexcept {
        return qHashMulti(seed, key.text, key.font);
    }
    QCache<Key, CellText> m_cache;
};
