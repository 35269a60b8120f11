/*
 * Runs the firmware upgrade dialog for a set of devices: pick a model and a .bin file, confirm,
 * and follow a progress bar. OnUpgrade checks the file and the server port, builds a
 * CFirmwareUpgrade with callbacks into the store, the four timers and the view, and starts a local
 * file server. A worker thread then waits for the server before the orders go out, and hands its
 * result back to the interface thread through OnOrdersSent. The run reports phases and its end
 * through OnPhaseStarted and OnEnded; accept and reject pass through done, which stops the run,
 * timers, worker and server.
 */
#include "ui/dialogs/upgrade/CUpgradeConfigDlg.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>

#include "platform/Log.h"
#include "platform/ProgramFolder.h"
#include "store/CSqlManagement.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Maps each upgrade timer id to a slot in m_timers; SlotOf gives -1 for an id not in the table.
constexpr std::array<int, 4> kTimerIds = {
    CFirmwareUpgrade::kTransferTimer, CFirmwareUpgrade::kFlashTimer, CFirmwareUpgrade::kWaitTimer,
    CFirmwareUpgrade::kStatusTimer};

int SlotOf(int timerId) {
    for (int i = 0; i < int(kTimerIds.size()); ++i)
        if (kTimerIds[i] == timerId) return i;
    return -1;
}

// "Files (*.bin)|*.bin|All files (*.*)|*.*||" -> "Files (*.bin);;All files (*.*)": the
// labels of the label|pattern pairs, which carry their patterns in brackets.
QString QtFilter(const QString& pairs) {
    // Parts are taken two at a time: the example splits into six parts, the pairs starting at 0, 2
    // and 4 give the labels, and the empty label left by the trailing "||" is skipped.
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList labels;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) labels << parts[i];
    return labels.join(QStringLiteral(";;"));
}

CTStatic* Label(QWidget* parent, const char* source, double x, double y, double w) {
    auto* label = new CTStatic(QString::fromUtf8(source), parent);
    label->setGeometry(DuRect(x, y, w, 10));
    return label;
}

CTButtonPicture* Button(QWidget* parent, const ButtonImages& images, const char* caption,
                        const QRect& where) {
    auto* button = new CTButtonPicture(parent);
    button->setGeometry(where);
    button->SetStateImages(Q(images[0]), Q(images[1]), Q(images[2]), Q(images[3]));
    button->setText(QString::fromUtf8(caption));
    button->SetLook(ButtonLook(theApp.m_settings));
    button->SetAlignment(CTButtonPicture::kAlignCenter);
    return button;
}

}  // namespace

// The real file dialog; file server settings rooted at the program folder but serving the given
// folder; and a port check whose non-empty text is a refusal.
CUpgradeConfigDlg::Hooks CUpgradeConfigDlg::DefaultHooks() {
    Hooks h;
    h.ChooseFile = [](QWidget* parent, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    };
    h.ServerSettings = [](const std::string& folder) {
        FileServerSettings s = DefaultFileServerSettings(platform::GetProgramFolder());
        s.folder = folder;
        return s;
    };
    h.ServerPortProblem = [] {
        return CheckFileServerPort(DefaultFileServerSettings(platform::GetProgramFolder()),
                                   DefaultCanListenCheck());
    };
    return h;
}

