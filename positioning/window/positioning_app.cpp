#include "positioning/window/positioning_app.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <iostream>

#include "common/log.h"
#include "common/wave_file.h"
#include "kalvona_version.h"
#include "platform/ui/output_folder.h"
#include "platform/ui/qt_user_interface.h"
#include "positioning/scene/movement_clock.h"
#include "positioning/wave/default_wave.h"
#include "positioning/window/positioning_window.h"

namespace kalvona::positioning {
namespace {

// Milliseconds between two frames: one per refresh of the window's screen (60 Hz when the
// screen does not say).
int FrameInterval(const QWidget& window) {
    double rate = 60.0;
    if (const QScreen* screen = window.screen()) {
        if (screen->refreshRate() >= 20.0) rate = screen->refreshRate();
    }
    return static_cast<int>(std::lround(1000.0 / rate));
}

}  // namespace

int RunPositioning(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << UsageText();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << VersionText();
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--manual-page") == 0) {
        std::cout << ManualPageText();
        return 0;
    }
    if (!platform::DisplayAvailable()) {
        std::cerr << "KalvonaPositioning: no display to open the window on.\n";
        return 1;
    }
    // Started from a menu, the log goes into the documents folder (platform/ui/output_folder.h);
    // the window's title belongs to the device and rendering system, so it is not told there.
    const platform::OutputFolder folder = platform::ChooseWindowOutputFolder();
    if (!folder.error.empty()) std::cerr << "KalvonaPositioning: " << folder.error << "\n";
    SetLogFileName(kPositioningLogFile);
    StartLog();
    LogSoundLibraryMessages();
    // A window program has no console: the wave reader's texts go to the log.
    SetWaveMessageSink([](const std::string& text) { WriteLog(text.c_str()); });

    platform::QtProgram qt(argc, argv);
    int code = 0;
    {
        PositioningWindowOptions options;
        options.defaultWave = DefaultWavePath();
        PositioningWindow window(options);
        qt.Ui().SetOwner(&window);

        WriteLog("Entering messages loop..\n");

        // A frame is drawn once per display refresh, and the program leaves the processor to
        // the sound. A rotating emitter goes round at the pace of the monotonic clock, one lap
        // in 8⅓ s, whatever the refresh rate.
        MovementClock clock;
        QTimer frames;
        frames.setTimerType(Qt::PreciseTimer);
        frames.setInterval(FrameInterval(window));
        QObject::connect(&frames, &QTimer::timeout, &window, [&window, &clock] {
            // A dialog, box or menu that is open holds the scene still, as the program's
            // modal loops always have: no frame is drawn and the emitter does not move.
            if (QApplication::activeModalWidget() != nullptr ||
                QApplication::activePopupWidget() != nullptr) {
                clock.Hold();
                return;
            }
            clock.Played(window.Frame(clock.Phase()));
        });
        frames.start();
        code = QApplication::exec();
        frames.stop();

        WriteLog("Done..\n");
        WriteLog("Destroy Main Window\n");
        qt.Ui().SetOwner(nullptr);
    }
    return code;
}

}  // namespace kalvona::positioning
