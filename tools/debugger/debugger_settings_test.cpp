// The "Debugger" settings element: what is read, what comes back, what a missing part reads as.

#include <gtest/gtest.h>

#include <atomic>

#include <pugixml.hpp>

#include "DebuggerTestSupport.h"
#include "debugger.h"

namespace {

// Two debuggers share one mode and a fake UI: written saves into the document and read loads it
// back, so anything read can only have come through the document.
class SettingsTest : public ::testing::Test {
protected:
    // Starts running, so the first toggle is refused until the test sets kDebuggerStopped.
    std::atomic<int> mode{kDebuggerRunning};
    FakeDebuggerUi ui;
    Debugger written{mode, ui};
    Debugger read{mode, ui};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Zoravex");

    // A null node while no Debugger child exists, which ReadSettings reads as defaults.
    pugi::xml_node Element() { return root.child("Debugger"); }
};

// Round trip of every stored field. List offsets and lastValue are not stored and come back as 0,
// and an I/O row with neither direction comes back as input.
TEST_F(SettingsTest, WhatIsWrittenComesBackButAnIoBreakpointWithoutDirectionAndTheOffsets)
{
    EXPECT_FALSE(written.ToggleRadix());   // not stopped in the debugger
    mode = kDebuggerStopped;
    ASSERT_TRUE(written.ToggleRadix());
    ASSERT_TRUE(written.ToggleCase());
    ASSERT_TRUE(written.ToggleNotation());
    // Source 6 with offset -2: the selected source is kept, the offset is not.
    written.SelectSource(6);
    written.Source(6).offset = -2;
    written.Source(1).memAddress = 0xBEEF;
    written.Source(1).listType = kListAscii;
    written.Source(1).offset = 40;
    written.Source(2).listType = kListDump;
    written.PcBreakpoints()[3].address = 0x8DC4;
    written.PcBreakpoints().SetActive(3, true);
    // Slot 6 gets an address but stays inactive, which checks that the address and the flag are
    // stored apart.
    written.PcBreakpoints()[6].address = 0xFFFF;
    IoBreakpointTable& io = written.IoBreakpoints();
    io[0].port = 0x1C;
    io[0].mask = 0xFC;
    io[0].onIn = true;
    io.SetActive(0, true);
    io[1].port = 0xF7;
    io[1].onOut = true;
    io[2].onIn = true;
    io[2].onOut = true;
    io[4].port = 0x05;   // neither direction
    io.SetActive(4, true);
    MemBreakpointTable& mem = written.MemBreakpoints();
    mem[0].address = 0x5000;
    mem[0].isWord = true;
    // Not saved, so it reads back as 0.
    mem[0].lastValue = 0x1234;
    mem.SetActive(0, true);
    mem[4].address = 0xC000;
    // 120 and 45 are checked as raw x and y attributes.
    written.WriteSettings(root, 120, 45);

    read.ReadSettings(Element());
    EXPECT_FALSE(read.SettingsPending());
    EXPECT_EQ(Element().attribute("x").as_int(), 120);
    EXPECT_EQ(Element().attribute("y").as_int(), 45);
    EXPECT_TRUE(read.Decimal());
    EXPECT_TRUE(read.UpperCase());
    EXPECT_TRUE(read.Zilog());
    EXPECT_EQ(read.SelectedSource(), 6);
    EXPECT_EQ(read.Source(6).offset, 0);
    EXPECT_EQ(read.Source(1).memAddress, 0xBEEF);
    EXPECT_EQ(read.Source(1).listType, kListAscii);
    EXPECT_EQ(read.Source(1).offset, 0);
    EXPECT_EQ(read.Source(2).listType, kListDump);
    EXPECT_EQ(read.Source(0).listType, kListDump);   // written as "dump" from its start value
    // PC slots 1 to 6; slot 0 is not stored.
    for (int slot = 1; slot <= 6; ++slot) {
        EXPECT_EQ(read.PcBreakpoints()[slot].address, written.PcBreakpoints()[slot].address) << slot;
        EXPECT_EQ(read.PcBreakpoints().Active(slot), written.PcBreakpoints().Active(slot)) << slot;
    }
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(read.IoBreakpoints()[slot].port, io[slot].port) << slot;
        EXPECT_EQ(read.IoBreakpoints()[slot].mask, io[slot].mask) << slot;
        EXPECT_EQ(read.IoBreakpoints().Active(slot), io.Active(slot)) << slot;
        EXPECT_EQ(read.MemBreakpoints()[slot].address, mem[slot].address) << slot;
        EXPECT_EQ(read.MemBreakpoints()[slot].isWord, mem[slot].isWord) << slot;
        EXPECT_EQ(read.MemBreakpoints().Active(slot), mem.Active(slot)) << slot;
        EXPECT_EQ(read.MemBreakpoints()[slot].lastValue, 0) << slot;
    }
    EXPECT_TRUE(read.IoBreakpoints()[0].onIn && !read.IoBreakpoints()[0].onOut);
    EXPECT_TRUE(!read.IoBreakpoints()[1].onIn && read.IoBreakpoints()[1].onOut);
    EXPECT_TRUE(read.IoBreakpoints()[2].onIn && read.IoBreakpoints()[2].onOut);
    // Neither direction comes back as input.
    EXPECT_TRUE(read.IoBreakpoints()[4].onIn && !read.IoBreakpoints()[4].onOut);
    // The highlight colour is read only: none is written.
    EXPECT_TRUE(Element().attribute("highlight-color").empty());
    EXPECT_EQ(read.HighlightColor(), Debugger::kDefaultHighlight);
}

