// The Open Sound dialog's information panel: what it shows for each selected file, the
// preview it plays with "Autoplay" ticked, and the panel inside Qt's file dialog.
#include "positioning/wave_info_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QSettings>
#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/qt_open_file_panel.h"
#include "platform/ui/qt_user_interface.h"
#include "positioning/wave_selection.h"
#include "tests/positioning/positioning_fixture.h"

namespace kalvona::test {
namespace {

using positioning::WaveInfoPanel;

// Expected format line for the file StereoWave writes: two channels, 44100 Hz, 16 bits.
const char* const kStereoFormat = "PCM, 44100 Hz, 16 bit, Stereo";
// Each frame is 2 channels × 2 bytes = 4 bytes, so 176400 bytes / 4 = 44100 samples, and 44100
// samples at 44100 Hz is 1.00 sec.
const char* const kStereoLength = "1.00 sec ( 176400 bytes / 44100 samples )";

class WaveInfoPanelTest : public PositioningTest {
  protected:
    WaveInfoPanelTest() {
        // The dialog reads the stored directory: from this test's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
    }

    // One second of 16-bit stereo at 44100 Hz.
    std::string StereoWave() {
        // 176400 zero bytes are exactly 2 channels × 2 bytes × 44100 frames, which matches
        // kStereoLength.
        return WriteFile("stereo.wav",
                         WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 0)));
    }
    std::string FloatWave() {
        // A mono 32-bit file with 1000 data bytes, which the panel describes by format and byte
        // count only, with no seconds.
        return WriteFile("float.wav",
                         WaveBytes(1, 44100, 32, std::vector<std::uint8_t>(1000, 0), 3, 4));
    }
    // The name ends in .wav but the contents are text, so the panel has to judge a file by what it
    // holds.
    std::string TextFile() { return WriteFile("notes.wav", "not a wave at all"); }
};

TEST_F(WaveInfoPanelTest, EachSelectionDescribesItsFile) {
    WaveInfoPanel panel;
    RecordingPanelView view(panel);
    // The state fields are the two lines, then whether the lines are enabled, whether the option
    // is enabled, and whether it is ticked; it starts with dashes and everything enabled but
    // unticked.
    EXPECT_EQ(view.state, (PanelState{{"-", "-"}, true, true, false}));
    // One view through a run of selections: each starts from what the last one left.
    const struct {
        const char* what;
        std::string path;
        PanelState shown;
    } steps[] = {
        {"float: described, lines greyed, still playable",
         FloatWave(),
         {{"IEEE_FLOAT, 44100 Hz, 32 bit, Mono", "1000 bytes"}, false, true, false}},
        {"not a wave: lines back, nothing to play", TextFile(), {{"-", "-"}, true, false, false}},
        {"16-bit stereo: everything enabled again",
         StereoWave(),
         {{kStereoFormat, kStereoLength}, true, true, false}},
        {"no path: nothing changes", "", {{kStereoFormat, kStereoLength}, true, true, false}},
        {"a missing file is not a wave", dir_.File("gone.wav"), {{"-", "-"}, true, false, false}},
    };
    for (const auto& step : steps) {
        panel.SelectionChanged(step.path, view);
        EXPECT_EQ(view.state, step.shown) << step.what;
    }
    // The box was never ticked, so no selection started a preview.
    EXPECT_FALSE(panel.Preview().Playing());
}

TEST_F(WaveInfoPanelTest, AutoplayPreviewsTheSelectionUntilTheDialogCloses) {
    WaveInfoPanel panel;
    RecordingPanelView view(panel);
    // The panel reads this recorded tick at each selection, so setting it here is what turns
    // autoplay on.
    view.state.optionChecked = true;
    // A tenth of a second plays to its end through the output.
    panel.SelectionChanged(WriteToneWave("short.wav", 4410), view);
    EXPECT_TRUE(panel.Preview().Playing());
    // WaitUntilIdle blocks until the short sound has ended, so afterwards exactly one sound has
    // started and none is playing.
    panel.Preview().WaitUntilIdle();
    EXPECT_EQ(panel.Preview().SoundsStarted(), 1);
    EXPECT_FALSE(panel.Preview().Playing());

    const std::string stereo = StereoWave();
    panel.SelectionChanged(stereo, view);
    EXPECT_TRUE(panel.Preview().Playing());
    // A file that is not a wave leaves the preview playing.
    panel.SelectionChanged(TextFile(), view);
    EXPECT_TRUE(panel.Preview().Playing());
    // Unticked: the next selection stops it.
    view.state.optionChecked = false;
    panel.SelectionChanged(stereo, view);
    EXPECT_FALSE(panel.Preview().Playing());
    view.state.optionChecked = true;
    panel.SelectionChanged(stereo, view);
    EXPECT_TRUE(panel.Preview().Playing());
    // Closing the dialog stops the preview even though the box is still ticked.
    panel.DialogClosed();
    EXPECT_FALSE(panel.Preview().Playing());
}

TEST_F(WaveInfoPanelTest, OpenSoundShowsThePanelInItsDialog) {
    AddEaxDevice();
    positioning::PositionalDevice& device = MakeDevice();
    // Each queued entry pairs a path with whether the box is ticked when that selection happens.
    ui_.QueuePanelSelections({{StereoWave(), true}, {TextFile(), true}});
    // A null file name acts as a cancelled dialog, so OpenSound returns false.
    ui_.QueueOpenFileName(std::nullopt);
    EXPECT_FALSE(positioning::OpenSound(device));

    const std::vector<RecordedPanel> panels = ui_.Panels();
    // One dialog was shown, so exactly one panel was recorded.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].optionCaption, "Autoplay");
    EXPECT_EQ(panels[0].lineLabels, (std::vector<std::string>{"Format:", "Lenght:"}));
    // afterSelections keeps the panel state after each queued selection, in order, and the last
    // field is true because both selections were queued ticked.
    const std::vector<PanelState> shown{{{kStereoFormat, kStereoLength}, true, true, true},
                                        {{"-", "-"}, true, false, true}};
    EXPECT_EQ(panels[0].afterSelections, shown);
}

