#include "ui/controls/CGridCtrl.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>
#include <memory>

#include "ui/controls/CellText.h"

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole;

// Pictures sit in the middle of their cell; texts are never read as markup. The style draws
// check boxes and the current cell's focus frame; backgrounds, pictures and texts the grid draws
// itself, texts by its own rule (CellText): broken at blanks only, and shaped once for every
// paint that shows them.
class CGridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        if (Quiet(option, index)) {
            // Most cells are a background and a text or a picture, which the grid draws itself:
            // making the style's option for them costs more than drawing them.
            const QString text = index.data(Qt::DisplayRole).toString();
            const QVariant decoration = index.data(Qt::DecorationRole);
            const QPixmap picture = text.isEmpty() ? Picture(decoration, option.rect) : QPixmap();
            if (decoration.isNull() || !picture.isNull()) {
                const QBrush back = index.data(Qt::BackgroundRole).value<QBrush>();
                if (back.style() != Qt::NoBrush) painter->fillRect(option.rect, back);
                if (!picture.isNull()) {
                    DrawPicture(painter, option, picture);
                    return;
                }
                if (text.isEmpty()) return;
                const QVariant font = index.data(Qt::FontRole);
                const QVariant alignment = index.data(Qt::TextAlignmentRole);
                const QVariant fore = index.data(Qt::ForegroundRole);
                DrawText(painter, style, option,
                         fore.isValid() ? fore.value<QBrush>().color() : TextColor(option),
                         option.rect,
                         alignment.isValid() ? Qt::Alignment(alignment.toInt())
                                             : option.displayAlignment,
                         text,
                         font.isValid() ? font.value<QFont>().resolve(option.font) : option.font);
                return;
            }
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QPixmap picture =
            opt.text.isEmpty() ? Picture(index.data(Qt::DecorationRole), opt.rect) : QPixmap();
        if (!picture.isNull()) {
            // The style keeps a picture without a text at the left: it draws the rest.
            opt.features &= ~QStyleOptionViewItem::HasDecoration;
            opt.icon = QIcon();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            DrawPicture(painter, opt, picture);
            return;
        }
        if (opt.text.isEmpty() || (opt.features & (QStyleOptionViewItem::HasCheckIndicator |
                                                   QStyleOptionViewItem::HasDecoration))) {
            // Check boxes are the style's (no page puts a text beside one or a picture).
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
            return;
        }
        // The current cell: the style's background and focus frame, the grid's text.
        painter->save();
        painter->setClipRect(opt.rect);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        painter->restore();
        const QSizeF size = DrawText(painter, style, opt, TextColor(opt), opt.rect,
                                     opt.displayAlignment, opt.text, opt.font);
        if (opt.state & QStyle::State_HasFocus) {
            // Around the text, as the style frames it.
            const int margin = TextMargin(style, widget);
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = QStyle::alignedRect(
                opt.direction, opt.displayAlignment,
                QSize(int(std::ceil(size.width())) + 2 * margin, int(std::ceil(size.height()))),
                opt.rect);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            focus.backgroundColor = opt.palette.color(
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    // Whether the cell is drawn as it stands: no check box, no focus frame, no selection, no
    // editor.
    static bool Quiet(const QStyleOptionViewItem& option, const QModelIndex& index) {
        return !(option.state &
                 (QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_Editing)) &&
               !index.data(Qt::CheckStateRole).isValid();
    }

    // The cell's picture if it is one that fits the cell whole, else none.
    static QPixmap Picture(const QVariant& decoration, const QRect& cell) {
        if (decoration.typeId() != QMetaType::QPixmap) return QPixmap();
        QPixmap picture = decoration.value<QPixmap>();
        const QSizeF size = picture.deviceIndependentSize();
        return size.width() <= cell.width() && size.height() <= cell.height() ? picture
                                                                             : QPixmap();
    }

    // In the middle of the cell, greyed as the style greys it in a disabled grid.
    static void DrawPicture(QPainter* painter, const QStyleOptionViewItem& option,
                            const QPixmap& picture) {
        const QSize size = picture.deviceIndependentSize().toSize();
        const QRect place =
            QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
        if (option.state & QStyle::State_Enabled)
            painter->drawPixmap(place, picture);
        else
            painter->drawPixmap(place, QIcon(picture).pixmap(size, picture.devicePixelRatio(),
                                                             QIcon::Disabled));
    }

  private:
    static QColor TextColor(const QStyleOptionViewItem& option) {
        QPalette::ColorGroup group =
            option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
            group = QPalette::Inactive;
        return option.palette.color(group, QPalette::Text);
    }

    // Room the style leaves on either side of a cell's text.
    static int TextMargin(const QStyle* style, const QWidget* widget) {
        return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }

    // The text as the style would place it: inside the focus frame's margins, clipped to the
    // cell. Returns the room its lines take.
    QSizeF DrawText(QPainter* painter, const QStyle* style, const QStyleOptionViewItem& option,
                    const QColor& color, const QRect& rect, Qt::Alignment alignment,
                    const QString& text, const QFont& font) const {
        const int margin = TextMargin(style, option.widget);
        const QRect place = rect.adjusted(margin, 0, -margin, 0);
        CellText& shaped = m_texts.Shaped(text, font);
        const QPen pen = painter->pen();
        painter->setPen(color);
        const QSizeF size = shaped.Size(place.width());
        if (size.width() <= place.width() && size.height() <= place.height()) {
            shaped.Draw(painter, place, alignment);  // inside the cell's margins: no clip
        } else {
            painter->save();
            painter->setClipRect(option.rect, Qt::IntersectClip);
            shaped.Draw(painter, place, alignment);
            painter->restore();
        }
        painter->setPen(pen);
        return size;
    }

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationAlignment = Qt::AlignCenter;
        if (option->text.isEmpty() && !option->icon.isNull()) {
            option->decorationSize = option->rect.size().boundedTo(
                index.data(Qt::DecorationRole).value<QPixmap>().deviceIndependentSize().toSize());
        }
        // No selection colour: the pages show state through colours. The focus frame stays:
        // it marks the current cell while the keyboard is in the grid.
        option->state &= ~QStyle::State_Selected;
    }

    mutable CellTextCache m_texts;
};

}  // namespace

