// kalvona_artwork: draws the suite's pictures into PNG files. The build runs it and embeds what
// it writes; nothing it makes is kept in the repository.
//
//   kalvona_artwork OUTPUT_DIR NAME...
//
// Each NAME is "<group>/<picture>" from the table below and is written to
// OUTPUT_DIR/<group>/<picture>.png. An unknown name is an error (exit 2), so the build's list
// and the table cannot drift apart unnoticed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "resources/artwork/app_icons.h"
#include "resources/artwork/bench_pictures.h"
#include "resources/artwork/positioning_pictures.h"

namespace {

using namespace kalvona::artwork;

struct Picture {
    const char* name;
    std::function<QImage()> draw;
};

const Picture kPictures[] = {
    // KalvonaCpuBench's resources (":/bitmaps/<number>.png").
    {"bench/701", bench::Background701},
    {"bench/702", bench::LoadScreen702},
    {"bench/703", bench::StartButton703},
    {"bench/704", bench::CheckBoxChecked704},
    {"bench/705", bench::CheckBoxUnchecked705},
    {"bench/706", bench::ReportButton706},
    {"bench/707", bench::CheckBoxDisabled707},
    {"bench/708", bench::AboutButton708},
    {"bench/800", bench::AboutLogo800},
    {"bench/124", bench::Icon124},
    // KalvonaPositioning's resources.
    {"positioning/701", positioning::Background701},
    {"positioning/702", positioning::HeightKnob702},
    {"positioning/703", positioning::PlayButton703},
    {"positioning/704", positioning::StopButton704},
    {"positioning/705", positioning::OcclusionButton705},
    {"positioning/706", positioning::ObstructionButton706},
    {"positioning/707", positioning::ManualButton707},
    {"positioning/708", positioning::RotateXYButton708},
    {"positioning/709", positioning::RotateZButton709},
    {"positioning/710", positioning::RotateXYZButton710},
    {"positioning/711", positioning::RightKnob711},
    {"positioning/712", positioning::ExclusionButton712},
    {"positioning/713", positioning::EnvironmentButton713},
    {"positioning/714", positioning::LeftKnob714},
    {"positioning/800", positioning::AboutLogo800},
    {"positioning/124", positioning::Icon124},
    // The desktop entries' icons.
    {"icons/kalvona-cpubench-48", [] { return icons::CpuBenchIcon(48); }},
    {"icons/kalvona-cpubench-256", [] { return icons::CpuBenchIcon(256); }},
    {"icons/kalvona-analyzer-48", [] { return icons::AnalyzerIcon(48); }},
    {"icons/kalvona-analyzer-256", [] { return icons::AnalyzerIcon(256); }},
    {"icons/kalvona-positioning-48", [] { return icons::PositioningIcon(48); }},
    {"icons/kalvona-positioning-256", [] { return icons::PositioningIcon(256); }},
};

const Picture* Find(const QString& name) {
    for (const Picture& picture : kPictures) {
        if (name == QLatin1String(picture.name)) return &picture;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; no display is needed to draw into pictures.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Usage: kalvona_artwork OUTPUT_DIR NAME...\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        const Picture* picture = Find(name);
        if (picture == nullptr) {
            std::fprintf(stderr, "kalvona_artwork: no picture named '%s'\n", argv[i]);
            return 2;
        }
        const QString path = output.filePath(name + QStringLiteral(".png"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!picture->draw().save(path, "PNG")) {
            std::fprintf(stderr, "kalvona_artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