// The panel's widgets inside `dialog`: its check box and its labels, top to bottom.
struct PanelWidgets {
    QCheckBox* option = nullptr;
    QList<QLabel*> labels;

    // option stays null unless exactly one check box is found, so the callers' null checks catch
    // both none and several.
    explicit PanelWidgets(QWidget* panel) {
        const QList<QCheckBox*> boxes = panel->findChildren<QCheckBox*>();
        if (boxes.size() == 1) option = boxes.front();
        // Labels come in findChildren order, which the tests expect to alternate caption and
        // value.
        labels = panel->findChildren<QLabel*>();
    }
    QStringList Texts() const {
        QStringList texts;
        for (const QLabel* label : labels) texts << label->text();
        return texts;
    }
    std::vector<bool> Enabled() const {
        std::vector<bool> enabled;
        for (const QLabel* label : labels) enabled.push_back(label->isEnabled());
        return enabled;
    }
};

TEST_F(WaveInfoPanelTest, QtShowsThePanelUnderTheFileList) {
    WaveInfoPanel panel;
    QFileDialog dialog;
    // The panel is attached to the widget dialog's layout, which only a non-native dialog has.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QWidget* widget = platform::AttachOpenFilePanel(dialog, panel);
    ASSERT_NE(dialog.layout(), nullptr);
    // A non-negative index shows the panel widget sits in the dialog's own layout.
    EXPECT_GE(dialog.layout()->indexOf(widget), 0);

    const PanelWidgets panelWidgets(widget);
    ASSERT_NE(panelWidgets.option, nullptr);
    EXPECT_EQ(panelWidgets.option->text(), "Autoplay");
    EXPECT_FALSE(panelWidgets.option->isChecked());
    EXPECT_EQ(panelWidgets.Texts(), (QStringList{"Format:", "-", "Lenght:", "-"}));

    // Emitting currentChanged drives the panel the same way as highlighting a file in the list.
    emit dialog.currentChanged(QString::fromStdString(FloatWave()));
    EXPECT_EQ(panelWidgets.Texts(), (QStringList{"Format:", "IEEE_FLOAT, 44100 Hz, 32 bit, Mono",
                                                 "Lenght:", "1000 bytes"}));
    // For the float file, all four labels are greyed, the captions included.
    EXPECT_EQ(panelWidgets.Enabled(), std::vector<bool>(4, false));
    EXPECT_TRUE(panelWidgets.option->isEnabled());

    emit dialog.currentChanged(QString::fromStdString(TextFile()));
    EXPECT_EQ(panelWidgets.Texts(), (QStringList{"Format:", "-", "Lenght:", "-"}));
    EXPECT_EQ(panelWidgets.Enabled(), std::vector<bool>(4, true));
    // Nothing can be played for a file that is not a wave, so the option is disabled.
    EXPECT_FALSE(panelWidgets.option->isEnabled());

    // The box is read at the next selection.
    panelWidgets.option->setEnabled(true);
    // Clicking only ticks the box, and playback waits for the next selection.
    panelWidgets.option->click();
    emit dialog.currentChanged(QString::fromStdString(StereoWave()));
    EXPECT_EQ(panelWidgets.Texts(),
              (QStringList{"Format:", kStereoFormat, "Lenght:", kStereoLength}));
    EXPECT_TRUE(panel.Preview().Playing());
}

TEST_F(WaveInfoPanelTest, TheQtDialogEndsThePreviewWhenItCloses) {
    const std::string stereo = StereoWave();
    // Each pass uses a new panel; one pass accepts the dialog and the other rejects it.
    for (const bool choose : {true, false}) {
        WaveInfoPanel panel;
        platform::OpenFileRequest request;
        request.title = "Open wave file";
        request.filter = "Wave files [*.wav]|*.wav";
        request.initialDirectory = dir_.Path().string();
        request.panel = &panel;
        bool playedInDialog = false;
        // GetOpenFileName blocks in the modal dialog, so this zero-delay timer runs once that
        // dialog is showing.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no file dialog is showing";
                // Closing any other modal widget lets GetOpenFileName return, so the test fails
                // instead of hanging.
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            // If the panel is not found by its object name, playedInDialog stays false and the
            // check after the dialog fails.
            auto* widget = dialog->findChild<QWidget*>(platform::kOpenFilePanelObjectName);
            if (widget != nullptr) {
                const PanelWidgets panelWidgets(widget);
                if (panelWidgets.option != nullptr) panelWidgets.option->click();
                emit dialog->currentChanged(QString::fromStdString(stereo));
                playedInDialog = panel.Preview().Playing();
            }
            if (choose) {
                dialog->selectFile(QString::fromStdString(stereo));
                // The dialog's accept slot is called by name through Qt's meta-object system.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        platform::QtUserInterface ui;
        // Accepting returns the selected stereo path, and rejecting returns no name.
        EXPECT_EQ(ui.GetOpenFileName(request), choose ? std::optional(stereo) : std::nullopt);
        EXPECT_TRUE(playedInDialog) << choose;
        // On both paths, the preview that played inside the dialog has stopped once the dialog
        // closes.
        EXPECT_FALSE(panel.Preview().Playing()) << choose;
    }
}

}  // namespace
}  // namespace kalvona::test
