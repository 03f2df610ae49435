// The debugger's editing on the real processor and memory map: what the value editor shows and
// stores for each control, the copy and fill prompts, the dump, text and assembler editors, the
// memory-map switches on every model that has them, the flags and the counter's hint.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DebuggerTestSupport.h"
#include "debugger_edit.h"
#include "debugger_list.h"

namespace {

using Answer = DebuggerEditing::Answer;

// The debugger stopped on a machine, with its editing commands.
struct Editing {
    explicit Editing(int model = kModelPmd852A, const char* memoryOption = nullptr) : dm(model, memoryOption) {}
    DebuggedMachine dm;
    // Members are built in declaration order, so dm already exists when list and edit take
    // references to its core.
    DebuggerList list{*dm.core};
    DebuggerEditing edit{*dm.core, list};
    ChipCpu8080& cpu() { return dm.cpu(); }
    ChipMemory& memory() { return dm.memory(); }
};

// ---- Value editor ----

struct ValueCase {
    const char* what;
    int tag;
    bool decimal;
    // Typed in the control's radix: "#" marks hexadecimal, decimal uses five digits.
    const char* text;
    Answer::Kind kind;
    int stored;   // what the target holds afterwards
};

// What the target of a Tag holds now.
int Target(Editing& e, int tag)
{
    // Tags 0 to 5 are registers, 6 the selected source's address, 7 up to kTagPaging the stack
    // words, kTagPaging the paging register, and 20 upwards breakpoint n = tag - 20.
    Debugger& core = *e.dm.core;
    if (tag < 6)
        return RegisterValue(e.cpu(), tag);
    if (tag == DebuggerEditing::kTagListAddress)
        return core.Source(core.SelectedSource()).memAddress;
    if (tag < DebuggerEditing::kTagPaging)
        return e.memory().ReadWord((e.cpu().SP + 2 * (tag - 7)) & 0xFFFF);
    if (tag == DebuggerEditing::kTagPaging)
        return e.memory().GetPageReg();
    const int n = tag - 20;
    // -1 marks an inactive breakpoint, a value no 16-bit address can take.
    return core.PcBreakpoints().Active(n) ? int(core.PcBreakpoints()[n].address) : -1;
}

class ValueEditor : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ValueEditor, StoresWhatItsControlShows)
{
    const ValueCase& c = GetParam();
    // With the "ram256k" option and page register 5 the paging row starts from a known value.
    Editing e(kModelPmd852A, "ram256k");
    // SP is put at FFFEh so the (SP+2) row wraps to 0000h.
    e.dm.At(0x4000, 0xFFFE);
    e.cpu().BC = 0x1111;
    e.memory().SetPageReg(5);
    e.dm.core->SelectSource(1);   // MEM2
    if (c.decimal) {
        ASSERT_TRUE(e.dm.core->ToggleRadix());
    }
    // Kept so that a refused text can be checked to leave the target as it was.
    const int before = Target(e, c.tag);
    const Answer answer = e.edit.EnterValue(c.tag, c.text);
    EXPECT_EQ(answer.kind, c.kind) << c.what;
    EXPECT_EQ(Target(e, c.tag), c.kind == Answer::kStored ? c.stored : before) << c.what;
}

// AF keeps its fixed flag bits: FFFFh becomes FFD7h (bits 3 and 5 cleared, bit 1 set), and 0000h
// becomes 0002h. Decimal 06699 is 1A2Bh; 65536 exceeds a word and is refused.
INSTANTIATE_TEST_SUITE_P(Table, ValueEditor, ::testing::Values(
    ValueCase{"AF keeps the flags' fixed bits", 0, false, "#FFFF", Answer::kStored, 0xFFD7},
    ValueCase{"AF of 0 sets bit 1", 0, false, "#0000", Answer::kStored, 0x0002},
    ValueCase{"AF in decimal", 0, true, "65535", Answer::kStored, 0xFFD7},
    ValueCase{"65536 is no word", 1, true, "65536", Answer::kRefused, 0},
    ValueCase{"the largest decimal word", 1, true, "65535", Answer::kStored, 0xFFFF},
    ValueCase{"HL", 3, false, "#1A2B", Answer::kStored, 0x1A2B},
    ValueCase{"SP in decimal", 5, true, "06699", Answer::kStored, 0x1A2B},
    ValueCase{"the stack word at SP + 2 wraps to 0000h", 8, false, "#BEEF", Answer::kStored, 0xBEEF},
    ValueCase{"paging port 128 refused", 12, false, "#0080", Answer::kRefused, 0},
    ValueCase{"paging port 128 refused in decimal", 12, true, "00128", Answer::kRefused, 0},
    ValueCase{"paging port 127 stored", 12, false, "#007F", Answer::kStored, 127},
    ValueCase{"MEM2's address", 6, false, "#8000", Answer::kStored, 0x8000},
    ValueCase{"breakpoint 3 set and active", 23, false, "#4000", Answer::kStored, 0x4000}));

