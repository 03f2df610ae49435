/*
 * Tests SystemPIO through its bus ports as the machine uses them. Machine pairs it with a model's
 * memory map, programs the 8255 control word, and reads port B after selecting columns on port A.
 * Table-driven cases cover the PMD 85 and Mato key matrices, scan-by-scan typing of pending text,
 * the speaker and tone generator through a recording sound callback, and port C memory switching.
 * Typing tests render each scan with Describe, which names held keys by their host key codes, so
 * expected timelines read as lists of words.
 */
#include "SystemPIO.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KeyMaps.h"

namespace {

// Mode 0: port A out (column select), port B in (rows), port C both halves out.
constexpr uint8_t kPmdControl = 0x82;
// Mato: port C upper half in (modifiers).
constexpr uint8_t kMatoControl = 0x8A;

// Model indexes 2, 3, 4 and 7 get their own map class, and every other index shares ChipMemory12.
std::unique_ptr<ChipMemory> MapFor(int model)
{
    switch (model) {
    case 2: return std::make_unique<ChipMemory2A>(4);
    case 3: return std::make_unique<ChipMemory3>(8);
    case 4: return std::make_unique<ChipMemoryMato>(16, true);
    case 7: return std::make_unique<ChipMemoryC2717>(16);
    default: return std::make_unique<ChipMemory12>(4);
    }
}

struct Machine {
    std::unique_ptr<ChipMemory> memory;
    SystemPIO pio;
    explicit Machine(int model) : memory(MapFor(model)), pio(model, memory.get())
    {
        // Reset puts the map in its reset state. The control-word write that follows then ends it
        // on every model but the Consul.
        memory->Reset();
        // Port 87h is register 3, the control word. The Mato's word also makes port C upper half
        // an input for the modifiers.
        pio.WritePort(0x87, model == 4 ? kMatoControl : kPmdControl, 0);
    }
    uint8_t ReadRows(uint8_t select)
    {
        // Port A (84h) selects the column and port B (85h) returns its rows, active low.
        pio.WritePort(0x84, select, 0);
        return pio.ReadPort(0x85, 0);
    }
};

HostKeyState Keys(std::initializer_list<int> down)
{
    HostKeyState keys;
    for (int k : down)
        keys.Set(k, true);
    return keys;
}

struct PortBCase {
    const char* name;
    std::vector<int> keys;
    uint8_t column;
    uint8_t portB;
    bool bsDel = false;
    bool numpad = false;
    bool changeZy = false;
    int enterEol = SystemPIO::kEolRight;
};

class PmdKeyboard : public ::testing::TestWithParam<PortBCase> {};

// Each case starts a fresh model-1 machine, applies the options, scans once and reads one column.
TEST_P(PmdKeyboard, PortBShowsPressedRowsActiveLow)
{
    const PortBCase& c = GetParam();
    Machine m(1);
    m.pio.SetBsDel(c.bsDel);
    m.pio.SetUseNumpad(c.numpad);
    m.pio.SetChangeZy(c.changeZy);
    m.pio.SetEnterEol(c.enterEol);
    HostKeyState keys;
    for (int k : c.keys)
        keys.Set(k, true);
    m.pio.ScanKeyboard(keys);
    EXPECT_EQ(m.ReadRows(c.column), c.portB) << c.name;
}

// Values are active low with bit 7 low: no key gives 7Fh, 'A' in column 0 clears bit 3 to give
// 77h, Shift clears bit 5, and Stop clears bit 6.
INSTANTIATE_TEST_SUITE_P(Table, PmdKeyboard, ::testing::Values(
    PortBCase{"nothing", {}, 0, 0x7F},
    PortBCase{"A in column 0", {'A'}, 0, 0x77},
    PortBCase{"A not in column 1", {'A'}, 1, 0x7F},
    PortBCase{"F1 and Space", {kVkF1, kVkSpace}, 0, 0x6E},
    PortBCase{"Shift clears bit 5", {kVkShift, 'Q'}, 0, 0x5B},
    PortBCase{"Ctrl is Stop", {kVkControl}, 5, 0x3F},
    PortBCase{"Esc is Stop", {kVkEscape}, 5, 0x3F},
    PortBCase{"column 15 has no key", {'A', kVkF1, kVkReturn}, 0x0F, 0x7F},
    PortBCase{"port A bits above 3 ignored", {'B'}, 0xF5, 0x6F},
    PortBCase{"equals key", {kVkOemEquals}, 11, 0x77},
    PortBCase{"Caps Lock", {kVkCapital}, 12, 0x6F},
    PortBCase{"Enter right end of line", {kVkReturn}, 14, 0x6F},
    PortBCase{"Enter right leaves left", {kVkReturn}, 13, 0x7F},
    PortBCase{"Enter left", {kVkReturn}, 13, 0x6F, false, false, false, SystemPIO::kEolLeft},
    PortBCase{"Enter both", {kVkReturn}, 14, 0x6F, false, false, false, SystemPIO::kEolBoth},
    PortBCase{"Backspace is Left", {kVkBack}, 12, 0x7B},
    PortBCase{"Backspace is Delete", {kVkBack}, 13, 0x7D, true},
    PortBCase{"Num 7 without numpad", {kVkNumpad0 + 7}, 6, 0x7F},
    PortBCase{"Num 7 is 7", {kVkNumpad0 + 7}, 6, 0x7D, false, true},
    PortBCase{"Num + is Shift ;", {kVkAdd}, 9, 0x57, false, true},
    PortBCase{"Num - is Shift 0", {kVkSubtract}, 9, 0x5D, false, true},
    PortBCase{"Y is Z with change-zy", {'Y'}, 1, 0x6F, false, false, true},
    PortBCase{"Z is Y with change-zy", {'Z'}, 5, 0x7B, false, false, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// On model 2, A with Shift reads 57h. Being inactive and holding Alt each give 7Fh and zero
// modifiers, and the keys return once the condition ends.
TEST(SystemPio, InactiveOrAltReleasesEveryKey)
{
    Machine m(2);
    m.pio.ScanKeyboard(Keys({'A', kVkShift}));
    ASSERT_EQ(m.ReadRows(0), 0x57);

    m.pio.SetInactive(true);
    m.pio.ScanKeyboard(Keys({'A', kVkShift}));
    EXPECT_EQ(m.ReadRows(0), 0x7F);

    m.pio.SetInactive(false);
    m.pio.ScanKeyboard(Keys({'A', kVkShift}));
    ASSERT_EQ(m.ReadRows(0), 0x57);
    m.pio.ScanKeyboard(Keys({'A', kVkShift, kVkMenu}));
    EXPECT_EQ(m.ReadRows(0), 0x7F);
    EXPECT_EQ(m.pio.Modifiers(), 0);
}

TEST(SystemPio, ReleasedKeyClearsItsBitOnly)
{
    Machine m(0);
    // Q and A share column 0 as bits 2 and 3; releasing Q leaves only A's bit, 77h.
    m.pio.ScanKeyboard(Keys({'Q', 'A'}));
    m.pio.ScanKeyboard(Keys({'A'}));
    EXPECT_EQ(m.ReadRows(0), 0x77);
}

// ---- Mato ----

struct MatoCase {
    const char* name;
    std::vector<int> keys;
    uint8_t select;   // a column is selected by a 0 bit
    uint8_t portB;
    uint8_t modifiers;
    bool matoCtrl = false;
    bool bsDel = false;
};

class MatoKeyboard : public ::testing::TestWithParam<MatoCase> {};

// Each case checks port B, the modifier byte and port C's active-low bits 4 to 6 in one pass.
TEST_P(MatoKeyboard, PortBAndModifiers)
{
    const MatoCase& c = GetParam();
    Machine m(4);
    m.pio.SetMatoCtrl(c.matoCtrl);
    m.pio.SetBsDel(c.bsDel);
    HostKeyState keys;
    for (int k : c.keys)
        keys.Set(k, true);
    m.pio.ScanKeyboard(keys);
    EXPECT_EQ(m.ReadRows(c.select), c.portB) << c.name;
    EXPECT_EQ(m.pio.Modifiers(), c.modifiers) << c.name;
    // Port C upper half shows Esc, Shift and Ctrl active low.
    EXPECT_EQ(m.pio.ReadPort(0x86, 0) & 0x70, ~c.modifiers & 0x70) << c.name;
}

// Select 00h picks every column and 7Fh picks none. Port B is all eight bits active low, so Enter
// alone reads 7Fh, and Ctrl is 40h in the modifier byte.
INSTANTIATE_TEST_SUITE_P(Table, MatoKeyboard, ::testing::Values(
    MatoCase{"nothing", {}, 0x00, 0xFF, 0},
    MatoCase{"1 in column 0", {'1'}, 0x7E, 0xFE, 0},
    MatoCase{"1 not selected", {'1'}, 0x7D, 0xFF, 0},
    MatoCase{"two columns ORed", {'1', 'W'}, 0x7C, 0xFC, 0},
    MatoCase{"Enter in any selection", {kVkReturn}, 0x7F, 0x7F, 0},
    MatoCase{"apostrophe", {kVkOemApostrophe}, 0x3F, 0xBF, 0},
    MatoCase{"modifiers", {kVkEscape, kVkShift, kVkControl}, 0x7F, 0xFF, 0x70},
    MatoCase{"Backspace is Left", {kVkBack}, 0x3F, 0xEF, 0},
    MatoCase{"Backspace is Delete with Ctrl", {kVkBack}, 0x77, 0xDF, 0x40, false, true},
    MatoCase{"extra keys off", {kVkF1}, 0x7E, 0xFF, 0},
    MatoCase{"F1 is Ctrl 1", {kVkF1}, 0x7E, 0xFE, 0x40, true},
    MatoCase{"Num 5 is 5", {kVkNumpad0 + 5}, 0x7E, 0xEF, 0, true},
    MatoCase{"Num * is Shift apostrophe", {kVkMultiply}, 0x3F, 0xBF, 0x20, true},
    MatoCase{"Delete is Ctrl N", {kVkDelete}, 0x77, 0xDF, 0x40, true},
    MatoCase{"Shift Insert is Ctrl without Shift", {kVkShift, kVkInsert}, 0x5F, 0xFD, 0x40, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---- Typing ----

// One scan's keyboard in words: the pressed keys by their host key, then "Shift".
std::string Describe(const SystemPIO& pio)
{
    std::string out;
    // Walks KeyMatrixMap in table order, so names appear in map order rather than press order.
    for (const KeyMatrixRow* row = KeyMatrixMap; row->key != 0; ++row) {
        if (!(pio.KeyColumn(row->column) & row->mask))
            continue;
        if (!out.empty())
            out += ' ';
        // Letters and digits print as themselves, and other codes in decimal after k: Space is k32
        // and kVkOemMinus (BDh) is k189.
        if (row->key >= '0' && row->key <= 'Z')
            out += char(row->key);
        else
            out += "k" + std::to_string(row->key);
    }
    // The end-of-line bits have no map row, so they are checked directly.
    if (pio.KeyColumn(13) & 0x10)
        out += out.empty() ? "EolL" : " EolL";
    if (pio.KeyColumn(14) & 0x10)
        out += out.empty() ? "EolR" : " EolR";
    if (pio.Modifiers() & SystemPIO::kModShift)
        out += out.empty() ? "Shift" : " Shift";
    return out;
}

std::vector<std::string> TypeScans(Machine& m, const std::u16string& text, int scans)
{
    m.pio.SetPendingText(text);
    HostKeyState none;
    std::vector<std::string> seen;
    // Each scan passes no host keys, so only typing presses anything; once the text runs out,
    // scans show "".
    for (int i = 0; i < scans; ++i) {
        m.pio.ScanKeyboard(none);
        seen.push_back(Describe(m.pio));
    }
    return seen;
}

using Scans = std::vector<std::string>;

TEST(SystemPioTyping, LowerThenUpperKeepsTheKeyDown)
{
    Machine m(1);
    // A with Shift is held for three scans; the fourth releases it and presses A without Shift,
    // since 'A' differs from 'a'. The seventh releases all.
    EXPECT_EQ(TypeScans(m, u"aA", 7), (Scans{"A Shift", "A Shift", "A Shift", "A", "A", "A", ""}));
    EXPECT_TRUE(m.pio.PendingText().empty());
}

TEST(SystemPioTyping, RepeatedCharacterIsReleasedTwoScans)
{
    Machine m(1);
    // The second A meets the repeat check on scan 4, and scans 4 and 5 show nothing; it is pressed
    // on scan 6.
    EXPECT_EQ(TypeScans(m, u"AA", 9), (Scans{"A", "A", "A", "", "", "A", "A", "A", ""}));
}

TEST(SystemPioTyping, HostKeysAreIgnoredWhileTyping)
{
    Machine m(1);
    m.pio.SetPendingText(u"B");
    // Q is held, but typing takes the scan, so only B shows.
    m.pio.ScanKeyboard(Keys({'Q'}));
    EXPECT_EQ(Describe(m.pio), "B");
}

// Every form of line end types Enter once and then waits.
class LineEnds : public ::testing::TestWithParam<std::u16string> {};

TEST_P(LineEnds, TypeOneEnterAndWait)
{
    Machine m(0);
    // Enter is released at scan index 6, which starts its countdown from 50; the countdown reaches
    // 0 on index 55, where B is pressed.
    Scans seen = TypeScans(m, GetParam(), 60);
    Scans want(60, "");
    for (int i = 0; i < 3; ++i) {
        want[i] = "A";
        want[3 + i] = "EolR";
    }
    // The gap of 50 scans counts from the press of Enter; the next key follows it.
    for (int i = 55; i < 58; ++i)
        want[i] = "B";
    EXPECT_EQ(seen, want);
}

INSTANTIATE_TEST_SUITE_P(Table, LineEnds, ::testing::Values(u"A\rB", u"A\r\nB", u"A\nB"));

TEST(SystemPioTyping, TwoLineEndsTypeEnterTwice)
{
    Machine m(0);
    // Both end-of-line bits then show, as EolL EolR.
    m.pio.SetEnterEol(SystemPIO::kEolBoth);
    // "\n\r\n" becomes two CRs. The gap clears lastTyped, so the second Enter needs no repeat gap
    // and comes at scan 52.
    Scans seen = TypeScans(m, u"\n\r\n", 110);
    EXPECT_EQ(seen[0], "EolL EolR");
    EXPECT_EQ(seen[51], "");
    EXPECT_EQ(seen[52], "EolL EolR");
    // Scan 55 releases the second Enter and starts its gap; by then the text is empty.
    EXPECT_EQ(seen[55], "");
    EXPECT_TRUE(m.pio.PendingText().empty());
}

TEST(SystemPioTyping, CharactersWithoutKeysAreSkipped)
{
    Machine m(1);
    // An accented letter, a control character and "|", which has no key on the machine,
    // each take one scan and press nothing.
    EXPECT_EQ(TypeScans(m, u"\u00E1\u0007|C", 6), (Scans{"", "", "", "C", "C", "C"}));
}

TEST(SystemPioTyping, MatoNeverTypes)
{
    Machine m(4);
    m.pio.SetPendingText(u"A");
    // TypePendingText returns false at once for the Mato and leaves the text pending.
    EXPECT_FALSE(m.pio.TypePendingText());
    EXPECT_EQ(m.pio.PendingText(), u"A");
}

struct TypedCase {
    int model;
    char16_t c;
    const char* want;
};

class TypedKeys : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedKeys, PressTheirKey)
{
    const TypedCase& t = GetParam();
    Machine m(t.model);
    m.pio.SetPendingText(std::u16string(1, t.c));
    HostKeyState none;
    // One scan is enough to see the pressed key of a one-character text.
    m.pio.ScanKeyboard(none);
    EXPECT_EQ(Describe(m.pio), t.want) << "model " << t.model << " char " << char(t.c);
}

// Models 0 and 5 put Shift on the closing brackets, 1 and 6 on the opening ones, and the Consul
// (7) on both square brackets only.
INSTANTIATE_TEST_SUITE_P(Table, TypedKeys, ::testing::Values(
    TypedCase{0, u'z', "Z Shift"}, TypedCase{0, u'7', "7"}, TypedCase{0, u' ', "k32"},
    TypedCase{0, u'\t', "k9"}, TypedCase{0, u'!', "1 Shift"}, TypedCase{0, u')', "9 Shift"},
    TypedCase{0, u'-', "0 Shift"}, TypedCase{0, u'_', "k189"}, TypedCase{0, u'=', "k189 Shift"},
    TypedCase{0, u'?', "k191 Shift"}, TypedCase{0, u'@', "k219"}, TypedCase{0, u'*', "k222 Shift"},
    TypedCase{0, u'[', "k187"}, TypedCase{0, u']', "k187 Shift"}, TypedCase{0, u'{', "k220"},
    TypedCase{0, u'}', "k220 Shift"}, TypedCase{1, u'[', "k187 Shift"}, TypedCase{1, u']', "k187"},
    TypedCase{6, u'{', "k220 Shift"}, TypedCase{5, u'}', "k220 Shift"}, TypedCase{7, u'[', "k220 Shift"},
    TypedCase{7, u'{', "k220"}, TypedCase{7, u']', "k187 Shift"}, TypedCase{7, u'}', "k187"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SystemPioTyping, ChangeZySwapsTypedLetters)
{
    Machine m(0);
    m.pio.SetChangeZy(true);
    // 'y' becomes Y with Shift, then the swap presses Z.
    EXPECT_EQ(TypeScans(m, u"y", 1), (Scans{"Z Shift"}));
}

// ---- Speaker and tones ----

struct SoundProbe {
    std::vector<std::pair<bool, int>> events;
    // Fails if a sound arrives from any source but 0, and records each level with its clock in
    // order.
    void OnLevel(int source, bool level, int clock)
    {
        EXPECT_EQ(source, 0);
        events.emplace_back(level, clock);
    }
};

TEST(SystemPioSpeaker, PortCBit2DrivesTheSpeakerAtTheWriteClock)
{
    Machine m(0);
    SoundProbe probe;
    m.pio.SetSoundCallback(MakeCallback<&SoundProbe::OnLevel>(&probe));
    // Bit 2 high sounds at the write's own clock. Writing 08h then drops the speaker and lights
    // only port C bit 3.
    m.pio.WritePort(0x86, 0x04, 1234);
    m.pio.WritePort(0x86, 0x08, 1300);
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_EQ(probe.events[0], std::make_pair(true, 1234));
    EXPECT_EQ(probe.events[1], std::make_pair(false, 1300));
    EXPECT_EQ(m.pio.StatusLights() & 3, SystemPIO::kLightPortC3);
}

TEST(SystemPioSpeaker, TonesFollowTheOrOfBothWaves)
{
    Machine m(0);
    // Bits 0 and 1 gate both waves, with the steady bit 2 off.
    m.pio.WritePort(0x86, 0x03, 0);
    SoundProbe probe;
    m.pio.SetSoundCallback(MakeCallback<&SoundProbe::OnLevel>(&probe));
    std::vector<bool> levels;
    for (int step = 0; step < 8; ++step) {
        // Each call gives exactly one step's 256 cycles. 4 kHz alternates high and low from step
        // 1, while 1 kHz goes high at step 4 and low at step 8; their OR is the expected list.
        m.pio.Clock(0, 256);
        levels.push_back(probe.events.back().first);
    }
    // 4 kHz turns every step, 1 kHz every fourth.
    EXPECT_EQ(levels, (std::vector<bool>{true, false, true, true, true, true, true, false}));
}

TEST(SystemPioSpeaker, ToneStepReportsWhenItFellDue)
{
    Machine m(0);
    SoundProbe probe;
    m.pio.SetSoundCallback(MakeCallback<&SoundProbe::OnLevel>(&probe));
    // 200 cycles fall short of a step, so there is no event.
    m.pio.Clock(200, 200);
    EXPECT_TRUE(probe.events.empty());
    // 300 cycles in total make one step with 44 over, dated 300 - 44 = 256.
    m.pio.Clock(300, 100);
    ASSERT_EQ(probe.events.size(), 1u);
    EXPECT_EQ(probe.events[0].second, 256);
    // At most one step per call, however many cycles pile up.
    m.pio.Clock(900, 600);
    EXPECT_EQ(probe.events.size(), 2u);
}

TEST(SystemPioSpeaker, MatoSpeakerIsBit1OrBit2)
{
    Machine m(4);
    SoundProbe probe;
    m.pio.SetSoundCallback(MakeCallback<&SoundProbe::OnLevel>(&probe));
    m.pio.WritePort(0x86, 0x02, 10);
    // Bit 0 alone does not sound on the Mato.
    m.pio.WritePort(0x86, 0x01, 20);
    ASSERT_EQ(probe.events.size(), 2u);
    EXPECT_TRUE(probe.events[0].first);
    EXPECT_FALSE(probe.events[1].first);
}

// ---- Memory control ----

struct MemoryCase {
    const char* name;
    int model;
    std::vector<uint8_t> portC;   // written in order
    bool allRam;
    bool remap;
    bool resetMap;
    uint32_t videoRequest;
};

class MemoryControl : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryControl, PortCSwitchesTheMap)
{
    const MemoryCase& c = GetParam();
    Machine m(c.model);
    // Values go to port C (86h) in order, so the last write decides.
    for (uint8_t v : c.portC)
        m.pio.WritePort(0x86, v, 0);
    EXPECT_EQ(m.memory->AllRam(), c.allRam) << c.name;
    EXPECT_EQ(m.memory->Remap(), c.remap) << c.name;
    EXPECT_EQ(m.memory->ResetMap(), c.resetMap) << c.name;
    EXPECT_EQ(m.pio.VideoModeRequest(), c.videoRequest) << c.name;
    EXPECT_EQ((m.pio.StatusLights() & SystemPIO::kLightRomOff) != 0, c.allRam) << c.name;
}

// Consul writes leave the reset map in place, since only a read ends it, and its video request is
// bit 5 plus the pending bit: 60h gives 21h. On model 3, bit 5 resets the map, which then reads
// back as the reset map.
INSTANTIATE_TEST_SUITE_P(Table, MemoryControl, ::testing::Values(
    MemoryCase{"PMD 85-1 has no switch", 0, {0x00, 0xF0}, false, false, false, 0},
    MemoryCase{"2A bit 4 clear is ROM off", 2, {0x00}, true, false, false, 0},
    MemoryCase{"2A bit 4 set is ROM on", 2, {0x00, 0x10}, false, false, false, 0},
    MemoryCase{"3 bit 4 clear", 3, {0x10, 0x00}, true, false, false, 0},
    MemoryCase{"3 bit 5 returns to the reset map", 3, {0x00, 0x30}, true, false, true, 0},
    MemoryCase{"Consul ROM off and mode 1", 7, {0x60}, true, false, true, 0x21},
    MemoryCase{"Consul swap and mode 0", 7, {0x80}, false, true, true, 0x01},
    MemoryCase{"Mato bit 3", 4, {0x08}, true, false, false, 0},
    MemoryCase{"Mato bit 3 off", 4, {0x08, 0x00}, false, false, false, 0}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(SystemPio, ConsulEndsTheResetMapOnARead)
{
    Machine consul(7);
    EXPECT_TRUE(consul.memory->ResetMap());
    consul.pio.ReadPort(0x85, 0);
    EXPECT_FALSE(consul.memory->ResetMap());

    Machine pmd(2);   // the control word write in Machine already ended it
    EXPECT_FALSE(pmd.memory->ResetMap());
    // After the map is reset again, a read does not end it on a non-Consul model; only a write
    // does.
    pmd.memory->Reset();
    pmd.pio.ReadPort(0x85, 0);
    EXPECT_TRUE(pmd.memory->ResetMap());
}

TEST(SystemPio, UndecodedPortsAndSnapshotRegisters)
{
    Machine m(0);
    // 88h masks to 88h, outside 84h to 87h, so it reads FFh. A read of 87h returns the control
    // word.
    EXPECT_EQ(m.pio.ReadPort(0x88, 0), 0xFF);
    EXPECT_EQ(m.pio.ReadPort(0x87, 0), kPmdControl);
    m.pio.WritePort(0x84, 0x0C, 0);
    m.pio.WritePort(0xF6, 0x05, 0);   // 86h with the bits that the decoder ignores
    uint8_t record[ChipPIO8255::kStateSize] = {};
    // The saved record holds the control word at byte 0, port C at byte 1 and port A at byte 3.
    m.pio.SaveState(record, false);
    EXPECT_EQ(record[0], kPmdControl);
    EXPECT_EQ(record[1], 0x05);
    EXPECT_EQ(record[3], 0x0C);
    EXPECT_EQ(m.pio.GetType(), kDeviceSystemPio);
}

}  // namespace
