/*
 * Base class for the grid list pages. It builds the search box, grid, separator, page-size combo,
 * refresh button, online count and pager from the skin, the settings and the given Column vector.
 * UpdateListData queries one page from the store by sort key, direction and search text, falls
 * back to page 1 if the page asked for no longer exists, and fills rows through the virtual
 * FillRow, with the subclass's QueryPending rows after them. m_nPage, m_nCol, m_nSortFlag and
 * m_strContent hold the state that refreshes, page turns, page-size changes and searches reuse. A
 * refresh during a cell edit is deferred until the edit ends.
 */
#include "ui/pages/CListPageDlg.h"

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QStyle>
#include <QTimer>

#include "app/Language.h"
#include "common/ValueTables.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTEdit.h"
#include "ui/controls/CTMultiPages.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/SkinFont.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/ColumnFit.h"

namespace {

// At most width bytes are read, even when the stored length is larger. For example, len 40 with a
// 32-byte field decodes 32 bytes.
QString FromLocal(const char* bytes, std::size_t len, std::size_t width) {
    return QString::fromUtf8(bytes, qsizetype(std::min(len, width)));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The translated template gets %d replaced by the count.
QString OnlineCountText(int count) {
    return TrText("Online device count:%d").replace(QLatin1String("%d"), QString::number(count));
}

}  // namespace

// An empty face name falls back to Arial.
QFont GridFontFrom(int height, int weight, const std::string& face) {
    // The height is the cell height, as for every other font of the program.
    return CellHeightFont(face.empty() ? QStringLiteral("Arial") : Q(face), height, weight);
}

CListPageDlg::CListPageDlg(QWidget* parent, int pageId, std::vector<Column> columns, int ipColumn,
                           PageServices services)
    : CPageDlg(parent, pageId),
      m_nCol(ipColumn),
      m_services(std::move(services)),
      m_columns(std::move(columns)),
      m_nSerialColumn(ColumnOf(Field::Serial)) {
    const AppSettings& s = theApp.m_settings;
    const SkinPaths& skin = theApp.m_skin;
    // Dialog-unit size, widened by kPageExtraWidth like the other pages.
    resize(DuSize(615, 370) + QSize(kPageExtraWidth, 0));
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);

    m_pSearchButton = new CTButtonPicture(this);
    m_pSearchButton->setGeometry(DuRect(8, 8, 60, 18));
    m_pSearchButton->SetStateImages(Q(skin.search[0]), Q(skin.search[1]), Q(skin.search[2]),
                                    Q(skin.search[3]));
    m_pSearchButton->setText(QStringLiteral("Search"));
    m_pSearchButton->SetLook(ButtonLook(theApp.m_settings));
    // Hidden until a subclass calls ShowSearchButton.
    m_pSearchButton->hide();

    m_pSearchLeft = new CTPicture(this);
    m_pSearchLeft->LoadPictureFile(Q(skin.search_left));
    m_pSearchLeft->DrawPicture();
    m_pSearchLeft->move(DuToPxX(470) + kPageExtraWidth, DuToPxY(9));
    m_pSearch = new CTEdit(this);
    m_pSearch->setGeometry(DuRect(482, 10, 112, 14).translated(kPageExtraWidth, 0));
    m_pSearchRight = new CTPicture(this);
    m_pSearchRight->LoadPictureFile(Q(skin.search_right));
    m_pSearchRight->DrawPicture();
    m_pSearchRight->move(DuToPxX(595) + kPageExtraWidth, DuToPxY(9));
    // Called after both end pictures are placed, because it reads their positions and widths.
    FrameSearchBox(Q(skin.search_left));
    connect(m_pSearch, &QLineEdit::textChanged, this, &CListPageDlg::OnSearchTextChanged);
    m_pSearch->setAccessibleName(TrText("Search"));

