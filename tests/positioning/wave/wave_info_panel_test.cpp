// The Open Sound dialog's information panel: what it shows for each selected file, the
// preview it plays with "Autoplay" ticked, and the panel inside Qt's file dialog.
#include "positioning/wave/wave_info_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/native_file_list.h"
#include "platform/ui/qt_open_file_panel.h"
#include "platform/ui/qt_user_interface.h"
#include "positioning/window/wave_selection.h"
#include "tests/positioning/positioning_fixture.h"
#include "tests/support/wave_bytes.h"

namespace kalvona::test {
namespace {

using positioning::WaveInfoPanel;

// The format line the panel shows for the file StereoWave writes: the tag, the rate, the bits per
// sample and the channel word. Several tests compare panel texts against it.
const char* const kStereoFormat = "PCM, 44100 Hz, 16 bit, Stereo";
// Worked from StereoWave's data: 176400 bytes over 2 channels of 2 bytes each give 44100 frames,
// counted here as samples, and 44100 frames at 44100 Hz read as 1.00 sec.
const char* const kStereoLength = "1.00 sec ( 176400 bytes / 44100 samples )";

// The fixture writes its waves into the fixture's directory, and each helper hands back the
// written file's path for the panel or the dialog to select.
class WaveInfoPanelTest : public PositioningTest {
  protected:
    // QSettings lookups for the user scope in native format now go to a file inside this test's
    // directory. The dialog's stored starting directory is then read and written there, so one run
    // neither sees nor changes another's.
    WaveInfoPanelTest() {
        // The dialog reads the stored directory: from this test's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.File("settings")));
    }