TEST_F(SettingsTest, TheHighlightColourIsReadAndLeftAsItWas)
{
    // Appended by hand so that WriteSettings' Child finds and updates it in place, keeping the
    // colour it never writes.
    pugi::xml_node element = root.append_child("Debugger");
    element.append_attribute("highlight-color") = "255";
    read.ReadSettings(element);
    EXPECT_EQ(read.HighlightColor(), 255u);
    read.WriteSettings(root, 0, 0);
    EXPECT_STREQ(element.attribute("highlight-color").value(), "255");
}

// Element() is a null node here, so every setting takes its default, and the write then creates
// the element.
TEST_F(SettingsTest, AMissingElementReadsAsTheDefaultsAndIsCreatedWhenSaving)
{
    read.ReadSettings(Element());
    EXPECT_FALSE(read.Decimal());
    EXPECT_FALSE(read.UpperCase());
    EXPECT_FALSE(read.Zilog());
    EXPECT_EQ(read.SelectedSource(), Debugger::kSourceSp);
    EXPECT_EQ(read.Source(1).listType, kListDisassembly);
    EXPECT_EQ(read.HighlightColor(), Debugger::kDefaultHighlight);
    for (int slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(read.IoBreakpoints()[slot].mask, 0xFF);
        // On input, as the breakpoint window shows the row and the save below writes it.
        EXPECT_TRUE(read.IoBreakpoints()[slot].onIn && !read.IoBreakpoints()[slot].onOut);
        EXPECT_FALSE(read.IoBreakpoints().Active(slot));
    }
    // No breakpoint is active after reading defaults, so the hooks need not run on each
    // instruction.
    EXPECT_FALSE(read.WantsEveryInstruction());
    read.WriteSettings(root, 3, 4);
    const pugi::xml_node e = Element();
    ASSERT_TRUE(e);
    EXPECT_STREQ(e.attribute("radix").value(), "hex");
    EXPECT_STREQ(e.attribute("notation").value(), "i8080");
    EXPECT_STREQ(e.attribute("list-source").value(), "sp");
    EXPECT_STREQ(e.child("Mem2").attribute("type").value(), "disassembly");
    // Inactive rows are still written, with their active flag false.
    EXPECT_STREQ(e.child("BreakPoints").child("BP6").attribute("active").value(), "false");
    EXPECT_STREQ(e.child("BreakPointsIO").child("BP5").attribute("mask").value(), "255");
    EXPECT_STREQ(e.child("BreakPointsIO").child("BP5").attribute("io").value(), "in");
    EXPECT_STREQ(e.child("BreakPointsMem").child("BP5").attribute("size").value(), "byte");
}