CUpgradeConfigDlg::CUpgradeConfigDlg(std::vector<UpgradeTarget> targets, PageServices services,
                                     Hooks hooks, QWidget* parent)
    : CTDialog(parent),
      m_targets(std::move(targets)),
      m_services(std::move(services)),
      m_hooks(std::move(hooks)) {
    const AppSettings& s = theApp.m_settings;
    const SkinPaths& skin = theApp.m_skin;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Device upgrade"));
    setFixedSize(DuSize(300, 132));
    m_bFill = true;
    m_fillColor = ToQColor(s.ChildBkColor);
    m_bDrag = true;

    m_pTitleBand = new CTStatic(this);
    m_pTitleBand->setObjectName(QStringLiteral("static1131"));
    m_pTitleBand->setGeometry(0, 0, width(), DuToPxY(20));
    m_pTitleBand->setAutoFillBackground(true);
    m_pTitleBand->setStyleSheet(
        QStringLiteral("background-color: %1;").arg(ToQColor(s.GridTitleBkColor).name()));
    m_pTitle = Label(this, "Device upgrade", 9, 5, 200);
    m_pTitle->setObjectName(QStringLiteral("static1020"));

    m_pClose = new CTButtonPicture(this);
    m_pClose->setObjectName(QStringLiteral("button1003"));
    m_pClose->setGeometry(DuRect(286, 5, 11, 9));
    m_pClose->SetStateImages(Q(skin.config_close[0]), Q(skin.config_close[1]),
                             Q(skin.config_close[2]), Q(skin.config_close[3]));
    connect(m_pClose, &QAbstractButton::clicked, this, &CUpgradeConfigDlg::OnClose);

    m_pTypeLabel = Label(this, "Type", 14, 36, 60);
    m_pType = new QComboBox(this);
    m_pType->setObjectName(QStringLiteral("combo1013"));
    m_pType->setGeometry(DuRect(78, 33, 140, 14));
    MarkAsDataControl(m_pType);

    m_pFileLabel = Label(this, "ChooseFile", 14, 58, 60);
    m_pPath = new QLineEdit(this);
    m_pPath->setObjectName(QStringLiteral("edit1009"));
    m_pPath->setGeometry(DuRect(78, 55, 160, 14));
    m_pPath->setReadOnly(true);
    MarkAsDataControl(m_pPath);
    m_pScan = Button(this, skin.config_secondary, "Scan", DuRect(246, 54, 40, 17));
    m_pScan->setObjectName(QStringLiteral("button1001"));
    connect(m_pScan, &QAbstractButton::clicked, this, &CUpgradeConfigDlg::OnScan);

    m_pLine = new CTPicture(this);
    m_pLine->LoadPictureFile(Q(skin.orange_line));
    m_pLine->DrawPicture();
    // The picture is wider than the dialog: cut to the dialog's margins.
    m_pLine->setGeometry(DuToPxX(8), DuToPxY(78), width() - 2 * DuToPxX(8), 1);

    m_pProgressCaption = Label(this, "Firmware upgrading progress", 14, 88, 200);
    m_pProgressCaption->setObjectName(QStringLiteral("static1026"));
    m_pBar = new QProgressBar(this);
    m_pBar->setObjectName(QStringLiteral("progress1091"));
    m_pBar->setGeometry(DuRect(14, 104, 272, 10));
    m_pBar->setTextVisible(false);
    m_pBar->hide();
    m_pUpgrade = Button(this, skin.config_primary, "Upgrade", DuRect(246, 108, 40, 17));
    m_pUpgrade->setObjectName(QStringLiteral("button1006"));
    connect(m_pUpgrade, &QAbstractButton::clicked, this, &CUpgradeConfigDlg::OnUpgrade);

    TranslateDialog(this);
    for (CTStatic* label : {m_pTitle, m_pTypeLabel, m_pFileLabel, m_pProgressCaption}) {
        label->SetStaticLook(StaticLook(theApp.m_settings));
        label->SetTransparent(true);
    }

    // Start: the bar from 0 to 100, and each model of the picked devices once.
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    // Each item's data is its ap_type, which OnUpgrade passes to the run's Start.
    for (const UpgradeTypeItem& item : UpgradeTypeList(m_targets))
        m_pType->addItem(Q(item.model), item.ap_type);
    m_pType->setCurrentIndex(0);

    // Every timer ticks at kUpgradeTickMs and forwards its own id to the run; ticks that arrive
    // with no run are dropped.
    for (int i = 0; i < int(m_timers.size()); ++i) {
        m_timers[i].setInterval(kUpgradeTickMs);
        const int id = kTimerIds[i];
        connect(&m_timers[i], &QTimer::timeout, this, [this, id] {
            if (m_run) m_run->OnTimer(id);
        });
    }
}

