// The ROM package model: rows with addresses and "ROM x", statuses past the modules'
// capacities, the package list in the document, and a package written as one image.

#include "settings/logic/rom_packages.h"

#include <gtest/gtest.h>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/test_support.h"

namespace {

// Builds a file of whole kilobytes named after its size: Kb(8) is "f8.rmm" with 8192 bytes.
RomFile Kb(int kilobytes, int status = kRomFileUsable) {
    return {"f" + std::to_string(kilobytes) + ".rmm", int64_t(kilobytes) * 1024, status};
}

// Points AppDir at a fresh temporary folder for each test and restores it afterwards, so the files
// written with File are the ones the packages name.
class PackageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = AppDir;
        AppDir = dir_.Path();
    }
    void TearDown() override { AppDir = saved_; }
    void File(const std::string& name, size_t size, char fill = 'R') { WriteWholeFile(dir_ / name, std::string(size, fill)); }
    // doc_ owns the parsed document, so the returned node stays valid for the whole test. A parse
    // failure is reported and leaves an empty node.
    pugi::xml_node Packages(const char* xml) {
        EXPECT_TRUE(doc_.load_string(xml));
        return doc_.child("RomPackages");
    }

    TempDir dir_;
    std::string saved_;
    pugi::xml_document doc_;
};

}  // namespace

TEST(RomFileRows, AddressSizeAndRomXOfEachFile) {
    // The files start at kilobytes 0, 8, 9 and 10, so the addresses are 0, 2000h, 2400h and 2800h.
    // Only the last two lie where BASIC G numbers start.
    const std::vector<RomFileRow> rows = RomFileRows({Kb(8), Kb(1), Kb(1), Kb(16)});
    ASSERT_EQ(rows.size(), 4u);
    const char* const addresses[] = {"000000h", "002000h", "002400h", "002800h"};
    const char* const sizes[] = {"8", "1", "1", "16"};
    const char* const romX[] = {"", "", " 0 / -", " 1 / 0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].address, addresses[i]) << i;
        EXPECT_EQ(rows[i].size, sizes[i]) << i;
        EXPECT_EQ(rows[i].romX, romX[i]) << i;
        EXPECT_EQ(rows[i].image, 0);
    }
}

struct RomXCase {
    int start;        // the kilobyte the file starts at
    const char* romX;
};
class RomXAtKilobyte : public ::testing::TestWithParam<RomXCase> {};

// The first file only moves the second one to kilobyte c.start.
TEST_P(RomXAtKilobyte, NumbersBasicGModulesFromKilobyteNine) {
    const RomXCase& c = GetParam();
    const std::vector<RomFileRow> rows = RomFileRows({Kb(c.start), Kb(1)});
    EXPECT_EQ(rows[1].romX, c.romX);
    // a placeholder there has no BASIC G number
    EXPECT_EQ(RomFileRows({Kb(c.start), {"-", 1024, kRomFileUsable}})[1].romX, "");
}

// Kilobytes 8 and 32 lie just outside the range. 9, 10, 15, 16 and 31 are the edges where one of
// the two numbers turns into "-".
INSTANTIATE_TEST_SUITE_P(Table, RomXAtKilobyte, ::testing::Values(
    RomXCase{8, ""}, RomXCase{9, " 0 / -"}, RomXCase{10, " 1 / 0"}, RomXCase{15, " 6 / 5"},
    RomXCase{16, " - / 6"}, RomXCase{31, " - / 21"}, RomXCase{32, ""}));

