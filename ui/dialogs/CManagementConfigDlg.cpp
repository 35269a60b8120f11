/*
 * Builds the device configuration dialog: a title band, four tab buttons over four page widgets
 * that share one rectangle, and Save and Cancel. ShowTab keeps the current tab, the page
 * visibility and the tab images in step. OnSave reads every page's input, including the VLAN page
 * when its tab is disabled. It lets CollectConfig check those inputs against the stored and own
 * address lists and fill `m_pending`. On a failed check it shows the message and focuses the
 * field; otherwise it starts the sender, runs any wait and accepts. `m_pending` is a reference, so
 * the caller's PendingConfig must outlive the dialog.
 */
#include "ui/dialogs/CManagementConfigDlg.h"

#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CIPSetDlg.h"
#include "ui/dialogs/CTimeRebootDlg.h"
#include "ui/dialogs/CVlanDlg.h"
#include "ui/dialogs/CWirelessSetDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

// Sizes are in dialog units. The page band runs from y 44 to 234, below the tab row (25 + 17 = 42)
// and above the buttons at kHeight - 24 = 238.
constexpr double kWidth = 350, kHeight = 262;
constexpr double kPageY = 44, kPageH = 190;

// Hands the skin's four image names to SetStateImages in their stored order.
void SetImages(CTButtonPicture* button, const ButtonImages& images) {
    button->SetStateImages(QString::fromStdString(images[0]), QString::fromStdString(images[1]),
                           QString::fromStdString(images[2]), QString::fromStdString(images[3]));
}

// The same image goes to all four button states, so a tab's look depends only on whether it is
// selected.
void SetTabImage(CTButtonPicture* button, bool selected) {
    const QString image =
        QString::fromStdString(selected ? theApp.m_skin.tab_selected : theApp.m_skin.tab_other);
    button->SetStateImages(image, image, image, image);
    button->SetSelected(selected);
}

}  // namespace

CManagementConfigDlg::CManagementConfigDlg(const ap_info_stu& record, PendingConfig& pending,
                                           Services services, QWidget* parent)
    : CTDialog(parent), m_record(record), m_pending(pending), m_services(std::move(services)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(TrText("Device management"));
    setFixedSize(DuSize(kWidth, kHeight));
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);
    m_bDrag = true;

    // The band fills the top 20 units. setAutoFillBackground is what makes the palette's Window
    // colour paint behind it.
    m_pTitleBand = new CTStatic(this);
    m_pTitleBand->setGeometry(DuRect(0, 0, kWidth, 20));
    m_pTitleBand->setAutoFillBackground(true);
    QPalette band = m_pTitleBand->palette();
    band.setColor(QPalette::Window, ToQColor(theApp.m_settings.GridTitleBkColor));
    m_pTitleBand->setPalette(band);
    m_pTitleBand->SetTransparent(false);
    m_pTitleBand->SetStaticLook(SkinTextLook{QString::fromStdString(theApp.m_settings.FontName), 0,
                                             12, QColor(0, 0, 0),
                                             ToQColor(theApp.m_settings.GridTitleBkColor)});
    m_pTitle = new CTStatic(this);
    m_pTitle->setGeometry(DuRect(9, 4, 150, 11));
    m_pTitle->setText(TrText("Device management"));
    m_pTitle->SetStaticLook(StaticLook(theApp.m_settings));
    m_pTitle->SetStaticLook(SkinTextLook{
        QString::fromStdString(theApp.m_settings.FontName), theApp.m_settings.StaticFontWeight,
        theApp.m_settings.StaticFontHeight, ToQColor(theApp.m_settings.StaticFontTextColor),
        ToQColor(theApp.m_settings.GridTitleBkColor)});
    m_pClose = new CTButtonPicture(this);
    // The close button sits 16 units in from the right edge, so it follows kWidth.
    m_pClose->setGeometry(DuRect(kWidth - 16, 5, 11, 10));
    SetImages(m_pClose, theApp.m_skin.config_close);
    connect(m_pClose, &QAbstractButton::clicked, this, &QDialog::reject);

    const QString tabs[4] = {TrText("WirelessSet"), TrText("IPSET"), TrText("VLAN"),
                             TrText("TimeReboot")};
    // Tabs are 80 wide and 82 apart, starting at x 8. The fourth ends at 8 + 246 + 80 = 334,
    // inside the 350-unit width.
    for (int i = 0; i < 4; ++i) {
        m_tabs[i] = new CTButtonPicture(this);
        m_tabs[i]->setGeometry(DuRect(8 + 82 * i, 25, 80, 17));
        m_tabs[i]->setText(tabs[i]);
        m_tabs[i]->SetLook(ButtonLook(theApp.m_settings));
        SetTabImage(m_tabs[i], i == 0);
        // `i` is captured by value, so each button opens its own page.
        connect(m_tabs[i], &QAbstractButton::clicked, this, [this, i] { ShowTab(Tab(i)); });
    }
    // The VLAN page is still built, and its input is still read on Save; only its tab button is
    // disabled.
    if (!HasVlanTab(record.ap_type)) m_tabs[TAB_VLAN]->setEnabled(false);

    m_pWireless = new CWirelessSetDlg(record, this);
    m_pIp = new CIPSetDlg(record, this);
    m_pVlan = new CVlanDlg(record, this);
    m_pReboot = new CTimeRebootDlg(record, this);
    // All four pages get the same 340-unit-wide rectangle. ShowTab hides all but one.
    for (int i = 0; i < 4; ++i) Page(Tab(i))->setGeometry(DuRect(5, kPageY, kWidth - 10, kPageH));

    m_pSave = new CTButtonPicture(this);
    // Save sits at x 250 and Cancel at x 298; both are 40 wide, leaving an 8-unit gap.
    m_pSave->setGeometry(DuRect(kWidth - 100, kHeight - 24, 40, 17));
    SetImages(m_pSave, theApp.m_skin.config_primary);
    m_pSave->setText(TrText("Save"));
    m_pSave->SetLook(ButtonLook(theApp.m_settings));
    connect(m_pSave, &QAbstractButton::clicked, this, &CManagementConfigDlg::OnSave);
    m_pCancel = new CTButtonPicture(this);
    m_pCancel->setGeometry(DuRect(kWidth - 52, kHeight - 24, 40, 17));
    SetImages(m_pCancel, theApp.m_skin.config_secondary);
    m_pCancel->setText(TrText("Cancel"));
    m_pCancel->SetLook(ButtonLook(theApp.m_settings));
    connect(m_pCancel, &QAbstractButton::clicked, this, &QDialog::reject);

    // Must come after the four pages exist, because ShowTab calls Page() for every tab and sets
    // each page's visibility.
    ShowTab(TAB_WIRELESS);
}

