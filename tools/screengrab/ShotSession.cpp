/*
 * Shared steps of the screenshot tools: LoadProgramLook fills theApp's language, settings and
 * skin, FindDevices starts an engine and polls its store until the expected devices are online,
 * Lab owns a store and an engine built over it, and the other helpers read arguments and save
 * grabs. LoadProgramLook must run before FindDevices, whose Init reads theApp.m_settings.
 */
#include "tools/screengrab/ShotSession.h"

#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/Language.h"
#include "app/Settings.h"
#include "app/SkinPaths.h"
#include "engine/AcTransmitManage.h"
#include "store/CSqlManagement.h"
#include "ui/main/CApplicationApp.h"

namespace shots {

void LoadProgramLook() {
    LoadLanguage(theApp.m_strProgramFolder);
    theApp.m_settings = ReadSettings(theApp.m_strProgramFolder);
    theApp.m_nGridRowHeight = theApp.m_settings.grid_row_height;
    // Needs LoadLanguage to have run first, for the locale id.
    theApp.m_skin = BuildSkinPaths(theApp.m_strProgramFolder, GetLanguage().LocaleId());
}

bool FindDevices(AcTransmitManage& engine, CSqlManagement& store, int devices, const char* tool,
                 std::vector<ap_info_stu>& list) {
    if (!engine.Init(theApp.m_settings.retransmission_max,
                     theApp.m_settings.retransmission_interval)) {
        std::fprintf(stderr, "%s: the engine did not start\n", tool);
        return false;
    }
    engine.UpdateCaptureDeviceList();
    engine.SendDiscoverBroadcast();
    // Each pass re-queries the list, so on timeout list holds the last query and its size is what
    // the message reports.
    if (!PumpUntil(10000, [&] {
            int pages = 0, online = 0;
            list.clear();
            store.QueryApList(1, list, pages, online, 100, 1, true, "");
            return online == devices;
        })) {
        std::fprintf(stderr, "%s: found %zu of %d devices\n", tool, list.size(), devices);
        return false;
    }
    return true;
}

// engine is declared after store, so it is destroyed first and never outlives the store it was
// given.
Lab::Lab() : store(std::make_unique<CSqlManagement>(CSqlManagement::kInMemoryDatabase)) {
    EngineDeps deps;
    deps.store = store.get();
    engine = std::make_unique<AcTransmitManage>(deps);
}

Lab::~Lab() { engine->Shutdown(); }

bool ReadShotArgs(int argc, char** argv, const char* tool, ShotArgs& args) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: merrowin-%s OUTPUT_FOLDER DEVICE_COUNT SUFFIX\n", tool);
        return false;
    }
    args.folder = QString::fromLocal8Bit(argv[1]);
    // atoi reads a non-numeric count as 0.
    args.devices = std::atoi(argv[2]);
    args.suffix = QString::fromLocal8Bit(argv[3]);
    return true;
}

bool SaveGrab(QWidget& w, const QString& path, const char* tool) {
    if (!w.grab().save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot save %s\n", tool, qPrintable(path));
        return false;
    }
    std::printf("%s: saved %s\n", tool, qPrintable(path));
    return true;
}

}  // namespace shots
