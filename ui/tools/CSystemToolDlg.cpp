/*
 * Builds the System tool page: a count label, a four-column adapter grid, a separator picture and
 * a pager, all coloured and fonted from the application settings. The constructor lays out and
 * styles these widgets, fills the grid once through Refresh, then starts a timer that calls
 * Refresh every kRefreshMs. Each Refresh asks the adapter source for a fresh list, rebuilds every
 * row from scratch and updates the label through SetCount. The static text helpers turn one
 * adapter record into its description, MAC and address cells.
 */
#include "ui/tools/CSystemToolDlg.h"

#include <QHeaderView>
#include <QTableWidget>
#include <cstring>

#include "engine/AcTransmitManage.h"
#include "ui/controls/CTMultiPages.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/SkinFont.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/PageIds.h"

namespace {

// Formats a colour as a CSS rgb() value for the grid's style sheet, e.g. red 255, green 0, blue 16
// gives "rgb(255,0,16)".
QString Rgb(ColorRef c) {
    return QString("rgb(%1,%2,%3)").arg(ColorRed(c)).arg(ColorGreen(c)).arg(ColorBlue(c));
}

QFont GridFont(const GridFontRecord& record) {
    return CellHeightFont(QString::fromStdString(record.face_name), record.height, record.weight);
}

// The default adapter source: it goes through the transmit engine when one exists, and otherwise
// falls back to the platform's own listing.
std::vector<local_adapter_info> EngineAdapters() {
    std::vector<local_adapter_info> list;
    // Asking the engine also refreshes its own list of local addresses.
    if (theApp.m_pTransmit) {
        theApp.m_pTransmit->GetLocalAdapterList(list);
    } else {
        list = platform::ListLocalAdapters();
    }
    return list;
}

}  // namespace

// An empty source is replaced by EngineAdapters, so m_source can be called unchecked in every
// Refresh.
CSystemToolDlg::CSystemToolDlg(QWidget* parent, AdapterSource source)
    : CPageDlg(parent, IDD_SYSTEM_TOOL_PAGE),
      m_source(source ? std::move(source) : AdapterSource(EngineAdapters)),
      m_pCount(new CTStatic(this)),
      m_pGrid(new QTableWidget(this)),
      m_pLine(new CTPicture(this)),
      m_pPager(new CTMultiPages(this)) {
    const AppSettings& s = theApp.m_settings;
    m_pCount->setObjectName(QStringLiteral("static1017"));
    m_pCount->setGeometry(DuRect(8, 10, 205, 12));
    m_pGrid->setObjectName(QStringLiteral("grid1103"));
    m_pGrid->setGeometry(DuRect(7, 25, 598, 309).adjusted(0, 0, kPageExtraWidth, 0));
    m_pLine->setObjectName(QStringLiteral("static1012"));
    m_pLine->setGeometry(DuRect(6, 338, 584, 1).adjusted(0, 0, kPageExtraWidth, 0));
    m_pPager->setObjectName(QStringLiteral("pager1016"));
    // The grid and the line widen by kPageExtraWidth, while the pager is moved right by the same
    // amount, so it keeps its place against the widened right edge.
    m_pPager->setGeometry(DuRect(450, 344, 140, 14).translated(kPageExtraWidth, 0));

    TranslateDialog(this);
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);

    m_pCount->SetStaticLook(StaticLook(s));
    m_pCount->SetTextColor(ToQColor(s.StaticTextNumberColor));
    // The label reads zero until the first Refresh below replaces it with the real count.
    SetCount(0);

    // The adapter grid: one header row, four columns, 48-pixel rows, centred cells.
    const char* captions[4] = {"ID", "Description", "MAC", "IP"};
    const int widths[4] = {60, 400, 140, 400};
    m_pGrid->setColumnCount(4);
    QStringList headings;
    for (const char* caption : captions) headings << TrText(caption);
    m_pGrid->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < 4; ++c) m_pGrid->setColumnWidth(c, widths[c]);
    // The address column takes whatever room the grid has beyond the four widths.
    m_pGrid->horizontalHeader()->setStretchLastSection(true);
    m_pGrid->verticalHeader()->hide();
    m_pGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A zero or negative row height from the application falls back to kGridRowHeight.
    m_pGrid->verticalHeader()->setDefaultSectionSize(
        theApp.m_nGridRowHeight > 0 ? theApp.m_nGridRowHeight : kGridRowHeight);
    m_pGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_pGrid->horizontalHeader()->setFont(GridFont(s.GridTitleFont));
    m_pGrid->horizontalHeader()->setHighlightSections(false);
    m_pGrid->horizontalHeader()->setSectionsClickable(false);
    m_pGrid->setFont(GridFont(s.GridFont));
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_pGrid->setFocusPolicy(Qt::NoFocus);
    m_pGrid->setWordWrap(false);
    m_pGrid->setStyleSheet(
        QString("QTableWidget { background: %1; gridline-color: %2; border: 1px solid %2; }"
                "QHeaderView::section { color: %3; background: %4; border: 0px;"
                " border-right: 1px solid %2; border-bottom: 1px solid %2; padding: 4px; }")
            .arg(Rgb(s.ChildBkColor), Rgb(s.LineColor), Rgb(s.GridTitleTextColor),
                 Rgb(s.GridTitleBkColor)));

    m_pPager->BindPager(theApp.m_hChildWnd.data(), IDD_SYSTEM_TOOL_PAGE);
    m_pPager->SetBkColor(ToQColor(s.ChildBkColor));

    // If the skin's line picture fails to load, the separator is left undrawn and unstretched.
    if (m_pLine->LoadPictureFile(QString::fromStdString(theApp.m_skin.line))) {
        m_pLine->DrawPicture();
        // The separator runs under the whole grid, however wide the skin's picture is.
        m_pLine->SetStretch(true);
        m_pLine->resize(m_pGrid->width(), m_pLine->height());
    }

    // Fills the grid at once, so the page is not empty for the first five seconds before the timer
    // fires.
    Refresh();
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CSystemToolDlg::Refresh);
    m_timer.start();
}

