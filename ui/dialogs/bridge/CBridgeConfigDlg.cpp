/*
 * Runs a frameless, fixed-size four-step wizard with a title band, Close, Back and Next buttons,
 * and four pages stacked at one spot, of which ShowStep shows one. The survey page gates Next
 * through the row it marks. OnNext checks the current page and copies its data into m_security and
 * m_ip, which later build the bridge order. The survey request and the order go out on two worker
 * threads, and the destructor stops both. Finishing and closing both delete the stored survey
 * entries.
 */
#include "ui/dialogs/bridge/CBridgeConfigDlg.h"

#include "actions/BridgeSetup.h"
#include "platform/Log.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/bridge/CBridgeFinishDlg.h"
#include "ui/dialogs/bridge/CBridgeIPSetDlg.h"
#include "ui/dialogs/bridge/CBridgeSearcgAPDlg.h"
#include "ui/dialogs/bridge/CBridgeSecureDlg.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

// Turns the skin's image paths into QStrings for the button state images.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CBridgeConfigDlg::CBridgeConfigDlg(const ap_info_stu& record, const select_ap_entry& target,
                                   PageServices services, QWidget* parent)
    : CTDialog(parent), m_record(record), m_target(target), m_services(std::move(services)) {
    const AppSettings& s = theApp.m_settings;
    const SkinPaths& skin = theApp.m_skin;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(DuSize(346, 220));
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);
    m_bDrag = true;

    m_pTitleBand = new CTStatic(this);
    m_pTitleBand->setGeometry(0, 0, width(), DuToPxY(20));
    m_pTitleBand->setAutoFillBackground(true);
    m_pTitleBand->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(ToQColor(s.GridTitleBkColor).name()));
    m_pTitle = new CTStatic(QStringLiteral("Device bridge"), this);
    m_pTitle->setGeometry(DuRect(9, 4, 100, 11));

    m_pClose = new CTButtonPicture(this);
    m_pClose->setGeometry(DuRect(332, 4, 11, 9));
    m_pClose->SetStateImages(Q(skin.config_close[0]), Q(skin.config_close[1]),
                             Q(skin.config_close[2]), Q(skin.config_close[3]));
    connect(m_pClose, &QAbstractButton::clicked, this, &CBridgeConfigDlg::OnClose);

    m_pBack = new CTButtonPicture(this);
    m_pBack->setGeometry(DuRect(244, 195, 40, 17));
    m_pBack->SetStateImages(Q(skin.config_secondary[0]), Q(skin.config_secondary[1]),
                            Q(skin.config_secondary[2]), Q(skin.config_secondary[3]));
    m_pBack->setText(QStringLiteral("Back"));
    m_pBack->SetLook(ButtonLook(theApp.m_settings));
    m_pBack->SetAlignment(CTButtonPicture::kAlignCenter);
    m_pBack->hide();
    connect(m_pBack, &QAbstractButton::clicked, this, &CBridgeConfigDlg::OnBack);

    m_pNext = new CTButtonPicture(this);
    m_pNext->setGeometry(DuRect(296, 195, 40, 17));
    m_pNext->SetStateImages(Q(skin.config_primary[0]), Q(skin.config_primary[1]),
                            Q(skin.config_primary[2]), Q(skin.config_primary[3]));
    m_pNext->setText(QStringLiteral("Next"));
    m_pNext->SetLook(ButtonLook(theApp.m_settings));
    m_pNext->SetAlignment(CTButtonPicture::kAlignCenter);
    m_pNext->setEnabled(false);
    connect(m_pNext, &QAbstractButton::clicked, this, &CBridgeConfigDlg::OnNext);

    SurveyIo io;
    // The store pointer is captured by value, so clearing is skipped when no store was given.
    io.ClearEntries = [store = m_services.store] {
        if (store) store->DeleteOtherApInfo();
    };
    io.SendRequest = [this] {
        // The worker gets its own copies of the services and the target, so the survey request
        // doesn't read the dialog's members while it runs.
        const PageServices services = m_services;
        const select_ap_entry target = m_target;
        m_surveyWorker.Start(
            [services, target](std::stop_token) { SearchApThreadFunc(services, target); });
    };
    // Reports no answer when no SearchApDone callback was given.
    io.Answered = [done = m_services.SearchApDone] { return done && done(); };

    m_pSurvey = new CBridgeSearcgAPDlg(this, io, m_services.store);
    m_pSecure = new CBridgeSecureDlg(this);
    m_pIp = new CBridgeIPSetDlg(this);
    m_pFinish = new CBridgeFinishDlg(this);
    // All four pages sit at (1, 22) dialog units, just under the 20-unit title band. Only
    // visibility tells them apart.
    for (QWidget* page : std::initializer_list<QWidget*>{m_pSurvey, m_pSecure, m_pIp, m_pFinish})
        page->move(DuToPxX(1), DuToPxY(22));
    // Next stays disabled while a scan runs, and is enabled only while the survey page has a row
    // marked.
    connect(m_pSurvey, &CBridgeSearcgAPDlg::ScanStarted, this,
            [this] { m_pNext->setEnabled(false); });
    connect(m_pSurvey, &CBridgeSearcgAPDlg::MarkChanged, this,
            [this](bool marked) { m_pNext->setEnabled(marked); });

    TranslateDialog(this);
    m_pTitle->SetStaticLook(StaticLook(theApp.m_settings));
    m_pTitle->SetTransparent(true);
    // Starting at the survey step hides Back and shows only the survey page.
    ShowStep(STEP_SURVEY);
}