TEST(ValueEditorPrompts, ShowTheValueAndCaptionOfEachControl)
{
    Editing e;
    e.dm.At(0x4000, 0x6000);
    e.cpu().DE = 0x1234;
    // Stored low byte first, so (SP+4) = 6004h shows ABCDh.
    e.dm.Put(0x6004, {0xCD, 0xAB});
    e.dm.core->PcBreakpoints()[2].address = 0x2222;
    e.dm.core->Source(2).memAddress = 0x3333;
    const struct {
        int tag;
        int value;
        const char* caption;
    } cases[] = {{2, 0x1234, "DE:"}, {9, 0xABCD, "(SP+4):"}, {22, 0x2222, "BP2:"}};
    for (const auto& c : cases) {
        const std::optional<DebuggerEditing::Prompt> prompt = e.edit.ValuePrompt(c.tag);
        // Tag 9 is the second stack row after SP, tag 22 breakpoint 2.
        ASSERT_TRUE(prompt) << c.tag;
        EXPECT_EQ(prompt->value, c.value) << c.tag;
        EXPECT_EQ(prompt->caption, c.caption) << c.tag;
    }
    e.dm.core->SelectSource(2);
    EXPECT_EQ(e.edit.ValuePrompt(6)->caption, "MEM3:");
    EXPECT_EQ(e.edit.ValuePrompt(6)->value, 0x3333);
    e.dm.core->SelectSource(6);   // HL: a register has no address of its own to edit
    EXPECT_FALSE(e.edit.ValuePrompt(6));
}

// ---- Copy and fill prompts ----

// The value editor's answers to a run of texts, each the step the prompts went to.
std::vector<int> Answers(DebuggerEditing& edit, int tag, std::initializer_list<const char*> texts)
{
    // Each entry is the tag of the next prompt, 0 when stored, or -1 when refused.
    std::vector<int> steps;
    for (const char* text : texts) {
        const Answer answer = edit.EnterValue(tag, text);
        // The run follows each answer's next prompt, while a refusal keeps the same prompt for the
        // next text.
        if (answer.kind == Answer::kNextPrompt)
            tag = answer.next.tag;
        steps.push_back(answer.kind == Answer::kNextPrompt ? tag : answer.kind == Answer::kStored ? 0 : -1);
    }
    return steps;
}