    // One second of 16-bit stereo at 44100 Hz.
    std::string StereoWave() {
        // 176400 zero bytes are exactly one second: 44100 frames times 2 channels times 2 bytes.
        return WriteFile("stereo.wav",
                         WaveBytes(2, 44100, 16, std::vector<std::uint8_t>(176400, 0)));
    }
    // The two trailing arguments are the format tag and the block size, as the unknown-tag and
    // block-of-2 cases below show. Tag 3 with a 4-byte block gives 32-bit float mono, which the
    // panel describes but refuses, and whose length line shows only the byte count.
    std::string FloatWave() {
        return WriteFile("float.wav",
                         WaveBytes(1, 44100, 32, std::vector<std::uint8_t>(1000, 0), 3, 4));
    }
    // The name ends in .wav but the content is plain text, so only the check on the bytes can turn
    // it away.
    std::string TextFile() { return WriteFile("notes.wav", "not a wave at all"); }
};

// One panel and one recording view take a run of selections. Each expected state assumes whatever
// the previous step left, so reordering the steps changes what each one must expect.
TEST_F(WaveInfoPanelTest, EachSelectionDescribesItsFile) {
    WaveInfoPanel panel;
    RecordingPanelView view(panel);
    // A fresh view holds all three lines as "-", the lines and the Autoplay box enabled, the box
    // unticked, and Open enabled.
    EXPECT_EQ(view.state, (PanelState{{"-", "-", "-"}, true, true, false, true}));
    // One view through a run of selections: each starts from what the last one left.
    const struct {
        const char* what;
        std::string path;
        PanelState shown;
    } steps[] = {
        {"float: described, greyed, previewable, not to be opened",
         FloatWave(),
         {{"IEEE_FLOAT, 44100 Hz, 32 bit, Mono", "1000 bytes", "IEEE_FLOAT data is not supported"},
          false,
          true,
          false,
          false}},
        {"not a wave: lines back, nothing to play",
         TextFile(),
         {{"-", "-", "The file is not a wave file"}, true, false, false, false}},
        {"16-bit stereo: everything enabled again",
         StereoWave(),
         {{kStereoFormat, kStereoLength, "-"}, true, true, false, true}},
        {"no path: nothing changes",
         "",
         {{kStereoFormat, kStereoLength, "-"}, true, true, false, true}},
        {"a missing file is not a wave",
         dir_.File("gone.wav"),
         {{"-", "-", "The file is not a wave file"}, true, false, false, false}},
        {"a folder is entered with Open",
         dir_.Path().string(),
         {{"-", "-", "-"}, true, false, false, true}},
    };
    // The path goes to the panel, which writes what it shows into the view's recorded state; the
    // state is then compared in full.
    for (const auto& step : steps) {
        panel.SelectionChanged(step.path, view);
        EXPECT_EQ(view.state, step.shown) << step.what;
    }
    // The box was never ticked during the run, so none of these selections may have started a
    // preview.
    EXPECT_FALSE(panel.Preview().Playing());
}

// The view's recorded check box stands in for the user's Autoplay tick. The panel reads it at each
// selection, so each change to optionChecked takes effect only at the next SelectionChanged.
TEST_F(WaveInfoPanelTest, AutoplayPreviewsTheSelectionUntilTheDialogCloses) {
    WaveInfoPanel panel;
    RecordingPanelView view(panel);
    view.state.optionChecked = true;
    // A tenth of a second plays to its end through the output.
    panel.SelectionChanged(WriteToneWave("short.wav", 4410), view);
    EXPECT_TRUE(panel.Preview().Playing());
    // WaitUntilIdle blocks until the preview has finished. Afterwards exactly one sound has been
    // started and none is playing, so a preview ends by itself once its data runs out.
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
    // With the box unticked, selecting the same playable file stops the running preview and starts
    // none.
    panel.SelectionChanged(stereo, view);
    EXPECT_FALSE(panel.Preview().Playing());
    view.state.optionChecked = true;
    panel.SelectionChanged(stereo, view);
    EXPECT_TRUE(panel.Preview().Playing());
    // Closing the dialog ends the preview whatever the box holds.
    panel.DialogClosed();
    EXPECT_FALSE(panel.Preview().Playing());
}

// OpenSound runs against the recording interface. Two selections are queued for its panel, and
// then a cancelled dialog, so OpenSound returns false and only the panel's recorded states are
// left to check.
TEST_F(WaveInfoPanelTest, OpenSoundShowsThePanelInItsDialog) {
    AddEaxDevice();
    positioning::PositionalDevice& device = MakeDevice();
    ui_.QueuePanelSelections({{StereoWave(), true}, {TextFile(), true}});
    ui_.QueueOpenFileName(std::nullopt);
    EXPECT_FALSE(positioning::OpenSound(device));

    // One dialog was shown, so exactly one panel was recorded. Its caption and line labels are
    // compared as exact strings.
    const std::vector<RecordedPanel> panels = ui_.Panels();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].optionCaption, "Autoplay");
    EXPECT_EQ(panels[0].lineLabels, (std::vector<std::string>{"Format:", "Lenght:", "Note:"}));
    // After each queued selection the recorded state shows the file's lines and the ticked box;
    // Open follows the file's verdict.
    const std::vector<PanelState> shown{
        {{kStereoFormat, kStereoLength, "-"}, true, true, true, true},
        {{"-", "-", "The file is not a wave file"}, true, false, true, false}};
    EXPECT_EQ(panels[0].afterSelections, shown);
}

// Each case names a wave the panel must refuse and the exact note it shows, or an empty reason for
// the one wave it accepts.
TEST_F(WaveInfoPanelTest, EachUnplayableWaveIsRefusedWithItsReason) {
    // Truncating just before the "data" tag leaves a header with a format chunk but no data chunk,
    // which gives the "no data chunk" case.
    std::string noData = WaveBytes(1, 44100, 16, {});
    noData.resize(noData.find("data"));
    // 88200 bytes make one second of 16-bit mono at 44100 Hz.
    const std::vector<std::uint8_t> second(88200, 0);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;  // "" for a wave the emitter plays
    } cases[] = {
        {"16-bit mono", WaveBytes(1, 44100, 16, second), ""},
        {"8-bit", WaveBytes(1, 44100, 8, second), "8-bit data is not supported"},
        {"24-bit", WaveBytes(2, 44100, 24, second), "24-bit data is not supported"},
        {"32-bit PCM", WaveBytes(1, 44100, 32, second), "32-bit data is not supported"},
        {"IMA ADPCM", WaveBytes(1, 44100, 4, second, 0x11, 512),
         "IMA_ADPCM/DVI_ADPCM data is not supported"},
        {"unknown tag", WaveBytes(1, 44100, 16, second, 0x1234), "Format 0x1234 is not supported"},
        {"no data chunk", noData, "The file has no data chunk"},
        {"no rate", WaveBytes(1, 0, 16, second), "A rate of 0 Hz is not supported"},
        {"empty data chunk", WaveBytes(1, 44100, 16, {}), "The data chunk holds no sound"},
    };
    // Every case rewrites the same case.wav and gets a fresh panel and view, so no case inherits
    // state from the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("case.wav", c.bytes);
        WaveInfoPanel panel;
        RecordingPanelView view(panel);
        panel.SelectionChanged(path, view);
        // An empty reason marks the playable case: its note must be "-", and the lines, Open and
        // Accepts must all say yes. For a refused wave all of them must say no.
        const bool playable = std::string(c.reason).empty();
        // kNoteLine indexes the third line, the one that carries the reason.
        EXPECT_EQ(view.state.lineTexts[positioning::kNoteLine], playable ? "-" : c.reason);
        EXPECT_EQ(view.state.linesEnabled, playable);
        EXPECT_EQ(view.state.openEnabled, playable);
        EXPECT_EQ(panel.Accepts(path), playable);
    }
    // Selecting a file never puts a box over the dialog.
    EXPECT_TRUE(ui_.Messages().empty());
}

