// The list pages' Export button: the list as its search filters it, written as the command
// line writes its device lists.
#include <QMenu>

#include "actions/DeviceListExport.h"
#include "platform/PrivateFile.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/CListPageDlg.h"

namespace {

// One query for the whole list: the store answers it as one snapshot, so a device that moves
// between pages while the file is written is neither lost nor written twice.
constexpr int kWholeList = 1 << 24;

}  // namespace

void CListPageDlg::CreateExportButton() {
    const SkinPaths& skin = theApp.m_skin;
    m_pExport = new CTButtonPicture(this);
    // Left of the search box, in the row of the action buttons.
    m_pExport->setGeometry(DuRect(404, 8, 60, 18).translated(kPageExtraWidth, 0));
    m_pExport->SetStateImages(
        QString::fromStdString(skin.search[0]), QString::fromStdString(skin.search[1]),
        QString::fromStdString(skin.search[2]), QString::fromStdString(skin.search[3]));
    m_pExport->setText(TrText("Export"));
    m_pExport->SetLook(ButtonLook(theApp.m_settings));

    m_pExportMenu = new QMenu(this);
    QAction* csv = m_pExportMenu->addAction(TrText("CSV file..."));
    QAction* json = m_pExportMenu->addAction(TrText("JSON file..."));
    connect(csv, &QAction::triggered, this, [this] { ExportList(DeviceListFormat::Csv); });
    connect(json, &QAction::triggered, this, [this] { ExportList(DeviceListFormat::Json); });
    connect(m_pExport, &QAbstractButton::clicked, this, [this] {
        m_pExportMenu->popup(m_pExport->mapToGlobal(QPoint(0, m_pExport->height())));
    });
}

std::vector<ap_info_stu> CListPageDlg::FilteredRecords() {
    std::vector<ap_info_stu> list;
    const int key = m_nCol >= 0 && m_nCol < int(m_columns.size()) && m_columns[m_nCol].sortKey >= 0
                        ? m_columns[m_nCol].sortKey
                        : 1;
    int pageCount = 0, onlineCount = 0;
    if (m_services.store)
        m_services.store->QueryApList(key, list, pageCount, onlineCount, kWholeList, 1,
                                      m_nSortFlag == 0, m_strContent.toStdString());
    // As the last page shows them: the pending devices after the stored ones.
    const std::vector<ap_info_stu> pending = QueryPending(1, 1, 0, kWholeList);
    list.insert(list.end(), pending.begin(), pending.end());
    return list;
}

bool CListPageDlg::ExportList(DeviceListFormat format) {
    const bool json = format == DeviceListFormat::Json;
    const QString suffix = json ? QStringLiteral("json") : QStringLiteral("csv");
    if (!m_services.ChooseSaveFile) return false;
    // Written under exactly the name chosen: a suffix added here could name a file the dialog
    // never asked about replacing.
    const QString path = m_services.ChooseSaveFile(
        TrText("Export the device list"),
        json ? TrText("JSON files (*.json)") : TrText("CSV files (*.csv)"),
        QStringLiteral("devices.") + suffix);
    if (path.isEmpty()) return false;
    const std::string text = ExportDeviceList(FilteredRecords(), format);
    std::string error;
    // The file dialog asked before an existing file is replaced.
    if (WritePrivateFile(path.toStdString(), text, true, error) == PrivateFileResult::Written)
        return true;
    if (m_services.Warning)
        m_services.Warning(TrText("The file could not be written:") + QLatin1Char('\n') +
                           QString::fromStdString(error));
    return false;
}
