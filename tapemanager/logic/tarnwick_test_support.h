#pragma once
// Shared by Tarnwick's logic tests: tapes written as PTP files, and the player's signal read
// back as runs of silence, pilot cells and bytes.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tape_player.h"
#include "tape_record.h"

namespace tarnwick_test {

using Bytes = std::vector<uint8_t>;

// n data bytes of a pattern that differs from block to block
inline Bytes Data(size_t n, uint8_t seed)
{
    Bytes data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return data;
}

// A header block's records: header record and body record (the data and their sum).
inline void AppendHeaderBlock(Bytes& tape, uint8_t number, const char* name, const Bytes& data,
                              uint16_t start = 0x2401)
{
    AppendHeaderRecord(tape, MakePtpHeader(number, '?', start, static_cast<uint16_t>(data.size() - 1), name));
    Bytes body = data;
    body.push_back(ByteSum(data.data(), data.size()));
    AppendPtpRecord(tape, body.data(), body.size());
}

inline void AppendHeadless(Bytes& tape, const Bytes& data) { AppendPtpRecord(tape, data.data(), data.size()); }

// A PMD tape of one header block named PMD whose body (data and sum byte) is bodySize bytes.
inline Bytes PmdTape(size_t bodySize)
{
    Bytes tape;
    AppendHeaderBytes(tape, MakePtpHeader(1, '?', 0, static_cast<uint16_t>(bodySize - 2), "PMD"));
    const Bytes body = Data(bodySize, 1);
    tape.insert(tape.end(), body.begin(), body.end());
    return tape;
}

// One run of the signal: silence (count in samples), pilot (count in cells of 1) or bytes.
struct SignalRun {
    enum Kind { kSilence, kPilot, kBytes } kind;
    size_t count = 0;
    Bytes bytes;
    bool operator==(const SignalRun& other) const
    {
        return kind == other.kind && count == other.count && bytes == other.bytes;
    }
};

inline SignalRun Silence(size_t samples) { return {SignalRun::kSilence, samples, {}}; }
inline SignalRun Pilot(size_t cells) { return {SignalRun::kPilot, cells, {}}; }
inline SignalRun ByteRun(const Bytes& bytes) { return {SignalRun::kBytes, bytes.size(), bytes}; }

inline std::ostream& operator<<(std::ostream& os, const SignalRun& run)
{
    static const char* names[] = {"silence", "pilot", "bytes"};
    return os << names[run.kind] << " " << run.count;
}

// Reads the player's signal: silence is the level of the low half of a 1 cell (the silence
// of either phase); cells follow whole. False in ok when a cell or a frame is not whole.
inline std::vector<SignalRun> ReadSignal(const Bytes& signal, bool swapped, bool& ok)
{
    using namespace tape_signal;
    const uint8_t high = swapped ? kLevelLow : kLevelHigh;
    const uint8_t low = swapped ? kLevelHigh : kLevelLow;
    std::vector<SignalRun> runs;
    ok = true;
    auto add = [&](SignalRun::Kind kind, size_t count, const Bytes& bytes = {}) {
        if (!runs.empty() && runs.back().kind == kind) {
            runs.back().count += count;
            runs.back().bytes.insert(runs.back().bytes.end(), bytes.begin(), bytes.end());
        } else {
            runs.push_back({kind, count, bytes});
        }
    };
    // the value of the cell at, or -1
    auto cell = [&](size_t at) -> int {
        if (at + kCellSamples > signal.size())
            return -1;
        for (int i = 0; i < kCellSamples; ++i) {
            const uint8_t want1 = i < kCellSamples / 2 ? high : low;
            const uint8_t want0 = i < kCellSamples / 2 ? low : high;
            if (signal[at + i] != (signal[at] == high ? want1 : want0))
                return -1;
        }
        return signal[at] == high ? 1 : 0;
    };
    size_t at = 0;
    while (at < signal.size()) {
        if (signal[at] == low && cell(at) != 0) {
            // silence runs until a cell of 1 starts
            size_t end = at;
            while (end < signal.size() && signal[end] == low)
                ++end;
            add(SignalRun::kSilence, end - at);
            at = end;
            continue;
        }
        const int value = cell(at);
        if (value == 1) {
            add(SignalRun::kPilot, 1);
            at += kCellSamples;
            continue;
        }
        if (value != 0 || at + kFrameSamples > signal.size()) {
            ok = false;
            return runs;
        }
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int b = cell(at + (1 + bit) * kCellSamples);
            if (b < 0) {
                ok = false;
                return runs;
            }
            byte |= static_cast<unsigned>(b) << bit;
        }
        if (cell(at + 9 * kCellSamples) != 1 || cell(at + 10 * kCellSamples) != 1) {
            ok = false;
            return runs;
        }
        add(SignalRun::kBytes, 1, Bytes{static_cast<uint8_t>(byte)});
        at += kFrameSamples;
    }
    return runs;
}

// A line at 36000 Hz, as the recorder takes it, built from levels around its middle: a half
// cell is 15 samples.
struct RecordedLine {
    void Level(bool high, int count) { samples.insert(samples.end(), count, high ? 0xC0 : 0x40); }
    void Cell(bool one)
    {
        Level(one, 15);
        Level(!one, 15);
    }
    void Pilot(int cells)
    {
        for (int i = 0; i < cells; ++i)
            Cell(true);
    }
    void Byte(uint8_t byte, bool stop = true)
    {
        Cell(false);
        for (int bit = 0; bit < 8; ++bit)
            Cell((byte >> bit) & 1);
        Cell(stop);
        Cell(true);
    }
    void Record(const Bytes& bytes, int pilotCells = 300)
    {
        Pilot(pilotCells);
        for (uint8_t b : bytes)
            Byte(b);
    }
    // A pilot longer than the byte timeout.
    void End() { Pilot(600); }

    Bytes samples;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PTP record of the bytes: count and bytes.
inline Bytes PtpRecord(const Bytes& bytes)
{
    Bytes out;
    AppendPtpRecord(out, bytes.data(), bytes.size());
    return out;
}

}  // namespace tarnwick_test
