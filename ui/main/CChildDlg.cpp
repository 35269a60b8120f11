/*
 * Keeps the pages in a fixed array indexed by PageIndexOf and makes each one lazily through the
 * factory the first time it is asked for, so ShowPage, RefreshPage and page-turn events all reach
 * a page through Page(). Two timers drive refreshing. A 100 ms one is restarted on every switch
 * and stops itself after one refresh. A 30-second one refreshes the current page unless
 * auto-refresh is off or that page is Reboot, Upgrade or Restore.
 */
#include "ui/main/CChildDlg.h"

#include "ui/controls/DialogUnits.h"
#include "ui/controls/PageTurn.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/pages/PageFactory.h"

CChildDlg::CChildDlg(QWidget* parent, PageFactory factory) : CTDialog(parent, true) {
    resize(DuSize(610, 372) + QSize(kPageExtraWidth, 0));
    theApp.m_hChildWnd = this;
    TranslateDialog(this);
    m_bFill = true;
    m_fillColor = ToQColor(theApp.m_settings.ChildBkColor);

    // The factory must be set and the current id chosen before Page() runs, because Page() calls
    // the factory and shows a new page only when it is current; an empty factory falls back to
    // CreateContainerPage.
    m_factory = factory ? std::move(factory) : PageFactory(CreateContainerPage);
    m_nCurrentPageId = IDD_STATUS_PAGE;
    Page(m_nCurrentPageId);

    m_pageRefreshTimer.setInterval(kPageRefreshMs);
    m_autoRefreshTimer.setInterval(kAutoRefreshMs);
    connect(&m_pageRefreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_PAGE_REFRESH); });
    connect(&m_autoRefreshTimer, &QTimer::timeout, this, [this] { OnTimer(TIMER_AUTO_REFRESH); });
    m_pageRefreshTimer.start();
    m_autoRefreshTimer.start();
}

CPageDlg* CChildDlg::Page(int pageId) {
    const int index = PageIndexOf(pageId);
    if (index < 0) return nullptr;
    CPageDlg*& slot = m_pages[index];
    if (slot) return slot;
    // A null result leaves the slot empty, so a later call tries the factory again.
    slot = m_factory(pageId, this);
    if (!slot) return nullptr;
    slot->move(0, 0);
    slot->resize(DuSize(615, 370) + QSize(kPageExtraWidth, 0));
    // Pages made later, as in MakeRemainingPages, stay hidden unless their id is the current one.
    slot->setVisible(pageId == m_nCurrentPageId);
    return slot;
}

bool CChildDlg::PageMade(int pageId) const {
    const int index = PageIndexOf(pageId);
    return index >= 0 && m_pages[index] != nullptr;
}

void CChildDlg::MakeRemainingPages() {
    // The order the pages were always made in (the System tool first).
    const int order[kPageCount] = {IDD_SYSTEM_TOOL_PAGE, IDD_STATUS_PAGE,      IDD_MANAGEMENT_PAGE,
                                   IDD_BRIDGE_PAGE,      IDD_REBOOT_PAGE,      IDD_RESTORE_PAGE,
                                   IDD_UPGRADE_PAGE,     IDD_INSTALL_HELP_PAGE, IDD_DEVICE_MAP_PAGE};
    for (int pageId : order) Page(pageId);
}

void CChildDlg::ShowPage(int pageId) {
    if (PageIndexOf(pageId) < 0) return;
    m_nCurrentPageId = pageId;
    Page(pageId);
    for (CPageDlg* page : m_pages)
        if (page) page->setVisible(page->PageId() == pageId);
    // Restarting also covers a page chosen again: it refreshes once more.
    m_pageRefreshTimer.start();
}

void CChildDlg::OnTimer(int timerId) {
    if (timerId == TIMER_PAGE_REFRESH) {
        // Stopping on the first timeout makes this timer fire once per start.
        m_pageRefreshTimer.stop();
        RefreshPage(m_nCurrentPageId);
    } else if (timerId == TIMER_AUTO_REFRESH) {
        if (!m_bAutoRefresh) return;
        if (m_nCurrentPageId == IDD_REBOOT_PAGE || m_nCurrentPageId == IDD_UPGRADE_PAGE ||
            m_nCurrentPageId == IDD_RESTORE_PAGE)
            return;
        RefreshPage(m_nCurrentPageId);
    }
}

void CChildDlg::RefreshPage(int pageId) {
    if (!IsRefreshedPage(pageId)) return;  // Install Help and System tool have no refresh
    // Page() makes the page here if it was not made yet.
    if (CPageDlg* page = Page(pageId)) page->RefreshPage();
}

void CChildDlg::OnPageTurn(int pageId, int value) {
    if (!IsListPage(pageId)) return;
    if (CPageDlg* page = Page(pageId)) page->OnPageTurn(value);
}

bool CChildDlg::event(QEvent* event) {
    if (event->type() == CPageTurnEvent::kType) {
        const auto* turn = static_cast<CPageTurnEvent*>(event);
        OnPageTurn(turn->PageId(), turn->Value());
        // Returning true marks the page-turn event as handled.
        return true;
    }
    return CTDialog::event(event);
}
