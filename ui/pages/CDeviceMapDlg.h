#pragma once
// The Device map page: the wireless links of the segment drawn - every access point with the
// devices linked to it, links to access points not on the segment, devices without a link -
// with the findings marked and listed. It reads the store on the container's refreshes, keeping
// its zoom, pan and selection; a double click opens a device's configuration dialog (the
// Management page's), the context menu also its web page; the map saves as PNG or SVG.

#include <QString>
#include <functional>

#include "actions/LinkMap.h"
#include "ui/pages/CPageDlg.h"
#include "ui/pages/PageServices.h"
#include "ui/pages/SelectionEntry.h"

class CDeviceMapView;
class CTButtonPicture;
class CTStatic;
class QListWidget;
class QMenu;

class CDeviceMapDlg : public CPageDlg {
    Q_OBJECT
  public:
    explicit CDeviceMapDlg(QWidget* parent, PageServices services = PageServices::Default());

    void RefreshPage() override;

    // Opens a device's configuration dialog; by default the Management page's.
    using OpenConfigFn = std::function<void(const select_ap_entry& device)>;
    void SetOpenConfig(OpenConfigFn fn) { m_openConfig = std::move(fn); }
    // Asks where to save (the suggested file name in, the chosen path or empty out); by
    // default a file dialog.
    using ChooseFileFn = std::function<QString(const QString& suggested)>;
    void SetChooseFile(ChooseFileFn fn) { m_chooseFile = std::move(fn); }

    // Saves the whole map; false when the file cannot be written.
    bool ExportPng(const QString& path) const;
    bool ExportSvg(const QString& path) const;
    // The Save buttons: asks for a file, saves, warns on failure.
    void OnSave(bool svg);

    // The double click and the context menu's entries on node `node` of the view's scene.
    void OpenNode(int node);
    void OpenWebPage(int node);
    // The context menu of a node (null for an access point that is not seen).
    QMenu* BuildNodeMenu(int node);

    const LinkMap& Map() const { return m_map; }
    CDeviceMapView* View() const { return m_pView; }
    QListWidget* FindingList() const { return m_pFindings; }
    CTStatic* Summary() const { return m_pSummary; }
    CTButtonPicture* Button(int index) const { return m_buttons[index]; }
    enum ButtonIndex { ZOOM_IN, ZOOM_OUT, FIT, SAVE_PNG, SAVE_SVG, BUTTON_COUNT };

  private:
    void ShowFindings();

    PageServices m_services;
    OpenConfigFn m_openConfig;
    ChooseFileFn m_chooseFile;
    LinkMap m_map;
    bool m_fitted = false;  // the first map with devices is fitted into view, later ones kept

    CDeviceMapView* m_pView = nullptr;
    QListWidget* m_pFindings = nullptr;
    CTStatic* m_pSummary = nullptr;
    CTButtonPicture* m_pRefresh = nullptr;
    CTButtonPicture* m_buttons[BUTTON_COUNT] = {};
};
