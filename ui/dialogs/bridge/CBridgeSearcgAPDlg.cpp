/*
 * Lists the wireless networks the device reports and lets the user mark one of them. The
 * constructor builds a refresh button, a six-column grid sized by FitColumns, and a hidden busy
 * picture with its label. StartScan clears the grid, starts m_survey and runs a one-second timer
 * whose ticks go to OnTimer until the survey's Tick reports completion; FillGrid then reads the
 * sorted entries from the store. Header clicks re-sort through FillGrid, and clicks in the Select
 * column keep at most one row checked, reporting each change through MarkChanged for MarkedMac to
 * read.
 */
#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>

#include "store/CSqlManagement.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/CListPageDlg.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CBridgeSearcgAPDlg::CBridgeSearcgAPDlg(QWidget* parent, SurveyIo io, CSqlManagement* store)
    : CBridgePage(parent), m_pStore(store), m_survey(std::move(io)) {
    const AppSettings& s = theApp.m_settings;
    const SkinPaths& skin = theApp.m_skin;

    m_pTitle = AddBridgeLabel(this, "SearchOtherAP", 8, 4, 200, 11);
    m_pRefresh = new CTButtonPicture(this);
    m_pRefresh->setGeometry(DuRect(326, 4, 10, 10));
    m_pRefresh->SetStateImages(Q(skin.update[0]), Q(skin.update[1]), Q(skin.update[2]),
                               Q(skin.update[3]));
    connect(m_pRefresh, &QAbstractButton::clicked, this, [this] { StartScan(); });

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setGeometry(DuRect(8, 18, 328, 148));
    m_pGrid->SetGridColors(ToQColor(s.ChildBkColor), ToQColor(s.LineColor));
    const std::vector<QString> captions = {TrText("Select"),  TrText("SingleName"),
                                           TrText("Channel"), TrText("MAC"),
                                           TrText("Secure"),  TrText("SingleStrength")};
    m_pGrid->SetColumns(captions, {40, 140, 70, 120, 120, 60});
    m_pGrid->SetCheckColumn(COL_SELECT);
    // The mark is a per-row choice; the header has no box of its own.
    if (auto* header = qobject_cast<CGridHeader*>(m_pGrid->horizontalHeader()))
        header->SetCheckColumn(-1);
    m_pGrid->SetHeaderLook(
        GridFontFrom(s.GridTitleFont.height, s.GridTitleFont.weight, s.GridTitleFont.face_name),
        ToQColor(s.GridTitleTextColor), ToQColor(s.GridTitleBkColor));
    m_pGrid->SetCellLook(GridFontFrom(s.GridFont.height, s.GridFont.weight, s.GridFont.face_name),
                         ToQColor(s.GridTextColor));
    m_pGrid->SetRowHeight(28);
    // Must follow the SetHeaderLook and SetCellLook calls, because FitColumns measures with those
    // fonts and then replaces them with the sizes it settles on.
    FitColumns(captions);
    std::vector<QPixmap> signal;
    for (const std::string& path : skin.signal_strength) {
        QPixmap p(Q(path));
        // A file that fails to load stays in the list as a null pixmap, so later images keep their
        // positions; loaded ones are scaled to 30 by 16, the icon width FitColumns reserves for
        // the signal column.
        signal.push_back(p.isNull() ? p : p.scaled(30, 16));
    }
    m_pGrid->SetImageList(signal);
    m_pGrid->SetHandColumns({COL_SELECT});
    connect(m_pGrid, &CGridCtrl::CellClicked, this, &CBridgeSearcgAPDlg::OnGridClick);

    m_pBusy = new CTPicture(this);
    m_pBusy->LoadPictureFile(Q(skin.wait_search));
    m_pScanning = AddBridgeLabel(this, "Scanning...", 0, 0, 80, 11);
    m_pScanning->setAlignment(Qt::AlignCenter);

    TranslateDialog(this);
    // Centre the busy look over the list.
    const QRect grid = m_pGrid->geometry();
    const QSize busy = m_pBusy->sizeHint();
    // The picture sits 10 pixels above the grid's centre, and the label goes 6 pixels below the
    // picture.
    m_pBusy->setGeometry(grid.center().x() - busy.width() / 2,
                         grid.center().y() - busy.height() / 2 - 10, busy.width(), busy.height());
    m_pScanning->move(grid.center().x() - m_pScanning->width() / 2,
                      m_pBusy->geometry().bottom() + 6);
    ShowBusy(false);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(TIMER_SCAN); });
}

