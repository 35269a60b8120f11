/*
 * Asks for an address range, plus the shared mask, gateway and DNS for several devices, checks the
 * input and hands it to the start_worker service. After a start the fields and buttons lock. A
 * timer then ticks m_progress, which is given release_pending and broadcast and drives the bar,
 * until it reports done and the dialog accepts.
 */
#include "ui/dialogs/CIpsetMutilDlg.h"

#include <QProgressBar>

#include "platform/LocalAdapter.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/dialogs/CConfigPage.h"

namespace {

constexpr double kWidth = 250, kHeight = 196;
constexpr double kRowY = 32, kRowStep = 19;

}  // namespace

CIpsetMutilDlg::CIpsetMutilDlg(const IpRangeInput& initial, int devices, Services services,
                               QWidget* parent)
    : CMultiSetDlg(TrText("Set IP"), kWidth, kHeight, parent),
      m_nDevices(devices),
      m_services(std::move(services)),
      m_pProgress(new QProgressBar(this)) {
    const bool single = devices == 1;
    const QString labels[6] = {single ? TrText("IP_Address") : TrText("IP_Address_Begin"),
                               TrText("IP_Address_End"),
                               TrText("Sub_Network"),
                               TrText("Gate_Way"),
                               TrText("Major_Dns"),
                               TrText("Dns")};
    // The range end starts empty; the other fields come from initial.
    const std::string values[6] = {initial.first,   "",           initial.mask,
                                   initial.gateway, initial.dns1, initial.dns2};
    static const char* const ids[6] = {"1153", "1154", "1042", "1043", "1044", "1045"};
    int row = 0;
    for (int f = FIRST; f <= DNS2; ++f) {
        const double y = kRowY + kRowStep * row;
        m_labels[f] = Label(labels[f], 24, y, 100);
        m_edits[f] = new CIpAddressEdit(this);
        m_edits[f]->setObjectName(QStringLiteral("edit") + QLatin1String(ids[f]));
        m_edits[f]->setGeometry(DuRect(128, y - 1, 100, 12));
        m_edits[f]->SetText(values[f]);
        // One device has no range: its row is left out and the rest move up.
        if (single && f == LAST) {
            m_labels[f]->hide();
            m_edits[f]->hide();
        } else {
            // row counts only shown rows: for one device the mask lands in row 1, at y = 51,
            // instead of row 2.
            ++row;
        }
    }

    m_pProgress->setObjectName(QStringLiteral("progress1136"));
    // The bar sits below the sixth row slot, whether or not the end row is shown.
    m_pProgress->setGeometry(DuRect(24, kRowY + kRowStep * 6 - 2, 204, 8));
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, m_progress.Range());
    m_pProgress->setValue(0);
    m_pProgress->hide();

    connect(SaveButton(), &QAbstractButton::clicked, this, &CIpsetMutilDlg::OnSave);
    m_timer.setInterval(CRediscoveryProgress::kTickMs);
    // Each timeout goes through OnTimer with the progress timer's id, which OnTimer checks.
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(TIMER_PROGRESS); });
}

IpRangeInput CIpsetMutilDlg::Input() const {
    return {m_edits[FIRST]->Text(),   m_edits[LAST]->Text(), m_edits[MASK]->Text(),
            m_edits[GATEWAY]->Text(), m_edits[DNS1]->Text(), m_edits[DNS2]->Text()};
}

void CIpsetMutilDlg::OnSave() {
    // While a run is in progress, a second save does nothing.
    if (IsRunning()) return;
    const IpRangeInput range = Input();
    const CheckResult check =
        CheckIpRange(range, m_nDevices, [] { return platform::LocalAddressTexts(); });
    // On failure nothing starts: the message goes with the box kind the check chose, and the
    // fields stay editable.
    if (!check) {
        const Translator tr = [](const std::string& text) {
            return TrText(QString::fromStdString(text)).toStdString();
        };
        if (m_services.message)
            m_services.message(check.box, QString::fromStdString(MessageText(check, tr)));
        return;
    }
    if (m_services.start_worker) m_services.start_worker(range);

    // With the fields and both buttons locked, the running work can end only through the timer.
    for (CIpAddressEdit* e : m_edits) e->setEnabled(false);
    SaveButton()->setEnabled(false);
    CancelButton()->setEnabled(false);
    m_pProgress->setValue(0);
    m_pProgress->show();
    m_timer.start();
}

void CIpsetMutilDlg::OnTimer(int timerId) {
    // A tick that arrives after the timer stopped, or for another id, does nothing.
    if (timerId != TIMER_PROGRESS || !m_timer.isActive()) return;
    const CRediscoveryProgress::Step step =
        m_progress.Tick(m_services.release_pending, m_services.broadcast);
    m_pProgress->setValue(step.bar);
    // Only a finished step stops the timer and accepts the dialog.
    if (step.done) {
        m_timer.stop();
        accept();
    }
}

void CIpsetMutilDlg::done(int result) {
    // Ticks that have not come search for nothing once the dialog is gone.
    m_timer.stop();
    CMultiSetDlg::done(result);
}
