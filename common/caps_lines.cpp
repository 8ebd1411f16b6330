/*
 * Turns a capability record into text lines by walking the chosen group's fixed table, in which
 * each field name is paired with a member pointer. The order of a table is the order of its lines.
 */
#include "common/caps_lines.h"

#include <cstdint>
#include <span>

#include "common/format_text.h"

namespace kalvona {
namespace {

using platform::DSCAPS;

// A printed name and the member pointer that reads that field from any DSCAPS.
struct Field {
    const char* name;
    std::uint32_t DSCAPS::*value;
};

// Both ends of the secondary buffers' rate range, lowest first.
constexpr Field kRates[] = {
    {"dwMinSecondarySampleRate", &DSCAPS::dwMinSecondarySampleRate},
    {"dwMaxSecondarySampleRate", &DSCAPS::dwMaxSecondarySampleRate},
};
constexpr Field kFreeBuffers[] = {
    {"dwFreeHw3DAllBuffers", &DSCAPS::dwFreeHw3DAllBuffers},
    {"dwFreeHw3DStaticBuffers", &DSCAPS::dwFreeHw3DStaticBuffers},
    {"dwFreeHw3DStreamingBuffers", &DSCAPS::dwFreeHw3DStreamingBuffers},
    {"dwFreeHwMixingAllBuffers", &DSCAPS::dwFreeHwMixingAllBuffers},
    {"dwFreeHwMixingStaticBuffers", &DSCAPS::dwFreeHwMixingStaticBuffers},
    {"dwFreeHwMixingStreamingBuffers", &DSCAPS::dwFreeHwMixingStreamingBuffers},
};
constexpr Field kMaxBuffers[] = {
    {"dwMaxHwMixingAllBuffers", &DSCAPS::dwMaxHwMixingAllBuffers},
    {"dwMaxHwMixingStaticBuffers", &DSCAPS::dwMaxHwMixingStaticBuffers},
    {"dwMaxHwMixingStreamingBuffers", &DSCAPS::dwMaxHwMixingStreamingBuffers},
    {"dwMaxHw3DAllBuffers", &DSCAPS::dwMaxHw3DAllBuffers},
    {"dwMaxHw3DStaticBuffers", &DSCAPS::dwMaxHw3DStaticBuffers},
    {"dwMaxHw3DStreamingBuffers", &DSCAPS::dwMaxHw3DStreamingBuffers},
};
constexpr Field kMisc[] = {
    {"dwFreeHwMemBytes", &DSCAPS::dwFreeHwMemBytes},
    {"dwTotalHwMemBytes", &DSCAPS::dwTotalHwMemBytes},
    {"dwMaxContigFreeHwMemBytes", &DSCAPS::dwMaxContigFreeHwMemBytes},
    {"dwUnlockTransferRateHwBuffers", &DSCAPS::dwUnlockTransferRateHwBuffers},
    {"dwPlayCpuOverheadSwBuffers", &DSCAPS::dwPlayCpuOverheadSwBuffers},
};

// The switch covers every enumerator; the empty span after it makes any other value give no lines.
std::span<const Field> FieldsOf(CapsGroup group) {
    switch (group) {
        case CapsGroup::Rates:
            return kRates;
        case CapsGroup::FreeBuffers:
            return kFreeBuffers;
        case CapsGroup::MaxBuffers:
            return kMaxBuffers;
        case CapsGroup::Misc:
            return kMisc;
    }
    return {};
}

}  // namespace

std::vector<std::string> CapsLines(const DSCAPS& caps, CapsGroup group) {
    std::vector<std::string> lines;
    // One line per field, in table order; because of the cast, a value of 4294967295 prints as -1.
    for (const Field& field : FieldsOf(group)) {
        // As a signed number, as the lines have always shown it.
        lines.push_back(FormatText("  %s %d \n", field.name, static_cast<int>(caps.*field.value)));
    }
    // Empty when the group has no table.
    return lines;
}

}  // namespace kalvona
