#include "bench_app/window_app.h"

#include <QApplication>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "bench_app/main_window.h"
#include "bench_app/run_command.h"
#include "common/log.h"
#include "platform/ui/qt_user_interface.h"

namespace kalvona::bench_app {

std::string WindowTitle(const platform::OutputFolder& folder) {
    if (!folder.moved) return kWindowTitle;
    return std::string(kWindowTitle) + " \u2013 files in " + platform::DisplayFolder(folder.path);
}

int RunWindow(int argc, char** argv) {
    if (!platform::DisplayAvailable()) {
        std::cerr << "KalvonaCpuBench: no display to open the window on; see "
                     "'KalvonaCpuBench --help' for runs without the window.\n";
        return 1;
    }
    // The command line's testing aid serves the window's runs too.
    std::optional<std::int64_t> calibration;
    std::string error;
    if (!CalibrationFromEnvironment(calibration, error)) {
        std::cerr << "KalvonaCpuBench: " << error << "\n";
        return kExitBadArguments;
    }
    MainWindowOptions options;
    if (calibration) options.driver.calibrationIterations = *calibration;

    // The external wave is looked for where the program was started, as always; the log,
    // the documents and their stylesheet go where ChooseWindowOutputFolder says.
    std::error_code ignored;
    options.externalWavePath =
        std::filesystem::absolute(options.externalWavePath, ignored).string();
    const platform::OutputFolder folder = platform::ChooseWindowOutputFolder();
    if (!folder.error.empty()) std::cerr << "KalvonaCpuBench: " << folder.error << "\n";
    // Named there by path: the current directory stays where the program was started.
    if (folder.moved) options.outputDirectory = folder.path;

    SetLogFile(options.outputDirectory, kBenchLogFile);
    StartLog();
    LogSoundLibraryMessages();

    platform::QtProgram qt(argc, argv);
    MainWindow window(options);
    qt.Ui().SetOwner(&window);
    window.setWindowTitle(QString::fromStdString(WindowTitle(folder)));
    window.ShowWindow();
    return QApplication::exec();
}

}  // namespace kalvona::bench_app
