#pragma once
// A page of the page container. List pages re-query on the container's refresh timers and
// take page turns from their pager; the other pages keep the defaults, which do nothing.

#include "ui/controls/CTDialog.h"

// Pages are this many pixels wider than their layouts. The device lists' column widths are
// pixels, and at the program's dialog-unit factor a grid as wide as its layout cannot hold
// them with their values whole; the container and the main window grow with the pages, and
// the controls at their right edges move along.
inline constexpr int kPageExtraWidth = 170;

class CPageDlg : public CTDialog {
    Q_OBJECT
  public:
    CPageDlg(QWidget* parent, int pageId) : CTDialog(parent, true), m_nPageId(pageId) {}
    int PageId() const { return m_nPageId; }

    // The refresh entry the container calls after a page switch and every 30 seconds.
    virtual void RefreshPage() {}
    // WM_PAGE_TURN for this page: `value` is the page number chosen in the pager.
    virtual void OnPageTurn(int value) { (void)value; }
    // Ctrl+F: the cursor into the page's search box, if it has one.
    virtual void FocusSearch() {}

  private:
    int m_nPageId;
};
