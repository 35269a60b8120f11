/*
 * Previews and sends settings for a set of target devices, either copied from one chosen source or
 * restored from a backup. The shared constructor builds the label, grid and summary, and the Copy
 * and Restore constructors add their own controls before calling Replan. Replan builds one
 * SettingsPlan per target into m_plan. ShowPlan then lays it out as one row per plan, with the
 * union of changed fields as columns, and adds a summary. OnSave sends m_plan and runs the wait it
 * needs, but only while no plan refuses and some plan changes something.
 */
#include "ui/dialogs/CCopySettingsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "actions/DeviceListExport.h"
#include "actions/FleetSend.h"
#include "ui/controls/CGridCtrl.h"
#include "ui/controls/CTButtonPicture.h"
#include "ui/controls/CTStatic.h"
#include "ui/controls/DialogUnits.h"
#include "ui/controls/TranslateWindow.h"
#include "ui/main/CApplicationApp.h"
#include "ui/main/SkinLooks.h"
#include "ui/pages/CListPageDlg.h"

namespace {

constexpr double kWidth = 600, kHeight = 300;
// A backup of many devices is a few hundred kilobytes; anything far larger is no backup.
constexpr qint64 kBackupLimit = 64 << 20;
const char* const kDeviceColumn = "device";
const char* const kResultColumn = "result";
constexpr int kFirstField = 2;  // device, result, then the fields

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString Tr(const std::string& source) { return TrText(Q(source)); }

// The column caption of a changed field: the configuration dialog's label of it.
QString FieldCaption(const std::string& f) {
    if (f == "ssid") return TrText("Wireless_ssid");
    if (f == "hide ssid") return TrText("Wireless_ssid_hide");
    if (f == "country") return TrText("Wireless_country");
    if (f == "dfs") return TrText("DFS");
    if (f == "network mode") return TrText("NetMode");
    if (f == "bandwidth") return TrText("BandWidth");
    if (f == "channel") return TrText("Wireless_channel");
    if (f == "extension channel") return TrText("ExpandChannel");
    if (f == "power") return TrText("Wireless_power");
    if (f == "security") return TrText("Wireless_secureMode");
    if (f == "cipher") return TrText("Wireless_AutoType");
    if (f == "key") return TrText("Wireless_Key");
    if (f == "key interval") return TrText("Wireless_Key_time");
    if (f == "wep keys") return TrText("WEP keys");
    if (f == "radius cipher") return TrText("RADIUS cipher");
    if (f == "radius server") return TrText("RADIUS server");
    if (f == "radius key") return TrText("RADIUS key");
    if (f == "radius key interval") return TrText("RADIUS key interval (s)");
    if (f == "name") return TrText("Wireless_location");
    if (f == "ip") return TrText("IP_Address");
    if (f == "mask") return TrText("Sub_Network");
    if (f == "gateway") return TrText("Gate_Way");
    if (f == "dns1") return TrText("Major_Dns");
    if (f == "dns2") return TrText("Dns");
    if (f == "vlan") return TrText("VLAN");
    if (f == "manage") return TrText("Manage VLAN");
    if (f == "wlan") return TrText("WLAN");
    if (f == "lan") return TrText("LAN");
    if (f == "lan2") return TrText("LAN2");
    if (f == "pvid") return TrText("PVID");
    if (f == "lan3") return TrText("LAN3");
    if (f == "lan4") return TrText("LAN4");
    if (f == "reboot schedule") return TrText("Time_to_restart");
    if (f == "at") return TrText("Restart_time");
    if (f == "days") return TrText("Date");
    // A field with no caption of its own keeps its own name as the column title.
    return Q(f);
}

// A change as the preview shows it: a key only as changed, never its value.
QString ChangeText(const FieldChange& c) {
    // With both sides empty only the word for changed is shown; otherwise from and to are joined
    // by an arrow, as in 6 → 11.
    if (c.from.empty() && c.to.empty()) return TrText("changed");
    return Q(c.from) + QStringLiteral(" \u2192 ") + Q(c.to);
}

// Formats a device as name (ip, mac), the form used in the source list.
QString DeviceLabel(const std::string& name, const std::string& ip, const std::string& mac) {
    return Q(name) + QStringLiteral(" (") + Q(ip) + QStringLiteral(", ") + Q(mac) +
           QStringLiteral(")");
}

QString RecordLabel(const ap_info_stu& r) {
    // Takes the name, ip and mac texts from the row MakeDeviceRow builds for the record.
    const DeviceRow row = MakeDeviceRow(r);
    return DeviceLabel(row.name, row.ip, row.mac);
}

// One line per part: the refusal message and its detail, or whether anything would change, then
// the skipped fields. ShowPlan counts these lines to size the rows.
QString ResultText(const SettingsPlan& plan) {
    QStringList lines;
    if (plan.Refused()) {
        // MessageText works on std::string, so the translator wraps Tr both ways.
        const Translator tr = [](const std::string& s) { return Tr(s).toStdString(); };
        lines << TrText("Refused:") + QLatin1Char(' ') + Q(MessageText(plan.check, tr));
        if (!plan.detail.empty()) lines << Q(plan.detail);
    } else {
        lines << (plan.pending.AnyChange() ? TrText("Will change") : TrText("No change"));
    }
    if (!plan.skipped.empty()) {
        QStringList skipped;
        // Named as the options name them (--lan3): captioned as the changed fields are.
        for (const std::string& f : plan.skipped)
            skipped << FieldCaption(f.rfind("--", 0) == 0 ? f.substr(2) : f);
        lines << TrText("Left out (this type has no such field):") + QLatin1Char(' ') +
                     skipped.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// backup is assigned only on success; on each failure, error gets a translated heading, a newline
// and the reason.
bool LoadBackupFile(const QString& path, FleetBackup& backup, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = TrText("The backup file cannot be read:") + QLatin1Char('\n') + file.errorString();
        return false;
    }
    // The size is checked before any read, so an oversized file is refused without loading it.
    if (file.size() > kBackupLimit) {
        error = TrText("The backup file cannot be read:") + QLatin1Char('\n') +
                TrText("It is far larger than any backup.");
        return false;
    }
    // At most kBackupLimit + 1 bytes are read, whatever size the file has by then.
    const QByteArray bytes = file.read(kBackupLimit + 1);
    FleetBackupRead read = ReadFleetBackup(bytes.toStdString());
    if (!read.ok) {
        error = TrText("The backup file cannot be read:") + QLatin1Char('\n') + Q(read.error);
        return false;
    }
    backup = std::move(read.backup);
    return true;
}

// Builds what both modes share and leaves the first Replan to each mode's constructor, which must
// first set the state Replan reads, such as m_backup.
CCopySettingsDlg::CCopySettingsDlg(Mode mode, std::vector<ap_info_stu> targets, Services services,
                                   QWidget* parent)
    : CMultiSetDlg(mode == Mode::Copy ? TrText("Copy settings") : TrText("Restore settings"),
                   kWidth, kHeight, parent),
      m_mode(mode),
      m_targets(std::move(targets)),
      m_services(std::move(services)) {
    const AppSettings& s = theApp.m_settings;
    m_pSourceLabel =
        Label(mode == Mode::Copy ? TrText("Copy from") : TrText("Backup file"), 10, 29, 56);

    m_pGrid = new CGridCtrl(this);
    m_pGrid->setGeometry(DuRect(8, 46, kWidth - 16, 206));
    m_pGrid->SetGridColors(ToQColor(s.ChildBkColor), ToQColor(s.LineColor));
    m_pGrid->SetHeaderLook(
        GridFontFrom(s.GridTitleFont.height, s.GridTitleFont.weight, s.GridTitleFont.face_name),
        ToQColor(s.GridTitleTextColor), ToQColor(s.GridTitleBkColor));
    m_pGrid->SetCellLook(GridFontFrom(s.GridFont.height, s.GridFont.weight, s.GridFont.face_name),
                         ToQColor(s.GridTextColor));
    m_pGrid->setAccessibleName(TrText("What the devices would get"));
    // The last column takes the room the others leave: no empty band beside the table.
    m_pGrid->horizontalHeader()->setStretchLastSection(true);

    m_pSummary = new CTStatic(this);
    m_pSummary->setGeometry(DuRect(10, 258, kWidth - 120, 24));
    m_pSummary->setWordWrap(true);
    m_pSummary->SetStaticLook(StaticLook(s));

    connect(SaveButton(), &QAbstractButton::clicked, this, &CCopySettingsDlg::OnSave);
}

CCopySettingsDlg::CCopySettingsDlg(std::vector<ap_info_stu> targets,
                                   std::vector<ap_info_stu> sources, Services services,
                                   QWidget* parent)
    : CCopySettingsDlg(Mode::Copy, std::move(targets), std::move(services), parent) {
    // Only the Copy constructor creates the source box, so m_pSource stays null in Restore mode
    // and LoadBackupSource needs Copy mode.
    m_pSource = new QComboBox(this);
    m_pSource->setGeometry(DuRect(68, 27, 320, 13));
    m_pSource->setPlaceholderText(TrText("Choose a device"));
    MarkAsDataControl(m_pSource);
    // Items are added in step with m_sources, so a combo index is also an m_sources index.
    for (const ap_info_stu& r : sources) {
        m_sources.push_back({RecordLabel(r), SourceFromRecord(r)});
        m_pSource->addItem(m_sources.back().label);
    }
    // Nothing is chosen and the placeholder shows; the signal is connected after this, so no plan
    // is built for it.
    m_pSource->setCurrentIndex(-1);
    connect(m_pSource, &QComboBox::currentIndexChanged, this, [this](int i) { ChooseSource(i); });

    m_pBackupFile = new CTButtonPicture(this);
    // The list pages' wider button: the caption is longer than the dialogs' buttons hold.
    m_pBackupFile->setGeometry(DuRect(396, 25, 94, 16));
    const ButtonImages& images = theApp.m_skin.search_wide;
    m_pBackupFile->SetStateImages(Q(images[0]), Q(images[1]), Q(images[2]), Q(images[3]));
    m_pBackupFile->setText(TrText("Backup file..."));
    m_pBackupFile->SetLook(ButtonLook(theApp.m_settings));
    // An empty path from choose_backup means the choice was cancelled and nothing is loaded;
    // without the service the button does nothing.
    connect(m_pBackupFile, &QAbstractButton::clicked, this, [this] {
        if (!m_services.choose_backup) return;
        const QString path = m_services.choose_backup();
        if (!path.isEmpty()) LoadBackupSource(path);
    });
    // With no source the plan is empty, so the table is bare, the summary asks for a source and
    // Save is off.
    Replan();
}

CCopySettingsDlg::CCopySettingsDlg(std::vector<ap_info_stu> targets, FleetBackup backup,
                                   const QString& file, Services services, QWidget* parent)
    : CCopySettingsDlg(Mode::Restore, std::move(targets), std::move(services), parent) {
    // m_backup must be set before Replan, which dereferences it in Restore mode.
    m_backup = std::move(backup);
    m_pFile = Label(QFileInfo(file).fileName(), 68, 29, 260);
    m_pFile->setToolTip(file);
    MarkAsDataControl(m_pFile);
    m_pAddress = new QCheckBox(TrText("Also restore addresses"), this);
    m_pAddress->setGeometry(DuRect(340, 27, kWidth - 350, 13));
    // Ticking or unticking rebuilds every plan with or without the addresses.
    connect(m_pAddress, &QCheckBox::toggled, this, [this] { Replan(); });
    Replan();
}

int CCopySettingsDlg::SourceCount() const { return int(m_sources.size()); }

void CCopySettingsDlg::ChooseSource(int index) {
    // Any index outside the sources, such as -1 or SourceCount(), means no source.
    m_source = index >= 0 && index < SourceCount() ? index : -1;
    // Setting the box emits currentIndexChanged, which re-enters here with the same index; the
    // comparison stops it there.
    if (m_pSource && m_pSource->currentIndex() != m_source) m_pSource->setCurrentIndex(m_source);
    Replan();
}

bool CCopySettingsDlg::LoadBackupSource(const QString& path) {
    FleetBackup backup;
    QString error;
    if (!LoadBackupFile(path, backup, error)) {
        if (m_services.warning) m_services.warning(error);
        return false;
    }
    // A readable backup with no device adds nothing to offer and is refused.
    if (backup.devices.empty()) {
        if (m_services.warning) m_services.warning(TrText("The backup file holds no device."));
        return false;
    }
    // New sources go after the present ones: with four sources and a backup of three devices, they
    // become 4, 5 and 6, and 4 is chosen.
    const int first = SourceCount();
    const QString file = QFileInfo(path).fileName();
    for (const FleetDevice& d : backup.devices) {
        m_sources.push_back({file + QStringLiteral(": ") + DeviceLabel(d.name, d.ip, d.mac),
                             CopySourceFromBackup(d)});
        m_pSource->addItem(m_sources.back().label);
    }
    ChooseSource(first);
    return true;
}

void CCopySettingsDlg::Replan() {
    // Because it starts from an empty FleetPlan, a Copy dialog without a source ends with no plans
    // at all.
    m_plan = FleetPlan{};
    if (m_mode == Mode::Restore) {
        // Addresses are restored only while the box is ticked; the Restore constructor creates the
        // box before its first Replan.
        const bool addresses = m_pAddress && m_pAddress->isChecked();
        for (const ap_info_stu& t : m_targets)
            m_plan.plans.push_back(
                PlanRestore(t, *m_backup, addresses, m_services.stored_ips, m_services.own_ips));
    } else if (m_source >= 0) {
        for (const ap_info_stu& t : m_targets)
            m_plan.plans.push_back(PlanSettings(t, m_sources[size_t(m_source)].settings,
                                                m_services.stored_ips, m_services.own_ips));
    }
    ShowPlan();
}

void CCopySettingsDlg::ShowPlan() {
    // The fields in the order the plans list them, each once.
    m_fields.clear();
    // For plans changing ssid, channel and then channel, power, the columns are ssid, channel,
    // power at indexes 2, 3 and 4.
    for (const SettingsPlan& p : m_plan.plans)
        for (const FieldChange& c : p.pending.details)
            if (std::find(m_fields.begin(), m_fields.end(), c.field) == m_fields.end())
                m_fields.push_back(c.field);

    // The result beside the device, so that a refusal is seen without scrolling across.
    std::vector<QString> captions = {TrText("Device"), TrText("Result")};
    for (const std::string& f : m_fields) captions.push_back(FieldCaption(f));
    m_pGrid->SetRedraw(false);
    m_pGrid->DeleteNonFixedRows();
    m_pGrid->SetColumns(captions, {});
    const int resultColumn = 1, lastColumn = int(captions.size()) - 1;
    const QColor refused(0xC0, 0x1F, 0x1F);
    for (const SettingsPlan& p : m_plan.plans) {
        // Rows are numbered from 1, so plan i sits in row i + 1, which CellText relies on.
        const int row = m_pGrid->InsertRow();
        m_pGrid->SetItemText(row, 0, Q(p.name) + QLatin1Char('\n') + Q(p.ip));
        for (const FieldChange& c : p.pending.details) {
            const auto at = std::find(m_fields.begin(), m_fields.end(), c.field);
            m_pGrid->SetItemText(row, kFirstField + int(at - m_fields.begin()), ChangeText(c));
        }
        const QString result = ResultText(p);
        m_pGrid->SetItemText(row, resultColumn, result);
        if (p.Refused()) {
            // A refused row is coloured across every column, fields included.
            for (int c = 0; c <= lastColumn; ++c) m_pGrid->SetItemFgColour(row, c, refused);
        }
    }

    // Each column as wide as its longest line, up to a cap (a longer line wraps at blanks);
    // every row as high as the most lines a result has.
    const QFontMetrics cell(m_pGrid->CellFont());
    const QFontMetrics header(m_pGrid->horizontalHeader()->font());
    std::vector<int> widths;
    for (int c = 0; c <= lastColumn; ++c) {
        int w = 0;
        // Captions are measured word by word, as the header wraps them at blanks.
        for (const QString& word : captions[size_t(c)].split(QLatin1Char(' ')))
            w = std::max(w, header.horizontalAdvance(word));
        for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
            for (const QString& line : m_pGrid->GetItemText(r, c).split(QLatin1Char('\n')))
                w = std::max(w, cell.horizontalAdvance(line));
        // The result column may grow to 260 dialog units and the others to 130; padding is added
        // on both sides after the cap.
        const int cap = c == resultColumn ? DuToPxX(260) : DuToPxX(130);
        widths.push_back(std::min(w, cap) + CGridCtrl::kCellPadding * 2);
    }
    m_pGrid->SetColumnWidths(widths);
    // Two lines at least, for the device cell's name and address; a result with a refusal, its
    // detail and skipped fields raises it to four.
    int lines = 2;
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r)
        lines = std::max(lines, int(m_pGrid->GetItemText(r, resultColumn).count('\n')) + 1);
    const int height = cell.lineSpacing() * lines;
    m_pGrid->SetRowHeight(height + 2 * CGridCtrl::kCellPadding);
    m_pGrid->SetRedraw(true);

    int changing = 0, refusing = 0;
    for (const SettingsPlan& p : m_plan.plans) {
        // A refused plan is counted only as refusing, even when it would change fields.
        if (p.Refused())
            ++refusing;
        else if (p.pending.AnyChange())
            ++changing;
    }
    QString summary;
    // The first matching case wins: a missing source, then any refusal, then no change, then the
    // count of changing devices.
    if (m_mode == Mode::Copy && m_source < 0) {
        summary = TrText("Choose the device whose settings the ticked devices get.");
    } else if (refusing > 0) {
        // The %d is replaced as text, so the count lands wherever the translation puts it.
        summary = TrText("%d of the devices refuse: nothing is sent until none refuses.")
                      .replace(QLatin1String("%d"), QString::number(refusing));
    } else if (changing == 0) {
        summary = TrText("Nothing would change.");
    } else {
        summary = TrText("%d of the devices would change.")
                      .replace(QLatin1String("%d"), QString::number(changing));
    }
    m_pSummary->setText(summary);
    m_pSummary->SetTextColor(refusing > 0 ? refused
                                          : ToQColor(theApp.m_settings.StaticFontTextColor));
    // Save needs at least one plan, no refusal and some change.
    SaveButton()->setEnabled(!m_plan.plans.empty() && !m_plan.AnyRefused() && m_plan.AnyChange());
}

// Returns the text of the first plan with this MAC; an unknown MAC, or a field absent from
// m_fields, gives an empty string.
QString CCopySettingsDlg::CellText(const std::string& mac, const std::string& field) const {
    for (std::size_t i = 0; i < m_plan.plans.size(); ++i) {
        if (m_plan.plans[i].mac != mac) continue;
        const int row = int(i) + 1;
        if (field == kDeviceColumn) return m_pGrid->GetItemText(row, 0);
        if (field == kResultColumn) return m_pGrid->GetItemText(row, 1);
        const auto at = std::find(m_fields.begin(), m_fields.end(), field);
        if (at == m_fields.end()) return QString();
        return m_pGrid->GetItemText(row, kFirstField + int(at - m_fields.begin()));
    }
    return QString();
}

void CCopySettingsDlg::OnSave() {
    // The button is off then too; the rule holds however Save is reached.
    if (m_plan.plans.empty() || m_plan.AnyRefused() || !m_plan.AnyChange()) return;
    if (m_services.start_sender) m_services.start_sender(m_plan);
    const ConfigWait wait = WaitAfterFleetSave(m_plan);
    // The wait runs only when WaitAfterFleetSave asks for some seconds and a run_wait service is
    // given.
    if (wait.seconds > 0 && m_services.run_wait)
        m_services.run_wait(wait.seconds, wait.rediscover, wait.rounds);
    accept();
}