// ---- header ----

CGridHeader::CGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    // The view's own indicator flips on every click; the grid draws its own marker instead.
    setSortIndicatorShown(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultAlignment(Qt::AlignCenter);
}

void CGridHeader::SetHeaderChecked(bool on) {
    if (m_checked == on) return;
    m_checked = on;
    viewport()->update();
}

void CGridHeader::SetColors(const QColor& text, const QColor& back) {
    m_text = text;
    m_back = back;
    viewport()->update();
}

void CGridHeader::SetMarker(int column, bool ascending) {
    if (m_markerColumn == column && m_markerAscending == ascending) return;
    m_markerColumn = column;
    m_markerAscending = ascending;
    viewport()->update();
}

void CGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, m_back);
    painter->setPen(QColor(200, 200, 200));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (logicalIndex == m_checkColumn) {
        QStyleOptionButton box;
        box.rect = QRect(0, 0, 13, 13);
        box.rect.moveCenter(rect.center());
        box.state = QStyle::State_Enabled | (m_checked ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, this);
    } else if (const QAbstractItemModel* m = model()) {
        const QString text = m->headerData(logicalIndex, Qt::Horizontal).toString();
        const QVariant font = m->headerData(logicalIndex, Qt::Horizontal, Qt::FontRole);
        if (font.isValid()) painter->setFont(font.value<QFont>());
        painter->setPen(m_text);
        // The text keeps the whole width: the marker sits above it, at the top centre.
        const QRect textRect =
            rect.adjusted(CGridCtrl::kCellPadding / 2, 5, -CGridCtrl::kCellPadding / 2, 0);
        if (m_markerColumn == logicalIndex) {
            const int cx = rect.center().x(), top = rect.top() + 1;
            QPolygon tri;
            if (m_markerAscending)
                tri << QPoint(cx - 4, top + 4) << QPoint(cx + 4, top + 4) << QPoint(cx, top);
            else
                tri << QPoint(cx - 4, top) << QPoint(cx + 4, top) << QPoint(cx, top + 4);
            painter->setPen(Qt::NoPen);
            painter->setBrush(m_text);
            painter->drawPolygon(tri);
            painter->setPen(m_text);
        }
        m_texts.Draw(painter, textRect, Qt::AlignCenter, text, painter->font());
    }
    painter->restore();
}

// ---- grid ----

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent), m_header(new CGridHeader(this)) {
    setHorizontalHeader(m_header);
    // The pages sort in the store; the view must not sort or move the marker itself.
    setSortingEnabled(false);
    m_header->setSortIndicatorShown(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Reachable by Tab: arrows move the current cell, Enter acts on its row.
    setFocusPolicy(Qt::StrongFocus);
    // Texts with blanks (model names, versions, uptimes) may take a second line of the row;
    // addresses have no blanks and stay whole on one.
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setMouseTracking(true);
    setItemDelegate(new CGridDelegate(this));
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int col) { ClickCell(0, col); });
    connect(this, &QTableWidget::cellClicked, this, [this](int r, int c) { ClickCell(r + 1, c); });
}

