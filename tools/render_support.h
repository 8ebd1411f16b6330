// What the window-rendering tools share: the headless set-up, the output folder and saving a
// picture with its path printed.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace kalvona::tools {

// Qt's offscreen platform and OpenAL Soft's null output, unless the environment chose others.
// Called before the QApplication is made.
inline void PreferHeadless() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
}

// The folder named by the only argument, created when missing; nothing (after the usage line)
// when the arguments are not one folder.
inline std::optional<QDir> OutputFolder(int argc, char** argv, const char* program) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s OUTPUT_DIR\n", program);
        return std::nullopt;
    }
    QDir output(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(output.absolutePath());
    return output;
}

// Writes `picture` as output/name in PNG and prints its path; false (told on stderr) when it
// cannot be written.
inline bool SavePicture(const QPixmap& picture, const QDir& output, const char* name,
                        const char* program) {
    const QString path = output.filePath(QString::fromLatin1(name));
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace kalvona::tools
