// The poke list: entry texts, the poke file both ways, the group toggle, moves, and writing the
// pokes into the memory of the Consul 2717 and of another model.

#include "poke_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ChipMemory.h"
#include "common/text_stream.h"
#include "settings/logic/model_index.h"

namespace {

// Items are built with an empty text; the tests that look at texts get them from Load or
// PokeEntryText, never from these helpers.
PokeItem Poke(int address, int value, bool remap = false) { return {address, value, remap, ""}; }
PokeItem Note(const char* text) { return {-1, 0, false, text}; }

// Collects every entry's text in list order, so one comparison checks both the radix the texts
// were made in and the order of the entries.
std::vector<std::string> Texts(const PokeList& list)
{
    std::vector<std::string> texts;
    for (const PokeEntry& e : list.Entries())
        texts.push_back(e.item.text);
    return texts;
}

// Hexadecimal pads the address to four digits and the value to two, each after a '#'; decimal pads
// nothing; a note's text is the same in either radix.
TEST(PokeList, EntryTextsInEitherRadix)
{
    EXPECT_EQ(PokeEntryText(Poke(0xC000, 0xFF, true), true), "X/#C000,#FF");
    EXPECT_EQ(PokeEntryText(Poke(0xC000, 0xFF, true), false), "X/49152,255");
    EXPECT_EQ(PokeEntryText(Poke(5, 7), true), "#0005,#07");
    EXPECT_EQ(PokeEntryText(Poke(5, 7), false), "5,7");
    EXPECT_EQ(PokeEntryText(Note("Lives"), true), "Lives");
}

TEST(PokeList, TheThreeLineFileAndItsSave)
{
    PokeList list;
    list.Insert(0, Poke(1, 1));   // replaced by the file
    MemoryStream file(";Lives\r\nX/49152,255\r\n1000,0\r\n");
    EXPECT_EQ(list.Load(file, true), PokeFileRead{});
    // The list holds three entries, not four, so Load replaced the poke inserted before it instead
    // of adding to it.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Lives", "X/#C000,#FF", "#03E8,#00"}));
    ASSERT_EQ(list.Size(), 3);
    EXPECT_TRUE(list.Entries()[0].item.IsNote());
    EXPECT_TRUE(list.Entries()[1].item.remap);
    EXPECT_FALSE(list.AnyChecked());
    // A note is written back as "; " and its text, although the file had no blank after ';', and
    // every line ends in CR LF.
    EXPECT_EQ(list.FileText(), "; Lives\r\nX/49152,255\r\n1000,0\r\n");

    // Only the texts change; the items parsed stay as they were.
    list.RefreshTexts(false);
    EXPECT_EQ(Texts(list)[1], "X/49152,255");
}

TEST(PokeList, NotesAreWrittenInUtf8AndReadAlsoAsWindows1250)
{
    PokeList list;
    // Four lines ended by LF, LF, CR LF and LF; the third holds only blanks and gives no entry,
    // and the blanks around the second note's text and around the poke are dropped.
    MemoryStream file(std::string("; \x9Eivoty\n;  \xC5\xBEivoty  \n\t  \r\n  7,1 \n"));
    EXPECT_EQ(list.Load(file, false), PokeFileRead{});
    // The first note's byte is not UTF-8, so it is read as Windows-1250 and comes out as the same
    // UTF-8 text as the second note.
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"\xC5\xBEivoty", "\xC5\xBEivoty", "7,1"}));
    EXPECT_EQ(list.FileText(), "; \xC5\xBEivoty\r\n; \xC5\xBEivoty\r\n7,1\r\n");
}

struct BadLineCase {
    std::string file;
    int line;
    // line is the file's line, counted from 1, where Load stopped; kept is how many entries stay
    // in the list.
    int kept;   // entries read before it
};

class BadPokeLine : public ::testing::TestWithParam<BadLineCase> {};