    // Grid: header look, columns, body look.
    m_pGrid = new CGridCtrl(this);
    m_pGrid->setGeometry(DuRect(8, 32, 599, 300).adjusted(0, 0, kPageExtraWidth, 0));
    m_pGrid->SetGridColors(ToQColor(s.ChildBkColor), ToQColor(s.LineColor));
    std::vector<QString> captions;
    std::vector<int> widths;
    std::set<int> hand;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const Column& col = m_columns[c];
        // A caption whose first character is NUL stays empty rather than being translated.
        captions.push_back(col.caption[0] ? TrText(col.caption) : QString());
        widths.push_back(col.width);
        // Each column of field Check is registered with the grid as a check column.
        if (col.field == Field::Check) m_pGrid->SetCheckColumn(c);
    }
    m_pGrid->SetColumns(captions, widths);
    m_pGrid->SetHeaderLook(
        GridFontFrom(s.GridTitleFont.height, s.GridTitleFont.weight, s.GridTitleFont.face_name),
        ToQColor(s.GridTitleTextColor), ToQColor(s.GridTitleBkColor));
    m_pGrid->SetCellLook(GridFontFrom(s.GridFont.height, s.GridFont.weight, s.GridFont.face_name),
                         ToQColor(s.GridTextColor));
    // A configured row height of 0 or less uses the grid's default.
    m_pGrid->SetRowHeight(theApp.m_nGridRowHeight > 0 ? theApp.m_nGridRowHeight
                                                      : CGridCtrl::kDefaultRowHeight);
    // Runs after the fonts and row height are set, because it measures with them.
    FitColumns(widths);
    connect(m_pGrid, &CGridCtrl::CellClicked, this, &CListPageDlg::OnGridClick);
    m_pGrid->setAccessibleName(TrText("Device list"));
    // Enter on a row does what a click on its Operate cell does.
    connect(m_pGrid, &CGridCtrl::RowActivated, this, [this](int row) {
        const int operate = ColumnOf(Field::Operate);
        // Pages without an Operate column ignore Enter.
        if (operate >= 0) m_pGrid->ClickCell(row, operate);
    });
    // Queued: the page's own end-of-edit handling (a rename) runs before the refresh.
    connect(
        m_pGrid, &CGridCtrl::EndEdit, this,
        [this] {
            // Only an edit that held back a refresh triggers one. The flag is cleared first, so
            // the refresh runs once.
            if (!m_bRefreshWaiting) return;
            m_bRefreshWaiting = false;
            RefreshPage();
        },
        Qt::QueuedConnection);

    m_pLine = new CTPicture(this);
    m_pLine->LoadPictureFile(Q(skin.line));
    m_pLine->DrawPicture();
    m_pLine->move(DuToPxX(8), DuToPxY(336));
    // The separator runs under the whole grid, however wide the skin's picture is.
    m_pLine->SetStretch(true);
    // The width is taken from the grid, so the separator matches it after the extra width is
    // added.
    m_pLine->resize(m_pGrid->width(), m_pLine->height());

    m_pPerPageLabel = new CTStatic(QStringLiteral("Each page number"), this);
    m_pPerPageLabel->setGeometry(DuRect(8, 346, 76, 12));
    m_pPerPage = new QComboBox(this);
    m_pPerPage->setGeometry(DuRect(86, 344, 36, 14));
    // Each entry stores its size as item data, which PageSize reads. Index 1 selects the second
    // size by default.
    for (int n : kPerPageSizes) m_pPerPage->addItem(QString::number(n), n);
    m_pPerPage->setCurrentIndex(1);
    MarkAsDataControl(m_pPerPage);
    connect(m_pPerPage, &QComboBox::currentIndexChanged, this,
            [this](int) { UpdateListData(1, m_nSortFlag ? 0 : 1, m_nCol, m_strContent); });

    m_pRefresh = new CTButtonPicture(this);
    m_pRefresh->setGeometry(DuRect(126, 344, 14, 14));
    m_pRefresh->SetStateImages(Q(skin.update[0]), Q(skin.update[1]), Q(skin.update[2]),
                               Q(skin.update[3]));
    connect(m_pRefresh, &QAbstractButton::clicked, this, [this] { RefreshPage(); });
    m_pRefresh->setToolTip(TrText("Refresh"));

    m_pOnlineCount = new CTStatic(OnlineCountText(0), this);
    m_pOnlineCount->setGeometry(DuRect(150, 346, 120, 12));

    m_pPager = new CTMultiPages(this);
    m_pPager->setGeometry(DuRect(330, 342, 277, 18).translated(kPageExtraWidth, 0));
    m_pPager->SetBkColor(ToQColor(s.ChildBkColor));
    m_pPager->BindPager(theApp.m_hChildWnd.data(), pageId);

    CreateExportButton();
    TranslateDialog(this);
    m_pPerPageLabel->SetStaticLook(StaticLook(s));
    m_pOnlineCount->SetStaticLook(StaticLook(s));
    m_pOnlineCount->SetTextColor(ToQColor(s.StaticTextNumberColor));
}

