/*
 * Picks the folder a window program writes into. ChooseWindowOutputFolder keeps the current
 * directory unless it resolves to home or refuses a probe file from CanCreateFilesIn; otherwise it
 * makes the documents subfolder and checks it can be entered. On failure, error is set and path
 * stays the current directory. DisplayFolder shortens paths under home with a tilde.
 */
#include "platform/ui/output_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kalvona::platform {
namespace {

// A path that does not exist has no canonical form, so the cleaned text is compared instead.
QString Canonical(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

}  // namespace

bool CanCreateFilesIn(const std::string& directory) {
    QTemporaryFile probe(QString::fromStdString(directory) + "/.kalvona-probe-XXXXXX");
    return probe.open();  // removed again when `probe` goes
}

OutputFolder ChooseWindowOutputFolder() {
    OutputFolder folder;
    const QString current = QDir::currentPath();
    folder.path = current.toStdString();
    const QString home = QDir::homePath();
    const bool atHome = !home.isEmpty() && Canonical(current) == Canonical(home);
    if (!atHome && CanCreateFilesIn(folder.path)) return folder;

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        folder.error = "the system names no documents folder";
        return folder;
    }
    const QString target = QDir(documents).filePath(kDocumentsSubfolder);
    if (!QDir().mkpath(target)) {
        folder.error = "cannot make " + target.toStdString();
        return folder;
    }
    // The folder must be one the program can enter, as every file named in it is reached
    // through it.
    const QFileInfo made(target);
    if (!made.isDir() || !made.isExecutable()) {
        folder.error = "cannot change into " + target.toStdString();
        return folder;
    }
    folder.path = Canonical(target).toStdString();
    folder.moved = true;
    return folder;
}

std::string DisplayFolder(const std::string& path) {
    const QString home = QDir::homePath();
    const QString text = QString::fromStdString(path);
    // Requiring home + "/" keeps /home/u from matching /home/u2, and a home of "/" would turn
    // every absolute path into "~".
    if (!home.isEmpty() && home != "/" && text.startsWith(home + "/"))
        return ("~" + text.mid(home.size())).toStdString();
    return path;
}

}  // namespace kalvona::platform
