/*
 * Tests the recent list against real files in a temporary directory per test, with AppDir pointed
 * there. It checks the menu items' access keys, pictures and positions, and the removal of missing
 * files from short and long lists, including whitespace and comments. It also checks positions
 * past nodes that are not entries, and where a taken entry is put back.
 */
#include "RecentFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/app_paths.h"
#include "common/settings_xml.h"

namespace fs = std::filesystem;

namespace {

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's name keeps each test in a directory of its own.
        dir = fs::temp_directory_path() /
              ("recent-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir);
        AppDir = dir.string() + "/";
        doc.load_string("<Zoravex>\n  <Recent>\n  </Recent>\n</Zoravex>");
        recent = doc.child("Zoravex").child("Recent");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Touch(const std::string& name)
    {
        // One byte is written so the file exists; the bare name is returned for use in lists.
        std::ofstream(dir / name) << "x";
        return name;
    }
    // Adds in order, so the first name ends up at the top.
    void Fill(const std::vector<std::string>& names)
    {
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            AddRecentFile(recent, AppDir + *it);
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        for (pugi::xml_node n : recent.children("RecentFile"))
            out.push_back(n.child_value());
        return out;
    }

    fs::path dir;
    pugi::xml_document doc;
    pugi::xml_node recent;
};

TEST_F(RecentFilesTest, ElevenItemsGetAccessKeysOneToNineAndZeroThenBlanks)
{
    std::vector<std::string> names;
    // f0 is a snapshot and the rest are tapes, so pictures 1 and then 11.
    for (int i = 0; i < 11; ++i)
        names.push_back(Touch("f" + std::to_string(i) + (i == 0 ? ".psn" : ".ptp")));
    Fill(names);
    const std::vector<RecentMenuItem> items = RecentMenuItems(recent);
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].caption, "&1  f0.psn");
    EXPECT_EQ(items[0].image, 1);
    EXPECT_EQ(items[8].caption, "&9  f8.ptp");
    EXPECT_EQ(items[9].caption, "&0  f9.ptp");
    EXPECT_EQ(items[10].caption, "    f10.ptp");
    EXPECT_EQ(items[10].image, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(items[i].position, i);
}

TEST_F(RecentFilesTest, DeletedFilesLeaveTheListWhenTheMenuOpens)
{
    // Only the touched names exist, so "gone.ptp" and "gone2.bin" must go.
    Fill({Touch("a.psn"), "gone.ptp", Touch("b.prc"), "gone2.bin"});
    RemoveMissingRecentFiles(recent);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a.psn", "b.prc"}));
    const std::vector<RecentMenuItem> items = RecentMenuItems(recent);
    ASSERT_EQ(items.size(), 2u);
    // After removal "b.prc" is element 1, and its picture 19 marks an action recording.
    EXPECT_EQ(items[1].position, 1);
    EXPECT_EQ(items[1].image, 19);
}

// A list longer than the menu (a document the program did not cut): every missing entry goes
// with its indentation, the others stay in their order, and so do the nodes between them.
TEST_F(RecentFilesTest, MissingFilesLeaveALongListWithTheOthersInTheirOrder)
{
    std::string xml = "<Zoravex>\n  <Recent>\n    <!-- newest first -->\n";
    std::vector<std::string> kept;
    for (int i = 0; i < 600; ++i) {
        std::string name = "f" + std::to_string(i) + ".ptp";
        // runs of missing entries of every length up to four, the last entry missing
        if (i % 5 == 0 && i < 595)
            kept.push_back(Touch(name));
        xml += "    <RecentFile>" + name + "</RecentFile>\n";
    }
    xml += "  </Recent>\n</Zoravex>\n";
    // parse_ws_pcdata keeps whitespace-only text and parse_comments keeps the comment, so the
    // removal meets indentation and nodes that are not elements.
    doc.load_string(xml.c_str(), pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments);
    recent = doc.child("Zoravex").child("Recent");
    RemoveMissingRecentFiles(recent);
    EXPECT_EQ(Entries(), kept);
    // The first child is the whitespace before the comment, so a comment in second place shows it
    // stayed.
    EXPECT_EQ(recent.first_child().next_sibling().type(), pugi::node_comment);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    // format_raw writes the nodes as they are, so an empty indented line would mean indentation
    // left behind by a removed entry.
    EXPECT_EQ(out.str().find("\n    \n"), std::string::npos);
    // f590 is the last kept entry, so it must be followed directly by the closing indentation.
    EXPECT_NE(out.str().find("<RecentFile>f590.ptp</RecentFile>\n  </Recent>"), std::string::npos);
}

TEST_F(RecentFilesTest, PositionsCountElementsPastOtherNodes)
{
    // The comment and the newline text are not elements: Other is element 0 and the RecentFile is
    // element 1.
    doc.load_string("<Zoravex><Recent><!-- kept --><Other/>\n <RecentFile>x.psn</RecentFile></Recent></Zoravex>");
    recent = doc.child("Zoravex").child("Recent");
    const std::vector<RecentMenuItem> items = RecentMenuItems(recent);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].position, 1);
    EXPECT_EQ(TakeRecentFile(recent, 0), "");   // not a recent file: nothing moves
    EXPECT_EQ(TakeRecentFile(recent, 1), "x.psn");
}

TEST_F(RecentFilesTest, TakenEntryBecomesSecondWhenTwoRemainElseLast)
{
    // These names are never created; TakeRecentFile and Fill are used here without files on disk.
    Fill({"a", "b", "c", "d"});
    EXPECT_EQ(TakeRecentFile(recent, 3), "d");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "d", "b", "c"}));
    // After a is taken out, d,b,c remain, and a goes before b, giving d,a,b,c.
    EXPECT_EQ(TakeRecentFile(recent, 0), "a");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"d", "a", "b", "c"}));

    doc.load_string("<Zoravex><Recent/></Zoravex>");
    recent = doc.child("Zoravex").child("Recent");
    Fill({"a", "b"});
    // Only b remains after removal, fewer than two elements, so a is appended at the end.
    EXPECT_EQ(TakeRecentFile(recent, 0), "a");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "a"}));
    // There is no element 7, so empty comes back and the order stays.
    EXPECT_EQ(TakeRecentFile(recent, 7), "");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "a"}));
}

}  // namespace
