/*
 * Synthesises stereo 16-bit audio from a register file written through WriteAddress and then
 * WriteData. The chip has six square-wave tone channels, two 17-bit noise shift registers and two
 * envelope units. For each frame, GenerateMany advances the chip clock by kClockHz/kSampleRate and
 * measures how many clocks each tone and noise output spends high. Noise and envelopes are clocked
 * from tone edges where selected, and the enabled channels are mixed by their left and right
 * amplitude nibbles. The mix is scaled to the range kFullScale and passed through RemoveDc on each
 * side. Control register bit 1 holds the generators in reset, and bit 0 enables output.
 */
#include "ChipSAA1099.h"

#include <algorithm>

namespace {

constexpr int kRegToneEnable = 0x14;
constexpr int kRegNoiseEnable = 0x15;
constexpr int kRegNoiseClock = 0x16;
constexpr int kRegEnvelope0 = 0x18;
constexpr int kRegControl = 0x1C;

// Envelope control bits: on; clocked by address writes instead of tone channel 1 or 4; 3-bit
// steps; and right side inverted. The shape sits in bits 3-1.
constexpr uint8_t kEnvOn = 0x80;
constexpr uint8_t kEnvAddressClock = 0x20;
constexpr uint8_t kEnv3Bit = 0x10;
constexpr uint8_t kEnvInvertRight = 0x01;

// One channel at full amplitude and full envelope in the mix's units (amplitude 15 x 16).
constexpr int kChannelScale = 240;
// The full mix is all six channels at full scale for every clock of a sample.
constexpr int kMixScale = 6 * kChannelScale;

// The output level x (0 to kFullScale) less its running mean, as the output's coupling capacitor
// passes it: a first-order high pass near 7 Hz. The mean of a level within 0..kFullScale stays
// within it, so the result stays within +-kFullScale.
int16_t RemoveDc(int x, int64_t& mean)
{
    // mean is held in 16.16 fixed point, and each call moves it 1/1024 of the way toward x.
    // Example: from mean 0 with x = 1000, mean gains 64000, still 0 after the shift, so the first
    // output is 1000; later outputs shrink toward 0 while x stays put.
    mean += ((int64_t(x) << 16) - mean) >> 10;
    return int16_t(std::clamp(x - int(mean >> 16), -ChipSAA1099::kFullScale, ChipSAA1099::kFullScale));
}

}  // namespace

ChipSAA1099::ChipSAA1099()
{
    Clear();
}

bool ChipSAA1099::SetSoundParameters(int params)
{
    return params == kParamsStereo16At44100;
}

void ChipSAA1099::Clear()
{
    address_ = 0;
    reg_.fill(0);
    env_.fill(Envelope{});
    // The noise registers start at 1, since a register of 0 would shift in zeros forever.
    for (auto& n : noise_)
        n.lfsr = 1;
    clockFraction_ = 0;
    dcLeft_ = dcRight_ = 0;
    ResetGenerators();
}

void ChipSAA1099::ResetGenerators()
{
    // Each tone restarts low with a full half period, and each noise generator restarts with 256
    // clocks. The shift registers and envelopes are left as they are.
    for (int ch = 0; ch < 6; ++ch)
        tone_[ch] = Tone{HalfPeriod(ch), false};
    for (auto& n : noise_)
        n.countdown = 256;
}

int ChipSAA1099::HalfPeriod(int channel) const
{
    // The 3-bit octave comes from register 0x10 + channel/2, low nibble for even channels and high
    // for odd. The half period in chip clocks is (511 - frequency) x (256 >> octave). Frequency
    // 255 gives 65536 at octave 0 and 512 at octave 7, so it is never below 512.
    int octave = (reg_[0x10 + channel / 2] >> (4 * (channel & 1))) & 7;
    return (511 - reg_[0x08 + channel]) * (256 >> octave);
}

void ChipSAA1099::WriteAddress(uint8_t value)
{
    // Only 5 address bits are kept. An address write is also the clock for any envelope that is on
    // and set to address clocking.
    address_ = value & 0x1F;
    for (auto& e : env_)
        if ((e.control & kEnvOn) && (e.control & kEnvAddressClock))
            ClockEnvelope(e);
}

void ChipSAA1099::WriteData(uint8_t value)
{
    reg_[address_] = value;
    // Registers 0x18 and 0x19 restart their envelope. A control write with bit 1 set resets tone
    // and noise timing.
    if (address_ == kRegEnvelope0 || address_ == kRegEnvelope0 + 1) {
        // A new envelope starts from its first step.
        env_[address_ - kRegEnvelope0] = Envelope{value, 0, 0, false};
    } else if (address_ == kRegControl && (value & 2)) {
        ResetGenerators();
    }
}

void ChipSAA1099::ClockEnvelope(Envelope& e)
{
    // An ended envelope stays ended until its register is written again.
    if (e.ended)
        return;
    // In 3-bit mode the step runs 0, 2, ... 14, so a phase takes 8 clocks instead of 16.
    e.step += (e.control & kEnv3Bit) ? 2 : 1;
    if (e.step <= 15)
        return;
    e.step = 0;
    int shape = (e.control >> 1) & 7;
    // Shapes 4 and 5 have two phases. Shapes 3, 5 and 7 start over after their last phase, and the
    // others end.
    int phases = (shape == 4 || shape == 5) ? 2 : 1;
    if (++e.phase < phases)
        return;
    bool repeats = shape == 3 || shape == 5 || shape == 7;
    if (repeats)
        e.phase = 0;
    else
        e.ended = true;
}