void CGridCtrl::SetColumns(const std::vector<QString>& captions, const std::vector<int>& widths) {
    setColumnCount(int(captions.size()));
    for (int c = 0; c < int(captions.size()); ++c) {
        auto* item = new QTableWidgetItem(captions[c]);
        item->setTextAlignment(Qt::AlignCenter);
        setHorizontalHeaderItem(c, item);
        if (c < int(widths.size())) setColumnWidth(c, widths[c]);
    }
}

void CGridCtrl::SetColumnWidths(const std::vector<int>& widths) {
    for (int c = 0; c < columnCount() && c < int(widths.size()); ++c) setColumnWidth(c, widths[c]);
}

void CGridCtrl::SetRowHeight(int pixels) {
    m_rowHeight = pixels;
    verticalHeader()->setDefaultSectionSize(pixels);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, pixels);
}

void CGridCtrl::SetHeaderLook(const QFont& font, const QColor& text, const QColor& back) {
    m_header->setFont(font);
    m_header->SetColors(text, back);
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* item = horizontalHeaderItem(c)) item->setFont(font);
    // Room for the marker above the text and for two lines of it.
    m_header->setFixedHeight(QFontMetrics(font).lineSpacing() * kHeaderLines + 12);
}

void CGridCtrl::SetCellLook(const QFont& font, const QColor& text) {
    m_cellFont = font;
    m_cellText = text;
}

void CGridCtrl::SetGridColors(const QColor& background, const QColor& lines) {
    QPalette pal = palette();
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    setPalette(pal);
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(lines.name()));
}

QTableWidgetItem* CGridCtrl::MakeCell() const {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    item->setFont(m_cellFont);
    item->setForeground(m_cellText);
    return item;
}

int CGridCtrl::InsertRow() {
    EndQuietFill();
    const int r = rowCount();
    insertRow(r);
    setRowHeight(r, m_rowHeight);
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* item = MakeCell();
        if (c == m_checkColumn) item->setData(Qt::CheckStateRole, Qt::Unchecked);
        setItem(r, c, item);
    }
    return r + 1;
}

void CGridCtrl::DeleteNonFixedRows() {
    EndQuietFill();
    m_editRow = 0;
    m_editCol = -1;
    setRowCount(0);
}

void CGridCtrl::ResetRows(int rows) {
    EndQuietFill();
    // An open editor belongs to a cell about to be emptied: the rows go, as they always did.
    if (IsEditing() || state() == QAbstractItemView::EditingState) DeleteNonFixedRows();
    m_editRow = 0;
    m_editCol = -1;
    if (rowCount() > rows) setRowCount(rows);
    // Assigning an item its data and flags is silent; the fill that follows notifies, and
    // SetRedraw(true) repaints the whole view anyway.
    const std::unique_ptr<QTableWidgetItem> fresh(MakeCell());
    const std::unique_ptr<QTableWidgetItem> freshCheck(MakeCell());
    freshCheck->setData(Qt::CheckStateRole, Qt::Unchecked);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) {
            const QTableWidgetItem& model = c == m_checkColumn ? *freshCheck : *fresh;
            if (QTableWidgetItem* it = item(r, c))
                *it = model;
            else
                setItem(r, c, model.clone());
        }
    }
    while (rowCount() < rows) InsertRow();
    // Filling the rows while redrawing is off tells the view once, at the end: a cell's
    // change notice costs more than the change.
    if (!m_redraw && rowCount() > 0) {
        model()->blockSignals(true);
        m_quietFill = true;
    }
}

void CGridCtrl::EndQuietFill() {
    if (!m_quietFill) return;
    m_quietFill = false;
    QAbstractItemModel* m = model();
    m->blockSignals(false);
    if (rowCount() > 0 && columnCount() > 0)
        emit m->dataChanged(m->index(0, 0), m->index(rowCount() - 1, columnCount() - 1));
}

void CGridCtrl::SetRedraw(bool on) {
    // A rebuild runs without the event loop, so nothing is drawn half done in between; turning
    // updates off and on would redraw the header and scroll bars too.
    m_redraw = on;
    if (!on) return;
    EndQuietFill();
    viewport()->update();
}

QTableWidgetItem* CGridCtrl::Cell(int row, int col) const {
    if (col < 0 || col >= columnCount()) return nullptr;
    if (row == 0) return horizontalHeaderItem(col);
    if (row < 1 || row > rowCount()) return nullptr;
    return item(row - 1, col);
}

