#include "positioning/wave/wave_info_panel.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "common/wave_file.h"
#include "positioning/wave/wave_info.h"
#include "positioning/wave/wave_playability.h"

namespace kalvona::positioning {
namespace {

// The samples of an opened wave file, read on the preview's worker as they are played.
class WaveFileSource final : public platform::PreviewSource {
  public:
    explicit WaveFileSource(std::unique_ptr<WaveFile> file)
        : file_(std::move(file)), remaining_(file_->AvailableDataBytes()) {}

    // WAVE_FORMAT_EXTENSIBLE PCM plays as the plain PCM it holds.
    platform::WAVEFORMATEX Format() const override {
        platform::WAVEFORMATEX format = file_->format;
        format.wFormatTag = file_->SampleFormatTag();
        return format;
    }

    std::size_t Read(std::uint8_t* dest, std::size_t capacity) override {
        // Only bytes the file really holds are asked for, so a short file ends quietly.
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(
            {capacity, remaining_, std::numeric_limits<std::uint32_t>::max()}));
        if (count == 0 || !file_->Read(dest, count)) return 0;
        remaining_ -= count;
        return count;
    }

  private:
    std::unique_ptr<WaveFile> file_;
    std::uint32_t remaining_;
};

// The panel for a selection that did not open as a wave: a wave without a "data" chunk is
// described as far as its format goes; a folder or any other file shows "-". Only a folder may
// be opened (to enter it), and nothing can be previewed.
void DescribeUnopened(const std::string& path, const WaveFile& file,
                      platform::OpenFilePanelView& view) {
    if (file.dataMissing) {
        WaveHeader header;
        header.format = file.format;
        header.sampleTag = file.SampleFormatTag();
        header.hasData = false;
        view.SetLineText(kFormatLine, DescribeWave(file.format, 0, file.SampleFormatTag()).format);
        view.SetLineText(kLengthLine, kNoWaveText);
        view.SetLineText(kNoteLine, UnplayableReason(header));
        view.SetLinesEnabled(false);
        view.SetOpenEnabled(false);
    } else {
        view.SetLineText(kFormatLine, kNoWaveText);
        view.SetLineText(kLengthLine, kNoWaveText);
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            view.SetLineText(kNoteLine, kNotAWaveText);
            view.SetOpenEnabled(false);
        }
    }
    view.SetOptionEnabled(false);
}

}  // namespace

void WaveInfoPanel::SelectionChanged(const std::string& path, platform::OpenFilePanelView& view) {
    if (path.empty()) return;
    view.SetLinesEnabled(true);
    view.SetOptionEnabled(true);
    view.SetOpenEnabled(true);
    view.SetLineText(kNoteLine, kNoWaveText);

    // Opened once: described here, and read for the preview while it plays. Quietly: the
    // panel tells what is wrong with a file, never a box over the dialog.
    auto file = std::make_unique<WaveFile>(waveMessages_);
    file->quiet = true;
    if (!file->Open(path)) {
        DescribeUnopened(path, *file, view);
        return;
    }
    const WaveInfoTexts texts = DescribeWave(file->format, file->dataSize, file->SampleFormatTag());
    if (!texts.enabled) view.SetLinesEnabled(false);
    view.SetLineText(kFormatLine, texts.format);
    view.SetLineText(kLengthLine, texts.length);
    // The check loading makes: what the panel accepts, loads.
    const WaveVerdict verdict = JudgeEmitterWave(HeaderOf(*file));
    const std::string& reason = verdict.reason;
    if (!verdict.note.empty()) view.SetLineText(kNoteLine, verdict.note);
    if (!reason.empty()) {
        view.SetLinesEnabled(false);
        view.SetLineText(kNoteLine, reason);
        view.SetOpenEnabled(false);
    }

    if (view.OptionChecked()) {
        preview_.Play(std::make_unique<WaveFileSource>(std::move(file)));
    } else {
        preview_.Stop();
    }
}

bool WaveInfoPanel::Accepts(const std::string& path) {
    WaveHeader header;
    return ReadWaveHeader(path, header) && UnplayableReason(header).empty();
}

void WaveInfoPanel::DialogClosed() {
    preview_.Stop();
}

}  // namespace kalvona::positioning
