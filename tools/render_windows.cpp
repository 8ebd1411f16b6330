// Renders KalvonaCpuBench's window, its About box and its full-screen load window to PNG files,
// without a display (Qt's offscreen platform), so that their look can be checked by eye:
//
//   kalvona_render_windows OUTPUT_DIR
//
// writes main-window.png (as started), main-window-hover.png (pointer on the start button),
// about-box.png, load-window-1024x768.png and load-window-1920x1080.png (with a batch's status
// line), and prints what one redraw of that status line costs the main thread. The window is built
// on the real sound devices (OpenAL Soft's null output is enough) and logs into the current
// directory, as the program does.
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench_app/load_window.h"
#include "bench_app/main_window.h"
#include "bench_app/window_layout.h"
#include "common/about_box.h"
#include "common/bitmap_widget.h"
#include "common/log.h"
#include "tools/render_support.h"

namespace {

namespace bench_app = kalvona::bench_app;
namespace layout = kalvona::bench_app::layout;

bool Save(const QPixmap& picture, const QDir& output, const char* name) {
    return kalvona::tools::SavePicture(picture, output, name, "kalvona_render_windows");
}

}  // namespace

int main(int argc, char** argv) {
    kalvona::tools::PreferHeadless();
    QApplication application(argc, argv);
    const std::optional<QDir> folder =
        kalvona::tools::OutputFolder(argc, argv, "kalvona_render_windows");
    if (!folder) return 2;
    const QDir& output = *folder;
    kalvona::SetLogFileName(kalvona::kBenchLogFile);
    kalvona::DeleteLog();

    bool ok = true;
    bench_app::MainWindow window;
    window.ShowWindow();
    QApplication::processEvents();
    ok &= Save(window.grab(), output, "main-window.png");
    window.OnMouseMove(layout::kStartButton.left + 10, layout::kStartButton.top + 10);
    QApplication::processEvents();
    ok &= Save(window.grab(), output, "main-window-hover.png");

    const kalvona::BitmapImage aboutPicture(layout::kAboutPicture);
    kalvona::AboutBox about(aboutPicture.Image(), &window, window.TextFont(),
                            bench_app::kVersionText);
    ok &= Save(about.grab(), output, "about-box.png");

    // The load window as a batch shows it in its second step's 2D test.
    kalvona::bench::TestProgress progress;
    progress.batchStep = 2;
    progress.testNumber = 1;
    progress.testIndex = 2;
    progress.testCount = 4;
    progress.testName = "DirectSound 2D";
    progress.bufferCount = 16;
    progress.totalMs = 120000;
    progress.elapsedMs = 30000;
    progress.samples = 61;
    const QString status = QString::fromStdString(bench_app::LoadStatusText(progress));
    const kalvona::BitmapImage loadPicture(layout::kLoadPicture);
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        bench_app::LoadScreen load(loadPicture.Image());
        load.resize(screen);
        load.SetStatus(status);
        const std::string name = "load-window-" + std::to_string(screen.width()) + "x" +
                                 std::to_string(screen.height()) + ".png";
        ok &= Save(load.grab(), output, name.c_str());
        // What one status redraw costs the main thread: the strip repainted into an image, as
        // the window system asks for it, in the thread's own processor time.
        QImage target(screen, QImage::Format_RGB32);
        constexpr int kRedraws = 200;
        timespec before{};
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        for (int i = 0; i < kRedraws; ++i) {
            load.render(&target, load.StatusRect().topLeft(), QRegion(load.StatusRect()));
        }
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        const double ns = static_cast<double>(after.tv_sec - before.tv_sec) * 1e9 +
                          static_cast<double>(after.tv_nsec - before.tv_nsec);
        std::printf("status redraw at %dx%d: %.3f ms of the main thread's processor time\n",
                    screen.width(), screen.height(), ns / kRedraws / 1e6);
    }
    window.close();
    return ok ? 0 : 1;
}