CListPageDlg::~CListPageDlg() = default;

void CListPageDlg::FrameSearchBox(const QString& leftImage) {
    // The two end pictures draw the box's rounded ends; the edit between them draws its top and
    // bottom edges in the pictures' frame colour and fills exactly the gap between them.
    if (leftImage.isEmpty()) return;  // no skin: nothing to read
    const QImage left(leftImage);
    // A missing picture, or a right picture of zero width, keeps the edit's default geometry.
    if (left.isNull() || m_pSearchRight->width() == 0) return;
    // The frame colour is the left picture's top-right pixel, where its border meets the edit.
    const QColor frame = left.pixelColor(left.width() - 1, 0);
    const int x = m_pSearchLeft->x() + m_pSearchLeft->width();
    // The edit fills exactly from the left picture's right edge to the right picture's left edge,
    // at the picture's height.
    m_pSearch->setGeometry(x, m_pSearchLeft->y(), m_pSearchRight->x() - x, left.height());
    m_pSearch->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-top: 1px solid %1; "
                                            "border-bottom: 1px solid %1; background: white; }")
                                 .arg(frame.name()));
}

void CListPageDlg::FocusSearch() {
    m_pSearch->setFocus(Qt::ShortcutFocusReason);
    m_pSearch->selectAll();
}

int CListPageDlg::ColumnOf(Field field) const {
    // The first column with that field wins. A field not shown gives -1.
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[c].field == field) return c;
    return -1;
}

int CListPageDlg::PageSize() const {
    const int n = m_pPerPage->currentData().toInt();
    // If the combo has no usable data, the page size falls back to 30.
    return n > 0 ? n : 30;
}

CTButtonPicture* CListPageDlg::AddActionButton(const char* caption, int slot, int widthDu) {
    const SkinPaths& skin = theApp.m_skin;
    auto* button = new CTButtonPicture(this);
    // Action slots start 66 dialog units apart from x = 8.
    const int x = 8 + slot * 66;
    button->setGeometry(DuRect(x, 8, widthDu, 18));
    button->SetStateImages(Q(skin.search[0]), Q(skin.search[1]), Q(skin.search[2]),
                           Q(skin.search[3]));
    button->setText(TrText(caption));
    button->SetLook(ButtonLook(theApp.m_settings));
    return button;
}

void CListPageDlg::ShowSearchButton() {
    m_pSearchButton->setText(TrText("Search"));
    m_pSearchButton->show();
}

void CListPageDlg::FitColumns(const std::vector<int>& layout) {
    const QFont header = m_pGrid->horizontalHeader()->font();
    const QFont body = m_pGrid->CellFont();
    // The number of body lines that fit in a row, at least 1. For example, a 40-pixel row with
    // 16-pixel spacing gives 2. Cells are measured for at most 2 lines.
    const int bodyLines = std::max(1, m_pGrid->RowHeight() / QFontMetrics(body).lineSpacing());
    std::vector<int> need(m_columns.size(), 0);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Column& col = m_columns[c];
        int n = col.caption[0] ? TextNeed(header, TrText(col.caption), CGridCtrl::kHeaderLines) : 0;
        for (const QString& text : ExpectedTexts(col.field))
            n = std::max(n, TextNeed(body, text, std::min(bodyLines, 2)));
        // The web-page pictures are 50 pixels wide.
        if (col.field == Field::Operate) n = std::max(n, 50);
        // Check columns keep their configured width. The other columns add the grid's cell padding
        // to the measured need.
        need[c] = col.field == Field::Check ? col.width : n + CGridCtrl::kCellPadding;
    }
    // The vertical scroll bar's room is kept free: a full page always scrolls.
    const int available =
        m_pGrid->width() - 2 * m_pGrid->frameWidth() -
        m_pGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pGrid);
    m_pGrid->SetColumnWidths(FitColumnWidths(layout, need, available));
}