// The panel's widgets inside `dialog`: its check box and its labels, top to bottom.
struct PanelWidgets {
    // The box is set only when the panel holds exactly one check box. With none or several it
    // stays null, which the tests then assert against.
    QCheckBox* option = nullptr;
    QList<QLabel*> labels;

    // Both searches are recursive, so they find the widgets wherever the panel nests them.
    explicit PanelWidgets(QWidget* panel) {
        const QList<QCheckBox*> boxes = panel->findChildren<QCheckBox*>();
        if (boxes.size() == 1) option = boxes.front();
        // The labels include the captions as well as the values, so the six texts alternate
        // caption and value: "Format:", its value, and so on.
        labels = panel->findChildren<QLabel*>();
    }
    // Texts come back in the same order as labels, which is the order the expected lists in the
    // tests assume.
    QStringList Texts() const {
        QStringList texts;
        for (const QLabel* label : labels) texts << label->text();
        return texts;
    }
    // Enabled uses the same order as Texts, so index i of each refers to the same label.
    std::vector<bool> Enabled() const {
        std::vector<bool> enabled;
        for (const QLabel* label : labels) enabled.push_back(label->isEnabled());
        return enabled;
    }
};

// The whole file is read in binary form, so a wave can be copied byte for byte under another name.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 16-bit wave in WAVE_FORMAT_EXTENSIBLE: a 40-byte "fmt " chunk whose SubFormat GUID
// carries `subTag` (1 PCM, 3 IEEE float), followed by `data`.
std::string ExtensibleWaveBytes(std::uint16_t channels, std::uint16_t bits, std::uint16_t subTag,
                                const std::vector<std::uint8_t>& data) {
    // The block is channels times bytes per sample: 2 channels of 16 bits give 4, and 1 channel of
    // 32 bits also gives 4.
    const auto block = static_cast<std::uint16_t>(channels * (bits / 8u));
    // Tag 0xFFFE marks the extensible layout. cbSize 22 counts the extension: 2 bytes of valid
    // bits, a 4-byte channel mask and the 16-byte SubFormat GUID, which together with the base
    // fields make the 40-byte chunk. The mask is 0x4 (front centre) for mono and 0x3 (front left
    // and right) otherwise.
    const std::string format =
        test::FormatBlock(0xFFFE, channels, 44100, bits, block) + test::Le16(22) +  // cbSize
        test::Le16(bits) +                                              // valid bits per sample
        test::Le32(channels == 1 ? 0x4 : 0x3) +                         // channel mask
        test::Le32(subTag) + test::Le16(0x0000) + test::Le16(0x0010) +  // SubFormat
        std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71",
                    8);  // {000000tt-0000-0010-8000-00AA00389B71}
    return test::Riff(
        test::Chunk("fmt ", format) +
            test::Chunk("data", std::string(data.begin(), data.end()), std::nullopt, false),
        std::nullopt, false);
}

