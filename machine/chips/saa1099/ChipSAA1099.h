#pragma once
// Philips SAA1099 stereo sound generator, clocked at 8 MHz: six tone channels, each with an
// 8-bit frequency and a 3-bit octave, two noise generators (one for channels 0-2, one for 3-5),
// two envelope generators (shaping channels 2 and 5), a 4-bit amplitude per channel and side,
// and a sound-enable bit for the whole chip. Registers are reached as on the chip: a write to
// the address register selects one of 32, a write to the data register stores into it.
//
//   00h-05h amplitude of channel 0-5: bits 0-3 left, 4-7 right
//   08h-0Dh frequency of channel 0-5
//   10h-12h octaves: bits 0-2 the even channel, 4-6 the odd channel (0/1, 2/3, 4/5)
//   14h     tone enable, bit per channel      15h noise enable, bit per channel
//   16h     noise clocks: bits 0-1 generator 0, 4-5 generator 1
//           (0: 31.25 kHz, 1: 15.6 kHz, 2: 7.8 kHz, 3: the tone of channel 0 or 3)
//   18h,19h envelope 0 (channel 2) and 1 (channel 5): bit 7 on, bit 5 clocked by address
//           writes instead of channel 1 or 4's tone, bit 4 3-bit steps, bits 1-3 shape,
//           bit 0 right side inverted
//   1Ch     bit 0 sound enable, bit 1 hold every generator reset
//
// Tone frequency = 8 MHz x 2^octave / (512 x (511 - frequency)). The chip's outputs are
// current sinks that only ever pull one way; the samples here are that level with its slow
// mean taken off, as the coupling capacitor of the output stage does, so a tone swings around
// zero. While the sound is disabled the output is silent.

#include <array>
#include <cstdint>

class ChipSAA1099 {
public:
    static constexpr int kClockHz = 8000000;
    static constexpr int kSampleRate = 44100;
    // The one output format there is: 44100 Hz, 16 bits, stereo, no filter.
    static constexpr int kParamsStereo16At44100 = 0x13F;
    // Largest sample magnitude: all six channels at full amplitude.
    static constexpr int kFullScale = 16384;

    ChipSAA1099();

    // false, changing nothing, for a format other than kParamsStereo16At44100.
    bool SetSoundParameters(int params);
    void WriteAddress(uint8_t value);   // also clocks envelopes that run on address writes
    void WriteData(uint8_t value);
    // Fills count interleaved left/right frames of signed samples within +-kFullScale.
    void GenerateMany(int16_t* frames, int count);
    // Every register 0 and every generator reset: silence.
    void Clear();

    uint8_t Address() const { return address_; }

private:
    struct Tone {
        int countdown = 0;   // chip clocks until the output toggles
        bool high = false;
    };
    struct Noise {
        int countdown = 0;
        uint32_t lfsr = 1;
    };
    struct Envelope {
        uint8_t control = 0;
        int step = 0;        // 0-15 within the current phase
        int phase = 0;       // triangle: 0 rising, 1 falling
        bool ended = false;
    };

    int HalfPeriod(int channel) const;
    void ClockEnvelope(Envelope& e);
    int EnvelopeLevel(const Envelope& e) const;   // 0-15, left side
    void ResetGenerators();

    uint8_t address_ = 0;
    std::array<uint8_t, 32> reg_{};
    std::array<Tone, 6> tone_{};
    std::array<Noise, 2> noise_{};
    std::array<Envelope, 2> env_{};
    int64_t clockFraction_ = 0;
    int64_t dcLeft_ = 0, dcRight_ = 0;   // running mean of each side, 16 fraction bits
};
