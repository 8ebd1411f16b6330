/*
 * Maps the 4-bit family and model fields (and, for Intel, the brand index) to fixed model names by
 * scanning ordered tables that each end in a catch-all row, so every lookup yields a name.
 * IntelTableName and AmdTableName share one matching rule in Matches. AmdTypePrefix supplies the
 * text written before an AMD model name. The tables are constexpr arrays of string literals, so
 * lookups share no mutable state.
 */
#include "bench/machine/cpu_tables.h"

namespace kalvona::bench {
namespace {

// The micro sign must come out as its two UTF-8 bytes, whatever the build's defaults.
static_assert(sizeof("\u00B5") == 3 && "\u00B5"[0] == '\xC2' && "\u00B5"[1] == '\xB5',
              "narrow string literals must be UTF-8");

// A field value of kAny matches every value. The first row that matches wins, so a row with
// kAny after specific rows of the same family (or model) covers all values not listed above it.
constexpr int kAny = -1;

// One Intel row; any field may be kAny. Example: family 6, model 8 with brand index 2 stops at {6,
// 8, 2}. Brand index 5 falls to the {6, 8, kAny} row. Model 9 passes every model-specific row and
// reaches {6, kAny, kAny}.
struct IntelRow {
    int family;
    int model;
    int brandIndex;
    const char* name;
};

// Specific brand indices come before the kAny row of their model, and each family's kAny row comes
// after all its models. Moving a catch-all up would hide every row below it. The final row catches
// any family that is not listed, such as 7.
constexpr IntelRow kIntelRows[] = {
    {3, kAny, kAny, "Intel i386"},
    {4, 0, kAny, "Intel i486 DX-25/33"},
    {4, 1, kAny, "Intel i486 DX-50"},
    {4, 2, kAny, "Intel i486 SX"},
    {4, 3, kAny, "Intel i486 DX2 w/ i487"},
    {4, 4, kAny, "Intel i486 SL"},
    {4, 5, kAny, "Intel i486 SX2"},
    {4, 7, kAny, "Intel i486 write-back enhanced DX2"},
    {4, 8, kAny, "Intel i486 DX4"},
    {4, 9, kAny, "Intel i486 DX4"},
    {4, kAny, kAny, "Intel i486 (Unknown model)"},
    {5, 0, kAny, "Intel Pentium (P5 A-Step core)"},
    {5, 1, kAny, "Intel Pentium 60/66 (P5 core)"},
    {5, 2, kAny, "Intel Pentium 75-200 (P54C core)"},
    {5, 3, kAny, "Intel Pentium for 486 (P24T overdrive core)"},
    {5, 4, kAny, "Intel Pentium MMX (P55C core)"},
    {5, 8, kAny, "Intel Pentium MMX (P55C core)"},
    {5, 7, kAny, "Intel Pentium (P54C core)"},
    {5, kAny, kAny, "Intel Pentium (Unknown P5-model)"},
    {6, 0, kAny, "Intel Pentium Pro (P6 A-Step core)"},
    {6, 1, kAny, "Intel Pentium Pro (P6 core)"},
    {6, 3, kAny, "Intel Pentium 2 (Model 3 core)"},
    {6, 5, kAny, "Intel Pentium 2/Xeon/Celeron (Model 5 core)"},
    {6, 6, kAny, "Intel Celeron w/ L2 cache"},
    {6, 7, kAny, "Intel Pentium 3/Xeon (ext. L2 cache)"},
    {6, 8, 1, "Intel Celeron w/ L2 cache"},
    {6, 8, 2, "Intel Pentium 3 w/ L2 cache"},
    {6, 8, 3, "Intel Pentium 3 Xeon w/ L2 cache"},
    {6, 8, kAny, "Intel Pentium 3 core (unknown model) w/ L2 cache"},
    {6, 10, 1, "Intel Celeron w/ int L2 cache"},
    {6, 10, 2, "Intel Pentium 3 w/ int L2 cache"},
    {6, 10, 3, "Intel Pentium 3 Xeon w/ int L2 cache"},
    {6, 10, kAny, "Intel Pentium 3 core (unknown) w/ int L2 cache"},
    {6, 11, 3, "Intel Celeron (Tualatin core) w/ int L2 cache"},
    {6, 11, 4, "Intel Pentium 3 (Tualatin core) w/ int L2 cache"},
    {6, 11, 7, "Intel Celeron mobile (Tualatin core) w/ int L2 cache"},
    {6, 11, kAny, "Intel Pentium 3 Tualatin core (unknown) w/ int L2 cache"},
    {6, kAny, kAny, "Intel Pentium Pro (Unknown model)"},
    {15, 0, 8, "Intel Pentium 4 Willamette (A-Step)"},
    {15, 0, kAny, "Intel Pentium 4 Willamette Xeon (A-Step)"},
    {15, 1, 8, "Intel Pentium 4 Willamette"},
    {15, 1, kAny, "Intel Pentium 4 Willamette Xeon"},
    {15, 2, 9, "Intel Pentium 4 Northwood"},
    {15, 2, 10, "Intel Pentium 4 Northwood"},
    {15, 2, kAny, "Intel Pentium 4 Northwood Xeon"},
    {15, kAny, kAny, "Intel Pentium 4 (Unknown model)"},
    {kAny, kAny, kAny, "Intel (Unknown model)"},
};

// An AMD row has no brand index. The processor type is not part of the model text; it comes in
// separately through AmdTypePrefix.
struct AmdRow {
    int family;
    int model;
    const char* name;
};

// Same first-match order as the Intel table. Family 5 model 4 has no row of its own and gets "AMD
// K5 or K6 (Unknown model)". Family 3 reaches the final catch-all.
constexpr AmdRow kAmdRows[] = {
    {4, 3, "AMD 80486 DX2"},
    {4, 7, "AMD 80486 write-back enhanced DX2"},
    {4, 8, "AMD 80486 DX4"},
    {4, 9, "AMD 80486 write-back enhanced DX4"},
    {4, 14, "AMD 5x86"},
    {4, 15, "AMD 5x86 write-back enhanced"},
    {4, kAny, "AMD 80486 or 5x86 (Unknown model)"},
    {5, 0, "AMD K5 SSA5 (PR75, PR90, PR100)"},
    {5, 1, "AMD K5 5k86 (PR120, PR133)"},
    {5, 2, "AMD K5 5k86 (PR166)"},
    {5, 3, "AMD K5 5k86 (PR200)"},
    {5, 6, "AMD K6 (0.30 \u00B5m)"},
    {5, 7, "AMD K6 (0.25 \u00B5m)"},
    {5, 8, "AMD K6-2"},
    {5, 9, "AMD K6-3"},
    {5, 13, "AMD K6-2+ or K6-3+ (0.18 \u00B5m)"},
    {5, kAny, "AMD K5 or K6 (Unknown model)"},
    {6, 1, "AMD Athlon (0.25 \u00B5m)"},
    {6, 2, "AMD Athlon (0.18 \u00B5m)"},
    {6, 3, "AMD Duron (Spitfire core)"},
    {6, 4, "AMD Athlon (Thunderbird core)"},
    {6, 6, "AMD Athlon MP/Mobile Athlon (Palomino core)"},
    {6, 7, "AMD Mobile Duron (Morgan core)"},
    {6, kAny, "AMD K7 (Unknown model)"},
    {kAny, kAny, "AMD (Unknown model)"},
};

// kAny (-1) matches before any cast. Otherwise the non-negative field is compared as unsigned, so
// a value of 6 matches only a field of 6.
bool Matches(int field, unsigned value) {
    return field == kAny || static_cast<unsigned>(field) == value;
}

}  // namespace

// Returns the name of the first row whose three fields all match, as a std::string built from the
// literal.
std::string IntelTableName(unsigned family, unsigned model, unsigned brandIndex) {
    for (const IntelRow& row : kIntelRows) {
        if (Matches(row.family, family) && Matches(row.model, model) &&
            Matches(row.brandIndex, brandIndex)) {
            return row.name;
        }
    }
    return {};  // not reached: the last row matches everything
}

std::string AmdTableName(unsigned family, unsigned model) {
    for (const AmdRow& row : kAmdRows) {
        if (Matches(row.family, family) && Matches(row.model, model)) return row.name;
    }
    return {};  // not reached: the last row matches everything
}

// Types 0 to 2 get a prefix ending in a blank, so it joins directly onto AmdTableName's text. Type
// 3 and any larger value give an empty prefix, leaving the model text alone.
std::string AmdTypePrefix(unsigned processorType) {
    switch (processorType) {
        case 0:
            return "Original OEM ";
        case 1:
            return "Overdrive ";
        case 2:
            return "Dual-capable ";
        default:
            return {};
    }
}

}  // namespace kalvona::bench
