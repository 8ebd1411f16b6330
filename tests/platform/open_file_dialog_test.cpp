/*
 * Tests the open-file side of the user interface. It checks how pipe-separated filters become Qt
 * filter strings, that installing nullptr brings back the console interface, and the Qt dialogs
 * for one file and for several files. Each dialog test arms a zero-delay timer before the blocking
 * call. That timer fires inside the dialog's modal event loop, reads what the dialog shows, and
 * then chooses or cancels so the call returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <fstream>

#include "platform/ui/qt_user_interface.h"
#include "platform/ui/user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

// Filters come as alternating description and pattern fields split by '|'. Each pair becomes
// "description (patterns)", pairs are joined by ";;", and a ';' between patterns becomes a space,
// so "*.wav;*.wave" turns into "(*.wav *.wave)". An empty filter gives an empty string.
TEST(OpenFileDialogTest, FiltersBecomeQtFilters) {
    const struct {
        const char* filter;
        const char* qt;
    } cases[] = {
        {"XML files|*.xml|all files|*.*", "XML files (*.xml);;all files (*.*)"},
        {"Wave files|*.wav;*.wave", "Wave files (*.wav *.wave)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToQtFileFilter(c.filter).toStdString(), c.qt);
}

TEST(OpenFileDialogTest, TheConsoleChoosesNothing) {
    // Installing nullptr returns the interface that was active and leaves the console one in
    // place, which has no dialog and answers an open request with nullopt. The previous interface
    // is put back so later tests still get the Qt one.
    UserInterface* previous = InstallUserInterface(nullptr);
    EXPECT_EQ(CurrentUserInterface().GetOpenFileName({"Open", "all|*.*", "", ""}), std::nullopt);
    InstallUserInterface(previous);
}

// Answers the next modal file dialog: chooses `path`, or cancels when it is empty. Records
// the dialog's title and filters.
struct DialogAnswer {
    std::string path;
    QString title;
    QStringList filters;

    // Must be called before the blocking GetOpenFileName: the zero-delay timer only runs once an
    // event loop turns, and here that loop is the dialog's own modal loop.
    void Arm() {
        QTimer::singleShot(0, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no file dialog is showing";
                // Any other modal window is closed so that its loop ends and the test fails
                // instead of waiting forever.
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            if (path.empty()) {
                dialog->reject();
            } else {
                dialog->selectFile(QString::fromStdString(path));
                // Invoked by name through the meta-object system so the dialog's accept slot runs
                // as its OK button would, taking the selected file as the answer.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
    }
};

TEST(OpenFileDialogTest, TheQtDialogReturnsTheChosenFile) {
    test::TempDir dir;
    const std::string file = dir.File("results.xml");
    std::ofstream(file) << "<TestResults/>";
    QtUserInterface ui;
    const OpenFileRequest request{"Open Tavrin Results File", "XML files|*.xml|all files|*.*",
                                  dir.Path().string(), "XML"};

    // The second answer is armed only after the first dialog has returned, because each timer
    // answers just the next dialog.
    DialogAnswer chosen{file, {}, {}};
    chosen.Arm();
    EXPECT_EQ(ui.GetOpenFileName(request), file);
    EXPECT_EQ(chosen.title, "Open Tavrin Results File");
    EXPECT_EQ(chosen.filters, (QStringList{"XML files (*.xml)", "all files (*.*)"}));

    DialogAnswer cancelled{"", {}, {}};
    cancelled.Arm();
    EXPECT_EQ(ui.GetOpenFileName(request), std::nullopt);
}

TEST(OpenFileDialogTest, SeveralFilesCanBeChosenAtOnce) {
    test::TempDir dir;
    for (const char* name : {"a.xml", "b.xml"}) std::ofstream(dir.File(name)) << "<TestResults/>";
    QtUserInterface ui;
    const OpenFileRequest request{"Open Tavrin Results File", "XML files|*.xml|all files|*.*",
                                  dir.Path().string(), "XML"};

    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(0, [&mode] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog is showing";
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        mode = dialog->fileMode();
        // What a user types into the name field to choose two files.
        dialog->selectFile(QStringLiteral("\"a.xml\" \"b.xml\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(ui.GetOpenFileNames(request),
              (std::vector<std::string>{dir.File("a.xml"), dir.File("b.xml")}));
    // The mode is read inside the dialog, showing that a request for several files opens it for
    // existing files only.
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);

    // A user interface without a dialog for several files asks for one.
    UserInterface* previous = InstallUserInterface(nullptr);
    EXPECT_TRUE(CurrentUserInterface().GetOpenFileNames(request).empty());
    InstallUserInterface(previous);
}

}  // namespace
}  // namespace kalvona::platform