// Both workers are stopped before the members go away, because the send worker reads this dialog's
// fields.
CBridgeConfigDlg::~CBridgeConfigDlg() {
    m_surveyWorker.Stop();
    m_sendWorker.Stop();
}

void CBridgeConfigDlg::showEvent(QShowEvent* event) {
    CTDialog::showEvent(event);
    // The survey starts when the wizard opens.
    if (!m_bScanStarted) {
        m_bScanStarted = true;
        m_pSurvey->StartScan();
    }
}

void CBridgeConfigDlg::JoinWorkers() {
    m_surveyWorker.Join();
    m_sendWorker.Join();
}

void CBridgeConfigDlg::ShowStep(int step) {
    m_nStep = step;
    m_pSurvey->setVisible(step == STEP_SURVEY);
    m_pSecure->setVisible(step == STEP_SECURITY);
    m_pIp->setVisible(step == STEP_IP);
    m_pFinish->setVisible(step == STEP_FINISH);
    m_pBack->setVisible(step != STEP_SURVEY);
    // On the finish step Next reads "Save", and the next click sends the order.
    m_pNext->setText(TrText(step == STEP_FINISH ? "Save" : "Next"));
}

void CBridgeConfigDlg::OnNext() {
    const auto warn = [this](const QString& text) {
        if (m_services.Warning) m_services.Warning(text);
    };
    switch (m_nStep) {
        case STEP_SURVEY: {
            const QString mac = m_pSurvey->MarkedMac();
            // With no marked row, Next does nothing.
            if (mac.isEmpty()) return;
            // The entry stays value-initialised when there is no store to look it up in.
            config_otherwl_basic entry{};
            if (m_services.store) m_services.store->GetOtherApInfo(mac.toStdString(), entry);
            m_pSecure->Init(BridgeDeviceFrom(m_record), entry);
            ShowStep(STEP_SECURITY);
            break;
        }
        case STEP_SECURITY:
            // Cleared before each check, so fields from an earlier failed attempt cannot stay
            // behind in the order.
            m_security = config_bridge{};
            if (!m_pSecure->CheckAndFill(m_security, warn)) {
                WRITE_LOG_ERROR("check Bridge_Secure_Page data error");
                return;
            }
            // The address page is filled again from the record each time the wizard reaches it, so
            // edits from an earlier visit are dropped.
            m_pIp->Init(ExtractBlock<ip_block>(m_record));
            ShowStep(STEP_IP);
            break;
        case STEP_IP: {
            m_ip = ip_block{};
            CSqlManagement* store = m_services.store;
            // The stored address list is read only when the address check calls for it, and it is
            // empty without a store.
            const IpListSource stored = [store] {
                std::vector<std::string> list;
                if (store) store->GetApIpList(list);
                return list;
            };
            if (!m_pIp->CheckAndFill(m_ip, stored, warn)) {
                WRITE_LOG_ERROR("check Bridge_IP_Set_Page data error");
                return;
            }
            ShowStep(STEP_FINISH);
            break;
        }
        case STEP_FINISH:
            // The worker builds the order from m_security and m_ip, which the security and address
            // steps filled.
            StartSend();
            if (m_services.store) m_services.store->DeleteOtherApInfo();
            accept();
            break;
    }
}

