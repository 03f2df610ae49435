#include "unpack_routines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "z80_run.h"
#include "packer.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Form { Plain8080, Prolog8080, Vram8080, Z80 };

const char* formName(Form f) {
    switch (f) {
        case Form::Plain8080: return "Plain8080";
        case Form::Prolog8080: return "Prolog8080";
        case Form::Vram8080: return "Vram8080";
        default: return "Z80";
    }
}

// Inputs that pack: runs, repeated phrases, and both mixed with a little noise.
Bytes makeRuns(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d;
    while (d.size() < n) d.insert(d.end(), 3 + rng() % 400, static_cast<uint8_t>(rng()));
    d.resize(n);
    return d;
}

Bytes makePhrases(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> words(24);
    for (auto& w : words) {
        w.resize(3 + rng() % 22);
        for (auto& b : w) b = static_cast<uint8_t>(rng());
    }
    Bytes d;
    while (d.size() < n) {
        const Bytes& w = words[rng() % words.size()];
        d.insert(d.end(), w.begin(), w.end());
    }
    d.resize(n);
    return d;
}

// Opens and ends with a run, so that neither packing direction starts with bytes that gain
// nothing.
Bytes makeMixed(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d(40, 0x11);
    while (d.size() < n - 40) {
        switch (rng() % 4) {
            case 0: d.insert(d.end(), 3 + rng() % 700, static_cast<uint8_t>(rng())); break;
            case 1:
                if (d.size() > 64) {
                    const size_t len = 3 + rng() % 40;
                    const size_t back = 1 + rng() % std::min<size_t>(d.size() - 1, 5000);
                    for (size_t i = 0; i < len; ++i) d.push_back(d[d.size() - back]);
                }
                break;
            case 2: d.push_back(0x80 | static_cast<uint8_t>(rng())); break;
            default:
                for (unsigned i = 1 + rng() % 5; i > 0; --i) d.push_back(static_cast<uint8_t>(rng()));
        }
    }
    d.resize(n - 40);
    d.insert(d.end(), 40, 0x22);
    return d;
}

struct Layout {
    uint16_t start;
    uint16_t runAddress;
    uint16_t stack;
    uint16_t stop;
};

// Builds [prolog][mover][routine][stream] for the form, runs it from its start address and
// returns what the area holds afterwards; `untouched` tells whether memory outside the area,
// the routine's copy and the stack kept its fill.
Bytes roundTrip(Form form, int mode, const Bytes& data, const Layout& at, bool& untouched) {
    Bytes stream = data;
    const int n = pack(stream.data(), static_cast<int>(stream.size()), 1 << (mode - 1), nullptr, nullptr);
    EXPECT_GT(n, 0);
    if (n <= 0) return {};
    stream.resize(static_cast<size_t>(n));

    RoutineSetup s;
    s.mode = mode;
    s.vram = form == Form::Vram8080;
    s.prolog = form == Form::Prolog8080;
    s.stackAddress = at.stack;
    s.start = at.start;
    s.runAddress = at.runAddress;
    // After the prolog has moved the stack there is nothing to return to: leave by a jump.
    s.jumpAddress = s.prolog ? at.stop : -1;
    s.packedLength = n;
    s.sourceLength = static_cast<int>(data.size());
    Bytes binary(kRoutineBlockMax);
    binary.resize(static_cast<size_t>(form == Form::Z80 ? prepareZ80Routine(s, binary.data()) : prepareRoutine(s, binary.data())));
    const size_t routineLength = binary.size();
    binary.insert(binary.end(), stream.begin(), stream.end());
    EXPECT_LT(binary.size(), data.size());

    auto cpu = std::make_unique<CpuRunZ80>();
    cpu->memory.fill(0xE5);
    cpu->stack = at.stack;
    cpu->load(at.start, binary);
    const bool done = cpu->call(form == Form::Z80 ? Processor::Z80 : Processor::Intel8080, at.start, at.stop, 50'000'000);
    EXPECT_TRUE(done) << "no return after " << cpu->steps << " steps";

    // Where the routine and the stack may write: the run address (for the video-RAM form the
    // nine 16-byte pieces 64 bytes apart) and a few stack bytes.
    auto allowed = [&](unsigned a) {
        const unsigned rel = (a - at.runAddress) & 0xFFFF;
        const bool routine = form == Form::Vram8080 ? (rel < 9 * 64 && rel % 64 < 16) : rel < routineLength;
        const bool stack = ((at.stack - a) & 0xFFFF) <= 8;
        return routine || stack;
    };
    untouched = true;
    const unsigned end = at.start + static_cast<unsigned>(data.size());
    for (unsigned a = 0; a < 0x10000; ++a) {
        const bool inArea = a >= at.start && a < end;
        if (!inArea && !allowed(a) && cpu->memory[a] != 0xE5) {
            untouched = false;
            ADD_FAILURE() << "byte written at " << std::hex << a;
            break;
        }
    }
    return Bytes(cpu->memory.begin() + at.start, cpu->memory.begin() + at.start + static_cast<long>(data.size()));
}