TEST(CopyAndFill, PromptsAndTheirRefusals)
{
    Editing e;
    // Copy 1000h-1FFFh onto 1001h: the block moves up by one byte without smearing.
    for (int a = 0x1000; a <= 0x2000; ++a)
        e.memory().WriteByte(a, uint8_t(a * 7));
    // The count form of copy opens prompt 980, then asks 982 for the count and 983 for the
    // destination.
    DebuggerEditing::Prompt start = e.edit.StartCopyFill(false, true);
    EXPECT_EQ(start.tag, 980);
    // 1000h bytes from 1000h land one byte higher, so the copy has to run from the top down or it
    // would repeat the first byte.
    EXPECT_EQ(Answers(e.edit, start.tag, {"#1000", "#1000", "#1001"}), (std::vector<int>{982, 983, 0}));
    for (int a = 0x1001; a <= 0x2000; ++a)
        ASSERT_EQ(e.memory().ReadByte(a), uint8_t((a - 1) * 7)) << std::hex << a;
    // The source's first byte is below the destination and stays as it was.
    EXPECT_EQ(e.memory().ReadByte(0x1000), uint8_t(0x1000 * 7));

    // From/to form: an end below the start is refused and asked again.
    start = e.edit.StartCopyFill(false, false);
    // From 2000h, an end of 1FFFh is refused with the end prompt kept; the end 2001h then copies
    // two bytes onto 3000h.
    EXPECT_EQ(Answers(e.edit, start.tag, {"#2000", "#1FFF", "#2001", "#3000"}), (std::vector<int>{981, -1, 983, 0}));
    EXPECT_EQ(e.memory().ReadByte(0x3001), e.memory().ReadByte(0x2001));

    // Fill with a count from FFF0h: 32 bytes across FFFFh; a byte above 255 is refused.
    start = e.edit.StartCopyFill(true, true);
    EXPECT_EQ(start.tag, 990);
    // After the start and count, the fill asks 993 for the byte; 0100h is refused and AAh
    // accepted.
    EXPECT_EQ(Answers(e.edit, start.tag, {"#FFF0", "#0020", "#0100", "#00AA"}), (std::vector<int>{992, 993, -1, 0}));
    // FFF0h plus 32 bytes covers FFF0h to FFFFh, then wraps to 0000h to 000Fh.
    for (int a = 0xFFF0; a <= 0x1000F; ++a)
        EXPECT_EQ(e.memory().ReadByte(a & 0xFFFF), 0xAA) << std::hex << a;
    EXPECT_NE(e.memory().ReadByte(0x0010), 0xAA);

    // A count of 0 fills nothing.
    start = e.edit.StartCopyFill(true, true);
    // A count of 0 still asks for the byte, but writes nothing around the start.
    EXPECT_EQ(Answers(e.edit, start.tag, {"#4000", "#0000", "#0055"}), (std::vector<int>{992, 993, 0}));
    EXPECT_NE(e.memory().ReadByte(0x4000), 0x55);
    EXPECT_NE(e.memory().ReadByte(0x3FFF), 0x55);
}

// ---- Dump and text editors ----

TEST(DumpEditor, ShowsTheBytesItsLineShowsAcrossFFFFh)
{
    Editing e;
    e.dm.Put(0xFFFC, {1, 2, 3, 0x3E, 5, 6, 7, 255});
    // The eight bytes run from FFFCh past FFFFh into 0000h to 0003h; hexadecimal shows "#" and two
    // digits, decimal three digits.
    EXPECT_EQ(e.edit.DumpEditorText(0xFFFC), "#01 #02 #03 #3E #05 #06 #07 #FF");
    ASSERT_TRUE(e.dm.core->ToggleRadix());
    EXPECT_EQ(e.edit.DumpEditorText(0xFFFC), "001 002 003 062 005 006 007 255");
}

struct DumpCase {
    const char* what;
    bool decimal;
    const char* text;
    DebuggerEditing::DumpAnswer::Kind kind;
    int group;
    const char* shownAfter;   // the hexadecimal editor text at FFF8h afterwards
};

class DumpEditor : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpEditor, AtFFF8h)
{
    const DumpCase& c = GetParam();
    Editing e;
    // Nine in every byte, so a refused text shows as an unchanged line.
    e.dm.Put(0xFFF8, {9, 9, 9, 9, 9, 9, 9, 9});
    if (c.decimal) {
        ASSERT_TRUE(e.dm.core->ToggleRadix());
    }
    const DebuggerEditing::DumpAnswer answer = e.edit.EnterDump(0xFFF8, c.text);
    EXPECT_EQ(answer.kind, c.kind) << c.what;
    // The group is checked only for kTooLarge: it points at the first byte over 255, here 256 at
    // index 4 and not 300 at index 6.
    if (c.kind == DebuggerEditing::DumpAnswer::kTooLarge) {
        EXPECT_EQ(answer.group, c.group) << c.what;
    }
    // Back to hexadecimal so that shownAfter is always compared in one radix.
    if (c.decimal)
        e.dm.core->ToggleRadix();
    EXPECT_EQ(e.edit.DumpEditorText(0xFFF8), c.shownAfter) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, DumpEditor, ::testing::Values(
    DumpCase{"all eight bytes up to FFFFh", false, "#01 #02 #03 #04 #05 #06 #07 #FF",
             DebuggerEditing::DumpAnswer::kWritten, 0, "#01 #02 #03 #04 #05 #06 #07 #FF"},
    DumpCase{"decimal", true, "001 002 003 004 005 006 007 255", DebuggerEditing::DumpAnswer::kWritten, 0,
             "#01 #02 #03 #04 #05 #06 #07 #FF"},
    DumpCase{"a byte above 255", true, "001 002 003 004 256 006 300 008", DebuggerEditing::DumpAnswer::kTooLarge, 4,
             "#09 #09 #09 #09 #09 #09 #09 #09"},
    DumpCase{"fewer than eight", false, "#01 #02 #03", DebuggerEditing::DumpAnswer::kTooFew, 0,
             "#09 #09 #09 #09 #09 #09 #09 #09"}));

