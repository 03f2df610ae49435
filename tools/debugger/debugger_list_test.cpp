// Moving around the debugger's list on the real memory map: the address of each line, what a
// click does at each column, nesting into operands and back, wheel steps and their limits,
// finding patterns, and the value menus.

#include <gtest/gtest.h>

#include "DebuggerTestSupport.h"
#include "debugger_list.h"

namespace {

using Action = DebuggerList::LineAction;

// Column used by the nesting and following tests as a click inside the operand field. Released
// with the right button it nests into the operand's address (kNested); released with the left
// button it follows that address (kListChanged).
constexpr int kNestColumn = 22;   // within the operand

// Sixteen zero bytes lie below 4000h, a short program starts at 4000h, and PC is at 4000h. The
// zeros decode as one-byte NOPs, so the upper panel's lines before PC land on 3FFEh and 3FFFh. The
// zeros from 400Ah on give disassembly lines one byte apart.
struct Listing {
    Listing()
    {
        dm.Put(0x3FF0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        // CALL 1234h, MVI A,5, NOP, RST 7, LXI H,8000h, then NOPs
        dm.Put(0x4000, {0xCD, 0x34, 0x12, 0x3E, 0x05, 0x00, 0xFF, 0x21, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0, 0});
        dm.At(0x4000);
    }
    Debugger& core() { return *dm.core; }
    // The address is stored only for the three MEM sources, indices up to kSourceMem3. A register
    // source takes its base from its register, as source 6 does from HL in the find and value-menu
    // tests.
    void Show(int source, int type, uint16_t address = 0, int32_t offset = 0)
    {
        core().SelectSource(source);
        ListSource& s = core().Source(source);
        s.listType = type;
        s.offset = offset;
        if (source <= Debugger::kSourceMem3)
            s.memAddress = address;
    }
    DebuggedMachine dm;
    // Built on the same core, so LineAddress and LineReleased read the sources that Show sets.
    DebuggerList list{*dm.core};
};

TEST(Lines, EachLineStandsForItsAddress)
{
    Listing l;
    // PC's line is tag 2. After it, CALL (3 bytes) leads to 4003h, MVI (2 bytes) to 4005h and NOP
    // to 4006h.
    const int upper[6] = {0x3FFE, 0x3FFF, 0x4000, 0x4003, 0x4005, 0x4006};
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_EQ(l.list.LineAddress(tag), upper[tag]) << tag;
    // In disassembly the bytes at 4008h and 4009h are each one-byte instructions, so tag 12 falls
    // on 400Ah rather than on a fixed stride.
    const struct {
        int type;
        int tag;
        int address;
    } cases[] = {{kListDump, 10, 0x4008}, {kListDump, 12, 0x4018}, {kListAscii, 12, 0x4048},
                 {kListDisassembly, 10, 0x4008}, {kListDisassembly, 12, 0x400A}, {kListDump, 19, 0x4050}};
    for (const auto& c : cases) {
        l.Show(0, c.type, 0x4000, 8);   // the list starts at its base plus the offset
        EXPECT_EQ(l.list.LineAddress(c.tag), c.address) << c.type << " " << c.tag;
    }
}

// ---- Clicks by column ----

struct ClickCase {
    const char* what;
    int listType;
    // The list line, numbered as in LineAddress; lines below 10 belong to the upper panel, which
    // opens no editor.
    int tag;
    int column;
    // left is the mouse button (false means the right one); ctrl also decides whether the opened
    // editor is preloaded.
    bool left, ctrl;
    Action::Kind kind;
    // position is the clicked byte's index in the line and count is the line's character count.
    // Both are checked only for the editor actions and stay 0 for the assembler line.
    int position, count;
};

class LineClick : public ::testing::TestWithParam<ClickCase> {};

// Every click is on MEM1 at 5000h. For the three editor actions the address must equal the clicked
// line's own address, and preload must follow Ctrl.
TEST_P(LineClick, OpensTheEditorOfItsColumn)
{
    const ClickCase& c = GetParam();
    Listing l;
    l.Show(0, c.listType, 0x5000);
    // The last argument is the selected breakpoint item, -1 for none; shift is false throughout
    // this table.
    const Action action = l.list.LineReleased(c.tag, c.column, c.left, c.ctrl, false, -1);
    EXPECT_EQ(action.kind, c.kind) << c.what;
    if (c.kind == Action::kOpenDump || c.kind == Action::kOpenAscii || c.kind == Action::kOpenAssembler) {
        EXPECT_EQ(action.address, l.list.LineAddress(c.tag)) << c.what;
        EXPECT_EQ(action.position, c.position) << c.what;
        EXPECT_EQ(action.count, c.count) << c.what;
        EXPECT_EQ(action.preload, c.ctrl) << c.what;
    }
}

// Dump rows show 8 bytes, so the last group is position 7 and the characters part counts 8. A text
// row counts 32, so position 31 is its last character. Clicks on the address, on the gap before
// the characters, in the upper panel, or with the right button on a mnemonic do nothing.
INSTANTIATE_TEST_SUITE_P(Table, LineClick, ::testing::Values(
    ClickCase{"the mnemonic: the assembler line", kListDisassembly, 11, 16, true, false, Action::kOpenAssembler, 0, 0},
    ClickCase{"with Ctrl preloaded", kListDisassembly, 11, 20, true, true, Action::kOpenAssembler, 0, 0},
    ClickCase{"a dump's first group", kListDump, 13, 8, true, false, Action::kOpenDump, 0, 0},
    ClickCase{"a dump's last group", kListDump, 13, 39, true, false, Action::kOpenDump, 7, 0},
    ClickCase{"a dump's characters", kListDump, 13, 43, true, false, Action::kOpenAscii, 2, 8},
    ClickCase{"a text line's characters", kListAscii, 10, 40, true, false, Action::kOpenAscii, 31, 32},
    ClickCase{"a dump's address", kListDump, 13, 3, true, false, Action::kNothing, 0, 0},
    ClickCase{"between bytes and characters", kListDump, 13, 40, true, false, Action::kNothing, 0, 0},
    ClickCase{"the upper panel has no editors", kListDisassembly, 2, 16, true, false, Action::kNothing, 0, 0},
    ClickCase{"a right click on a mnemonic", kListDisassembly, 11, 16, false, false, Action::kNothing, 0, 0}));

TEST(LineClick, TheAddressColumnSetsAPcBreakpoint)
{
    Listing l;
    PcBreakpointTable& table = l.core().PcBreakpoints();
    table.SetActive(1, true);
    table.SetActive(2, true);
    // No item selected: the first free slot.
    EXPECT_EQ(l.list.LineReleased(3, 2, true, false, false, -1).kind, Action::kBreakpointSet);
    EXPECT_TRUE(table.Active(3));
    EXPECT_EQ(table[3].address, 0x4003);
    // A selected item is replaced.
    l.Show(Debugger::kSourcePc, kListDisassembly);
    EXPECT_EQ(l.list.LineReleased(11, 0, true, false, false, 1).kind, Action::kBreakpointSet);
    EXPECT_EQ(table[2].address, 0x4003);
    // None free and none selected: nothing.
    for (int n = 1; n <= 6; ++n)
        table.SetActive(n, true);
    // With all six slots active and no selection, the click is refused and the table is left
    // untouched.
    EXPECT_EQ(l.list.LineReleased(2, 6, true, false, false, -1).kind, Action::kNothing);
    // Not on a dump list.
    l.Show(0, kListDump, 0x5000);
    table.SetActive(6, false);
    // Only disassembly lines set breakpoints, so a click on a dump's address column leaves slot 6
    // free.
    EXPECT_EQ(l.list.LineReleased(10, 2, true, false, false, -1).kind, Action::kNothing);
    EXPECT_FALSE(table.Active(6));
}

// ---- Following and nesting ----

TEST(Nesting, CallPushedAndPoppedBackToThePlaceLeft)
{
    // PC's line holds CALL 1234h. The place left is recorded as base plus offset, 4000h + 5 =
    // 4005h, which becomes the nesting text.
    Listing l;
    l.Show(Debugger::kSourcePc, kListDisassembly, 0, 5);
    ASSERT_EQ(l.list.LineReleased(2, kNestColumn, false, false, false, -1).kind, Action::kNested);
    EXPECT_EQ(l.core().SelectedSource(), 0);   // a register gives way to MEM1
    EXPECT_EQ(l.core().Source(0).memAddress, 0x1234);
    EXPECT_EQ(l.core().Source(0).offset, 0);
    EXPECT_EQ(l.core().ListType(), kListDisassembly);
    EXPECT_EQ(l.core().NestingCount(), 1);
    EXPECT_EQ(l.core().NestingTexts(), std::vector<std::string>{"#4005"});

    // Popping restores the place left into MEM1 as an address and an offset kept apart, not into
    // the PC source it was shown from. A second pop with nothing stacked returns false.
    ASSERT_TRUE(l.list.PopNesting());
    EXPECT_EQ(l.core().NestingCount(), 0);
    EXPECT_EQ(l.core().SelectedSource(), 0);   // the place shown in MEM1 as disassembly
    EXPECT_EQ(l.core().Source(0).memAddress, 0x4000);
    EXPECT_EQ(l.core().Source(0).offset, 5);
    EXPECT_FALSE(l.list.PopNesting());

    // From a MEM source, the same source shows the target; RST 7 goes to 0038h.
    l.Show(2, kListDisassembly, 0x4006);
    ASSERT_EQ(l.list.LineReleased(10, kNestColumn, false, false, false, -1).kind, Action::kNested);
    EXPECT_EQ(l.core().SelectedSource(), 2);
    EXPECT_EQ(l.core().Source(2).memAddress, 0x0038);
    ASSERT_TRUE(l.list.PopNesting());
    EXPECT_EQ(l.core().Source(2).memAddress, 0x4006);
}

TEST(Nesting, ATwelfthIsIgnoredAndAnInstructionWithoutOperandDoesNothing)
{
    Listing l;
    l.Show(0, kListDisassembly, 0x4000);
    for (int n = 0; n < Debugger::kMaxNesting; ++n) {
        l.core().Source(0).memAddress = 0x4000;
        ASSERT_EQ(l.list.LineReleased(10, kNestColumn, false, false, false, -1).kind, Action::kNested) << n;
    }
    l.core().Source(0).memAddress = 0x4000;
    EXPECT_EQ(l.list.LineReleased(10, kNestColumn, false, false, false, -1).kind, Action::kNothing);
    EXPECT_EQ(l.core().NestingCount(), 11);
    EXPECT_EQ(l.core().Source(0).memAddress, 0x4000);
    // MVI A,5 and NOP carry no address.
    EXPECT_EQ(l.list.LineReleased(11, kNestColumn, false, false, false, -1).kind, Action::kNothing);
    // A left click, which follows rather than nests, also returns kNothing on the NOP at 4005h.
    EXPECT_EQ(l.list.LineReleased(12, kNestColumn, true, false, false, -1).kind, Action::kNothing);
}

// Following from PC's upper line on LXI H,8000h sends the target to MEM1 in every case without a
// nesting entry. The modifiers only choose the list type.
TEST(Following, CtrlShowsADumpShiftTextElseDisassembly)
{
    const struct {
        bool ctrl, shift;
        int type;
    } cases[] = {{true, false, kListDump}, {false, true, kListAscii}, {false, false, kListDisassembly}};
    for (const auto& c : cases) {
        Listing l;
        l.dm.At(0x4007);   // LXI H,8000h
        // The list starts on the SP source as a dump, so the switch to MEM1 and to the chosen type
        // shows.
        l.Show(Debugger::kSourceSp, kListDump);
        ASSERT_EQ(l.list.LineReleased(2, kNestColumn, true, c.ctrl, c.shift, -1).kind, Action::kListChanged);
        EXPECT_EQ(l.core().SelectedSource(), 0);
        EXPECT_EQ(l.core().Source(0).memAddress, 0x8000);
        EXPECT_EQ(l.core().ListType(), c.type);
        EXPECT_EQ(l.core().NestingCount(), 0);
    }
}

// ---- Wheel and keys ----

struct ScrollCase {
    const char* what;
    int source, type;
    int32_t offset;
    bool away, shift, ctrl;
    bool moved;
    int32_t offsetAfter;
};

class Scrolling : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(Scrolling, MovesByTheStepOfTheListWithinItsLimits)
{
    const ScrollCase& c = GetParam();
    Listing l;
    l.dm.At(0x4000, 0x5000);
    l.Show(c.source, c.type, 0x4000, c.offset);
    // Scroll returns whether the list moved; a refused step leaves the offset as it was.
    EXPECT_EQ(l.list.Scroll(c.away, c.shift, c.ctrl), c.moved) << c.what;
    EXPECT_EQ(l.core().Source(c.source).offset, c.offsetAfter) << c.what;
    // Scrolling changes only the list, never the CPU's PC.
    EXPECT_EQ(l.dm.cpu().PC, 0x4000);
}

// A dump moves 8 bytes a line, 1 with Shift and 80 (ten lines) with Ctrl; text moves 32 and 320.
// Disassembly moves by whole instructions: 3 for the CALL, 14 for nine instructions (3+2+1+1+3,
// then four NOPs), and back 1 to the NOP at 3FFFh. Offsets stay within -32768..32768, so 32760 + 8
// reaches the limit and 32761 + 8 is refused.
INSTANTIATE_TEST_SUITE_P(Table, Scrolling, ::testing::Values(
    ScrollCase{"dump down", 0, kListDump, 0, false, false, false, true, 8},
    ScrollCase{"dump up", 0, kListDump, 0, true, false, false, true, -8},
    ScrollCase{"dump by a byte", 0, kListDump, 0, false, true, false, true, 1},
    ScrollCase{"dump by a page", 0, kListDump, 0, false, false, true, true, 80},
    ScrollCase{"text", 0, kListAscii, 0, false, false, false, true, 32},
    ScrollCase{"text by a page", 0, kListAscii, 0, true, false, true, true, -320},
    ScrollCase{"an instruction", 0, kListDisassembly, 0, false, false, false, true, 3},
    ScrollCase{"nine instructions", 0, kListDisassembly, 0, false, false, true, true, 14},
    ScrollCase{"an instruction back", 0, kListDisassembly, 0, true, false, false, true, -1},
    ScrollCase{"up to 32768 itself", 0, kListDump, 32760, false, false, false, true, 32768},
    ScrollCase{"not beyond it", 0, kListDump, 32761, false, false, false, false, 32761},
    ScrollCase{"down to -32768 itself", 0, kListDump, -32760, true, false, false, true, -32768},
    ScrollCase{"not beyond it", 0, kListDump, -32767, true, false, false, false, -32767},
    ScrollCase{"Shift and Ctrl over PC: a byte", Debugger::kSourcePc, kListDisassembly, 0, true, true, true, true, -1},
    ScrollCase{"Shift and Ctrl over MEM1: its address", 0, kListDump, 16, true, true, true, true, 16}));

// Shift and Ctrl on a MEM source move its address by one with 16-bit wrap: 0000h back gives FFFFh,
// and forward again gives 0000h.
TEST(Scrolling, ShiftAndCtrlMoveAMemAddressAcrossTheWrap)
{
    Listing l;
    l.Show(1, kListDump, 0x0000);
    EXPECT_TRUE(l.list.Scroll(true, true, true));
    EXPECT_EQ(l.core().Source(1).memAddress, 0xFFFF);
    EXPECT_TRUE(l.list.Scroll(false, true, true));
    EXPECT_EQ(l.core().Source(1).memAddress, 0x0000);
    // Nothing while an editor is open; the assembler line leaves it working.
    l.dm.ui.assembler = true;
    EXPECT_TRUE(l.list.Scroll(false, false, false));
    l.dm.ui.editor = true;
    EXPECT_FALSE(l.list.Scroll(false, false, false));
}

// ---- Find ----

constexpr std::array<uint8_t, 8> kPattern{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
// Every mask bit is set, so all bits of the eight pattern bytes are compared.
constexpr std::array<uint8_t, 8> kWhole{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The 8 bytes at 5000h are the only match. A search from MEM1 based at 5000h does not report them.
// Started with the list at 4000h, it finds them and resets the offset to 0. Continuing from there
// returns kWrappedAround once before it finds 5000h again.
TEST(Find, TheBaseIsNotTestedAndTheSecondRoundReportsTheWrap)
{
    Listing l;
    l.dm.Put(0x5000, {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67});
    l.Show(0, kListDump, 0x5000, 24);
    EXPECT_EQ(l.list.FindNext(true, kPattern, kWhole), DebuggerList::FindResult::kNotFound);

    l.Show(0, kListDump, 0x4000, 24);
    EXPECT_EQ(l.list.FindNext(true, kPattern, kWhole), DebuggerList::FindResult::kFound);
    EXPECT_EQ(l.core().Source(0).memAddress, 0x5000);
    EXPECT_EQ(l.core().Source(0).offset, 0);
    EXPECT_EQ(l.list.FindNext(false, kPattern, kWhole), DebuggerList::FindResult::kWrappedAround);
    EXPECT_EQ(l.list.FindNext(false, kPattern, kWhole), DebuggerList::FindResult::kFound);
    EXPECT_EQ(l.core().Source(0).memAddress, 0x5000);

    // A new MEM address restarts the search there.
    l.list.RestartSearch(0x4FFF);
    EXPECT_EQ(l.list.FindNext(false, kPattern, kWhole), DebuggerList::FindResult::kFound);
}

// HL is 6000h and the match sits at 6000h + 40000 = FC40h. The distance 40000 does not fit a
// signed 16-bit offset, so it is stored wrapped as 40000 - 65536 = -25536, which from HL still
// lands on FC40h.
TEST(Find, WithARegisterTheFindBecomesItsOffset)
{
    Listing l;
    l.dm.cpu().HL = 0x6000;
    l.dm.Put(0x6000 + 40000, {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67});
    l.Show(6, kListDump, 0, 100);
    ASSERT_EQ(l.list.FindNext(true, kPattern, kWhole), DebuggerList::FindResult::kFound);
    EXPECT_EQ(l.core().Source(6).offset, -25536);
    EXPECT_EQ(l.core().ListStart(), 0xFC40);
}

// Mask 00h drops the middle byte and F0h compares only the upper nibble, so 11h 99h 3Ch matches
// 11h 00h 30h. The five remaining mask bytes are zero and compare nothing either.
TEST(Find, MasksLeaveBitsAndBytesOut)
{
    Listing l;
    l.dm.Put(0x4800, {0x11, 0x99, 0x3C});
    l.Show(0, kListDump, 0x4700);
    // The middle byte not compared, the third only in its upper half.
    const std::array<uint8_t, 8> pattern{0x11, 0x00, 0x30};
    const std::array<uint8_t, 8> mask{0xFF, 0x00, 0xF0};
    ASSERT_EQ(l.list.FindNext(true, pattern, mask), DebuggerList::FindResult::kFound);
    EXPECT_EQ(l.core().Source(0).memAddress, 0x4800);
}

// ---- Value menus ----

struct MenuCase {
    const char* what;
    int item, controlTag;
    int target;
    uint16_t address;
    int32_t offset;
    int type;
};

class ValueMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(ValueMenu, SetsTheTargetAndShowsIt)
{
    const MenuCase& c = GetParam();
    Listing l;
    // SP is 6000h, so the word at SP + 2 is 1234h.
    l.dm.At(0x4000, 0x6000);
    l.dm.cpu().BC = 0xBC00;
    l.dm.cpu().HL = 0x1200;
    l.dm.Put(0x6002, {0x34, 0x12});
    l.Show(6, kListAscii, 0, 0x10);   // HL, scrolled by 10h
    l.list.ValueToMem(c.item, c.controlTag);
    EXPECT_EQ(l.core().SelectedSource(), c.target) << c.what;
    const ListSource& s = l.core().Source(c.target);
    EXPECT_EQ(s.memAddress, c.address) << c.what;
    EXPECT_EQ(s.offset, c.offset) << c.what;
    EXPECT_EQ(s.listType, c.type) << c.what;
}

// On the list label (control 6), X is HL's 1200h. Item 7 copies it and keeps the offset and list
// type, item 5 adds the offset into the address (1210h) and clears it, and item 0 takes the bare
// address. From BC (control 1) or the stack word at SP + 2 (control 8), the target shows a dump.
INSTANTIATE_TEST_SUITE_P(Table, ValueMenu, ::testing::Values(
    MenuCase{"MEM2 <- X | Offset on the list label", 7, 6, 1, 0x1200, 0x10, kListAscii},
    MenuCase{"MEM3 <- X + Offset on the list label", 5, 6, 2, 0x1210, 0, kListAscii},
    MenuCase{"MEM1 <- X on the list label", 0, 6, 0, 0x1200, 0, kListAscii},
    MenuCase{"MEM1 <- X on BC", 0, 1, 0, 0xBC00, 0, kListDump},
    MenuCase{"MEM3 <- X on the word at SP + 2", 2, 8, 2, 0x1234, 0, kListDump}));

}  // namespace
