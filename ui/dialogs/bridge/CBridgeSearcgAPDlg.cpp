#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"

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
    m_pGrid->SetColumns({TrText("Select"), TrText("SingleName"), TrText("Channel"), TrText("MAC"),
                         TrText("Secure"), TrText("SingleStrength")},
                        {40, 140, 70, 120, 120, 60});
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
    std::vector<QPixmap> signal;
    for (const std::string& path : skin.signal_strength) {
        QPixmap p(Q(path));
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
    m_pBusy->setGeometry(grid.center().x() - busy.width() / 2,
                         grid.center().y() - busy.height() / 2 - 10, busy.width(), busy.height());
    m_pScanning->move(grid.center().x() - m_pScanning->width() / 2,
                      m_pBusy->geometry().bottom() + 6);
    ShowBusy(false);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(TIMER_SCAN); });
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
    m_pRefresh->setVisible(!busy);
}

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
    if (!m_survey.Tick()) return;
    m_timer.stop();
    ShowBusy(false);
    FillGrid();
}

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
    if (row == 0) {
        if (col < COL_SSID || col > COL_SIGNAL) return;
        m_bAscending = !m_bAscending;
        m_nSortColumn = col;
        FillGrid();
        return;
    }
    if (col != COL_SELECT) return;
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        if (r != row) m_pGrid->SetCheck(r, false);
    const bool marked = !m_pGrid->GetCheck(row);
    m_pGrid->SetCheck(row, marked);
    emit MarkChanged(marked);
}

QString CBridgeSearcgAPDlg::MarkedMac() const {
    QString mac;
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        if (m_pGrid->GetCheck(r)) mac = m_pGrid->GetItemText(r, COL_MAC);
    return mac;
}
