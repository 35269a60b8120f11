/*
 * Builds the PageServices bundle that pages call through. ForEngine wraps each engine method in a
 * lambda holding the engine pointer, and binds the desktop entries to Qt message boxes, file
 * dialogs and the wait dialog, parented to the application's child window. Default applies
 * ForEngine to the application object's engine and store. CPageLink adapts a PageServices to
 * CDeviceLink, forwarding each call only when its entry is set.
 */
#include "ui/pages/PageServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "engine/AcTransmitManage.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/CApplicationDlg.h"
#include "ui/main/CChildDlg.h"
#include "ui/main/CMenuDlg.h"
#include "ui/main/CWaitDlg.h"

namespace {

// Every message box, wait dialog and file dialog in this file uses this window as parent.
QWidget* DialogParent() { return theApp.m_hChildWnd.data(); }

}  // namespace

PageServices PageServices::ForEngine(AcTransmitManage* engine, CSqlManagement* store) {
    PageServices s;
    s.store = store;
    // With a null engine every engine entry stays empty, so CPageLink calls through them do
    // nothing and Send returns false.
    if (engine) {
        // The lambdas hold the raw engine pointer, so the engine must outlive every copy of these
        // services.
        s.GetPendingManageApList = [engine](std::vector<ap_info_stu>& list, int limit,
                                            const char* filter) {
            engine->GetPendingManageApList(list, limit, filter);
        };
        s.UpdateCaptureDeviceList = [engine] { engine->UpdateCaptureDeviceList(); };
        s.ReleasePendingManageAp = [engine] { engine->ReleasePendingManageAp(); };
        s.DeletePendingManageAp = [engine] { engine->DeletePendingManageAp(); };
        s.DeleteUnmanagedApInfo = [engine] { engine->DeleteUnmanagedApInfo(); };
        s.SendDiscoverBroadcast = [engine] { engine->SendDiscoverBroadcast(); };
        s.SendPacketMutilcast = [engine](const std::string& ip, uint16_t type, const uint8_t* data,
                                         int len, const std::string& mac, bool retransmit) {
            return engine->SendPacketMutilcast(ip, type, data, len, mac, retransmit);
        };
        // search_ap_done is read with load(), as an atomic, since engine calls may come from page
        // worker threads.
        s.SearchApDone = [engine] { return engine->search_ap_done.load(); };
        s.UpdateManageApIp = [engine](const std::string& mac, const std::string& ip,
                                      const std::string& newIp) {
            engine->UpdateManageApIp(mac, ip, newIp);
        };
    }
    s.OpenUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    s.Warning = [](const QString& text) { QMessageBox::warning(DialogParent(), QString(), text); };
    s.Confirm = [](const QString& text) {
        return QMessageBox::question(DialogParent(), QString(), text,
                                     QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    s.ShowMessage = [](MessageKind kind, const QString& text) {
        // Address messages: no icon; WEP key messages and address messages carry the
        // program's name as caption, every other warning none.
        const QString caption =
            kind == MessageKind::Warning ? QString() : QApplication::applicationDisplayName();
        const auto icon = kind == MessageKind::Plain ? QMessageBox::NoIcon : QMessageBox::Warning;
        QMessageBox box(icon, caption, text, QMessageBox::Ok, DialogParent());
        // Plain text, so the message is never read as rich text.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    s.RunDialog = [](QDialog& dialog) { dialog.exec(); };
    // The captures copy the two engine entries at this point, so this must follow their assignment
    // above; with no engine the wait dialog gets empty ones.
    s.RunWait = [release = s.ReleasePendingManageAp, broadcast = s.SendDiscoverBroadcast](
                    int seconds, bool rediscover, int rounds) {
        CWaitDlg dlg(seconds, rediscover, rounds, DialogParent(),
                     CWaitDlg::Engine{release, broadcast});
        dlg.exec();
    };
    // Walks from the container to its parent main window to the menu panel; if any step is
    // missing, the call does nothing.
    s.EnableNavigation = [](bool enabled) {
        auto* container = qobject_cast<CChildDlg*>(theApp.m_hChildWnd.data());
        auto* main =
            container ? qobject_cast<CApplicationDlg*>(container->parentWidget()) : nullptr;
        CMenuDlg* menu = main ? main->MenuPanel() : nullptr;
        if (!menu) return;
        for (int i = 0; i < int(CMenuDlg::kEntries.size()); ++i)
            if (CTButtonPicture* b = menu->Button(i)) b->setEnabled(enabled);
    };
    s.SetAutoRefresh = [](bool on) {
        if (auto* container = qobject_cast<CChildDlg*>(theApp.m_hChildWnd.data()))
            container->SetAutoRefresh(on);
    };
    s.ChooseSaveFile = [](const QString& caption, const QString& filter, const QString& suggested) {
        // The suggested name is placed in the user's home directory.
        return QFileDialog::getSaveFileName(DialogParent(), caption,
                                            QDir::home().filePath(suggested), filter);
    };
    s.ChooseOpenFile = [](const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(DialogParent(), caption, QDir::homePath(), filter);
    };
    return s;
}

PageServices PageServices::Default() { return ForEngine(theApp.m_pTransmit, theApp.m_pSql); }

// CPageLink keeps a reference to the PageServices, so that object must outlive the link.
void CPageLink::UpdateCaptureDeviceList() {
    if (s_.UpdateCaptureDeviceList) s_.UpdateCaptureDeviceList();
}
void CPageLink::ReleasePendingManageAp() {
    if (s_.ReleasePendingManageAp) s_.ReleasePendingManageAp();
}
void CPageLink::DeletePendingManageAp() {
    if (s_.DeletePendingManageAp) s_.DeletePendingManageAp();
}
void CPageLink::DeleteUnmanagedApInfo() {
    if (s_.DeleteUnmanagedApInfo) s_.DeleteUnmanagedApInfo();
}
void CPageLink::SendDiscoverBroadcast() {
    if (s_.SendDiscoverBroadcast) s_.SendDiscoverBroadcast();
}
bool CPageLink::Send(const std::string& ip, uint16_t msg_type, std::span<const uint8_t> data,
                     const std::string& mac, bool retransmit) {
    // An unset send entry reports failure; the span's size is narrowed to int for the engine's
    // call.
    return s_.SendPacketMutilcast &&
           s_.SendPacketMutilcast(ip, msg_type, data.data(), int(data.size()), mac, retransmit);
}
void CPageLink::UpdateManageApIp(const std::string& mac, const std::string& ip,
                                 const std::string& new_ip) {
    if (s_.UpdateManageApIp) s_.UpdateManageApIp(mac, ip, new_ip);
}