void CGridCtrl::SetItemText(int row, int col, const QString& text) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setText(text);
    if (row == 0) m_header->viewport()->update();
}

QString CGridCtrl::GetItemText(int row, int col) const {
    const QTableWidgetItem* c = Cell(row, col);
    return c ? c->text() : QString();
}

void CGridCtrl::SetItemFgColour(int row, int col, const QColor& color) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setForeground(color);
}

QColor CGridCtrl::GetItemFgColour(int row, int col) const {
    const QTableWidgetItem* c = Cell(row, col);
    return c ? c->foreground().color() : QColor();
}

void CGridCtrl::SetItemBkColour(int row, int col, const QColor& color) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setBackground(color);
}

void CGridCtrl::SetItemFont(int row, int col, const QFont& font) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setFont(font);
}

void CGridCtrl::SetItemFormat(int row, int col, Qt::Alignment alignment) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setTextAlignment(alignment);
}

void CGridCtrl::SetItemData(int row, int col, int data) {
    if (QTableWidgetItem* c = Cell(row, col)) c->setData(kDataRole, data);
}

int CGridCtrl::GetItemData(int row, int col) const {
    const QTableWidgetItem* c = Cell(row, col);
    return c ? c->data(kDataRole).toInt() : 0;
}

void CGridCtrl::SetCheckColumn(int column) {
    m_checkColumn = column;
    m_header->SetCheckColumn(column);
}

void CGridCtrl::SetCheck(int row, bool on) {
    if (m_checkColumn < 0) return;
    if (row == 0) {
        m_header->SetHeaderChecked(on);
        return;
    }
    if (QTableWidgetItem* c = Cell(row, m_checkColumn))
        c->setData(Qt::CheckStateRole, on ? Qt::Checked : Qt::Unchecked);
}

bool CGridCtrl::GetCheck(int row) const {
    if (m_checkColumn < 0) return false;
    if (row == 0) return m_header->HeaderChecked();
    const QTableWidgetItem* c = Cell(row, m_checkColumn);
    return c && c->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CGridCtrl::SetItemImage(int row, int col, int index) {
    QTableWidgetItem* c = Cell(row, col);
    if (!c) return;
    if (index < 0 || index >= int(m_images.size())) {
        c->setData(Qt::DecorationRole, QVariant());
        c->setData(kImageRole, -1);
        return;
    }
    c->setData(Qt::DecorationRole, m_images[index]);
    c->setData(kImageRole, index);
}

int CGridCtrl::GetItemImage(int row, int col) const {
    const QTableWidgetItem* c = Cell(row, col);
    if (!c) return -1;
    const QVariant v = c->data(kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void CGridCtrl::SetSortMarker(int col, bool ascending) { m_header->SetMarker(col, ascending); }

int CGridCtrl::SortMarkerColumn() const { return m_header->MarkerColumn(); }

bool CGridCtrl::SortMarkerAscending() const { return m_header->MarkerAscending(); }

void CGridCtrl::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !IsEditing() && currentRow() >= 0) {
        emit RowActivated(currentRow() + 1);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CGridCtrl::ClickCell(int row, int col) {
    if (row < 0 || row > rowCount() || col < 0 || col >= columnCount()) return;
    if (IsEditing()) CommitEdit();
    m_editAllowed = false;
    emit CellClicked(row, col);
    if (!m_editAllowed || row == 0) return;
    m_editAllowed = false;
    QTableWidgetItem* c = Cell(row, col);
    if (!c) return;
    m_editRow = row;
    m_editCol = col;
    emit BeginEdit(row, col);
    c->setFlags(c->flags() | Qt::ItemIsEditable);
    editItem(c);
}

void CGridCtrl::CommitEdit() {
    if (!IsEditing()) return;
    // The delegate's editor is the one shown line edit inside the viewport.
    for (QLineEdit* editor : viewport()->findChildren<QLineEdit*>()) {
        if (editor->isHidden()) continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
}

void CGridCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableWidget::closeEditor(editor, hint);
    if (!IsEditing()) return;
    const int row = m_editRow, col = m_editCol;
    m_editRow = 0;
    m_editCol = -1;
    if (QTableWidgetItem* c = Cell(row, col)) c->setFlags(c->flags() & ~Qt::ItemIsEditable);
    emit EndEdit(row, col);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    viewport()->setCursor(index.isValid() && IsHandColumn(index.column()) ? Qt::PointingHandCursor
                                                                          : Qt::ArrowCursor);
    QTableWidget::mouseMoveEvent(event);
}