CUpgradeConfigDlg::~CUpgradeConfigDlg() { StopEverything(); }

// An unknown id gets slot 0 rather than an out-of-range index.
QTimer& CUpgradeConfigDlg::Timer(int timerId) { return m_timers[std::max(0, SlotOf(timerId))]; }

void CUpgradeConfigDlg::OnScan() {
    if (!m_hooks.ChooseFile) return;
    const QString path =
        m_hooks.ChooseFile(this, QtFilter(TrText("Files (*.bin)|*.bin|All files (*.*)|*.*||")));
    // An empty path means the file dialog was cancelled, and the previous choice stays.
    if (path.isEmpty()) return;
    m_pPath->setText(path);  // scrolled to its end: the file name shows
    m_pPath->setToolTip(path);
}

// Refusals come in order: the file check, then the server port, then confirmation, and without a
// Confirm hook nothing proceeds. Every refusal returns before any control changes.
void CUpgradeConfigDlg::OnUpgrade() {
    const std::string path = m_pPath->text().toStdString();
    if (const std::string refusal = CheckUpgradeFile(path); !refusal.empty()) {
        if (m_services.Warning) m_services.Warning(TrText(refusal.c_str()));
        return;
    }
    // Without its port the server cannot hand out the file: nothing is sent then.
    if (m_hooks.ServerPortProblem) {
        if (const std::string refusal = m_hooks.ServerPortProblem(); !refusal.empty()) {
            if (m_services.Warning) m_services.Warning(TrText(refusal.c_str()));
            return;
        }
    }
    if (!m_services.Confirm || !m_services.Confirm(TrText("Are you sure you want to upgrade?")))
        return;
    const std::optional<UpgradeFile> file = PrepareUpgradeFile(path);
    // A file that cannot be prepared, or an empty type list, stops here without a message.
    if (!file || m_pType->currentIndex() < 0) return;
    m_fileName = file->name;
    m_folder = file->folder;

    m_pScan->setEnabled(false);
    m_pUpgrade->hide();
    m_pBar->show();

    CSqlManagement* store = m_services.store;
    CFirmwareUpgrade::Io io;
    io.SendPacketMutilcast = m_services.SendPacketMutilcast;
    io.SendDiscoverBroadcast = m_services.SendDiscoverBroadcast;
    // The store may be null; each lookup then answers 0 or false.
    io.GetApStatus = [store](const std::string& mac) {
        return store ? store->GetApStatus(mac) : 0;
    };
    io.IsApUpgradeWaiting = [store](const std::string& mac) {
        return store && store->IsApUpgradeWaiting(mac);
    };
    io.ResetApUpgradeFailed = [store](const std::string& mac) {
        return store && store->ResetApUpgradeFailed(mac);
    };
    // The run names timers by id; ids outside kTimerIds are ignored.
    io.SetTimer = [this](int id, bool run) {
        const int slot = SlotOf(id);
        if (slot < 0) return;
        if (run)
            m_timers[slot].start();
        else
            m_timers[slot].stop();
    };
    CFirmwareUpgrade::View view;
    view.PhaseStarted = [this](CFirmwareUpgrade::Phase p, int range, const char* caption) {
        OnPhaseStarted(p, range, caption);
    };
    view.Progress = [this](int position) { m_pBar->setValue(position); };
    view.Statuses = [this](const std::vector<std::pair<std::string, int>>& statuses) {
        if (!m_statusShown) return;
        for (const auto& [mac, status] : statuses) m_statusShown(mac, status);
    };
    view.Ended = [this](CFirmwareUpgrade::End why) { OnEnded(why); };

    // The previous worker is stopped before m_run is replaced, because it holds a raw pointer to
    // the old run.
    m_worker.Stop();
    m_run = std::make_unique<CFirmwareUpgrade>(m_targets, std::move(io), std::move(view));
    m_run->Start(m_pType->currentData().toInt(), file->order);

    // The server is this dialog's child process, started from the interface thread (which
    // outlives it); the worker only waits for its ready line and sends the orders.
    m_serverProblem.clear();
    std::string error;
    bool started = false;
    if (m_hooks.ServerSettings) {
        // Only the order's file, and only on the adapters facing the devices.
        FileServerSettings settings = m_hooks.ServerSettings(m_folder);
        settings.file = file->name;
        std::vector<std::string> ips;
        for (const UpgradeTarget& t : m_targets) ips.push_back(t.ip);
        settings.addresses = AddressesFacing(ips);
        started = m_server.Start(settings, &error);
    }
    CFirmwareUpgrade* run = m_run.get();
    CFileServerProcess* server = started ? &m_server : nullptr;
    const int readyMs = m_hooks.serverReadyMs;
    // A missing hook, or a failed start without a message, still leaves a problem text, so the
    // worker reaches server->Listening() only with a server.
    if (!started && error.empty()) error = "no file server";
    // Everything the thread uses is captured by value, because it runs after OnUpgrade returns;
    // its result crosses back to the interface thread through a queued call.
    m_worker.Start([this, run, server, readyMs, error](std::stop_token stop) {
        std::string problem = error;
        if (server && server->WaitReady(std::chrono::milliseconds(readyMs), stop, &problem))
            problem.clear();
        // A stop request from done or from a new upgrade ends the thread without sending or
        // reporting.
        if (stop.stop_requested()) return;
        // The devices fetch from whatever answers on the port: without our own server listening
        // no order may go.
        if (problem.empty() && !server->Listening()) problem = "the file server ended";
        if (problem.empty()) run->SendOrders();
        const QString shown = QString::fromStdString(problem);
        QMetaObject::invokeMethod(
            this, [this, shown] { OnOrdersSent(shown); }, Qt::QueuedConnection);
    });
}

