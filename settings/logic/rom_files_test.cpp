// ROM module files, image sizes and the ROM packages of the settings.

#include "settings/logic/rom_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/reader_suite.h"
#include "common/test_support.h"
#include "settings/logic/file_types.h"

// bytes is the length to write, or -1 to write nothing; size and status are the expected results.
struct RomCase { const char* name; int64_t bytes; int64_t size; int status; };
class RomFileCheck : public ::testing::TestWithParam<RomCase> {};

TEST_P(RomFileCheck, SizeAndStatus) {
    const RomCase& c = GetParam();
    TempDir dir;
    if (c.bytes >= 0) WriteWholeFile(dir / c.name, std::string(size_t(c.bytes), '\x55'));
    int status = -1;
    // Status preset to -1 shows that CheckRomFile always sets it.
    EXPECT_EQ(CheckRomFile(dir / c.name, status), c.size);
    EXPECT_EQ(status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, RomFileCheck, ::testing::Values(
    RomCase{"basic.RMM", 16384, 16384, kRomFileUsable},
    RomCase{"big.rmm", 40960, 40960, kRomFileBadSize},
    RomCase{"big.mrm", 65536, 65536, kRomFileUsable},
    RomCase{"odd.mrm", 1500, 1500, kRomFileBadSize},
    RomCase{"small.mrm", 512, 512, kRomFileBadSize},
    RomCase{"data.bin", 16384, 0, kRomFileNotFound},
    RomCase{"missing.rmm", -1, 0, kRomFileNotFound}));

TEST(RomFileCheck, FolderNamedLikeAModuleIsNotFound) {
    TempDir dir;
    ::mkdir((dir / "folder.rmm").c_str(), 0755);
    int status = -1;
    EXPECT_EQ(CheckRomFile(dir / "folder.rmm", status), 0);
    EXPECT_EQ(status, kRomFileNotFound);
}

TEST(FileHasSize, ExactLengthOnly) {
    TempDir dir;
    WriteWholeFile(dir / "a.p32", std::string(368641, '\xE5'));
    // One byte off is not a match.
    EXPECT_FALSE(FileHasSize(dir / "a.p32", 368640));
    EXPECT_TRUE(FileHasSize(dir / "a.p32", 368641));
    EXPECT_FALSE(FileHasSize(dir / "none.p32", 0));
    // a size past 4 GB is not the same as its low 32 bits
    EXPECT_FALSE(FileHasSize(dir / "a.p32", (uint64_t(1) << 32) + 368641));
}

TEST(RomPackages, NamesPositionsAndFilesInDocumentOrder) {
    TempDir dir;
    WriteWholeFile(dir / "one.rmm", std::string(2048, '\0'));
    pugi::xml_document doc;
    // The note comes first, so package A stands at position 1 and B at 2.
    const std::string xml = "<RomPackages><Note/><RomPackage name='A'><RomFile>" + dir / "one.rmm" +
                            "</RomFile><RomFile>" + dir / "gone.rmm" + "</RomFile></RomPackage><RomPackage name='B'/></RomPackages>";
    doc.load_string(xml.c_str());
    const pugi::xml_node packages = doc.child("RomPackages");
    EXPECT_EQ(RomPackageNames(packages), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(RomPackageIndexTable(packages), (std::vector<int>{1, 2}));
    const std::vector<RomFile> files = RomPackageFiles(packages, 0);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].size, 2048);
    EXPECT_EQ(files[0].status, kRomFileUsable);
    // The second file is missing, so it is not found.
    EXPECT_EQ(files[1].status, kRomFileNotFound);
    // B has no RomFile children, and there is no package 5; both give empty lists.
    EXPECT_TRUE(RomPackageFiles(packages, 1).empty());
    EXPECT_TRUE(RomPackageFiles(packages, 5).empty());
}

// ---- The settings' readers of files the user names: a regular file, never waited on

namespace {

constexpr int kSnapshotRow = 2;   // the ".psn" type

std::string LayImage(const std::string& folder) {
    // 368640 bytes, the exact size the FileHasSize case asks for.
    WriteWholeFile(folder + "a.p32", std::string(368640, '\xE5'));
    return "a.p32";
}

// The ".psn" type registered under the folder as the data folder; the package file it reads
// back is the input.
std::string LayFileType(const std::string& folder) {
    FileTypeRegistry registry(folder, "/opt/zoravex/Zoravex3");
    // A refresh that does nothing, so the desktop's tools are not run.
    registry.SetRefresh([](const std::string&) {});
    std::array<int, kFileTypeCount> marks{};
    registry.Update({false, false, true, false}, marks);
    // The package path relative to the folder, the input the suite varies.
    return registry.ExtensionPackagePath(kSnapshotRow).substr(folder.size());
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Settings, ReaderInput,
    ::testing::Values(ReaderCase{.reader = "FileHasSize",
                                 .prepare = LayImage,
                                 .run = [](const std::string&, const std::string& input) {
                                     // 0 when the reader accepts its input, failureStatus
                                     // otherwise.
                                     return FileHasSize(input, 368640) ? 0 : 1;
                                 },
                                 .failureStatus = 1},
                      ReaderCase{.reader = "FileTypeRegistry",
                                 .prepare = LayFileType,
                                 .run = [](const std::string& folder, const std::string&) {
                                     // A new registry reads the row back from the files alone,
                                     // with nothing kept from the registration.
                                     return FileTypeRegistry(folder, "/opt/zoravex/Zoravex3").IsRegistered(kSnapshotRow) ? 0 : 1;
                                 },
                                 .failureStatus = 1}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.reader); });