// For each case the panel's lines and verdict are checked, and then the same file is loaded into a
// playing device. The panel and loading must agree, and a refusal by loading must raise exactly
// one message box with the given text.
TEST_F(WaveInfoPanelTest, ThePanelJudgesByTheCheckLoadingMakes) {
    AddEaxDevice();
    positioning::PositionalDevice& device = OpenPlaying(positioning::RenderMode::Software3D);
    const std::vector<std::uint8_t> second(176400, 0);
    // The header still claims 88200 data bytes, but the file keeps only the 4-byte tag, the 4-byte
    // size and 1000 bytes of data, hence "1000 of 88200 bytes in the file".
    std::string cut = WaveBytes(1, 44100, 16, std::vector<std::uint8_t>(88200, 0));
    cut.resize(cut.find("data") + 8 + 1000);
    // 300,000,000 data bytes, as a sparse file: what loading refuses before it allocates.
    std::string huge = WaveBytes(1, 44100, 16, {});
    const std::size_t sizeAt = huge.find("data") + 4;
    // The value is stored in little-endian order, one byte at a time, as RIFF sizes are.
    const auto putSize = [&huge](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The data chunk's size field comes right after its "data" tag. The RIFF size at offset 4
    // counts everything after its own 8 bytes, so it is the written length minus 8 plus the
    // 300000000 claimed bytes.
    putSize(sizeAt, 300000000u);
    putSize(4, static_cast<std::uint32_t>(huge.size() - 8 + 300000000u));
    const struct {
        const char* what;
        std::string bytes;
        // 0 keeps the file as written. Any other value sets the file's final size.
        std::uintmax_t fileSize;  // 0: as written
        const char* format;
        const char* length;
        const char* note;  // the note line: the reason of a refusal, or "-"
        bool playable;
        const char* loadBox;  // the box loading shows for a refused wave
    } cases[] = {
        {"16-bit PCM in WAVE_FORMAT_EXTENSIBLE", ExtensibleWaveBytes(2, 16, 1, second), 0,
         kStereoFormat, kStereoLength, "-", true, ""},
        {"float in WAVE_FORMAT_EXTENSIBLE", ExtensibleWaveBytes(1, 32, 3, second), 0,
         "IEEE_FLOAT, 44100 Hz, 32 bit, Mono", "176400 bytes", "IEEE_FLOAT data is not supported",
         false, "Sorry, compressed files are not supported."},
        {"cut inside its data", cut, 0, "PCM, 44100 Hz, 16 bit, Mono",
         "1.00 sec ( 88200 bytes / 44100 samples )",
         "data chunk cut short: 1000 of 88200 bytes in the file", false,
         "Bad Format in Wave file!\ndata chunk cut short: 1000 of 88200 bytes in the file"},
        {"more data than a sound buffer holds", huge, huge.size() + 300000000u,
         "PCM, 44100 Hz, 16 bit, Mono", "3401.36 sec ( 300000000 bytes / 150000000 samples )",
         "data chunk of 300000000 bytes, more than a sound buffer holds (268435455 bytes)", false,
         "Bad Format in Wave file!\ndata chunk of 300000000 bytes, more than a sound buffer "
         "holds (268435455 bytes)"},
        {"three channels: the first two mixed", WaveBytes(3, 44100, 16, second), 0,
         "PCM, 44100 Hz, 16 bit, 3 channels", "0.67 sec ( 176400 bytes / 29400 samples )",
         "The first 2 of 3 channels are mixed", true, ""},
        {"six channels", WaveBytes(6, 44100, 16, second), 0, "PCM, 44100 Hz, 16 bit, 6 channels",
         "0.33 sec ( 176400 bytes / 14700 samples )", "The first 2 of 6 channels are mixed", true,
         ""},
        {"a stereo block of 2: frames whose samples lie in the data",
         WaveBytes(2, 44100, 16, second, 1, 2), 0, kStereoFormat,
         "2.00 sec ( 176400 bytes / 88200 samples )", "-", true, ""},
        {"12-bit samples in 16-bit words", WaveBytes(1, 44100, 12, second, 1, 2), 0,
         "PCM, 44100 Hz, 12 bit, Mono", "2.00 sec ( 176400 bytes / 88200 samples )", "-", true, ""},
    };
    // Length lines are worked out from the block size. Three channels give 176400 / 6 = 29400
    // frames, 0.67 sec. A stereo block of 2 gives 176400 / 2 = 88200 frames, 2.00 sec. The huge
    // case gives 300000000 / 2 = 150000000 frames, 3401.36 sec.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteFile("case.wav", c.bytes);
        // resize_file grows the file with zero bytes up to the size the header claims, so the test
        // never writes 300000000 bytes itself.
        if (c.fileSize != 0) std::filesystem::resize_file(path, c.fileSize);
        WaveInfoPanel panel;
        RecordingPanelView view(panel);
        panel.SelectionChanged(path, view);
        const bool playable = c.playable;
        EXPECT_EQ(view.state.lineTexts[positioning::kFormatLine], c.format);
        EXPECT_EQ(view.state.lineTexts[positioning::kLengthLine], c.length);
        EXPECT_EQ(view.state.lineTexts[positioning::kNoteLine], c.note);
        EXPECT_EQ(view.state.openEnabled, playable);
        EXPECT_EQ(panel.Accepts(path), playable);

        // What the panel accepts loads; what it refuses, loading refuses too.
        const std::size_t boxes = ui_.Messages().size();
        // LoadEmitterFromFile reports success exactly when the panel called the wave playable.
        EXPECT_EQ(device.LoadEmitterFromFile(0, path), playable);
        if (!playable) {
            ASSERT_EQ(ui_.Messages().size(), boxes + 1);
            EXPECT_EQ(ui_.Messages().back().text, c.loadBox);
        }
    }
}

