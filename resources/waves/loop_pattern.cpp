#include "resources/waves/loop_pattern.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kalvona::waves {
namespace {

constexpr double kSampleRate = kLoopSampleRate;
constexpr double kPeakDbfs = -3.0;

// White noise in [-1, 1) from a 32-bit xorshift generator. Its fixed start state makes the
// noise, and so the file, the same on every build.
class NoiseSource {
  public:
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

  private:
    std::uint32_t state_ = 0x6B3A91E5u;
};

// A second-order Butterworth section (the audio-EQ cookbook's low- and high-pass), in
// transposed direct form II.
class Biquad {
  public:
    static Biquad LowPass(double cornerHz) { return Make(cornerHz, false); }
    static Biquad HighPass(double cornerHz) { return Make(cornerHz, true); }

    double Process(double in) {
        const double out = b0_ * in + z1_;
        z1_ = b1_ * in - a1_ * out + z2_;
        z2_ = b2_ * in - a2_ * out;
        return out;
    }

  private:
    static Biquad Make(double cornerHz, bool highPass) {
        const double w0 = 2.0 * std::numbers::pi * cornerHz / kSampleRate;
        constexpr double kButterworthQ = std::numbers::sqrt2 / 2.0;
        const double alpha = std::sin(w0) / (2.0 * kButterworthQ);
        const double cosW0 = std::cos(w0);
        const double a0 = 1.0 + alpha;
        Biquad f;
        const double side = highPass ? (1.0 + cosW0) / 2.0 : (1.0 - cosW0) / 2.0;
        f.b0_ = side / a0;
        f.b1_ = (highPass ? -2.0 * side : 2.0 * side) / a0;
        f.b2_ = side / a0;
        f.a1_ = -2.0 * cosW0 / a0;
        f.a2_ = (1.0 - alpha) / a0;
        return f;
    }

    double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// One kind of sound in the bar. Levels are relative (the whole loop is scaled to its peak
// at the end); times in milliseconds, frequencies in hertz.
struct Voice {
    double noiseLevel;    // of the noise burst
    double bandLowHz;     // the noise's band: high-pass corner
    double bandHighHz;    // and low-pass corner
    double noiseDecayMs;  // time constant of the noise's exponential decay
    double toneLevel;     // 0 for none
    double toneHz;        // fundamental; an octave above it sounds at a third of its level
    double toneDecayMs;   // time constant of the tone's decay
    double attackMs;      // raised-cosine rise from silence
    double lengthMs;      // after this the sound is exactly silent
};

// The main beats (2 a second): a wide noise burst with a low tone under it.
constexpr Voice kBeat{1.0, 700.0, 7000.0, 30.0, 0.25, 196.0, 45.0, 1.5, 160.0};
// The off-beats between them: brighter, shorter, with a lighter tone an octave up.
constexpr Voice kOffBeat{0.7, 2500.0, 12000.0, 18.0, 0.12, 392.0, 30.0, 1.0, 100.0};
// The odd steps: crisp high clicks that sharpen the rhythm's edges.
constexpr Voice kClick{0.45, 3000.0, 16000.0, 3.0, 0.0, 0.0, 0.0, 0.3, 25.0};

int Samples(double ms) {
    return static_cast<int>(std::lround(ms * kSampleRate / 1000.0));
}

// Gain of a sound `i` samples after its start: a raised-cosine attack, an exponential decay
// with time constant `decayMs`, and a cosine fade over the last 30 % that reaches zero at the
// sound's end, so that each sound starts and stops without a step.
double Envelope(int i, const Voice& voice, double decayMs) {
    const int attack = std::max(1, Samples(voice.attackMs));
    const int length = Samples(voice.lengthMs);
    const int fadeStart = length - length * 3 / 10;
    double gain = std::exp(-1000.0 * i / (decayMs * kSampleRate));
    if (i < attack) gain *= 0.5 - 0.5 * std::cos(std::numbers::pi * i / attack);
    if (i >= fadeStart)
        gain *= 0.5 + 0.5 * std::cos(std::numbers::pi * (i - fadeStart) / (length - fadeStart));
    return gain;
}

// Adds one sound of `voice` at `accent` level starting at sample `start` of the circular
// buffer `loop`.
void AddSound(std::vector<double>& loop, int start, const Voice& voice, double accent,
              NoiseSource& noise) {
    Biquad highPass = Biquad::HighPass(voice.bandLowHz);
    Biquad lowPass = Biquad::LowPass(voice.bandHighHz);
    // Let the filters settle on noise first so that their start-up does not colour the burst.
    constexpr int kSettleSamples = 256;
    for (int i = 0; i < kSettleSamples; ++i) lowPass.Process(highPass.Process(noise.Next()));

    const int length = Samples(voice.lengthMs);
    const double w = 2.0 * std::numbers::pi * voice.toneHz / kSampleRate;
    const int loopSamples = static_cast<int>(loop.size());
    for (int i = 0; i < length; ++i) {
        const double band = lowPass.Process(highPass.Process(noise.Next()));
        double value = voice.noiseLevel * band * Envelope(i, voice, voice.noiseDecayMs);
        if (voice.toneLevel > 0.0) {
            const double tone = std::sin(w * i) + std::sin(2.0 * w * i) / 3.0;
            value += voice.toneLevel * tone * Envelope(i, voice, voice.toneDecayMs);
        }
        loop[static_cast<std::size_t>((start + i) % loopSamples)] += accent * value;
    }
}

// Takes the DC out of the loop with a one-pole DC blocker (-3 dB near 35 Hz, far below the
// lowest tone) run around the circle: the first lap only brings the filter into the loop's
// steady state (what is left of its start after a lap is below 1e-190), the second writes the
// output. A periodic input then gives a periodic output with no DC at all, so the seam stays
// continuous. The tones would otherwise leave a small offset (a decaying sine starting at
// zero is positive on average) that shows as a constant in the silences.
void RemoveDc(std::vector<double>& loop) {
    constexpr double kPole = 0.995;
    double previousIn = loop.back();
    double previousOut = 0.0;
    for (int lap = 0; lap < 2; ++lap) {
        for (double& value : loop) {
            const double out = value - previousIn + kPole * previousOut;
            previousIn = value;
            previousOut = out;
            if (lap == 1) value = out;
        }
    }
}

}  // namespace

std::vector<std::int16_t> MakeLoopSamples() {
    std::vector<double> loop(kLoopSamples, 0.0);
    NoiseSource noise;
    for (int step = 0; step < kLoopSteps; ++step) {
        const int start = step * kLoopStepSamples;
        if (step % 4 == 0) {
            // The bar's first beat is a little stronger, so the ear hears the loop as a bar.
            AddSound(loop, start, kBeat, step == 0 ? 1.0 : 0.85, noise);
        } else if (step % 2 == 0) {
            AddSound(loop, start, kOffBeat, 1.0, noise);
        } else {
            AddSound(loop, start, kClick, 1.0, noise);
        }
    }

    RemoveDc(loop);

    double peak = 0.0;
    for (const double value : loop) peak = std::max(peak, std::abs(value));

    const double scale = 32767.0 * std::pow(10.0, kPeakDbfs / 20.0) / peak;
    std::vector<std::int16_t> samples;
    samples.reserve(loop.size());
    for (const double value : loop)
        samples.push_back(static_cast<std::int16_t>(std::lround(value * scale)));
    return samples;
}

}  // namespace kalvona::waves
