#pragma once
// The waiting dialog shown while devices restart or change address: a bar that fills over a
// fixed time and, when asked, searches for the devices again near its end so that they come
// back in the lists (the ticks and rounds of CRediscoveryProgress).

#include <QTimer>
#include <functional>

#include "actions/Rediscovery.h"
#include "ui/controls/CTDialog.h"

class CTButtonPicture;
class QProgressBar;

class CWaitDlg : public CTDialog {
    Q_OBJECT
  public:
    static constexpr int TIMER_WAIT = 1000;
    static constexpr int kTickMs = CRediscoveryProgress::kTickMs;

    // What the dialog asks of the engine; the default goes to the engine itself.
    struct Engine {
        std::function<void()> ReleasePendingManageAp;
        std::function<void()> SendDiscoverBroadcast;
    };

    CWaitDlg(int seconds, bool rediscover, int rounds, QWidget* parent = nullptr,
             Engine engine = {});

    // One tick of the bar (the timer calls it every 500 ms).
    void OnTimer(int timerId);

    int Range() const { return m_progress.Range(); }
    int Counter() const { return m_progress.Counter(); }
    int RoundsLeft() const { return m_progress.RoundsLeft(); }
    QProgressBar* Bar() const { return m_pBar; }
    CTButtonPicture* CloseButton() const { return m_pClose; }
    bool IsTicking() const { return m_timer.isActive(); }

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    CRediscoveryProgress m_progress;
    Engine m_engine;
    QProgressBar* m_pBar;
    CTButtonPicture* m_pClose;
    QTimer m_timer;
};