struct RoundTripCase {
    Form form;
    int mode;
};

class UnpackRoutine : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UnpackRoutine, RestoresTheInputInPlace) {
    const auto [form, mode] = GetParam();
    const bool vram = form == Form::Vram8080;
    // Small inputs in the middle of memory, routine and stack above them.
    const Layout small = {0x1000, static_cast<uint16_t>(vram ? 0xC030 : 0xB000), 0xBFF0, 0xBF00};
    const Bytes inputs[] = {makeRuns(3000, 1), makePhrases(4000, 2), makeMixed(5000, 3),
                            Bytes(1000, 0x42)};
    for (const Bytes& data : inputs) {
        bool untouched = false;
        EXPECT_EQ(roundTrip(form, mode, data, small, untouched), data) << "size " << data.size();
    }
    // The largest area that leaves room above it for the routine and the stack.
    const Layout large = vram ? Layout{0x0000, 0xFDF0, 0xFE20, 0xFE28} : Layout{0x0000, 0xFF00, 0xFFF0, 0xFFE0};
    const Bytes big = makeMixed(vram ? 0xFDF0 : 0xFF00, 4);
    bool untouched = false;
    EXPECT_EQ(roundTrip(form, mode, big, large, untouched), big);
}

std::vector<RoundTripCase> allCases() {
    std::vector<RoundTripCase> v;
    for (Form f : {Form::Plain8080, Form::Prolog8080, Form::Vram8080, Form::Z80})
        for (int m = 1; m <= 4; ++m) v.push_back({f, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Forms, UnpackRoutine, ::testing::ValuesIn(allCases()), [](const auto& info) {
    return std::string(formName(info.param.form)) + "Mode" + std::to_string(info.param.mode);
});

TEST(RoutineLengths, FollowTheMoversAndRoutines) {
    const RoutineLengths plain = getRoutinesLength(false, false);
    const RoutineLengths prolog = getRoutinesLength(false, true);
    const RoutineLengths vram = getRoutinesLength(true, false);
    const RoutineLengths z80 = getZ80RoutinesLength();
    const int wantPlain[4] = {27, 27, 24, 24};
    const int wantZ80Mover[4] = {22, 22, 19, 19};
    const int wantZ80[4] = {79, 81, 79, 81};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plain.mover[i], wantPlain[i]);
        EXPECT_EQ(plain.routine[i], 116);
        EXPECT_EQ(prolog.mover[i], wantPlain[i] + 8);
        EXPECT_EQ(vram.mover[i], 38);
        EXPECT_EQ(vram.routine[i], 139);
        EXPECT_EQ(z80.mover[i], wantZ80Mover[i]);
        EXPECT_EQ(z80.routine[i], wantZ80[i]);
    }
    EXPECT_EQ(vramPieceCount(139), 9);
}

uint16_t wordAt(const Bytes& b, size_t offset) { return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8)); }

