#pragma once
// New addresses for the devices ticked on the Status page. One device: one address. Several:
// the first and last address of a range that the page's address worker walks. Save checks the
// inputs, hands them to the page's worker and then shows a 15-second bar during which the
// devices are searched for again under their new addresses; while it runs only the close
// button is usable, and closing then ends the dialog early without stopping the worker.

#include <QTimer>
#include <array>
#include <functional>

#include "actions/MultiDevice.h"
#include "actions/Rediscovery.h"
#include "ui/dialogs/CMultiSetDlg.h"

class CIpAddressEdit;
class QProgressBar;

class CIpsetMutilDlg : public CMultiSetDlg {
    Q_OBJECT
  public:
    static constexpr int TIMER_PROGRESS = 1000;
    static constexpr int kProgressSeconds = 15;
    static constexpr int kProgressRounds = 3;
    enum Field { FIRST, LAST, MASK, GATEWAY, DNS1, DNS2 };

    // What the dialog asks of the page and the engine.
    struct Services {
        // A failed check's message in the box its kind asks for.
        std::function<void(MessageKind kind, const QString& text)> message;
        // Keeps the checked range as the page's range block and starts the address worker.
        std::function<void(const IpRangeInput& range)> start_worker;
        // The engine's calls of a rediscovery round.
        std::function<void()> release_pending;
        std::function<void()> broadcast;
    };

    // `initial`: the first selected device's addresses; `devices`: how many are selected.
    CIpsetMutilDlg(const IpRangeInput& initial, int devices, Services services,
                   QWidget* parent = nullptr);

    void OnSave();
    // One tick of the bar (the timer calls it every 500 ms).
    void OnTimer(int timerId);

    IpRangeInput Input() const;
    CIpAddressEdit* AddressEdit(Field f) const { return m_edits[f]; }
    CTStatic* FieldLabel(Field f) const { return m_labels[f]; }
    QProgressBar* ProgressBar() const { return m_pProgress; }
    bool IsRunning() const { return m_timer.isActive(); }
    const CRediscoveryProgress& Progress() const { return m_progress; }

  protected:
    void done(int result) override;

  private:
    const int m_nDevices;
    Services m_services;
    std::array<CTStatic*, 6> m_labels{};
    std::array<CIpAddressEdit*, 6> m_edits{};
    QProgressBar* m_pProgress;
    CRediscoveryProgress m_progress{kProgressSeconds, true, kProgressRounds};
    QTimer m_timer;
};