void CListPageDlg::UpdateListData(int page, int sort, int col, const QString& content) {
    // A rename being typed is finished first: the rows it belongs to are about to go.
    if (m_pGrid->IsEditing()) m_pGrid->CommitEdit();
    LogUpdateListData();
    LogListCall(true, page, sort, col, content);
    const int pageSize = PageSize();
    // A column with a non-negative sortKey uses its own key. An out-of-range or unsortable column
    // uses key 1.
    const int key = col >= 0 && col < int(m_columns.size()) && m_columns[col].sortKey >= 0
                        ? m_columns[col].sortKey
                        : 1;
    const std::string search = content.toStdString();
    std::vector<ap_info_stu> list;
    int pageCount = 0;
    int onlineCount = 0;
    auto query = [&](int p) {
        // Each query starts from an empty list and zero counts, so a second query never mixes with
        // the first.
        list.clear();
        pageCount = 0;
        onlineCount = 0;
        // A failed query leaves the list empty and both counts 0.
        if (m_services.store)
            m_services.store->QueryApList(key, list, pageCount, onlineCount, pageSize, p, sort != 0,
                                          search);
    };
    query(page);
    // Example: page 3 was asked for but the store now has 2 pages, so page 1 is queried instead.
    // Page 1 itself is never queried twice, even with 0 pages.
    if (pageCount < page && page != 1) {
        // Devices went away: the page asked for no longer exists.
        page = 1;
        query(page);
    }
    m_nCol = col;
    m_nPage = page;
    const std::vector<ap_info_stu> pending =
        QueryPending(page, pageCount, int(list.size()), pageSize);
    UpdateShowList(list, pending);
    m_pGrid->SetSortMarker(col, sort != 0);
    m_pPager->SetCurrentPage(page);
    m_pPager->SetPageCount(pageCount);
    m_nOnlineCount = onlineCount;
    m_pOnlineCount->setText(OnlineCountText(onlineCount));
    LogListCall(false, page, sort, col, content);
}

std::vector<ap_info_stu> CListPageDlg::QueryPending(int, int, int, int) { return {}; }

void CListPageDlg::UpdateShowList(const std::vector<ap_info_stu>& list,
                                  const std::vector<ap_info_stu>& pending) {
    LogUpdateShowList();
    m_pGrid->SetRedraw(false);
    // Rows for both lists are created in one reset, with the pending rows after the queried ones.
    m_pGrid->ResetRows(int(list.size() + pending.size()));
    // Row 0 is the header, so data starts at row 1.
    int row = 1;
    for (const ap_info_stu& r : list) FillRow(row++, r, false);
    for (const ap_info_stu& r : pending) FillRow(row++, r, true);
    // After a reload no row is checked, so the header check and the all-selected state are reset
    // to match.
    m_pGrid->SetCheck(0, false);
    m_bAllSelected = false;
    m_pGrid->SetRedraw(true);
}

QString CListPageDlg::FieldText(Field field, const ap_info_stu& r) {
    switch (field) {
        case Field::Name:
            return FromLocal(r.ap_name, r.ap_name_len, sizeof r.ap_name);
        case Field::Type:
            return Q(GetApTypeText(r.ap_type));
        case Field::Ip:
            return Q(IpBytesToText(std::span<const uint8_t, 4>(r.ip, 4)));
        case Field::Mac:
            // The MAC is read as Latin-1 up to its first NUL, never beyond the field.
            return QString::fromLatin1(r.mac, qsizetype(strnlen(r.mac, sizeof r.mac)));
        case Field::WorkMode:
            return Q(GetWorkModeText(r.work_mode, LanguageTranslator()));
        case Field::Ssid:
            return FromLocal(r.ssid, r.ssid_len, sizeof r.ssid);
        case Field::Channel:
            return Q(GetChannelText(r.channel, LanguageTranslator()));
        case Field::SecureMode:
            return Q(GetSecureModeText(r.secure_mode, LanguageTranslator()));
        case Field::Power:
            return QString::number(r.tx_power);
        case Field::Version:
            return FromLocal(r.version, r.version_len, sizeof r.version);
        case Field::Transparent:
            return Q(GetTransparentText(r.ap_type, r.work_mode, r.bridge_transparent,
                                        LanguageTranslator()));
        case Field::Tdma:
            return Q(GetTdmaText(r.ap_type, r.tdmaEn, LanguageTranslator()));
        case Field::Time:
            return Q(GetUpTimeText(r.up_time));
        case Field::Status:
            return Q(GetStatusText(r.ap_status, LanguageTranslator()));
        case Field::Check:
        case Field::Serial:
        case Field::Operate:
            break;
    }
    return QString();
}