TEST_P(BadPokeLine, StopsTheReadingAndIsNamed)
{
    PokeList list;
    MemoryStream file(GetParam().file);
    // A bad line is never reported as full or as past kMostBytes.
    EXPECT_EQ(list.Load(file, true), (PokeFileRead{GetParam().line, false})) << GetParam().file;
    EXPECT_EQ(list.Size(), GetParam().kept) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(Table, BadPokeLine,
                         ::testing::Values(BadLineCase{";a\r\nX/4096,1\r\n", 2, 1}, BadLineCase{"1000, 5", 1, 0},
                                           BadLineCase{"1000,256", 1, 0}, BadLineCase{"65536,0", 1, 0},
                                           BadLineCase{"x/49152,1", 1, 0}, BadLineCase{"#1000,5", 1, 0},
                                           BadLineCase{"1000,5x", 1, 0}, BadLineCase{"X/53248,0", 1, 0},
                                           BadLineCase{"1000", 1, 0}, BadLineCase{"\r\n1000,5x\r\n", 2, 0},
                                           BadLineCase{"1,1\n\n\r\n\r2,2\r\n1,1,1\r\n", 6, 2}));

// A list holds a whole address space of entries: a longer file keeps those, and names the line of
// the first beyond them whatever it holds.
struct LongFileCase {
    const char* name;
    int pokes;          // lines of "1,1" the file starts with
    std::string rest;   // what follows them
    PokeFileRead read;
};

class LongPokeFile : public ::testing::TestWithParam<LongFileCase> {};

TEST_P(LongPokeFile, IsReadUpToTheListsMost)
{
    std::string text;
    for (int i = 0; i < GetParam().pokes; ++i)
        text += "1,1\n";
    MemoryStream file(text + GetParam().rest);
    PokeList list;
    EXPECT_EQ(list.Load(file, true), GetParam().read) << GetParam().name;
    // Whatever follows, exactly kMostEntries pokes are kept.
    ASSERT_EQ(list.Size(), PokeList::kMostEntries) << GetParam().name;
    EXPECT_EQ(list.Entries().back().item.text, "#0001,#01");
    // Full, it takes no more.
    EXPECT_FALSE(list.Insert(0, Note("one more")));
    EXPECT_EQ(list.Size(), PokeList::kMostEntries);
}

constexpr int kMost = PokeList::kMostEntries;

// Blank lines after a full list are no entries, so the first case reads cleanly; in the third,
// lines kMost+1 and kMost+2 are blank and line kMost+3 is reported as full even though it would
// not parse.
INSTANTIATE_TEST_SUITE_P(Table, LongPokeFile,
                         ::testing::Values(LongFileCase{"as many as it holds", kMost, "\r\n  \r\n\t", {}},
                                           LongFileCase{"one more", kMost + 1, "", {kMost + 1, true}},
                                           LongFileCase{"a bad line after blank lines", kMost, "\n\n1,1,1\n", {kMost + 3, true}},
                                           LongFileCase{"a million lines", 1000000, "", {kMost + 1, true}}));

// A file's text is read up to kMostBytes, whatever they hold: a line, a run of blanks or of
// line ends that reaches past them stops the reading there with its own message, the entries
// before it kept. A 0 byte is a bad line.
struct LimitCase {
    const char* name;
    std::string head;
    char fill;
    int64_t fillBytes;
    std::string tail;
    PokeFileRead read;
    int kept;
};

// Failure messages show the case's name instead of its bytes, which may run to 16 MiB.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PokeFileAtItsLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(PokeFileAtItsLimit, IsReadUpToTheMostBytes)
{
    const LimitCase& c = GetParam();
    // The file is head, then fillBytes copies of fill, then tail.
    MemoryStream file(c.head + std::string(size_t(c.fillBytes), c.fill) + c.tail);
    PokeList list;
    EXPECT_EQ(list.Load(file, true), c.read);
    EXPECT_EQ(list.Size(), c.kept);
}

constexpr int64_t kMostBytes = PokeList::kMostBytes;
const std::string kPoke = "1,1\n";

INSTANTIATE_TEST_SUITE_P(
    Table, PokeFileAtItsLimit,
    ::testing::Values(LimitCase{"ANoteUpToTheMost", kPoke + "; ", 'a', kMostBytes - 6, "", {}, 2},
                      LimitCase{"ANoteOneBytePast", kPoke + "; ", 'a', kMostBytes - 5, "", {2, false, true}, 1},
                      LimitCase{"BlanksUpToTheMost", kPoke, ' ', kMostBytes - 4, "", {}, 1},
                      LimitCase{"BlanksOneBytePast", kPoke, ' ', kMostBytes - 3, "", {2, false, true}, 1},
                      LimitCase{"LineEndsPast", kPoke, '\n', kMostBytes - 3, "", {int(kMostBytes) - 2, false, true}, 1},
                      LimitCase{"AZeroByteAfterAPoke", kPoke, '\0', 1, "", {2, false}, 1},
                      LimitCase{"AZeroByteInALine", kPoke + "2,2", '\0', 1, "\n", {2, false}, 1},
                      LimitCase{"AZeroByteAfterACr", "1,1\r", '\0', 1, "", {2, false}, 1},
                      LimitCase{"AZeroByteInANote", kPoke + "; a", '\0', 1, "b\n", {2, false}, 1},
                      LimitCase{"AFileOfZeros", "", '\0', 4096, "", {1, false}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PokeList, DoubleClickTogglesTheGroupAfterTheEntry)
{
    PokeList list;
    for (const PokeItem& item : {Note("A"), Poke(1, 1), Poke(2, 2), Poke(3, 3), Note("B"), Poke(4, 4)})
        list.Insert(-1, item);
    list.SetChecked(2, true);
    list.SetChecked(0, true);   // a note takes no tick
    EXPECT_FALSE(list.Entries()[0].checked);
    // Only entry 2 was ticked, so the first member, entry 1, is unticked.
    list.ToggleGroup(0);        // the first member is unticked: the whole group is ticked
    for (int i : {1, 2, 3})
        EXPECT_TRUE(list.Entries()[size_t(i)].checked) << i;
    EXPECT_FALSE(list.Entries()[5].checked);
    list.ToggleGroup(0);
    EXPECT_FALSE(list.AnyChecked());
    list.ToggleGroup(5);        // the last entry: nothing
    EXPECT_FALSE(list.AnyChecked());
    // The group after entry 2 is entry 3 alone; entry 2 keeps its state.
    list.ToggleGroup(2);        // from a poke: the rest of its group
    EXPECT_FALSE(list.Entries()[2].checked);
    EXPECT_TRUE(list.Entries()[3].checked);
}

TEST(PokeList, AMovedEntryGoesToTheDropIndexWithItsTick)
{
    PokeList list;
    for (const char* name : {"A", "B", "C", "D"})
        list.Insert(-1, Poke(name[0], 0));
    list.SetChecked(0, true);
    // A is taken from index 0 and lands at index 2: B C A D.
    list.Move(0, 2);
    std::string order;
    for (const PokeEntry& e : list.Entries())
        order += char(e.item.address);
    EXPECT_EQ(order, "BCAD");
    EXPECT_TRUE(list.Entries()[2].checked);
    list.Insert(1, Note("n"));
    EXPECT_TRUE(list.Entries()[1].item.IsNote());
}

TEST(PokeList, FieldsThatHoldNoNumberReadAsZero)
{
    PokeFields fields;
    fields.Read(0x1234, 0x56);
    EXPECT_TRUE(fields.Valid());
    // -1 holds no number and 999 is over FFh, so both fields read invalid and as 0.
    fields.Read(-1, 999);
    EXPECT_FALSE(fields.addressValid);
    EXPECT_FALSE(fields.valueValid);
    EXPECT_EQ(fields.address, 0);
    EXPECT_EQ(fields.value, 0);
}

TEST(PokeList, OnTheConsulAPlainPokeAfterARemappedOneKeepsTheSavedSwitch)
{
    ChipMemoryC2717 memory;
    memory.EndReset();
    // Indexed so that ram[0xC000] is VideoRam()'s first byte; every check reads through this one
    // base.
    uint8_t* ram = memory.VideoRam() - 0xC000;
    PokeList list;
    for (const PokeItem& item : {Poke(0xC000, 0x55, true), Poke(0xC000, 0x66), Poke(0x4000, 0x77)})
        list.Insert(-1, item);
    for (int i = 0; i < 3; ++i)
        list.SetChecked(i, true);
    list.Apply(memory, kModelConsul2717);
    EXPECT_EQ(ram[0xF030], 0x55);   // through the exchanged address bits
    // The plain poke goes with the switch off, as it stood before Apply.
    EXPECT_EQ(ram[0xC000], 0x66);
    EXPECT_EQ(ram[0x4000], 0x77);
    EXPECT_FALSE(memory.Remap());

    // With the switch on before, every poke goes through it, and it stays on.
    memory.SetRemap(true);
    list.SetChecked(0, false);
    list.Insert(-1, Poke(0xC010, 0x88));   // unticked: not written
    list.Apply(memory, kModelConsul2717);
    // With the switch on, the plain poke to C000h lands where the remapped one did.
    EXPECT_EQ(ram[0xF030], 0x66);
    EXPECT_NE(ram[0xE030], 0x88);
    EXPECT_TRUE(memory.Remap());
}

TEST(PokeList, OtherModelsWriteRemappedPokesAtTheirPlainAddress)
{
    ChipMemory2A memory(4);
    // The pokes go into memory only after the reset has ended.
    memory.EndReset();
    PokeList list;
    list.Insert(-1, Poke(0xC000, 0x55, true));
    list.Insert(-1, Poke(0x8000, 0x11));   // the monitor ROM: ignored
    list.SetChecked(0, true);
    list.SetChecked(1, true);
    list.Apply(memory, kModelPmd852A);
    // The "X/" mark is ignored on this model.
    EXPECT_EQ(memory.ReadByte(0xC000), 0x55);
    EXPECT_NE(memory.ReadByte(0x8000), 0x11);
}

}  // namespace