TEST(AsciiEditor, ADotKeepsAnUnprintableByteAndReplacesAPrintableOne)
{
    Editing e;
    e.dm.Put(0xFFFE, {0x41, 0x00, 0x7F, 0x20});   // the last two at 0000h and 0001h
    // 00h and 7Fh show as dots, 20h as a blank.
    EXPECT_EQ(e.edit.AsciiEditorText(0xFFFE, 4), "A.. ");
    // The first dot replaces the printable "A" with 2Eh; the second dot stands over 00h and keeps
    // it.
    e.edit.EnterAscii(0xFFFE, "..Zz");
    EXPECT_EQ(e.memory().ReadByte(0xFFFE), 0x2E);
    EXPECT_EQ(e.memory().ReadByte(0xFFFF), 0x00);
    EXPECT_EQ(e.memory().ReadByte(0x0000), 'Z');
    EXPECT_EQ(e.memory().ReadByte(0x0001), 'z');
}

// ---- Assembler line ----

struct AssemblerCase {
    const char* what;
    bool zilog;
    uint16_t address;
    const char* typed;
    int error;                      // -1: assembled
    std::vector<uint8_t> bytes;     // at address, wrapping
    uint16_t next;
};

class AssemblerLine : public ::testing::TestWithParam<AssemblerCase> {};

TEST_P(AssemblerLine, WritesTheInstructionAndGoesOnAfterIt)
{
    const AssemblerCase& c = GetParam();
    Editing e;
    // AAh around the address marks where the instruction's bytes end, and shows that a refused
    // line writes nothing.
    e.dm.Put(c.address, {0xAA, 0xAA, 0xAA});
    if (c.zilog) {
        ASSERT_TRUE(e.dm.core->ToggleNotation());
    }
    // The assembler line is 15 characters wide in Zilog notation, 13 in the other.
    EXPECT_EQ(e.edit.AssemblerWidth(), c.zilog ? 15 : 13);
    const DebuggerEditing::AssemblerAnswer answer = e.edit.EnterAssembler(c.address, c.typed);
    EXPECT_EQ(answer.error, c.error) << c.what;
    // A refusal leaves the first byte at AAh.
    if (c.error >= 0) {
        EXPECT_EQ(e.memory().ReadByte(c.address), 0xAA) << c.what;
        return;
    }
    EXPECT_EQ(answer.next, c.next) << c.what;
    for (size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(e.memory().ReadByte((c.address + i) & 0xFFFF), c.bytes[i]) << c.what << " byte " << i;
}

// error counts characters from 0 in typed: 5 is just after "mov a" and before its blanks, 4 is the
// "7" of "rst 7".
INSTANTIATE_TEST_SUITE_P(Table, AssemblerLine, ::testing::Values(
    AssemblerCase{"two bytes", false, 0x4000, "mvi a,#FF    ", -1, {0x3E, 0xFF, 0xAA}, 0x4002},
    AssemblerCase{"three bytes at FFFEh: the next line at 0001h", false, 0xFFFE, "lxi h,#1234", -1,
                  {0x21, 0x34, 0x12}, 0x0001},
    AssemblerCase{"upper case", false, 0x4000, "MOV A,B", -1, {0x78, 0xAA}, 0x4001},
    AssemblerCase{"a missing operand just after the text, not after the padding", false, 0x4000,
                  "mov a        ", 5, {}, 0},
    AssemblerCase{"an empty third word", false, 0x4000, "mov a, b     ", 6, {}, 0},
    AssemblerCase{"Zilog", true, 0x4000, "ld a,(#1234)   ", -1, {0x3A, 0x34, 0x12}, 0x4003},
    AssemblerCase{"Zilog refuses rst 7", true, 0x4000, "rst 7", 4, {}, 0}));

TEST(AssemblerLine, PrefixAndPreloadFollowTheOptions)
{
    Editing e;
    e.dm.Put(0x4000, {0xCD, 0x05, 0x00, 0x08});
    // The address and two blanks come before the text being edited.
    EXPECT_EQ(e.edit.AssemblerPrefix(0x4000), "#4000  ");
    EXPECT_EQ(e.edit.AssemblerPreload(0x4000), "call #0005");
    EXPECT_EQ(e.edit.AssemblerPreload(0x4003), "nop");   // the alias mark left out
    ASSERT_TRUE(e.dm.core->ToggleCase());
    EXPECT_EQ(e.edit.AssemblerPreload(0x4000), "CALL #0005");
    ASSERT_TRUE(e.dm.core->ToggleRadix());
    EXPECT_EQ(e.edit.AssemblerPrefix(0x4000), "16384  ");
    // In decimal the address shows as 16384 and the operand as plain 5.
    EXPECT_EQ(e.edit.AssemblerPreload(0x4000), "CALL 5");
}

// ---- Memory-map switches ----

struct SwitchCase {
    int model;
    const char* memoryOption;
    bool remap;
};

// GoogleTest prints this for each parameter: the model, its memory option and which switch is
// tested.
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << kModelNames[c.model] << (c.memoryOption ? " with " : "") << (c.memoryOption ? c.memoryOption : "")
        << (c.remap ? " remap" : " all RAM");
}

class MemorySwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(MemorySwitch, TwiceRestoresEverything)
{
    const SwitchCase& c = GetParam();
    Editing e(c.model, c.memoryOption);
    // Port C of the system port as output, as the monitors set it.
    static_cast<ChipPIO8255&>(*e.dm.rm.m().systemPio).Write(3, 0x82);
    ChipCpu8080& cpu = e.cpu();
    // The words at 0000h and 0002h are part of the state, so a map left switched would show in
    // them.
    e.dm.Put(0x0000, {0x12, 0x34, 0x56, 0x78});
    e.dm.At(0x4321, 0x6000);
    cpu.SetAF(0xA5C3);
    // Values no reset produces, so a switch that cleared the processor would be seen.
    cpu.totalCycles = 123456;
    cpu.clock = 777;
    cpu.prevPc = 0x1111;
    cpu.curPc = 0x2222;
    cpu.SetInte(true);
    cpu.halted = true;
    auto state = [&] {
        return std::vector<int>{cpu.AF(), cpu.PC, cpu.SP, cpu.totalCycles, cpu.clock, cpu.prevPc, cpu.curPc,
                                cpu.inte, cpu.halted, e.memory().ReadWord(0), e.memory().ReadWord(2)};
    };
    // The switch being tested: Remap for the Consul case, AllRam otherwise.
    auto flag = [&] { return c.remap ? e.memory().Remap() : e.memory().AllRam(); };
    const std::vector<int> before = state();
    const bool was = flag();
    auto toggle = [&] { return c.remap ? e.edit.SwitchRemap() : e.edit.SwitchAllRam(); };
    // Each switch answers true when it changed the map.
    ASSERT_TRUE(toggle());
    EXPECT_NE(flag(), was);
    // A switch changes only the memory map, not the processor or the bytes seen at 0000h.
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(toggle());
    EXPECT_EQ(flag(), was);
    EXPECT_EQ(state(), before);
}

// Only the Consul 2717 has a row for the remap switch.
INSTANTIATE_TEST_SUITE_P(Table, MemorySwitch, ::testing::Values(
    SwitchCase{kModelPmd852A, nullptr, false},
    SwitchCase{kModelPmd852A, "ram256k", false},
    SwitchCase{kModelPmd853, nullptr, false},
    SwitchCase{kModelPmd853, "ram256k", false},
    SwitchCase{kModelMato, "ram64k", false},
    SwitchCase{kModelConsul2717, nullptr, false},
    SwitchCase{kModelConsul2717, nullptr, true}));

TEST(MemorySwitch, NothingUnderTheResetMapOrWithoutTheSwitch)
{
    {
        Editing e(kModelPmd852A);
        EXPECT_FALSE(e.edit.SwitchRemap());   // the Consul's only
        // Under the reset map the all-RAM switch is refused and its state stays as it was.
        e.memory().Reset();
        const bool was = e.memory().AllRam();
        EXPECT_FALSE(e.edit.SwitchAllRam());
        EXPECT_EQ(e.memory().AllRam(), was);
    }
    // The model without the switch refuses it.
    Editing plain(kModelPmd852);
    EXPECT_FALSE(plain.edit.SwitchAllRam());
}