TEST(PrepareRoutine, PatchesPrologMoverAndRoutine) {
    RoutineSetup s;
    s.mode = 1;
    s.prolog = true;
    s.stackAddress = 49152;
    s.start = 0x8000;
    s.runAddress = 0x7F00;
    s.packedLength = 500;
    s.sourceLength = 2000;
    Bytes b(kRoutineBlockMax);
    ASSERT_EQ(prepareRoutine(s, b.data()), 8 + 27 + 116);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{0xF3, 0x31, 0x00, 0xC0, 0x3E, 0x82, 0xD3, 0xF7}));
    EXPECT_EQ(wordAt(b, 8 + 1), 0x8000 + 35);                 // routine inside the binary
    EXPECT_EQ(wordAt(b, 8 + 4), 0x7F00);                      // run address
    EXPECT_EQ(b[8 + 7], 116);
    EXPECT_EQ(wordAt(b, 8 + 15), 0x8000 + 8 + 9);             // the mover's own loop
    EXPECT_EQ(wordAt(b, 8 + 18), 0x8000 + 35 + 116 + 500 - 1);  // last packed byte
    EXPECT_EQ(wordAt(b, 8 + 21), 0x8000 + 2000 - 1);          // last byte of the area
    EXPECT_EQ(wordAt(b, 8 + 24), 500);
    EXPECT_EQ(wordAt(b, 35 + 11), 0x8000);                    // unpacking starts at the start
    EXPECT_EQ(Bytes(b.begin() + 35 + 102, b.begin() + 35 + 105), (Bytes{0xC9, 0x00, 0x00}));

    s.prolog = false;
    s.mode = 3;
    s.jumpAddress = 0;
    ASSERT_EQ(prepareRoutine(s, b.data()), 24 + 116);
    EXPECT_EQ(wordAt(b, 18), 0x8000);                          // stream goes to the area's start
    EXPECT_EQ(wordAt(b, 21), 500);
    EXPECT_EQ(wordAt(b, 24 + 11), 0x8000 + 2000 - 1);          // unpacking starts at the end
    EXPECT_EQ(Bytes(b.begin() + 24 + 102, b.begin() + 24 + 105), (Bytes{0xC3, 0x00, 0x00}));
}

TEST(PrepareRoutine, VideoRamPiecesLandInHiddenLineEnds) {
    RoutineSetup s;
    s.mode = 2;
    s.vram = true;
    s.start = 0x1000;
    s.runAddress = 0xC030;
    s.packedLength = 10;
    s.sourceLength = 300;
    s.jumpAddress = 0x1234;
    Bytes b(kRoutineBlockMax);
    ASSERT_EQ(prepareRoutine(s, b.data()), 38 + 139);
    EXPECT_EQ(wordAt(b, 1), 0x1000 + 38);
    EXPECT_EQ(wordAt(b, 4), 0xC030);
    EXPECT_EQ(wordAt(b, 17), 0x1000 + 11);
    EXPECT_EQ(wordAt(b, 26), 0x1000 + 9);
    EXPECT_EQ(Bytes(b.begin() + 38 + 122, b.begin() + 38 + 125), (Bytes{0xC3, 0x34, 0x12}));
    // Run the mover alone (its RET goes into the routine, which is stopped at once) and look
    // where the pieces went.
    auto cpu = std::make_unique<CpuRun>();
    cpu->load(0x1000, b);
    cpu->call(Processor::Intel8080, 0x1000, 0xC030, 10000);
    for (int piece = 0; piece < 9; ++piece) {
        const unsigned at = 0xC030 + 64u * piece;
        for (int i = 0; i < 16 && piece * 16 + i < 139; ++i)
            EXPECT_EQ(cpu->memory[at + i], b[38 + piece * 16 + i] + 0) << std::hex << at + i;
    }
}

TEST(PrepareRoutine, VideoRamAddressRule) {
    for (unsigned ok : {0xC030u, 0xC070u, 0xFDF0u}) EXPECT_TRUE(isVramRoutineAddress(ok)) << std::hex << ok;
    for (unsigned bad : {0xC040u, 0xFDF1u, 0xC031u, 0xBFF0u, 0xFE30u}) EXPECT_FALSE(isVramRoutineAddress(bad)) << std::hex << bad;
}

}  // namespace
}  // namespace zv::tapetools