// Maps a tab to its page widget; nullptr comes back only for a value outside the enum.
QWidget* CManagementConfigDlg::Page(Tab tab) const {
    switch (tab) {
        case TAB_WIRELESS:
            return m_pWireless;
        case TAB_IP:
            return m_pIp;
        case TAB_VLAN:
            return m_pVlan;
        case TAB_REBOOT:
            return m_pReboot;
    }
    return nullptr;
}

// Every call sets all four pages and tab images, not only the old and new tab.
void CManagementConfigDlg::ShowTab(Tab tab) {
    m_tab = tab;
    for (int i = 0; i < 4; ++i) {
        Page(Tab(i))->setVisible(i == tab);
        SetTabImage(m_tabs[i], i == tab);
    }
}

void CManagementConfigDlg::OnSave() {
    // The wireless page's Input also copies the typed texts into its model before returning.
    const ConfigInputs inputs{m_pWireless->Input(), m_pIp->Input(), m_pVlan->Input(),
                              m_pReboot->Input()};
    // The result tests false on a failed check. It then names the failed check, the page it
    // belongs to and, for VLAN, the field.
    const CollectResult result = CollectConfig(m_record, inputs, m_services.stored_ips, m_pending,
                                               ConfigPagesFor(m_record), m_services.own_ips);
    if (!result) {
        // Adapts TrText to the std::string translator that MessageText takes.
        const Translator tr = [](const std::string& s) {
            return TrText(QString::fromStdString(s)).toStdString();
        };
        // With no message service the error is silent, but the focus still moves.
        if (m_services.message)
            m_services.message(result.check.box,
                               QString::fromStdString(MessageText(result.check, tr)));
        // The dialog stays on the current tab; the field named by the check gets the focus.
        switch (result.page) {
            case ConfigPage::Wireless:
                m_pWireless->FocusFor(result.check);
                break;
            case ConfigPage::Ip:
                m_pIp->FocusFor(result.check);
                break;
            case ConfigPage::Vlan:
                // The VLAN page is focused by `vlan_field` rather than by the check.
                m_pVlan->FocusFor(result.vlan_field);
                break;
            // The reboot page has no field to focus here.
            case ConfigPage::Reboot:
                break;
        }
        return;
    }
    // The sender starts before the wait. The wait runs only when WaitAfterSave gives more than
    // zero seconds and a run_wait service is set.
    if (m_services.start_sender) m_services.start_sender(m_pending);
    const ConfigWait wait = WaitAfterSave(m_pending);
    if (wait.seconds > 0 && m_services.run_wait)
        m_services.run_wait(wait.seconds, wait.rediscover, wait.rounds);
    // The dialog is accepted whatever the sender and wait services are.
    accept();
}
