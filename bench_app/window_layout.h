// Where everything lies in KalvonaCpuBench's window, in client pixels, and the numbers of its
// pictures. The window and the artwork generator (which draws the black fields under the
// controls and the button faces over the background) both read it.
#pragma once

namespace kalvona::bench_app::layout {

struct Box {
    int left;
    int top;
    int width;
    int height;
};

struct Point {
    int x;
    int y;
};

// The window's client area and its back buffer.
inline constexpr int kWindowWidth = 450;
inline constexpr int kWindowHeight = 398;
inline constexpr int kBackWidth = 450;
inline constexpr int kBackHeight = 450;

// Pictures.
inline constexpr int kBackgroundPicture = 701;   // 450 × 448
inline constexpr int kLoadPicture = 702;         // 640 × 480
inline constexpr int kStartPicture = 703;        // 140 × 20
inline constexpr int kCheckedPicture = 704;      // 13 × 13
inline constexpr int kUncheckedPicture = 705;    // 13 × 13
inline constexpr int kReportPicture = 706;       // 45 × 15
inline constexpr int kDisabledPicture = 707;     // 13 × 13
inline constexpr int kAboutButtonPicture = 708;  // 20 × 20
inline constexpr int kAboutPicture = 800;        // 226 × 163
inline constexpr int kIcon = 124;
inline constexpr int kBackgroundWidth = 450;
inline constexpr int kBackgroundHeight = 448;
inline constexpr int kLoadPictureWidth = 640;
inline constexpr int kLoadPictureHeight = 480;
inline constexpr int kAboutWidth = 226;
inline constexpr int kAboutHeight = 163;

// Child controls.
inline constexpr Box kDeviceList{20, 40, 405, 93};
inline constexpr Box kSampleRateField{160, 150, 60, 16};
inline constexpr Box kBufferCountField{160, 180, 60, 16};
inline constexpr Box kTestTimeField{160, 320, 60, 16};

// Bitmap widgets.
inline constexpr Box kReportButton{20, 10, 45, 15};
inline constexpr Box kStartButton{250, 318, 140, 20};
inline constexpr Box kAboutButton{410, 318, 20, 20};
inline constexpr Box kCheckExternalWave{240, 152, 13, 13};
inline constexpr Box kCheckBatch{240, 182, 13, 13};
// The test modes' boxes, one under the other in the order of their rows (test_modes.h).
constexpr Box ModeCheckBox(int row) {
    return {20, 210 + 25 * row, 13, 13};
}

// Texts: the top-left corner of each line's character cell.
inline constexpr Point kDeviceTitle{75, 10};
inline constexpr Point kSampleRateLabel{20, 150};
inline constexpr Point kExternalWaveLabel{260, 152};
inline constexpr Point kBufferCountLabel{20, 180};
inline constexpr Point kBatchLabel{260, 182};
// Each mode box's caption, beside it.
constexpr Point ModeLabel(int row) {
    return {40, 208 + 25 * row};
}
inline constexpr Point kTestTimeLabel{20, 320};
// Under the start button: how long a run takes.
inline constexpr Point kDurationText{250, 345};

// Strips repainted when the device changes: the title and the band of mode check boxes.
inline constexpr Box kTitleStrip{0, 0, 450, 35};
inline constexpr Box kOptionsBand{0, 210, 450, 90};
inline constexpr Box kDurationStrip{240, 340, 210, 25};

}  // namespace kalvona::bench_app::layout
