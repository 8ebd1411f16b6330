// kalvona_artwork: draws the suite's pictures into PNG files. The build runs it and embeds what
// it writes; nothing it makes is kept in the repository.
//
//   kalvona_artwork OUTPUT_DIR NAME...
//
// Each NAME is "<group>/<picture>" from the table below, or an icon "icons/<entry>-<size>",
// and is written to OUTPUT_DIR/<group>/<picture>.png; "icons/<entry>.svg" is the icon as a
// scalable drawing, written to OUTPUT_DIR/icons/<entry>.svg. An unknown name is an error
// (exit 2; a picture that cannot be written: 1), so the build's list and the table cannot
// drift apart unnoticed.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QSvgGenerator>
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
};

// The desktop entries' icons, by entry name.
struct Icon {
    const char* entry;
    QImage (*draw)(int);
    void (*paint)(QPainter&, int);
};
const Icon kIcons[] = {
    {"kalvona-cpubench", icons::CpuBenchIcon, icons::PaintCpuBenchIcon},
    {"kalvona-analyzer", icons::AnalyzerIcon, icons::PaintAnalyzerIcon},
    {"kalvona-positioning", icons::PositioningIcon, icons::PaintPositioningIcon},
};

const Icon* FindEntry(const QString& entry) {
    for (const Icon& icon : kIcons) {
        if (entry == QLatin1String(icon.entry)) return &icon;
    }
    return nullptr;
}

// "icons/<entry>-<size>": the icon drawn at any size from 16 to 1024 pixels (the icon theme's
// folders ask for 16, 22, 24, 32, 48, 64, 128 and 256).
std::function<QImage()> FindIcon(const QString& name) {
    const QString prefix = QStringLiteral("icons/");
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    if (!name.startsWith(prefix) || dash < 0) return {};
    bool number = false;
    const int size = name.mid(dash + 1).toInt(&number);
    if (!number || size < 16 || size > 1024) return {};
    const Icon* icon = FindEntry(name.mid(prefix.size(), dash - prefix.size()));
    if (icon == nullptr) return {};
    return [draw = icon->draw, size] { return draw(size); };
}

// "icons/<entry>.svg": the icon as a scalable drawing, the same strokes on a 256-unit square.
bool WriteScalableIcon(const QString& name, const QString& path) {
    const QString prefix = QStringLiteral("icons/");
    const QString suffix = QStringLiteral(".svg");
    if (!name.startsWith(prefix) || !name.endsWith(suffix)) return false;
    const Icon* icon =
        FindEntry(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()));
    if (icon == nullptr) return false;
    constexpr int kUnits = 256;
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kUnits, kUnits));
    svg.setViewBox(QRect(0, 0, kUnits, kUnits));
    svg.setTitle(QLatin1String(icon->entry));
    QPainter painter(&svg);
    icon->paint(painter, kUnits);
    return painter.end();
}

std::function<QImage()> Find(const QString& name) {
    for (const Picture& picture : kPictures) {
        if (name == QLatin1String(picture.name)) return picture.draw;
    }
    return FindIcon(name);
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
        if (name.endsWith(QStringLiteral(".svg"))) {
            const QString path = output.filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (!WriteScalableIcon(name, path)) {
                std::fprintf(stderr, "kalvona_artwork: no scalable icon '%s', or cannot write it\n",
                             argv[i]);
                return 2;
            }
            continue;
        }
        const std::function<QImage()> draw = Find(name);
        if (!draw) {
            std::fprintf(stderr, "kalvona_artwork: no picture named '%s'\n", argv[i]);
            return 2;
        }
        const QString path = output.filePath(name + QStringLiteral(".png"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!draw().save(path, "PNG")) {
            std::fprintf(stderr, "kalvona_artwork: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