QString CSystemToolDlg::MacText(const local_adapter_info& a) {
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", a.mac[0], a.mac[1], a.mac[2],
                             a.mac[3], a.mac[4], a.mac[5]);
}

QString CSystemToolDlg::IpText(const local_adapter_info& a) {
    // The record's count is clamped to 0..kMaxAdapterAddresses before indexing the addresses
    // array; addresses are joined with "--" and no trailing separator, e.g. two addresses give
    // "a--b".
    const int count = qBound(0, int(a.address_count), platform::kMaxAdapterAddresses);
    QString text;
    for (int k = 0; k < count; ++k) {
        const char* ip = a.addresses[k].ip;
        // strnlen stops at the field's size, so an address without a terminator is read only up to
        // the end of its field.
        text += QString::fromUtf8(ip, int(strnlen(ip, sizeof(a.addresses[k].ip))));
        if (k + 1 < count) text += QStringLiteral("--");
    }
    return text;
}

QString CSystemToolDlg::DescriptionText(const local_adapter_info& a) {
    return QString::fromUtf8(a.description, int(strnlen(a.description, sizeof(a.description))));
}

void CSystemToolDlg::Refresh() {
    // The ID column numbers rows from 1 in list order, not from any index inside the record.
    const std::vector<local_adapter_info> adapters = m_source();
    const QColor textColor = ToQColor(theApp.m_settings.GridTextColor);
    // Updates stay off while rows are rebuilt so the grid repaints once; setRowCount(0) first
    // drops all old items before the new rows are filled.
    m_pGrid->setUpdatesEnabled(false);
    m_pGrid->setRowCount(0);
    m_pGrid->setRowCount(int(adapters.size()));
    for (size_t i = 0; i < adapters.size(); ++i) {
        const local_adapter_info& a = adapters[i];
        const QString cells[4] = {QString::number(i + 1), DescriptionText(a), MacText(a),
                                  IpText(a)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(textColor);
            m_pGrid->setItem(int(i), c, item);
        }
    }
    m_pGrid->setUpdatesEnabled(true);
    SetCount(int(adapters.size()));
}

void CSystemToolDlg::SetCount(int count) {
    // The translated template keeps a literal "%d" that is replaced as text, e.g. count 3 gives
    // "Adapter count:3".
    QString text = TrText("Adapter count:%d");
    text.replace(QStringLiteral("%d"), QString::number(count));
    m_pCount->setText(text);
    m_pCount->update();
}
