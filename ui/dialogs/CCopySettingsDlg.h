#pragma once
// What the ticked devices of the Management page would get: another device's settings (one of
// the stored devices, or one of a backup file's), or their own settings from a backup file.
// A table shows each device with every field that would change (old -> new; keys only as
// changed) and each refusal. Save hands the plans to the page's sender, only when no device
// refuses, and waits as the changes need.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "actions/FleetSettings.h"
#include "ui/dialogs/CMultiSetDlg.h"

class CGridCtrl;
class CTButtonPicture;
class CTStatic;
class QCheckBox;
class QComboBox;

class CCopySettingsDlg : public CMultiSetDlg {
    Q_OBJECT
  public:
    enum class Mode { Copy, Restore };

    struct Services {
        IpListSource stored_ips;  // every stored device's address (the in-use check)
        IpListSource own_ips;     // the PC's own addresses, which no device may take
        // Copy: a backup file to copy from (its name, or empty when cancelled).
        std::function<QString()> choose_backup;
        std::function<void(const QString& text)> warning;
        std::function<void(const FleetPlan& plan)> start_sender;
        std::function<void(int seconds, bool rediscover, int rounds)> run_wait;
    };

    // Copy: `targets` get the settings of the device chosen among `sources`. The dialog opens
    // with no source chosen.
    CCopySettingsDlg(std::vector<ap_info_stu> targets, std::vector<ap_info_stu> sources,
                     Services services, QWidget* parent = nullptr);
    // Restore: each of `targets` gets its own settings from `backup` (read from `file`).
    CCopySettingsDlg(std::vector<ap_info_stu> targets, FleetBackup backup, const QString& file,
                     Services services, QWidget* parent = nullptr);

    Mode DialogMode() const { return m_mode; }
    // Copy: the sources offered, the stored devices first, then a loaded backup's.
    int SourceCount() const;
    void ChooseSource(int index);
    // Copy: reads a backup file and offers its devices as sources (the first of them chosen);
    // false, with a warning, when it cannot be read.
    bool LoadBackupSource(const QString& path);

    const FleetPlan& Plan() const { return m_plan; }
    // The preview's text for a device (by MAC) and a field ("" where it does not change); the
    // device column is "device", the last column "result".
    QString CellText(const std::string& mac, const std::string& field) const;
    // The field columns in their order.
    std::vector<std::string> FieldColumns() const { return m_fields; }

    CGridCtrl* Grid() const { return m_pGrid; }
    QComboBox* SourceBox() const { return m_pSource; }
    CTButtonPicture* BackupFileButton() const { return m_pBackupFile; }
    QCheckBox* AddressBox() const { return m_pAddress; }
    CTStatic* Summary() const { return m_pSummary; }

    void OnSave();

  private:
    struct Source {
        QString label;
        SettingsSource settings;
    };

    CCopySettingsDlg(Mode mode, std::vector<ap_info_stu> targets, Services services,
                     QWidget* parent);
    void Replan();
    void ShowPlan();

    const Mode m_mode;
    const std::vector<ap_info_stu> m_targets;
    Services m_services;
    std::vector<Source> m_sources;
    int m_source = -1;
    std::optional<FleetBackup> m_backup;  // Restore
    FleetPlan m_plan;
    std::vector<std::string> m_fields;

    CTStatic* m_pSourceLabel = nullptr;
    QComboBox* m_pSource = nullptr;
    CTButtonPicture* m_pBackupFile = nullptr;
    CTStatic* m_pFile = nullptr;
    QCheckBox* m_pAddress = nullptr;
    CGridCtrl* m_pGrid = nullptr;
    CTStatic* m_pSummary = nullptr;
};

// Reads a backup file; false with the text to show when it cannot be read.
bool LoadBackupFile(const QString& path, FleetBackup& backup, QString& error);