// A name typed into the dialog's field must update the panel just as a selection does, including a
// name whose bytes are not UTF-8.
TEST_F(WaveInfoPanelTest, ATypedNameIsDescribedAsASelectionIs) {
    const std::string eightBit =
        WriteFile("eight.wav", WaveBytes(1, 44100, 8, std::vector<std::uint8_t>(4410, 128)));
    // StereoWave is called only for its file, which the Latin-1 copy below and the typed name both
    // use.
    StereoWave();
    // A name that is not UTF-8 (Latin-1 "é"): typed as the dialog shows it, it names the file.
    const std::string latin1 = WriteFile("caf\xE9.wav", ReadFileBytes(dir_.File("stereo.wav")));
    WaveInfoPanel panel;
    platform::OpenFileRequest request;
    request.initialDirectory = dir_.Path().string();
    request.panel = &panel;
    QStringList afterTyping;
    QStringList afterLatin1;
    bool openAfterTyping = false;
    // A zero timer fires only once the event loop is running, that is inside the modal dialog that
    // GetOpenFileName opens, so the lambda can drive the dialog while the call below still blocks.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Whatever modal widget is showing is closed, so GetOpenFileName returns and the test
        // fails instead of hanging.
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog is showing";
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        auto* widget = dialog->findChild<QWidget*>(platform::kOpenFilePanelObjectName);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (widget == nullptr || name == nullptr) {
            ADD_FAILURE() << "no panel or no name field";
            dialog->reject();
            return;
        }
        const PanelWidgets panelWidgets(widget);
        // The refused 8-bit wave is selected first, so the typed name has to bring the good
        // description back and re-enable Open.
        dialog->selectFile(QString::fromStdString(eightBit));
        QApplication::processEvents();
        // The user types the name of a good wave over the refused selection.
        name->setText(QStringLiteral("stereo.wav"));
        // QLineEdit::setText does not emit textEdited, which only user edits raise, so the signal
        // is emitted by hand as typing would.
        Q_EMIT name->textEdited(name->text());
        QApplication::processEvents();
        afterTyping = panelWidgets.Texts();
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        openAfterTyping =
            buttons != nullptr && buttons->button(QDialogButtonBox::Open)->isEnabled();
        // Typing the readable form "café.wav" must lead to the Latin-1-named file. Its panel texts
        // must equal those of stereo.wav, whose bytes it copies.
        name->setText(QString::fromUtf8("caf\u00E9.wav"));
        Q_EMIT name->textEdited(name->text());
        QApplication::processEvents();
        afterLatin1 = panelWidgets.Texts();
        // Accepting after the last typed name makes the dialog return the Latin-1 path.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    platform::QtUserInterface ui;
    EXPECT_EQ(ui.GetOpenFileName(request), std::optional(latin1));
    EXPECT_EQ(afterTyping,
              (QStringList{"Format:", kStereoFormat, "Lenght:", kStereoLength, "Note:", "-"}));
    EXPECT_TRUE(openAfterTyping);
    EXPECT_EQ(afterLatin1, afterTyping);
}

