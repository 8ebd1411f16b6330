// The information panel of the Open Sound dialog: it describes the selected wave file with the
// texts of wave_info.h and, when "Autoplay" is ticked, plays the file in the background until
// another file is selected or the dialog closes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/wave_file.h"
#include "platform/sound/sound_preview.h"
#include "platform/ui/open_file_panel.h"

namespace kalvona::positioning {

inline constexpr const char* kAutoplayCaption = "Autoplay";
inline constexpr const char* kFormatLabel = "Format:";
inline constexpr const char* kLengthLabel = "Lenght:";
inline constexpr const char* kNoteLabel = "Note:";
inline constexpr const char* kNotAWaveText = "The file is not a wave file";
// What the texts show before a selection and for a file that is not a wave.
inline constexpr const char* kNoWaveText = "-";
inline constexpr std::size_t kFormatLine = 0;
inline constexpr std::size_t kLengthLine = 1;
// Why the emitter cannot play the selected file; "-" when it can.
inline constexpr std::size_t kNoteLine = 2;

class WaveInfoPanel final : public platform::OpenFilePanel {
  public:
    // The wave reader's texts (a preview whose file fails to read) go to `waveMessages`.
    explicit WaveInfoPanel(WaveMessages waveMessages = {})
        : waveMessages_(std::move(waveMessages)) {}

    std::string OptionCaption() const override { return kAutoplayCaption; }
    std::vector<std::string> LineLabels() const override {
        return {kFormatLabel, kLengthLabel, kNoteLabel};
    }
    std::string InitialLineText() const override { return kNoWaveText; }

    // Describes the file at `path`. A file that is no wave shows "-" as format and length and
    // cannot be previewed (a preview already playing goes on); a format that is not PCM or has
    // 32 bits per sample is described with its lines greyed. A file the emitter cannot play
    // (UnplayableReason) is greyed, its note says why and Open is greyed; a file without a
    // "data" chunk is described as far as its format goes. Nothing here opens a box. With
    // "Autoplay" ticked a wave starts playing at once in place of the running preview, else
    // the running preview stops.
    void SelectionChanged(const std::string& path, platform::OpenFilePanelView& view) override;
    // Stops the preview.
    void DialogClosed() override;
    // Only waves the emitter can play.
    bool Accepts(const std::string& path) override;

    platform::SoundPreview& Preview() { return preview_; }

  private:
    WaveMessages waveMessages_;
    platform::SoundPreview preview_;
};

}  // namespace kalvona::positioning
