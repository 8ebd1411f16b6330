#include "positioning/window/positioning_app.h"

#include <QApplication>
#include <cstring>
#include <iostream>

#include "common/log.h"
#include "common/wave_file.h"
#include "kalvona_version.h"
#include "platform/ui/output_folder.h"
#include "platform/ui/qt_user_interface.h"
#include "positioning/wave/default_wave.h"
#include "positioning/window/frame_loop.h"
#include "positioning/window/positioning_window.h"

namespace kalvona::positioning {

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
    // Started from a menu, the log goes into the documents folder (platform/ui/output_folder.h),
    // named there by path; the window's title belongs to the device and rendering system, so it
    // is not told there.
    const platform::OutputFolder folder = platform::ChooseWindowOutputFolder();
    if (!folder.error.empty()) std::cerr << "KalvonaPositioning: " << folder.error << "\n";
    SetLogFile(folder.moved ? folder.path : std::string(), kPositioningLogFile);
    StartLog();
    LogSoundLibraryMessages();
    platform::QtProgram qt(argc, argv);
    int code = 0;
    {
        PositioningWindowOptions options;
        options.folder = folder.moved ? folder.path : std::string();
        options.defaultWave = DefaultWavePath(options.folder);
        // A window program has no console: the wave reader's texts go to the log.
        options.waveMessages =
            WaveMessages::To([](const std::string& text) { WriteLog(text.c_str()); });
        PositioningWindow window(options);
        qt.Ui().SetOwner(&window);

        WriteLog("Entering messages loop..\n");

        // Frames are drawn when the picture changed, and once per display refresh while the
        // emitter rotates; a rotating emitter goes round at the pace of the monotonic clock,
        // one lap in 8⅓ s, whatever the refresh rate. Otherwise the program sleeps and leaves
        // the processor to the sound.
        {
            FrameLoop frames(window);
            code = QApplication::exec();
        }

        WriteLog("Done..\n");
        WriteLog("Destroy Main Window\n");
        qt.Ui().SetOwner(nullptr);
    }
    return code;
}

}  // namespace kalvona::positioning
