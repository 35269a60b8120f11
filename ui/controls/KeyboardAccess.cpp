#include "ui/controls/KeyboardAccess.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace {

// A control the user tabs to: takes focus by Tab and is not the inner part of another one.
bool IsTabStop(const QWidget* w, const QWidget* root) {
    if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) return false;
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p))
            return false;
    }
    return true;
}

std::vector<QWidget*> TabStops(QWidget* root) {
    std::vector<QWidget*> stops;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (IsTabStop(w, root)) stops.push_back(w);
    }
    return stops;
}

QRect RectIn(const QWidget* w, QWidget* root) {
    return QRect(w->mapTo(root, QPoint(0, 0)), w->size());
}

// Sorted into reading order: rows by vertical overlap, then left to right.
void SortByReading(std::vector<QWidget*>& widgets, QWidget* root) {
    std::vector<std::pair<QRect, QWidget*>> items;
    for (QWidget* w : widgets) items.emplace_back(RectIn(w, root), w);
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
    std::vector<QWidget*> out;
    size_t rowStart = 0;
    while (rowStart < items.size()) {
        // A row: everything whose top lies above the middle of the row's first control.
        const QRect& first = items[rowStart].first;
        const int middle = first.top() + first.height() / 2;
        size_t rowEnd = rowStart + 1;
        while (rowEnd < items.size() && items[rowEnd].first.top() < middle) ++rowEnd;
        std::stable_sort(items.begin() + rowStart, items.begin() + rowEnd,
                         [](const auto& a, const auto& b) { return a.first.left() < b.first.left(); });
        for (size_t i = rowStart; i < rowEnd; ++i) out.push_back(items[i].second);
        rowStart = rowEnd;
    }
    widgets = std::move(out);
}

bool NeedsLabel(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().isEmpty() && button->toolTip().isEmpty();  // a bare check box
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

}  // namespace

void OrderFocusByPosition(QWidget* root) {
    std::vector<QWidget*> stops = TabStops(root);
    if (stops.empty()) return;
    SortByReading(stops, root);
    // The first control comes right after the window, where the window's first focus goes.
    // Qt links only widgets that take focus, which a window seldom does: for a moment it does.
    const Qt::FocusPolicy rootPolicy = root->focusPolicy();
    if (rootPolicy == Qt::NoFocus) root->setFocusPolicy(Qt::TabFocus);
    QWidget::setTabOrder(root, stops.front());
    root->setFocusPolicy(rootPolicy);
    for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void NameControlsFromLabels(QWidget* root) {
    std::vector<std::pair<QRect, QLabel*>> labels;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().trimmed().isEmpty() && label->textFormat() != Qt::RichText)
            labels.emplace_back(RectIn(label, root), label);
    }
    for (QWidget* w : TabStops(root)) {
        if (!NeedsLabel(w) || !w->accessibleName().isEmpty()) continue;
        const QRect r = RectIn(w, root);
        const QLabel* best = nullptr;
        int bestDistance = 0;
        for (const auto& [lr, label] : labels) {
            if (label->parentWidget() != w->parentWidget()) continue;
            int distance = -1;
            const bool sameRow = lr.top() < r.bottom() && r.top() < lr.bottom();
            if (sameRow && lr.right() <= r.left() + 2) {
                distance = r.left() - lr.right();
            } else if (lr.bottom() <= r.top() + 2 && lr.left() < r.right() && r.left() < lr.right()) {
                distance = 1000 + r.top() - lr.bottom();  // above only when none is in front
            }
            if (distance >= 0 && (!best || distance < bestDistance)) {
                best = label;
                bestDistance = distance;
            }
        }
        if (best) w->setAccessibleName(best->text().remove(QLatin1Char('&')).trimmed());
    }
}

std::vector<QWidget*> TabChain(QWidget* root) {
    const std::vector<QWidget*> stops = TabStops(root);
    std::vector<QWidget*> chain;
    // Qt's own chain, from the window round to it again.
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (std::find(stops.begin(), stops.end(), w) != stops.end()) chain.push_back(w);
        if (chain.size() > stops.size()) break;  // a chain that does not come round
    }
    return chain;
}

QString AccessibleNameOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : widget->accessibleName();
}