TEST(RomFileRows, MissingFileShowsOnlyItsPathAndTakesNoRoom) {
    const std::vector<RomFileRow> rows =
        RomFileRows({Kb(4), {"gone.rmm", 0, kRomFileNotFound}, Kb(2), {"empty.rmm", 0, kRomFileBadSize}, Kb(1)});
    // The missing file keeps only its path, and its status 1 serves as its icon.
    EXPECT_EQ(rows[1].file, "gone.rmm");
    EXPECT_EQ(rows[1].address, "");
    EXPECT_EQ(rows[1].size, "");
    EXPECT_EQ(rows[1].image, 1);
    // The missing file takes no room, so the next file starts at 4 KB, 001000h. The file after the
    // empty one starts at 4 + 2 = 6 KB, 001800h.
    EXPECT_EQ(rows[2].address, "001000h");
    EXPECT_EQ(rows[3].size, "???");
    EXPECT_EQ(rows[3].image, 2);
    EXPECT_EQ(rows[4].address, "001800h");
    // past the first megabyte nothing is shown
    EXPECT_EQ(RomFileRows({Kb(1024), Kb(1, kRomFileOverMega)})[1].address, "");
    EXPECT_EQ(RomFileRows({Kb(1024), Kb(1, kRomFileOverMega)})[1].image, 3);
}

TEST_F(PackageFiles, StatusesMarkTheModulesAPackageOverflows) {
    File("a.mrm", 32768);
    File("b.rmm", 16384);
    File("c.MRM", 32768);
    File("d.mrm", 200 * 1024);
    File("e.mrm", 800 * 1024);
    File("empty.rmm", 0);
    File("odd.rmm", 1500);
    // <Other/> precedes the packages and <Note/> sits among Small's files, so neither counts as a
    // package or a file.
    const pugi::xml_node packages = Packages(R"(<RomPackages>
        <Other/>
        <RomPackage name="Small"><RomFile>-</RomFile><Note/><RomFile>empty.rmm</RomFile><RomFile>odd.rmm</RomFile>
          <RomFile>gone.rmm</RomFile></RomPackage>
        <RomPackage name="Big"><RomFile>a.mrm</RomFile><RomFile>b.rmm</RomFile><RomFile>c.MRM</RomFile>
          <RomFile>d.mrm</RomFile><RomFile>e.mrm</RomFile></RomPackage>
      </RomPackages>)");
    // Other is child 0, so the two packages are children 1 and 2.
    const std::vector<int> table = RomPackageIndexTable(packages);
    ASSERT_EQ(table, (std::vector<int>{1, 2}));

    // <Note/> is skipped, so Small has four files. The placeholder reads as a usable 1024-byte
    // file without any check.
    const std::vector<RomFile> small = LoadPackageFiles(packages, table, 0);
    ASSERT_EQ(small.size(), 4u);
    EXPECT_EQ(small[0].size, 1024);
    EXPECT_EQ(small[0].status, kRomFileUsable);
    EXPECT_EQ(small[1].status, kRomFileBadSize);
    EXPECT_EQ(small[2].size, 1500);
    EXPECT_EQ(small[2].status, kRomFileBadSize);
    EXPECT_EQ(small[3].status, kRomFileNotFound);

    const std::vector<RomFile> big = LoadPackageFiles(packages, table, 1);
    std::vector<int> statuses;
    for (const RomFile& f : big) statuses.push_back(f.status);
    // The totals are 32, 48, 80, 280 and 1080 KB. 32 passes nothing, and each later total passes
    // the next capacity.
    EXPECT_EQ(statuses, (std::vector<int>{kRomFileUsable, kRomFileOverRom, kRomFileOverQern, kRomFileOverMolv,
                                          kRomFileOverMega}));

    // a table from before an edit still finds the packages
    EXPECT_EQ(LoadPackageFiles(packages, {0, 7}, 1).size(), 5u);
    // -1 and 2 name no package, so both give an empty list.
    EXPECT_TRUE(LoadPackageFiles(packages, table, -1).empty());
    EXPECT_TRUE(LoadPackageFiles(packages, table, 2).empty());
}

