/*
 * A 500 ms timer drives CRediscoveryProgress::Tick with the engine's release and discovery calls
 * and copies each step's bar value into the progress bar. The step marked done stops the timer and
 * accepts the dialog. The close button rejects it, and done() stops the timer on either outcome.
 */
#include "ui/main/CWaitDlg.h"

#include <QProgressBar>

#include "engine/AcTransmitManage.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"

namespace {

CWaitDlg::Engine EngineCalls() {
    AcTransmitManage* engine = theApp.m_pTransmit;
    // With no engine both calls stay empty.
    if (!engine) return {};
    return {[engine] { engine->ReleasePendingManageAp(); },
            [engine] { engine->SendDiscoverBroadcast(); }};
}

}  // namespace

CWaitDlg::CWaitDlg(int seconds, bool rediscover, int rounds, QWidget* parent, Engine engine)
    : CTDialog(parent),
      m_progress(seconds, rediscover, rounds),
      m_engine(engine.SendDiscoverBroadcast || engine.ReleasePendingManageAp ? std::move(engine)
                                                                             : EngineCalls()),
      m_pBar(new QProgressBar(this)),
      m_pClose(new CTButtonPicture(this)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(DuSize(200, 40));
    m_pBar->setObjectName(QStringLiteral("progress1136"));
    m_pBar->setGeometry(DuRect(10, 19, 180, 10));
    m_pBar->setTextVisible(false);
    m_pClose->setObjectName(QStringLiteral("button1000"));
    m_pClose->setGeometry(DuRect(186, 3, 11, 9));
    m_pClose->setToolTip(TrText("Close"));
    connect(m_pClose, &QAbstractButton::clicked, this, &QDialog::reject);

    TranslateDialog(this);
    m_bFill = true;
    m_fillColor = QColor(242, 242, 242);
    m_bDrag = true;
    const QString close = QString::fromStdString(theApp.m_skin.wait_close);
    m_pClose->SetStateImages(close, close, close, close);

    m_pBar->setRange(0, m_progress.Range());
    m_pBar->setValue(0);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(TIMER_WAIT); });
}

void CWaitDlg::showEvent(QShowEvent* event) {
    CTDialog::showEvent(event);
    // Ticking starts on show only while the timer is idle and the counter still reads 1, so
    // showing the dialog again after ticks have run does not restart it.
    if (!m_timer.isActive() && m_progress.Counter() == 1) m_timer.start();
}

void CWaitDlg::OnTimer(int timerId) {
    if (timerId != TIMER_WAIT) return;
    const CRediscoveryProgress::Step step =
        m_progress.Tick(m_engine.ReleasePendingManageAp, m_engine.SendDiscoverBroadcast);
    m_pBar->setValue(step.bar);
    if (step.done) {
        m_timer.stop();
        accept();
    }
}

void CWaitDlg::done(int result) {
    // Ticks that have not come send nothing once the dialog is gone.
    m_timer.stop();
    CTDialog::done(result);
}
