// Renders KalvonaPositioning's window in a few states to PNG files, without a display (Qt's
// offscreen platform), so that the scene's look can be checked by eye:
//
//   kalvona_render_positioning OUTPUT_DIR
//
// writes positioning-manual.png (as started, the emitter placed on the pad),
// positioning-rotate-xy-eax3.png (EAX 3 with two environments, the emitter orbiting),
// positioning-exclusion.png (EAX 3 with exclusion on), positioning-headphones.png (the same with
// headphone rendering), positioning-idle.png (stopped),
// positioning-about.png and positioning-open-wave.png (the Open Sound dialog with the default
// wave selected, then cancelled). The window runs on the real sound devices (OpenAL Soft's null
// output is enough) and plays loop1.wav from the current directory or the installed copy; it logs
// into the current directory, as the program does.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/log.h"
#include "platform/ui/qt_user_interface.h"
#include "positioning/wave/default_wave.h"
#include "positioning/window/positioning_window.h"
#include "tools/render_support.h"

namespace {

namespace positioning = kalvona::positioning;

bool Save(const QPixmap& picture, const QDir& output, const char* name) {
    return kalvona::tools::SavePicture(picture, output, name, "kalvona_render_positioning");
}

// Draws `frames` frames from `phase` on, as the program's loop does, and shows the last.
void Run(positioning::PositioningWindow& window, float& phase, int frames) {
    for (int i = 0; i < frames; ++i) {
        if (window.Frame(phase)) phase += positioning::kPhaseStep;
    }
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    kalvona::tools::PreferHeadless();
    QApplication application(argc, argv);
    const std::optional<QDir> folder =
        kalvona::tools::OutputFolder(argc, argv, "kalvona_render_positioning");
    if (!folder) return 2;
    const QDir& output = *folder;
    kalvona::SetLogFileName(kalvona::kPositioningLogFile);
    kalvona::DeleteLog();
    // Settings of its own in the scratch folder: the headphone switch below stores its state.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir::current().filePath(QStringLiteral("settings")));

    // The environment pop-up answers from this list, one item per click.
    int nextItem = 0;
    const int items[] = {3, 17};  // Room, then City
    positioning::PositioningWindowOptions options;
    options.defaultWave = positioning::DefaultWavePath();
    options.choosePopupItem = [&](QMenu&, QPoint) { return items[nextItem++ % 2]; };
    QWidget* about = nullptr;
    QPixmap aboutPicture;
    options.runAboutBox = [&](QWidget& box) {
        box.show();
        QApplication::processEvents();
        aboutPicture = box.grab();
        about = &box;
    };
    positioning::PositioningWindow window(options);
    if (window.Ended()) return 1;
    QApplication::processEvents();

    bool ok = true;
    float phase = 0.0f;
    positioning::Scene& scene = window.SceneState();
    scene.pad.x = 360;
    scene.pad.y = 120;
    scene.heightFader.value = 70.0f;
    window.MouseMoveAt(560, 540);  // the pointer on the play button
    Run(window, phase, 2);
    ok &= Save(window.grab(), output, "positioning-manual.png");

    window.OnCommand(positioning::kCommandSystemEax3);
    window.ClickAt(551, 55);  // environment 1
    window.ClickAt(551, 80);  // environment 2
    scene.mixFader.value = 65.0f;
    scene.panFader1.value = 40.0f;
    window.OnCommand(positioning::kCommandRotateXY);
    Run(window, phase, 60);
    ok &= Save(window.grab(), output, "positioning-rotate-xy-eax3.png");

    window.OnCommand(positioning::kCommandEnableExclusions);
    window.OnCommand(positioning::kCommandManual);
    scene.pad.x = 250;
    scene.pad.y = 60;
    Run(window, phase, 2);
    ok &= Save(window.grab(), output, "positioning-exclusion.png");

    window.OnCommand(positioning::kCommandHeadphones);
    Run(window, phase, 2);
    ok &= Save(window.grab(), output, "positioning-headphones.png");

    window.OnCommand(positioning::kCommandStop);
    Run(window, phase, 1);
    ok &= Save(window.grab(), output, "positioning-idle.png");

    window.OnCommand(positioning::kCommandAbout);
    if (about != nullptr) ok &= Save(aboutPicture, output, "positioning-about.png");

    // The Open Sound dialog, with the default wave selected so that its panel describes it.
    kalvona::platform::QtUserInterface ui(&window);
    kalvona::platform::InstallUserInterface(&ui);
    bool dialogShown = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        const QFileInfo wave(QString::fromStdString(options.defaultWave));
        dialog->setDirectory(wave.absolutePath());
        dialog->selectFile(wave.absoluteFilePath());
        // The folder is listed in the background; the selection follows once it is.
        QElapsedTimer listing;
        listing.start();
        while (listing.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
        // Made the current item, as a click on it does: the panel follows the current file.
        for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) {
            const QModelIndexList rows = view->selectionModel() != nullptr
                                             ? view->selectionModel()->selectedRows()
                                             : QModelIndexList();
            if (view->isVisible() && !rows.isEmpty()) view->setCurrentIndex(rows.first());
        }
        QApplication::processEvents();
        dialogShown = Save(dialog->grab(), output, "positioning-open-wave.png");
        dialog->reject();
    });
    window.OnCommand(positioning::kCommandOpenSound);
    kalvona::platform::InstallUserInterface(nullptr);
    ok &= dialogShown;
    return ok ? 0 : 1;
}
