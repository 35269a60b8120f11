/*
 * Creates the container page for a page id from PageIds.h, passing parent to the page's
 * constructor. Each of the nine ids in kPageIdsByIndex has its case here, and any other id yields
 * nullptr. A new page id needs a case here as well as a place in kPageIdsByIndex.
 */
#include "ui/pages/PageFactory.h"

#include "ui/pages/CBridgeDlg.h"
#include "ui/pages/CDeviceMapDlg.h"
#include "ui/pages/CManagementDlg.h"
#include "ui/pages/CPlaceholderPageDlg.h"
#include "ui/pages/CRebootDlg.h"
#include "ui/pages/CRestoreDlg.h"
#include "ui/pages/CStatusDlg.h"
#include "ui/pages/CUpgradeDlg.h"
#include "ui/pages/PageIds.h"
#include "ui/tools/CInstallHelpDlg.h"
#include "ui/tools/CSystemToolDlg.h"

CPageDlg* CreateContainerPage(int pageId, QWidget* parent) {
    switch (pageId) {
        case IDD_STATUS_PAGE:
            return new CStatusDlg(parent);
        case IDD_MANAGEMENT_PAGE:
            return new CManagementDlg(parent);
        case IDD_BRIDGE_PAGE:
            return new CBridgeDlg(parent);
        case IDD_REBOOT_PAGE:
            return new CRebootDlg(parent);
        case IDD_UPGRADE_PAGE:
            return new CUpgradeDlg(parent);
        case IDD_RESTORE_PAGE:
            return new CRestoreDlg(parent);
        case IDD_INSTALL_HELP_PAGE:
            return new CInstallHelpDlg(parent);
        case IDD_SYSTEM_TOOL_PAGE:
            return new CSystemToolDlg(parent);
        case IDD_DEVICE_MAP_PAGE:
            return new CDeviceMapDlg(parent);
        // Unknown ids give nullptr, not a page object.
        default:
            return nullptr;
    }
}