void CUpgradeConfigDlg::OnOrdersSent(const QString& serverProblem) {
    // m_run may be gone if the dialog closed first; an empty problem tells the run that its orders
    // are out.
    if (!m_run) return;
    if (serverProblem.isEmpty()) {
        m_run->OrdersSent();
        return;
    }
    // Nothing was sent: say why and end, as Cancel would.
    m_serverProblem = serverProblem;
    WRITE_LOG_ERROR("file server: %s; no upgrade order sent", serverProblem.toStdString().c_str());
    if (m_services.Warning)
        m_services.Warning(TrText("The file server could not start!") + QStringLiteral("\n") +
                           serverProblem);
    // reject passes through done, which stops the run, its timers, the worker and the server.
    reject();
}

void CUpgradeConfigDlg::OnPhaseStarted(CFirmwareUpgrade::Phase, int range, const char* caption) {
    m_pBar->setRange(0, range);
    m_pBar->setValue(0);
    m_pProgressCaption->setText(TrText(caption));
}

void CUpgradeConfigDlg::OnEnded(CFirmwareUpgrade::End why) {
    // Finished fills the bar and restores the buttons before accepting; every other end except
    // Closed also accepts.
    if (why == CFirmwareUpgrade::End::Closed) return;  // OnClose closes the window itself
    if (why == CFirmwareUpgrade::End::Finished) {
        m_pBar->setValue(m_pBar->maximum());
        m_pScan->setEnabled(true);
        m_pUpgrade->show();
    }
    accept();
}

void CUpgradeConfigDlg::OnClose() { reject(); }

// The run is closed first so it stops acting, its timers stop so no further tick reaches it, and
// then the worker stops before the server it may still be waiting on.
void CUpgradeConfigDlg::StopEverything() {
    if (m_run) m_run->Close();
    for (QTimer& t : m_timers) t.stop();
    m_worker.Stop();
    m_server.Stop();
}

// Both accept and reject pass here, including from the close button and from the run's end, so the
// upgrade is stopped before the dialog closes.
void CUpgradeConfigDlg::done(int result) {
    StopEverything();
    CTDialog::done(result);
}
