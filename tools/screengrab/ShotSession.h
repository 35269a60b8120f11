#pragma once
// What the picture tools share: the program's look, an engine over an in-memory store that
// finds the lab's devices, and saving a grab.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "protocol/wire.h"

class AcTransmitManage;
class CSqlManagement;
class QWidget;

namespace shots {

// Runs the event loop until `done` holds or `ms` pass; whether it held.
template <class Fn>
bool PumpUntil(int ms, Fn done) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Language, settings and skin from the program folder, as the window reads them at start.
void LoadProgramLook();

// An engine over an in-memory store, as every picture tool that shows the lab's devices has.
struct Lab {
    Lab();
    ~Lab();  // shuts the engine down
    std::unique_ptr<CSqlManagement> store;
    std::unique_ptr<AcTransmitManage> engine;
    std::vector<ap_info_stu> list;  // the devices found, by address
};

// The arguments OUTPUT_FOLDER DEVICE_COUNT SUFFIX of a picture tool; false, with its usage
// said, when they are not all there.
struct ShotArgs {
    QString folder, suffix;
    int devices = 0;
};
bool ReadShotArgs(int argc, char** argv, const char* tool, ShotArgs& args);

// Starts `engine`, searches once and waits up to 10 s until `devices` are online. The stored
// devices by address; false, with the reason on stderr after `tool`, when they are not all found.
bool FindDevices(AcTransmitManage& engine, CSqlManagement& store, int devices, const char* tool,
                 std::vector<ap_info_stu>& list);

// Grabs `w` as it stands into the PNG `path` and says so after `tool`.
bool SaveGrab(QWidget& w, const QString& path, const char* tool);

}  // namespace shots