// ---- Flags and the counter ----

TEST(FlagsAndCounter, DoubleClicksToggleAndClear)
{
    Editing e;
    // Only bit 1, the fixed bit, set at the start.
    e.cpu().F = ChipCpu8080::kBit1;
    e.cpu().SetInte(false);
    // Tags 0 to 4 toggle the sign, zero, auxiliary carry, parity and carry bits; tag 5 the
    // interrupt enable.
    const uint8_t bits[5] = {0x80, 0x40, 0x10, 0x04, 0x01};
    for (int tag = 0; tag < 5; ++tag) {
        ASSERT_TRUE(e.edit.ToggleFlag(tag));
        EXPECT_EQ(e.cpu().F & bits[tag], bits[tag]) << tag;
    }
    // D5h from the five flags, plus the fixed bit 1, is D7h.
    EXPECT_EQ(e.cpu().F, 0xD7);
    ASSERT_TRUE(e.edit.ToggleFlag(5));
    EXPECT_TRUE(e.cpu().inte);
    ASSERT_TRUE(e.edit.ToggleFlag(0));
    // Tag 0 again clears the sign bit: D7h becomes 57h.
    EXPECT_EQ(e.cpu().F, 0x57);
    e.cpu().totalCycles = 99;
    e.edit.ClearCycleCounter();
    EXPECT_EQ(e.cpu().totalCycles, 0);
}

TEST(CycleTime, TheCountersHintInItsUnit)
{
    // One cycle is 0.488 µs, 2048 cycles a millisecond; 2048000000 cycles are 1000 s, shown as
    // 16.667 m.
    const struct {
        int32_t cycles;
        const char* text;
    } cases[] = {
        {0, "0.000 µs"},          {1, "0.488 µs"},         {2048, "1.000 ms"},
        {2048000, "1.000 s"},     {2048000 * 60, "1.000 m"}, {2048000000, "16.667 m"},
        {-1, "17.476 m"},   // the low 31 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(CycleTimeText(c.cycles), c.text) << c.cycles;
}

// ---- Threads: run with ThreadSanitizer ("Thread.*") ----

TEST(Thread, EditingWhileTheRefreshTicksRun)
{
    Editing e;
    DebuggedMachine& dm = e.dm;
    // Pauses between the edits, so that the refresh phases paint the video RAM they write.
    const std::function<void()> edits[] = {
        [&] { e.edit.EnterValue(3, "#C000"); },
        [&] { e.edit.EnterValue(8, "#1234"); },
        [&] { e.edit.EnterDump(0xC000, "#FF #00 #FF #00 #FF #00 #FF #00"); },
        [&] { e.edit.EnterAscii(0xC008, "ABCDEFGH"); },
        [&] { e.edit.EnterAssembler(0xC010, "mvi a,#55"); },
        [&] { Answers(e.edit, e.edit.StartCopyFill(true, true).tag, {"#C040", "#0040", "#00AA"}); },
        [&] { Answers(e.edit, e.edit.StartCopyFill(false, true).tag, {"#C040", "#0040", "#C080"}); },
        [&] { e.edit.SwitchAllRam(); },
        [&] { e.edit.ToggleFlag(4); },
        [&] { e.list.Scroll(true, false, false); },
        [&] { e.list.FindNext(true, {0xAA, 0xAA}, {0xFF, 0xFF}); },
    };
    // The refresh ticks run on their own thread while this thread edits.
    dm.rm.runtime.Start();
    ASSERT_TRUE(dm.rm.runtime.RefreshTicksEnabled());   // the debugger's pause keeps them
    // Counted so the refresh can be seen to paint between the edits.
    const int picturesBefore = dm.rm.view.pictures;
    for (int round = 0; round < 2; ++round)
        for (const auto& edit : edits) {
            edit();
            // 12 ms between edits lets refresh phases run in between.
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
        }
    dm.rm.runtime.Stop();
    EXPECT_GT(dm.rm.view.pictures, picturesBefore);
    // Tag 3 is HL, set by the first edit of each round.
    EXPECT_EQ(dm.cpu().HL, 0xC000);
    // The fill writes AAh to C040h-C07Fh, and the copy then moves those 40h bytes onto C080h.
    EXPECT_EQ(dm.memory().ReadByte(0xC080), 0xAA);
}

}  // namespace
