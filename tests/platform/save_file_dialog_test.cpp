/*
 * Tests the save-file side of the user interface: which initial names are accepted, the console
 * interface's cancellation, and the Qt save dialog. The Qt dialog is offered the initial directory
 * joined with the initial name. A name that fails the check is answered with InvalidFileName
 * before any dialog is made. As in the open-dialog tests, an answer is armed on a zero-delay timer
 * before the blocking call and acts from inside the dialog's modal loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>

#include "platform/ui/qt_user_interface.h"
#include "platform/ui/user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::platform {
namespace {

// A name must fit in 255 bytes and be one plain entry. A slash, an embedded NUL (built with an
// explicit length of 3 so it is not cut short at the NUL), "." and ".." are refused, while an
// empty name is accepted.
TEST(SaveFileDialogTest, AcceptableInitialNames) {
    const struct {
        std::string name;
        bool acceptable;
    } cases[] = {
        {"Sound_ Card_Out.txt", true},
        {"", true},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"a/b.txt", false},
        {std::string("a\0b", 3), false},
        {".", false},
        {"..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAcceptableInitialFileName(c.name), c.acceptable) << c.name;
    }
}

TEST(SaveFileDialogTest, TheConsoleChoosesNothing) {
    UserInterface* previous = InstallUserInterface(nullptr);
    SaveFileRequest request;
    request.title = "Save";
    request.initialFileName = "a.txt";
    // The console interface shows nothing and reports Cancelled with an empty path, not
    // InvalidFileName, since this name is acceptable.
    const SaveFileAnswer answer = CurrentUserInterface().GetSaveFileName(request);
    EXPECT_EQ(answer.outcome, SaveFileAnswer::Outcome::Cancelled);
    EXPECT_EQ(answer.path, "");
    InstallUserInterface(previous);
}

// Answers the next modal file dialog: accepts what it offers, or cancels. Records what it
// showed.
struct SaveDialogAnswer {
    bool accept = true;
    bool shown = false;
    QString title;
    QStringList filters;
    QStringList offered;
    bool saving = false;

    void Arm() {
        QTimer::singleShot(0, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Returning quietly here, rather than failing as the open-dialog answer does, lets a
            // test check that no dialog was shown at all.
            if (dialog == nullptr) return;  // nothing was shown
            shown = true;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            // Read before accepting, the selection is what the dialog offers the user: the initial
            // folder and name together.
            offered = dialog->selectedFiles();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            if (accept) {
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
    }
};

TEST(SaveFileDialogTest, TheQtDialogOffersTheInitialNameAndReturnsTheChoice) {
    test::TempDir dir;
    QtUserInterface ui;
    SaveFileRequest request;
    request.title = "Save Device log";
    request.filter = "Plain text files [*.txt]|*.txt";
    request.initialFileName = "Sound_ Card_Out.txt";
    request.initialDirectory = dir.Path().string();

    SaveDialogAnswer chosen;
    chosen.Arm();
    const SaveFileAnswer answer = ui.GetSaveFileName(request);
    EXPECT_TRUE(chosen.shown);
    EXPECT_TRUE(chosen.saving);
    EXPECT_EQ(chosen.title, "Save Device log");
    // The '|' pair becomes Qt's "description (pattern)"; the bracketed text already in the
    // description is kept as it stands.
    EXPECT_EQ(chosen.filters, QStringList{"Plain text files [*.txt] (*.txt)"});
    const std::string expected = dir.File("Sound_ Card_Out.txt");
    EXPECT_EQ(chosen.offered, QStringList{QString::fromStdString(expected)});
    EXPECT_EQ(answer.outcome, SaveFileAnswer::Outcome::Chosen);
    EXPECT_EQ(answer.path, expected);

    SaveDialogAnswer cancelled;
    cancelled.accept = false;
    cancelled.Arm();
    EXPECT_EQ(ui.GetSaveFileName(request).outcome, SaveFileAnswer::Outcome::Cancelled);
    EXPECT_TRUE(cancelled.shown);
}

TEST(SaveFileDialogTest, AnUnacceptableInitialNameIsRefusedWithoutADialog) {
    QtUserInterface ui;
    SaveFileRequest request;
    request.title = "Save Device log";
    // 252 characters plus ".txt" make 256 bytes, one over the 255-byte limit checked above.
    request.initialFileName = std::string(252, 'x') + ".txt";

    SaveDialogAnswer none;
    none.Arm();
    const SaveFileAnswer answer = ui.GetSaveFileName(request);
    // Without this the armed timer would stay pending and fire in some later event loop, after
    // `none` has gone out of scope.
    QApplication::processEvents();  // lets the armed answer look for a dialog
    EXPECT_EQ(answer.outcome, SaveFileAnswer::Outcome::InvalidFileName);
    EXPECT_FALSE(none.shown);
}

}  // namespace
}  // namespace kalvona::platform