int ChipSAA1099::EnvelopeLevel(const Envelope& e) const
{
    // Shape 0 is silent and 1 is full. Shapes 2 and 3 fall from 15; 4 and 5 rise in phase 0 and
    // fall in phase 1; 6 and 7 rise. An ended envelope gives 0, and 3-bit mode drops the lowest
    // bit.
    int shape = (e.control >> 1) & 7;
    int level;
    switch (shape) {
    case 0: level = 0; break;
    case 1: level = 15; break;
    case 2:
    case 3: level = e.ended ? 0 : 15 - e.step; break;
    case 4:
    case 5: level = e.ended ? 0 : (e.phase == 0 ? e.step : 15 - e.step); break;
    default: level = e.ended ? 0 : e.step; break;
    }
    if (e.control & kEnv3Bit)
        level &= 0x0E;
    return level;
}

void ChipSAA1099::GenerateMany(int16_t* frames, int count)
{
    if (!frames)
        return;
    for (int i = 0; i < count; ++i) {
        // clockFraction_ carries the remainder, so each frame's clock count is the floor or
        // ceiling of kClockHz/kSampleRate and averages it exactly.
        clockFraction_ += kClockHz;
        const int clocks = int(clockFraction_ / kSampleRate);
        clockFraction_ %= kSampleRate;

        // While held, the generators are reset every frame and not advanced. Tone and noise high
        // times stay 0, so the mix is 0.
        const bool held = reg_[kRegControl] & 2;
        if (held)
            ResetGenerators();

        // Time each output spends high within this sample, and the tone's rising edges.
        int toneHigh[6] = {}, rising[6] = {};
        for (int ch = 0; ch < 6 && !held; ++ch) {
            Tone& t = tone_[ch];
            // The countdown is consumed in pieces up to each edge, so every edge within one sample
            // is counted. The half period is read afresh at each edge, so frequency writes take
            // effect from the next edge.
            for (int left = clocks; left > 0;) {
                int step = std::min(t.countdown, left);
                if (t.high)
                    toneHigh[ch] += step;
                t.countdown -= step;
                left -= step;
                if (t.countdown <= 0) {
                    t.high = !t.high;
                    rising[ch] += t.high;
                    t.countdown = HalfPeriod(ch);
                }
            }
        }
        int noiseHigh[2] = {};
        for (int g = 0; g < 2 && !held; ++g) {
            Noise& n = noise_[g];
            int source = (reg_[kRegNoiseClock] >> (4 * g)) & 3;
            auto shift = [&n] {
                uint32_t bit = (n.lfsr ^ (n.lfsr >> 3)) & 1;   // x^17 + x^14 + 1
                n.lfsr = (n.lfsr >> 1) | (bit << 16);
            };
            if (source == 3) {
                // Clocked by the tone of channel 0 or 3: its edges within the sample.
                for (int k = 0; k < rising[3 * g]; ++k)
                    shift();
                // The bit is held for the whole sample after its shifts.
                noiseHigh[g] = (n.lfsr & 1) ? clocks : 0;
                continue;
            }
            for (int left = clocks; left > 0;) {
                int step = std::min(n.countdown, left);
                if (n.lfsr & 1)
                    noiseHigh[g] += step;
                n.countdown -= step;
                left -= step;
                if (n.countdown <= 0) {
                    shift();
                    // The generator otherwise shifts every 256, 512 or 1024 clocks for source 0, 1
                    // or 2.
                    n.countdown = 256 << source;
                }
            }
        }
        // Envelopes not on address clocking step once per rising edge of tone channel 1 (envelope
        // 0) or channel 4 (envelope 1).
        for (int e = 0; e < 2; ++e) {
            Envelope& env = env_[e];
            if ((env.control & kEnvOn) && !(env.control & kEnvAddressClock))
                for (int k = 0; k < rising[3 * e + 1]; ++k)
                    ClockEnvelope(env);
        }

        int64_t left = 0, right = 0;   // summed high time x amplitude
        for (int ch = 0; ch < 6; ++ch) {
            bool tone = reg_[kRegToneEnable] & (1 << ch);
            bool noise = reg_[kRegNoiseEnable] & (1 << ch);
            if (!tone && !noise)
                continue;
            // With both tone and noise enabled, the channel's high time is the average of the two.
            int high = tone && noise ? (toneHigh[ch] + noiseHigh[ch / 3]) / 2 : tone ? toneHigh[ch] : noiseHigh[ch / 3];
            int ampL = reg_[ch] & 0x0F, ampR = reg_[ch] >> 4;
            int scaleL = ampL * 16, scaleR = ampR * 16;
            const Envelope& env = env_[ch / 3];
            // Only channels 2 and 5 take their group's envelope. Otherwise the scale is amplitude
            // x 16, so amplitude 15 gives kChannelScale.
            if (ch % 3 == 2 && (env.control & kEnvOn)) {
                // Under an envelope the amplitude's lowest bit is not used.
                int level = EnvelopeLevel(env);
                int levelR = (env.control & kEnvInvertRight) ? 15 - level : level;
                scaleL = (ampL & 0x0E) * level;
                scaleR = (ampR & 0x0E) * levelR;
            }
            left += int64_t(scaleL) * high;
            right += int64_t(scaleR) * high;
        }
        // With output disabled, the frame is silent and the DC filters restart from 0.
        if (!(reg_[kRegControl] & 1)) {
            frames[2 * i] = frames[2 * i + 1] = 0;
            dcLeft_ = dcRight_ = 0;
            continue;
        }
        // Scaled so that six full channels high for every clock reach kFullScale. Example: one
        // channel at amplitude 15, high for half the clocks, gives kFullScale/12 before the DC
        // filter.
        frames[2 * i] = RemoveDc(int(left * kFullScale / (int64_t(kMixScale) * clocks)), dcLeft_);
        frames[2 * i + 1] = RemoveDc(int(right * kFullScale / (int64_t(kMixScale) * clocks)), dcRight_);
    }
}
