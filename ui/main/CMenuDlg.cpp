/*
 * Builds nine picture buttons from the kEntries table and skins them from the settings. A click at
 * index i shows kEntries[i].pageId on the container, and OnMenuButton keeps exactly one button
 * selected.
 */
#include "ui/main/CMenuDlg.h"

#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/PageIds.h"

// The index here is both the button order and the index OnMenuButton receives. y is the top in
// dialog units with each button 28 high, e.g. Device map spans 27 to 55 while Device management
// starts at 53.
const std::array<CMenuDlg::Entry, 9> CMenuDlg::kEntries = {{
    {1004, 0, "Device status", IDD_STATUS_PAGE},
    {1010, 27, "Device map", IDD_DEVICE_MAP_PAGE},
    {1007, 53, "Device management", IDD_MANAGEMENT_PAGE},
    {1003, 80, "Device bridge", IDD_BRIDGE_PAGE},
    {1009, 107, "Device reboot", IDD_REBOOT_PAGE},
    {1006, 134, "Device upgrade", IDD_UPGRADE_PAGE},
    {1005, 161, "Device restore", IDD_RESTORE_PAGE},
    {1001, 188, "System tool", IDD_SYSTEM_TOOL_PAGE},
    {1008, 215, "Install Help", IDD_INSTALL_HELP_PAGE},
}};

namespace {
QString Path(const std::string& p) { return QString::fromStdString(p); }
}  // namespace

CMenuDlg::CMenuDlg(QWidget* parent) : CTDialog(parent, true) {
    resize(DuSize(91, 324));
    for (size_t i = 0; i < kEntries.size(); ++i) {
        auto* button = new CTButtonPicture(this);
        // The object name carries the entry's button id, e.g. button1004 for Device status.
        button->setObjectName(QString("button%1").arg(kEntries[i].buttonId));
        button->setGeometry(DuRect(0, kEntries[i].y, 90, 28));
        const int index = int(i);
        connect(button, &QAbstractButton::clicked, this, [this, index] { OnMenuButton(index); });
        m_buttons[i] = button;
    }
    m_pVersion = new CTStatic(this);
    m_pVersion->setObjectName(QStringLiteral("static1024"));
    m_pVersion->setGeometry(DuRect(7, 306, 77, 9));
    m_pVersion->setAlignment(Qt::AlignCenter);

    TranslateDialog(this);
    SetBackgroundImage(Path(theApp.m_skin.main_left_bk));

    const auto& first = theApp.m_skin.menu_first;
    const auto& other = theApp.m_skin.menu_other;
    for (size_t i = 0; i < kEntries.size(); ++i) {
        CTButtonPicture* button = m_buttons[i];
        button->setText(TrText(kEntries[i].caption));
        button->SetLook(MenuButtonLook(theApp.m_settings));
        button->SetAlignment(CTButtonPicture::kAlignCenter);
        // Only the first button uses the menu_first image set; each set gives four state images,
        // passed in order.
        const auto& images = i == 0 ? first : other;
        button->SetStateImages(Path(images[0]), Path(images[1]), Path(images[2]), Path(images[3]));
    }

    // Marks Status as selected; the container is not set yet, so no page is switched from here.
    OnMenuButton(0);

    m_pVersion->SetStaticLook(StaticLook(theApp.m_settings));
    m_pVersion->SetTextColor(ToQColor(theApp.m_settings.StaticTextNumberColor));
    m_pVersion->setText(QString::fromStdString(theApp.m_strVersion));
}

void CMenuDlg::OnMenuButton(int index) {
    // Indexes out of range are ignored.
    if (index < 0 || index >= int(m_buttons.size())) return;
    for (CTButtonPicture* button : m_buttons) button->SetSelected(false);
    m_buttons[index]->SetSelected(true);
    if (m_pContainer) m_pContainer->ShowPage(kEntries[index].pageId);
}