void CListPageDlg::FillRow(int row, const ap_info_stu& record, bool) {
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const Field f = m_columns[c].field;
        if (f == Field::Serial)
            m_pGrid->SetItemText(row, c, QString::number((m_nPage - 1) * PageSize() + row));
        else if (f != Field::Check && f != Field::Operate)
            m_pGrid->SetItemText(row, c, FieldText(f, record));
        // The code itself: every unknown code shows the first model's name.
        if (f == Field::Type) m_pGrid->SetItemData(row, c, record.ap_type);
    }
}

void CListPageDlg::RefreshPage() {
    if (m_pGrid->IsEditing()) {
        // The timers' refreshes wait for the edit to end rather than end it half typed.
        m_bRefreshWaiting = true;
        return;
    }
    // Keeps the current page, column, direction and search.
    UpdateListData(m_nPage, m_nSortFlag ? 0 : 1, m_nCol, m_strContent);
}

void CListPageDlg::OnPageTurn(int value) {
    UpdateListData(value, m_nSortFlag ? 0 : 1, m_nCol, m_strContent);
}

void CListPageDlg::ToggleAllChecks() {
    // One toggle sets the header and every row to the same state, whatever the rows held before.
    m_bAllSelected = !m_bAllSelected;
    m_pGrid->SetCheck(0, m_bAllSelected);
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r) m_pGrid->SetCheck(r, m_bAllSelected);
}

void CListPageDlg::OnGridClick(int row, int col) {
    if (col < 0 || col >= int(m_columns.size())) return;
    const Column& column = m_columns[col];
    if (row == 0) {
        if (column.field == Field::Check) {
            ToggleAllChecks();
        } else if (column.sortKey >= 0) {
            // The click passes the current flag and then flips it. Other callers pass m_nSortFlag
            // ? 0 : 1, which after the flip equals the value just used, so later refreshes keep
            // this direction. Each click restarts at page 1.
            UpdateListData(1, m_nSortFlag, col, m_strContent);
            m_nSortFlag = m_nSortFlag ? 0 : 1;
        }
        return;
    }
    // In a data row, only a click on a check cell toggles it. Clicks on other cells do nothing
    // here.
    if (column.field == Field::Check) m_pGrid->SetCheck(row, !m_pGrid->GetCheck(row));
}

void CListPageDlg::OnSearchTextChanged(const QString& text) {
    // While the flag is set, a text change is neither stored nor queried.
    if (m_bIgnoreSearchChange) return;
    m_strContent = text;
    UpdateListData(1, m_nSortFlag ? 0 : 1, m_nCol, m_strContent);
}

std::vector<select_ap_entry> CListPageDlg::CheckedRows() const {
    std::vector<select_ap_entry> out;
    // Each checked row is rebuilt from the IP and MAC cell texts and the type code that FillRow
    // stored as item data.
    const int ip = ColumnOf(Field::Ip), mac = ColumnOf(Field::Mac), type = ColumnOf(Field::Type);
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r) {
        if (!m_pGrid->GetCheck(r)) continue;
        out.push_back(MakeSelectEntry(m_pGrid->GetItemText(r, ip).toStdString(),
                                      m_pGrid->GetItemText(r, mac).toStdString(),
                                      m_pGrid->GetItemData(r, type)));
    }
    return out;
}

void CListPageDlg::RunPageDialog(QDialog& dialog) {
    // Auto-refresh is paused for the whole dialog and resumed after it, so a refresh cannot reload
    // the rows beneath it.
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(false);
    if (m_services.RunDialog) {
        m_services.RunDialog(dialog);
    } else {
        // Without a RunDialog service, the dialog runs modally with exec.
        dialog.exec();
    }
    if (m_services.SetAutoRefresh) m_services.SetAutoRefresh(true);
}

void CListPageDlg::SetControlsEnabled(bool enabled) {
    // Only the search box, grid and page-size combo change. The buttons keep their state.
    m_pSearch->setEnabled(enabled);
    m_pGrid->setEnabled(enabled);
    m_pPerPage->setEnabled(enabled);
}