TEST_F(PackageFiles, TipHasOneOverflowLinePerModuleOverflowed) {
    // Copies the English language file from the source tree into the temporary application folder,
    // where LoadLanguageStore looks for it.
    WriteWholeFile(dir_ / "Lang/english.ini", ReadWholeFile(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.ini"));
    LoadLanguageStore("english");
    const std::string line32 = LangTextArgs("FormSettings", "err.LvRomFileList.Overflow", "32", "ROM");
    const std::string line1024 = LangTextArgs("FormSettings", "err.LvRomFileList.Overflow", "1024", "MEGAmodul");
    // Guards against a language text without the size, which would make the later comparisons pass
    // on empty lines.
    ASSERT_NE(line32.find("32"), std::string::npos);
    EXPECT_EQ(RomFileTip(kRomFileUsable, "FormSettings"), "");
    EXPECT_EQ(RomFileTip(kRomFileNotFound, "FormSettings"), LangText("FormSettings", "err.LvRomFileList.FileNotFound"));
    EXPECT_EQ(RomFileTip(kRomFileOverRom, "FormSettings"), line32);
    const std::string mega = RomFileTip(kRomFileOverMega, "FormSettings");
    // kRomFileOverMega gives four lines and so three line breaks, running from the 32 KB ROM line
    // to the 1024 KB MEGA line.
    EXPECT_EQ(std::count(mega.begin(), mega.end(), '\n'), 3);
    EXPECT_TRUE(mega.starts_with(line32 + "\n"));
    EXPECT_TRUE(mega.ends_with("\n" + line1024));
    FreeLanguage();
}

TEST_F(PackageFiles, WholePackageCopiesEachFileInPiecesFilledToItsLastKilobyte) {
    std::string big(40 * 1024, 0);
    // Bytes of i * 7 make a misplaced or missing byte visible.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    WriteWholeFile(dir_ / "big.mrm", big);
    File("odd.rmm", 1500, 'o');
    // The 40 KB file fills its share exactly, in a 32 KB and an 8 KB piece. The placeholder adds a
    // kilobyte of FFh, the missing and empty files add nothing, and the 1500-byte file is padded
    // with 548 FFh to 2 KB.
    const std::vector<RomFile> files = {{"big.mrm", int64_t(big.size()), 0},
                                        {"-", 1024, 0},
                                        {"gone.rmm", 0, kRomFileNotFound},
                                        {"empty.rmm", 0, kRomFileBadSize},
                                        {"odd.rmm", 1500, kRomFileBadSize}};
    ASSERT_EQ(WriteWholePackage(files, dir_ / "whole.bin"), WholePackageWrite::kWritten);
    const std::string want = big + std::string(1024, '\xFF') + std::string(1500, 'o') + std::string(548, '\xFF');
    EXPECT_EQ(ReadWholeFile(dir_ / "whole.bin"), want);

    // a file shorter than its record leaves FFh in its share
    const std::vector<RomFile> shrunk = {{"odd.rmm", 4096, 0}};
    ASSERT_EQ(WriteWholePackage(shrunk, dir_ / "whole.bin"), WholePackageWrite::kWritten);
    EXPECT_EQ(ReadWholeFile(dir_ / "whole.bin"), std::string(1500, 'o') + std::string(4096 - 1500, '\xFF'));

    // The output cannot be opened in a folder that does not exist, so the write fails.
    EXPECT_EQ(WriteWholePackage(files, dir_ / "no/such/folder/whole.bin"), WholePackageWrite::kFailed);
}

struct NameCase {
    const char* text;
    bool modified;
    int rows;
    // The expected button state as a number, so that "left unchanged" fits in the table as -1.
    int save;  // -1 unchanged, 0 disabled, 1 enabled
    int del;
};
class PackageNameTyped : public ::testing::TestWithParam<NameCase> {};

TEST_P(PackageNameTyped, SwitchesSaveAndDelete) {
    const NameCase& c = GetParam();
    const PackageButtons b = PackageNameEdited(c.text, {"Basic", "Games"}, c.modified, c.rows);
    EXPECT_EQ(b.save ? int(*b.save) : -1, c.save);
    EXPECT_EQ(b.del ? int(*b.del) : -1, c.del);
}

// A new name with two rows enables Save, and with no rows Save keeps its state. " games\t" trims
// to an existing name in another case, so Save goes off and Delete on. Changed files under a known
// name enable Save. A blank name disables Save and leaves Delete as it was.
INSTANTIATE_TEST_SUITE_P(Table, PackageNameTyped, ::testing::Values(
    NameCase{"New", false, 2, 1, 0},
    NameCase{"New", false, 0, -1, 0},
    NameCase{" games\t", false, 2, 0, 1},
    NameCase{"Games", true, 1, 1, 0},
    NameCase{"  ", false, 1, 0, -1}));

// With one package only, Delete keeps its state.
TEST(PackageNameTyped, DeleteNeedsAnotherPackageLeft) {
    EXPECT_FALSE(PackageNameEdited("Basic", {"Basic"}, false, 1).del.has_value());
}

TEST_F(PackageFiles, SaveReplacesByNameInAnyCaseOrAppendsAndRemoveDrops) {
    pugi::xml_node packages = Packages(R"(<RomPackages><RomPackage name="Basic"><RomFile>old.rmm</RomFile></RomPackage>
        <RomPackage name="Games"><RomFile>g.rmm</RomFile></RomPackage></RomPackages>)");
    const std::vector<int> table = RomPackageIndexTable(packages);
    const std::vector<RomFile> files = {{"a.rmm", 1024, 0}, {"-", 1024, 0}};
    const std::vector<std::string> names = RomPackageNames(packages);
    // "BASIC" finds "Basic" at position 0, so its file is replaced and its stored name kept.
    // "Copy" gives -1 and is appended at the end.
    SavePackage(packages, table, FindPackageName(names, "BASIC"), "BASIC", files);
    SavePackage(packages, table, FindPackageName(names, "Copy"), "Copy", files);
    EXPECT_EQ(RomPackageNames(packages), (std::vector<std::string>{"Basic", "Games", "Copy"}));
    const pugi::xml_node basic = packages.first_child();
    EXPECT_STREQ(basic.first_child().child_value(), "a.rmm");
    EXPECT_STREQ(basic.last_child().child_value(), "-");
    // Basic now holds exactly the two new files, and old.rmm is gone.
    EXPECT_EQ(std::distance(basic.begin(), basic.end()), 2);

    // Position 1 is "Games". Position 5 names no package, so nothing is removed.
    ASSERT_TRUE(RemovePackage(packages, RomPackageIndexTable(packages), 1));
    EXPECT_EQ(RomPackageNames(packages), (std::vector<std::string>{"Basic", "Copy"}));
    EXPECT_FALSE(RemovePackage(packages, RomPackageIndexTable(packages), 5));
}

// Model-1 has an empty name, Model-3 names "Basic G", and Other is not a model element.
TEST_F(PackageFiles, PackageOfAModelsRomModuleFoundInAnyLetterCase) {
    ASSERT_TRUE(doc_.load_string(R"(<Model current="Model-1"><Model-1><RomModule name=""/></Model-1>
        <Model-3><RomModule name="Basic G"/></Model-3><Other><RomModule name="Games"/></Other></Model>)"));
    const pugi::xml_node model = doc_.child("Model");
    EXPECT_TRUE(PackageUsedByModel(model, "Basic G"));
    EXPECT_TRUE(PackageUsedByModel(model, "BASIC g"));
    EXPECT_FALSE(PackageUsedByModel(model, "Games"));  // not a model's element
    // A match must be the whole name, so "Basic" does not match "Basic G".
    EXPECT_FALSE(PackageUsedByModel(model, "Basic"));
}

TEST(TrimBlanks, DropsBlanksAndControlCharactersAtBothEnds) {
    EXPECT_EQ(TrimBlanks(" \t\r Basic G \n"), "Basic G");
    // Control characters alone trim to an empty string.
    EXPECT_EQ(TrimBlanks("\x01\x02"), "");
}
