// The benchmark's test modes, one row each: everything the plan, the driver, the results, the
// command line and the window need to know of a mode. A new mode is a new BenchMode, a new row
// and its name in the results format; what iterates the rows takes it from there.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "results_format/results_format.h"

namespace kalvona {

// The mode of one test and, for the buffers, their kind.
enum class BenchMode : std::uint32_t {
    Mode2D = 0,
    Mode3DSoftware = 1,  // device report only; the test plan has no step for it
    Mode3DHardware = 2,
    Mode3DEax = 3,
    Mode3DLocHardware = 4,  // a buffer kind of the device report; never a test mode
};

// What a device must offer before a mode can be tested on it (the window disables the mode's
// box, the command line refuses the mode).
enum class ModeNeeds {
    Nothing,
    Hardware3DBuffers,  // more than 2 free hardware 3D buffers
    Eax2,               // EAX 2
};

struct TestModeRow {
    BenchMode mode;
    std::string_view name;   // the TestMode text of its set (results_format)
    int testNumber;          // as the log numbers the test: "Test<n>"
    const char* logWord;     // what the device open logs for it: " use2D", ...
    std::string_view token;  // its word in --modes
    std::string_view label;  // its name in the JSON's settings and the command line's lists
    const char* boxCaption;  // the window's check box text before the buffer counts
    ModeNeeds needs;
    // Its voices are 3D: they are not more than the device's free hardware 3D buffers.
    bool hardware3D;
    // The listener carries EAX; one voice fewer than the device grants in a capacity run.
    bool eax;
};

// In plan order, which is also the order of the sets in a document and of the window's boxes.
inline constexpr std::array<TestModeRow, 3> kTestModeRows{{
    {BenchMode::Mode2D, results_format::kMode2D, 1, " use2D", "2d", "2D", "Test DirectSound 2D ",
     ModeNeeds::Nothing, false, false},
    {BenchMode::Mode3DHardware, results_format::kMode3DHardware, 3, " use3DHW", "3d", "3D hardware",
     "Test DirectSound 3D hardware ", ModeNeeds::Hardware3DBuffers, true, false},
    {BenchMode::Mode3DEax, results_format::kMode3DEax, 4, " useEAX", "eax", "EAX",
     "Test DirectSound 3D EAX 2 ", ModeNeeds::Eax2, true, true},
}};
inline constexpr std::size_t kTestModeCount = kTestModeRows.size();

inline std::span<const TestModeRow> TestModes() {
    return kTestModeRows;
}

// The place of `mode` among the rows; none for a mode that is not a test mode.
constexpr std::optional<std::size_t> TestModeIndex(BenchMode mode) {
    for (std::size_t i = 0; i < kTestModeRows.size(); ++i) {
        if (kTestModeRows[i].mode == mode) return i;
    }
    return std::nullopt;
}

// The empty test runs first in every run and has no mode.
inline constexpr const char* kEmptyTestLogLine = "Test0 - Empty\n";
inline constexpr int kEmptyTestNumber = 0;
inline constexpr const char* kEmptyTestModeName = results_format::kEmptyTestMode.data();

// Which test modes a run takes.
class ModeSelection {
  public:
    static ModeSelection All() {
        ModeSelection all;
        all.on_.set();
        return all;
    }
    static ModeSelection Of(std::initializer_list<BenchMode> modes) {
        ModeSelection selection;
        for (const BenchMode mode : modes) selection.Set(mode);
        return selection;
    }
    bool Has(BenchMode mode) const {
        const std::optional<std::size_t> index = TestModeIndex(mode);
        return index && on_.test(*index);
    }
    // Not a test mode: nothing changes.
    void Set(BenchMode mode, bool on = true) {
        if (const std::optional<std::size_t> index = TestModeIndex(mode)) on_.set(*index, on);
    }
    bool Any() const { return on_.any(); }
    int Count() const { return static_cast<int>(on_.count()); }
    friend bool operator==(const ModeSelection&, const ModeSelection&) = default;

  private:
    std::bitset<kTestModeCount> on_;
};

// Text of the results document's TestMode element; empty for Mode3DLocHardware.
const char* TestModeName(BenchMode mode);

// The word the device open logs for a mode (" use2D", ...); empty for Mode3DLocHardware.
const char* ModeLogWord(BenchMode mode);

// Whether the device's free hardware 3D buffers limit the buffers of `mode`: those of the 3D
// test modes and of the hardware buffer kind, not those of 2D or of software 3D.
bool LimitedByHardware3D(BenchMode mode);

}  // namespace kalvona