// The dialog lists file names by their bytes. Two names that read alike stay separate rows, and
// picking the Latin-1 one opens that file, not its refused UTF-8 twin.
TEST_F(WaveInfoPanelTest, TheListShowsAndOpensNamesThatAreNotUtf8) {
    const std::string latin1 = WriteFile("caf\xE9.wav", ReadFileBytes(StereoWave()));
    // Its UTF-8 twin reads the same, "café.wav", but is another file (8-bit, refused).
    WriteFile("caf\xC3\xA9.wav", WaveBytes(1, 44100, 8, std::vector<std::uint8_t>(4410, 128)));
    // stereo.wav is removed after being copied, so the *.wav list holds exactly the twins and
    // plain.wav.
    WriteFile("plain.wav", ReadFileBytes(dir_.File("stereo.wav")));
    WriteFile("notes.txt", "not listed: the filter is *.wav");
    std::filesystem::remove(dir_.File("stereo.wav"));
    WaveInfoPanel panel;
    platform::OpenFileRequest request;
    request.title = "Open wave file";
    request.filter = "Wave files [*.wav]|*.wav";
    request.initialDirectory = dir_.Path().string();
    request.panel = &panel;
    std::vector<std::string> listed;
    QStringList shownAfterPick;
    bool openEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog's detail view must use a NativeFileListModel, whose entries carry each name's
        // raw bytes.
        auto* view = dialog == nullptr
                         ? nullptr
                         : dialog->findChild<QTreeView*>(platform::kNativeDetailViewObjectName);
        auto* model = view == nullptr
                          ? nullptr
                          : dynamic_cast<const platform::NativeFileListModel*>(view->model());
        if (model == nullptr || !view->isVisible()) {
            ADD_FAILURE() << "no dialog showing the list of names as bytes";
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        int latin1Row = -1;
        // Every row's bytes are collected in list order; the Latin-1 row is remembered for
        // picking.
        for (int row = 0; row < model->rowCount(); ++row) {
            const platform::NativeFileEntry* entry = model->Entry(model->index(row, 0));
            listed.push_back(entry->bytes);
            if (entry->bytes == "caf\xE9.wav") latin1Row = row;
        }
        // Without that row the dialog is rejected, so GetOpenFileName returns nothing and the
        // expectation below fails.
        if (latin1Row < 0) {
            dialog->reject();
            return;
        }
        // As a click on the row would.
        view->selectionModel()->setCurrentIndex(
            model->index(latin1Row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        shownAfterPick =
            PanelWidgets(dialog->findChild<QWidget*>(platform::kOpenFilePanelObjectName)).Texts();
        QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        openEnabled = open->isEnabled();
        // If the click did not close the dialog, it is rejected so that the blocking call returns.
        open->click();
        if (dialog->isVisible()) dialog->reject();
    });
    platform::QtUserInterface ui;
    EXPECT_EQ(ui.GetOpenFileName(request), std::optional(latin1));
    // Sorted by readable name; the bytes tell the twins apart.
    EXPECT_EQ(listed, (std::vector<std::string>{"caf\xC3\xA9.wav", "caf\xE9.wav", "plain.wav"}));
    EXPECT_EQ(shownAfterPick,
              (QStringList{"Format:", kStereoFormat, "Lenght:", kStereoLength, "Note:", "-"}));
    EXPECT_TRUE(openEnabled);
}

// After clicks, key presses or typing, the name field must hold only the highlighted file's name,
// exactly one row must be highlighted, and Open must load that file.
TEST_F(WaveInfoPanelTest, TheNameFieldHoldsTheHighlightedFileAloneAndOpenLoadsIt) {
    const std::string wave = ReadFileBytes(StereoWave());
    std::filesystem::remove(dir_.File("stereo.wav"));
    // Listed by readable name: "café.wav", "tone440-copy.wav", "tone440.wav".
    const std::string tone = WriteFile("tone440.wav", wave);
    WriteFile("tone440-copy.wav", wave);
    const std::string latin1 = WriteFile("caf\xE9.wav", wave);
    using Action = std::function<void(QTreeView&, QLineEdit&)>;
    // The row is found by its exact displayed text; the assertion stops the action unless exactly
    // one row matches.
    const auto click = [](const char* shown) -> Action {
        return [shown](QTreeView& view, QLineEdit&) {
            const QModelIndexList rows =
                view.model()->match(view.model()->index(0, 0), Qt::DisplayRole,
                                    QString::fromUtf8(shown), 1, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1) << shown;
            // A click gives the list the focus, away from the name field.
            view.setFocus();
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              view.visualRect(rows.front()).center());
        };
    };
    // In readable order "tone440-copy.wav" sorts before "tone440.wav", because '-' comes before
    // '.', so Down from the copy lands on tone440.wav.
    const Action down = [](QTreeView& view, QLineEdit&) { QTest::keyClick(&view, Qt::Key_Down); };
    // selectAll makes the typed name replace the field's text rather than add to it.
    const Action type = [](QTreeView&, QLineEdit& name) {
        name.setFocus();
        name.selectAll();
        QTest::keyClicks(&name, QStringLiteral("tone440.wav"));
    };
    const struct {
        const char* what;
        std::vector<Action> actions;
        QString field;
        std::string opened;
    } cases[] = {
        {"one click", {click("tone440.wav")}, "tone440.wav", tone},
        {"a second click", {click("tone440-copy.wav"), click("tone440.wav")}, "tone440.wav", tone},
        {"the keyboard moves on", {click("tone440-copy.wav"), down}, "tone440.wav", tone},
        {"a typed name", {click("tone440-copy.wav"), type}, "tone440.wav", tone},
        {"a name that is not UTF-8",
         {click("tone440.wav"), click("caf\u00E9.wav")},
         QString::fromUtf8("caf\u00E9.wav"),
         latin1},
    };
    // Each case runs its own dialog with a fresh panel. The lambda drives it, reads the field and
    // the highlighted rows, then clicks Open.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveInfoPanel panel;
        platform::OpenFileRequest request;
        request.filter = "Wave files [*.wav]|*.wav";
        request.initialDirectory = dir_.Path().string();
        request.panel = &panel;
        QString field;
        QStringList highlighted;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            auto* view = dialog == nullptr
                             ? nullptr
                             : dialog->findChild<QTreeView*>(platform::kNativeDetailViewObjectName);
            auto* name = dialog == nullptr
                             ? nullptr
                             : dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (view == nullptr || name == nullptr) {
                ADD_FAILURE() << "no dialog with the list of our own";
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            // Events are processed after each action, so each one sees the dialog as the previous
            // one left it.
            for (const Action& action : c.actions) {
                action(*view, *name);
                QApplication::processEvents();
            }
            field = name->text();
            for (const QModelIndex& row : view->selectionModel()->selectedRows())
                highlighted << row.data().toString();
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
            // Rejecting a dialog that is still showing lets GetOpenFileName return even if Open
            // did nothing.
            if (dialog->isVisible()) dialog->reject();
        });
        platform::QtUserInterface ui;
        EXPECT_EQ(ui.GetOpenFileName(request), std::optional(c.opened));
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(highlighted, QStringList{c.field});
    }
}