void CBridgeConfigDlg::OnBack() {
    if (m_nStep == STEP_SURVEY) return;
    // Steps are numbered in order from 0, so Back from the address step (2) leads to the security
    // step (1).
    ShowStep(m_nStep - 1);
    // ShowStep leaves Next's enabled state alone, so on returning to the survey it is worked out
    // again from the marked row.
    if (m_nStep == STEP_SURVEY) m_pNext->setEnabled(!m_pSurvey->MarkedMac().isEmpty());
}

void CBridgeConfigDlg::OnClose() {
    // The scan timer is stopped first so no survey tick fires while the dialog closes.
    m_pSurvey->ScanTimer().stop();
    if (m_services.store) m_services.store->DeleteOtherApInfo();
    reject();
}

void CBridgeConfigDlg::StartSend() {
    // The worker gets this dialog and reads its target, services, m_security and m_ip.
    m_sendWorker.Start([this](std::stop_token) { SetBridgeThreadFunc(this); });
}

int CBridgeConfigDlg::SearchApThreadFunc(const PageServices& services,
                                         const select_ap_entry& target) {
    WRITE_LOG_INFO("Start SearchApThreadFunc(ip, mac, msg_type:msg_type:VALTO_APSearchApRequest)");
    const std::string ip = target.Ip();
    const std::string mac = target.Mac();
    // With no send callback nothing goes out, yet the function still logs its end and returns 1.
    if (services.SendPacketMutilcast)
        services.SendPacketMutilcast(ip, VALTO_APSearchApRequest, nullptr, 0, mac, true);
    WRITE_LOG_INFO("End SearchApThreadFunc(ip:%s, mac:%s) VALTO_APSearchApRequest", ip.c_str(),
                   mac.c_str());
    return 1;
}

int CBridgeConfigDlg::SetBridgeThreadFunc(CBridgeConfigDlg* dlg) {
    WRITE_LOG_INFO("Start SetBridgeThreadFunc");
    const std::string ip = dlg->m_target.Ip();
    const std::string mac = dlg->m_target.Mac();
    // Builds the order from the security part and the address part filled by the earlier steps.
    // Its size is logged and passed along with it.
    const Payload order = BridgeOrder(dlg->m_security, dlg->m_ip);
    WRITE_LOG_INFO("data struct is config_bridge");
    WRITE_LOG_INFO("send date_len:%d, ip:%s, mac:%s, msg_type:VALTO_APBridgeSetRequest",
                   int(order.size()), ip.c_str(), mac.c_str());
    if (dlg->m_services.SendPacketMutilcast)
        dlg->m_services.SendPacketMutilcast(ip, VALTO_APBridgeSetRequest, order.data(),
                                            int(order.size()), mac, true);
    WRITE_LOG_INFO("End SetBridgeThreadFunc");
    // The return values of both worker functions are ignored by the lambdas that StartSend and
    // SendRequest run.
    return 0;
}
