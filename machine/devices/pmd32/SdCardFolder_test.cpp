/*
 * Checks SdCardFolder against a real temporary tree: a card root holding Sub/Deeper and
 * Sub/File.P32, with a file named secret beside the root so that escaping paths have a target. The
 * fixture builds the tree for each test under the test temp directory, named by process id, and
 * removes it afterwards. A parameter table covers case folding, both separators, missing names,
 * dot parts and escapes. Separate tests cover a link out of the card and a card with no root.
 */
#include "SdCardFolder.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SdCard : public ::testing::Test {
protected:
    SdCard()
    {
        base = fs::path(::testing::TempDir()) / ("sdcard-" + std::to_string(getpid()));
        // Clears any tree already present under the same name before building.
        fs::remove_all(base);
        fs::create_directories(base / "root" / "Sub" / "Deeper");
        std::ofstream(base / "root" / "Sub" / "File.P32") << "x";
        std::ofstream(base / "secret") << "s";
        // The trailing "/" is the form SetRoot expects.
        card.SetRoot((base / "root").string() + "/");
    }
    ~SdCard() override { fs::remove_all(base); }

    fs::path base;
    SdCardFolder card;
};

struct ResolveCase {
    const char* path;
    bool inside;
    const char* relative;
};
class SdCardResolve : public SdCard, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(SdCardResolve, FindsTheNamesOnDiskAndStaysInside)
{
    std::string relative;
    EXPECT_EQ(card.Resolve(GetParam().path, relative), GetParam().inside);
    // For refused paths only the result is checked, not relative.
    if (GetParam().inside) {
        EXPECT_EQ(relative, GetParam().relative);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SdCardResolve, ::testing::Values(
    ResolveCase{"SUB/FILE.P32", true, "Sub/File.P32"},
    ResolveCase{"sub\\deeper", true, "Sub/Deeper"},
    ResolveCase{"SUB/NEW.P32", true, "Sub/NEW.P32"},
    ResolveCase{"SUB/../SUB/./DEEPER/..", true, "Sub"},
    ResolveCase{"", true, ""},
    ResolveCase{"/SUB", true, "Sub"},
    ResolveCase{"..", false, ""},
    ResolveCase{"SUB/../../secret", false, ""},
    ResolveCase{"NOWHERE/../..", false, ""}));

TEST_F(SdCard, ALinkOutOfTheCardIsRefused)
{
    // out points at base, the root's parent. Both the link itself and a file reached through it,
    // found by a case-folded lookup of "OUT", have canonical paths outside the root.
    fs::create_symlink(base, base / "root" / "out");
    std::string relative;
    EXPECT_FALSE(card.Resolve("OUT/secret", relative));
    EXPECT_FALSE(card.Resolve("out", relative));
}

TEST_F(SdCard, WithoutARootNothingResolves)
{
    SdCardFolder none;
    std::string relative;
    EXPECT_FALSE(none.Resolve("x", relative));
    EXPECT_TRUE(none.List("").empty());
}

}  // namespace