// Each column's width is the larger of its caption and its widest expected cell text, plus 14
// pixels of padding, with floors of 24 for the check column and 44 for the signal icons. If the
// six widths sum to more than the grid's inner width, both fonts shrink by one pixel and the
// measurement repeats, for at most eight tries. Leftover width goes to the SSID column: with 600
// available and a total of 560, SSID grows by 40.
void CBridgeSearcgAPDlg::FitColumns(const std::vector<QString>& captions) {
    // The widest text each column shows; the list must show all six columns whole, so a font
    // too large for the wizard's width is stepped down.
    static const char* const kWidest[] = {
        "", "merrowin-network", "165", "00:00:00:00:00:00", "WPA/WPA2-PSK/TKIP&AES", ""};
    constexpr int kPad = 14, kIcon = 30 + kPad, kCheck = 24;
    const int available = m_pGrid->width() - 2 * m_pGrid->frameWidth();
    QFont cell = m_pGrid->CellFont();
    QFont head = m_pGrid->horizontalHeader()->font();
    // Fonts set in points report a pixel size of -1, so the real pixel size is resolved first to
    // let the loop step down in whole pixels.
    if (cell.pixelSize() <= 0) cell.setPixelSize(QFontInfo(cell).pixelSize());
    if (head.pixelSize() <= 0) head.setPixelSize(QFontInfo(head).pixelSize());
    std::vector<int> widths(captions.size());
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QFontMetrics cm(cell), hm(head);
        int total = 0;
        for (std::size_t c = 0; c < captions.size(); ++c) {
            int w = std::max(hm.horizontalAdvance(captions[c]) + kPad + (c == COL_SSID ? 12 : 0),
                             cm.horizontalAdvance(QString::fromLatin1(kWidest[c])) + kPad);
            if (c == COL_SELECT) w = std::max(w, kCheck);
            if (c == COL_SIGNAL) w = std::max(w, kIcon);
            widths[c] = w;
            total += w;
        }
        // At 9 pixels the loop stops shrinking and keeps the widths even if they overflow; max(0,
        // …) then adds nothing to SSID.
        if (total <= available || cell.pixelSize() <= 9) {
            widths[COL_SSID] += std::max(0, available - total);
            break;
        }
        cell.setPixelSize(std::max(9, cell.pixelSize() - 1));
        head.setPixelSize(std::max(9, head.pixelSize() - 1));
    }
    m_pGrid->SetCellLook(cell, ToQColor(theApp.m_settings.GridTextColor));
    const AppSettings& s = theApp.m_settings;
    m_pGrid->SetHeaderLook(head, ToQColor(s.GridTitleTextColor), ToQColor(s.GridTitleBkColor));
    for (std::size_t c = 0; c < widths.size(); ++c) m_pGrid->setColumnWidth(int(c), widths[c]);
    m_pGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CBridgeSearcgAPDlg::ShowBusy(bool busy) {
    m_pScanning->setVisible(busy);
    m_pBusy->setVisible(busy);
    if (busy) {
        m_pBusy->DrawPicture();
        m_pBusy->raise();
        m_pScanning->raise();
    } else {
        m_pBusy->StopAnimation();
    }
    // The refresh button is hidden while busy, so a scan cannot be restarted from it until the
    // list is filled.
    m_pRefresh->setVisible(!busy);
}

// The old timer is stopped before the survey restarts, so two scans never tick together, and
// ScanStarted goes out before m_survey.Start.
void CBridgeSearcgAPDlg::StartScan() {
    m_timer.stop();
    m_pGrid->DeleteNonFixedRows();
    m_pGrid->update();
    ShowBusy(true);
    emit ScanStarted();
    m_survey.Start();
    m_timer.start();
}

void CBridgeSearcgAPDlg::OnTimer(int timerId) {
    if (timerId != TIMER_SCAN) return;
    // While Tick returns false the survey is still running and the timer keeps going; once it
    // returns true the timer stops and the list is read.
    if (!m_survey.Tick()) return;
    m_timer.stop();
    ShowBusy(false);
    FillGrid();
}

// Rebuilds every row from the store, sorted by the current column and direction; without a store
// the list is empty and the grid just clears. Rebuilding drops any mark, hence MarkChanged(false).
void CBridgeSearcgAPDlg::FillGrid() {
    std::vector<config_otherwl_basic> list;
    if (m_pStore) m_pStore->GetOtherApList(SurveySortKey(m_nSortColumn), m_bAscending, list);
    m_pGrid->SetRedraw(false);
    m_pGrid->DeleteNonFixedRows();
    for (const config_otherwl_basic& e : list) {
        const int row = m_pGrid->InsertRow();
        m_pGrid->SetItemText(row, COL_SSID, Q(SurveySsidText(e)));
        m_pGrid->SetItemText(row, COL_CHANNEL, QString::number(e.channel));
        m_pGrid->SetItemText(row, COL_MAC, Q(SurveyMacText(e)));
        m_pGrid->SetItemText(row, COL_SECURE, Q(SurveySecurityText(e.secure_mode)));
        m_pGrid->SetItemImage(row, COL_SIGNAL, SignalImage(e.signal));
    }
    m_pGrid->SetSortMarker(m_nSortColumn, m_bAscending);
    m_pGrid->SetRedraw(true);
    emit MarkChanged(false);
}

void CBridgeSearcgAPDlg::OnGridClick(int row, int col) {
    // Row 0 is the header: a click on any column from SSID to Signal flips the direction and makes
    // that column the key, so clicking Channel while SSID sorts ascending gives Channel
    // descending. The Select header is ignored.
    if (row == 0) {
        if (col < COL_SSID || col > COL_SIGNAL) return;
        m_bAscending = !m_bAscending;
        m_nSortColumn = col;
        FillGrid();
        return;
    }
    if (col != COL_SELECT) return;
    // Every other row is unmarked first, then the clicked row toggles, so a second click on a
    // marked row leaves no row marked.
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        if (r != row) m_pGrid->SetCheck(r, false);
    const bool marked = !m_pGrid->GetCheck(row);
    m_pGrid->SetCheck(row, marked);
    emit MarkChanged(marked);
}

// OnGridClick keeps at most one row checked, so the last checked MAC found is the mark, or empty
// when none.
QString CBridgeSearcgAPDlg::MarkedMac() const {
    QString mac;
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        if (m_pGrid->GetCheck(r)) mac = m_pGrid->GetItemText(r, COL_MAC);
    return mac;
}