// With the 8-bit wave selected, Open must be greyed, and even a direct accept must leave the
// dialog open and return nothing.
TEST_F(WaveInfoPanelTest, TheQtDialogDoesNotOpenARefusedWave) {
    const std::string eightBit =
        WriteFile("eight.wav", WaveBytes(1, 44100, 8, std::vector<std::uint8_t>(4410, 128)));
    WaveInfoPanel panel;
    platform::OpenFileRequest request;
    request.initialDirectory = dir_.Path().string();
    request.panel = &panel;
    bool stayedOpen = false;
    bool openGreyed = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no file dialog is showing";
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            return;
        }
        dialog->selectFile(QString::fromStdString(eightBit));
        QApplication::processEvents();
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        openGreyed = buttons != nullptr && !buttons->button(QDialogButtonBox::Open)->isEnabled();
        // accept is invoked directly, skipping the greyed button. stayedOpen records that the
        // dialog kept showing, and reject then ends it.
        QMetaObject::invokeMethod(dialog, "accept");
        stayedOpen = dialog->isVisible();
        dialog->reject();
    });
    platform::QtUserInterface ui;
    EXPECT_EQ(ui.GetOpenFileName(request), std::nullopt);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(openGreyed);
}

// A dialog forced to Qt's own widgets takes the panel into its layout. The checks then drive the
// panel with currentChanged, the signal a highlight sends.
TEST_F(WaveInfoPanelTest, QtShowsThePanelUnderTheFileList) {
    WaveInfoPanel panel;
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QWidget* widget = platform::AttachOpenFilePanel(dialog, panel);
    ASSERT_NE(dialog.layout(), nullptr);
    EXPECT_GE(dialog.layout()->indexOf(widget), 0);

    const PanelWidgets panelWidgets(widget);
    ASSERT_NE(panelWidgets.option, nullptr);
    EXPECT_EQ(panelWidgets.option->text(), "Autoplay");
    EXPECT_FALSE(panelWidgets.option->isChecked());
    EXPECT_EQ(panelWidgets.Texts(), (QStringList{"Format:", "-", "Lenght:", "-", "Note:", "-"}));

    Q_EMIT dialog.currentChanged(QString::fromStdString(FloatWave()));
    EXPECT_EQ(panelWidgets.Texts(),
              (QStringList{"Format:", "IEEE_FLOAT, 44100 Hz, 32 bit, Mono", "Lenght:", "1000 bytes",
                           "Note:", "IEEE_FLOAT data is not supported"}));
    // The float wave greys all six labels but leaves Autoplay enabled, because it can still be
    // previewed.
    EXPECT_EQ(panelWidgets.Enabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(panelWidgets.option->isEnabled());

    Q_EMIT dialog.currentChanged(QString::fromStdString(TextFile()));
    EXPECT_EQ(panelWidgets.Texts(), (QStringList{"Format:", "-", "Lenght:", "-",
                                                 "Note:", "The file is not a wave file"}));
    // The text file brings the labels back but disables Autoplay, since there is nothing to play.
    EXPECT_EQ(panelWidgets.Enabled(), std::vector<bool>(6, true));
    EXPECT_FALSE(panelWidgets.option->isEnabled());

    // The box is read at the next selection.
    panelWidgets.option->setEnabled(true);
    panelWidgets.option->click();
    Q_EMIT dialog.currentChanged(QString::fromStdString(StereoWave()));
    EXPECT_EQ(panelWidgets.Texts(),
              (QStringList{"Format:", kStereoFormat, "Lenght:", kStereoLength, "Note:", "-"}));
    EXPECT_TRUE(panel.Preview().Playing());
}

// Whether the dialog is accepted or rejected, GetOpenFileName must end the preview the panel
// started inside it.
TEST_F(WaveInfoPanelTest, TheQtDialogEndsThePreviewWhenItCloses) {
    const std::string stereo = StereoWave();
    for (const bool choose : {true, false}) {
        WaveInfoPanel panel;
        platform::OpenFileRequest request;
        request.title = "Open wave file";
        request.filter = "Wave files [*.wav]|*.wav";
        request.initialDirectory = dir_.Path().string();
        request.panel = &panel;
        bool playedInDialog = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no file dialog is showing";
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                return;
            }
            // The dialog must be the non-native one, or the panel would not be inside it.
            EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
            auto* widget = dialog->findChild<QWidget*>(platform::kOpenFilePanelObjectName);
            if (widget != nullptr) {
                const PanelWidgets panelWidgets(widget);
                // The click ticks Autoplay, so the selection signalled next starts the stereo
                // preview.
                if (panelWidgets.option != nullptr) panelWidgets.option->click();
                Q_EMIT dialog->currentChanged(QString::fromStdString(stereo));
                playedInDialog = panel.Preview().Playing();
            }
            if (choose) {
                dialog->selectFile(QString::fromStdString(stereo));
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        platform::QtUserInterface ui;
        EXPECT_EQ(ui.GetOpenFileName(request), choose ? std::optional(stereo) : std::nullopt);
        EXPECT_TRUE(playedInDialog) << choose;
        // The preview has stopped by the time GetOpenFileName returns, on both paths.
        EXPECT_FALSE(panel.Preview().Playing()) << choose;
    }
}

}  // namespace
}  // namespace kalvona::test
