#pragma once
// Column widths of the device lists. The layouts give each column a width in pixels; at the
// program's fonts some values need more. A column gets at least what its header and its longest
// expected value need (broken at blanks onto as many lines as the row holds), and the rest of the
// grid is shared in the layout's proportions, so that no horizontal scrolling is needed.

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

#include "ui/pages/CListPageDlg.h"

// The longest texts a column of `field` is expected to show, in the language in use: every
// model name, the widest address texts, every code text, a simulator's version string.
// Free texts (names, network names) have none: they take the column's share.
QStringList ExpectedTexts(CListPageDlg::Field field);

// The narrowest width in which `text` shows whole in `font` on at most `lines` lines, broken
// only at blanks; the grid's cell padding not included.
int TextNeed(const QFont& font, const QString& text, int lines);

// Widths in the proportions of `layout` that add up to `available`, none below its `need`.
// When the needs alone exceed `available`, the needs are returned.
std::vector<int> FitColumnWidths(const std::vector<int>& layout, const std::vector<int>& need,
                                 int available);