// Matches are exact: "DEC", "Z80", "Dump", "Word" and "TRUE" differ in case, "yes" is not read as
// true, and "pc " has a trailing space, so each reads as its default. Numbers too wide for a field
// keep their low bits.
TEST_F(SettingsTest, OddValuesReadAsTheirDefaultsOrTheirLowBits)
{
    ASSERT_TRUE(doc.load_string(R"(
<Zoravex>
  <Debugger radix="DEC" notation="Z80" uppercase="yes" list-source="pc " highlight-color="blue">
    <Mem1 type="ascii">70000</Mem1>
    <Mem2>12</Mem2>
    <Mem3 type="Dump">x</Mem3>
    <BreakPoints>
      <BP1 active="true">65537</BP1>
      <BP2 active="TRUE">5</BP2>
    </BreakPoints>
    <BreakPointsIO>
      <BP1 mask="508" io="inout" active="true">300</BP1>
      <BP2 mask="x" io="IN">1</BP2>
    </BreakPointsIO>
    <BreakPointsMem>
      <BP1 size="Word" active="true">-1</BP1>
    </BreakPointsMem>
  </Debugger>
</Zoravex>)"));
    read.ReadSettings(doc.child("Zoravex").child("Debugger"));
    EXPECT_FALSE(read.Decimal());
    EXPECT_FALSE(read.Zilog());
    EXPECT_FALSE(read.UpperCase());
    EXPECT_EQ(read.SelectedSource(), Debugger::kSourceSp);
    EXPECT_EQ(read.HighlightColor(), Debugger::kDefaultHighlight);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(read.Source(0).memAddress, 70000 & 0xFFFF);
    EXPECT_EQ(read.Source(0).listType, kListAscii);
    EXPECT_EQ(read.Source(1).memAddress, 12);
    EXPECT_EQ(read.Source(1).listType, kListDisassembly);   // no "type"
    EXPECT_EQ(read.Source(2).memAddress, 0);                // not a number
    EXPECT_EQ(read.Source(2).listType, kListDisassembly);
    // 65537 wraps to 1.
    EXPECT_EQ(read.PcBreakpoints()[1].address, 1);
    EXPECT_TRUE(read.PcBreakpoints().Active(1));
    EXPECT_FALSE(read.PcBreakpoints().Active(2));
    // 300 & FFh = 44, and the mask 508 & FFh = 252.
    EXPECT_EQ(read.IoBreakpoints()[0].port, 300 & 0xFF);
    EXPECT_EQ(read.IoBreakpoints()[0].mask, 508 & 0xFF);
    EXPECT_TRUE(read.IoBreakpoints()[0].onIn && read.IoBreakpoints()[0].onOut);
    EXPECT_EQ(read.IoBreakpoints()[1].mask, 0xFF);
    EXPECT_TRUE(read.IoBreakpoints()[1].onIn && !read.IoBreakpoints()[1].onOut);   // an unknown "io"
    // -1 cast to 16 bits gives FFFFh.
    EXPECT_EQ(read.MemBreakpoints()[0].address, 0xFFFF);
    EXPECT_FALSE(read.MemBreakpoints()[0].isWord);
    // Only the three BP1 rows with active="true" count: one PC, one I/O and one memory row.
    EXPECT_EQ(read.IoBreakpoints().ActiveCount() + read.MemBreakpoints().ActiveCount() +
                  read.PcBreakpoints().ActiveCount(),
              3);
}

}  // namespace
