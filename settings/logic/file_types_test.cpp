// File types registered under a temporary data folder: what is written, what is read back
// for the marks, and that only our own associations are ever removed.

#include "settings/logic/file_types.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "common/test_support.h"

namespace fs = std::filesystem;

namespace {
// Row indexes into kFileTypes, in the order of the General page's boxes.
constexpr int kPmd = 0, kPtp = 1, kPsn = 2, kPrc = 3;
// Reads each row's mark back from the files on disk, one IsRegistered call per row, so a test can
// compare it with the marks Update left behind.
std::array<int, kFileTypeCount> Marks(const FileTypeRegistry& r) {
    std::array<int, kFileTypeCount> m{};
    for (int i = 0; i < kFileTypeCount; ++i) m[i] = r.IsRegistered(i) ? 1 : 0;
    return m;
}
}  // namespace

TEST(FileTypes, RegisteredTypesReadBackAndOpenWithTheProgram) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/opt/zoravex/Zoravex3");
    int refreshed = 0;
    // Counts refresh calls rather than running the desktop's tools; one Update that writes files
    // is expected to refresh exactly once.
    registry.SetRefresh([&](const std::string&) { ++refreshed; });
    std::array<int, kFileTypeCount> marks{};
    // The marks start all 0 and every box is checked, so all four rows are registered and nothing
    // is removed.
    registry.Update({true, true, true, true}, marks);
    EXPECT_EQ(marks, (std::array<int, 4>{1, 1, 1, 1}));
    EXPECT_EQ(Marks(registry), marks);
    EXPECT_EQ(refreshed, 1);
    const std::string entry = ReadWholeFile(registry.DesktopEntryPath(kPtp));
    // The program path is in quotes and followed by the %f field code, as DesktopExec builds it;
    // both tape rows open through the one tape type.
    EXPECT_NE(entry.find("Exec=\"/opt/zoravex/Zoravex3\" %f\n"), std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-zoravex-tape-file;\n"), std::string::npos);
    EXPECT_NE(ReadWholeFile(registry.TypePackagePath(kPrc)).find("Zoravex Action Recording File"), std::string::npos);
    EXPECT_NE(ReadWholeFile(registry.ExtensionPackagePath(kPsn)).find("pattern=\"*.psn\""), std::string::npos);
}

TEST(FileTypes, TapeTypeStaysWhileOneTapeExtensionIsOurs) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    std::array<int, kFileTypeCount> marks{};
    // Both tape extensions are registered, and with them the tape type they share.
    registry.Update({true, true, false, false}, marks);

    // Only ".pmd" is given up; ".ptp" still uses the tape type, so the type's desktop entry has to
    // stay.
    registry.Update({false, true, false, false}, marks);
    EXPECT_EQ(Marks(registry), (std::array<int, 4>{0, 1, 0, 0}));
    EXPECT_TRUE(fs::exists(registry.DesktopEntryPath(kPtp)));

    registry.Update({true, true, false, false}, marks);
    // Both tape rows are now unchecked with mark 1, so no tape extension remains and the shared
    // type goes. TypePackagePath(kPmd) names that same type's package.
    registry.Update({false, false, false, false}, marks);
    EXPECT_EQ(marks, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists(registry.DesktopEntryPath(kPtp)));
    EXPECT_FALSE(fs::exists(registry.TypePackagePath(kPmd)));
}

TEST(FileTypes, AnotherProgramsAssociationIsNeverRemoved) {
    TempDir home;
    const std::string theirs = home / "mime/packages/other.xml";
    const std::string theirText =
        "<mime-info><mime-type type='application/x-other-tape'><glob pattern='*.ptp'/></mime-type></mime-info>";
    WriteWholeFile(theirs, theirText);
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    // Another program's package gives "*.ptp" its own type, so the row reads back as not ours and
    // its mark is 0.
    std::array<int, kFileTypeCount> marks = Marks(registry);
    EXPECT_EQ(marks[kPtp], 0);

    // Unchecked with mark 0 means not known to be ours, so nothing is removed.
    registry.Update({false, false, false, false}, marks);   // unchecked, not ours: nothing happens
    EXPECT_EQ(ReadWholeFile(theirs), theirText);

    // Checking the box writes our own package at our own name, beside theirs, and the extension
    // reads back as ours.
    registry.Update({false, true, false, false}, marks);    // taken over
    EXPECT_TRUE(registry.IsRegistered(kPtp));
    // The mark is 1 now, so unchecking removes, but only the files at our names.
    registry.Update({false, false, false, false}, marks);   // and given up: only our file goes
    EXPECT_FALSE(registry.IsRegistered(kPtp));
    EXPECT_EQ(ReadWholeFile(theirs), theirText);
}

TEST(FileTypes, UncheckedBoxNotFoundAtFillDeletesNothing) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    std::array<int, kFileTypeCount> marks{};
    registry.Update({false, false, true, false}, marks);
    // Marks filled before ".psn" was registered are all 0, so its unchecked box is not taken as
    // ours and is left registered; removal needs mark 1.
    std::array<int, kFileTypeCount> stale{};  // as filled before the registration
    registry.Update({false, false, false, false}, stale);
    EXPECT_TRUE(registry.IsRegistered(kPsn));
}

TEST(FileTypes, DesktopExecQuotesThePath) {
    EXPECT_EQ(FileTypeRegistry::DesktopExec("/a b/zv"), "\"/a b/zv\" %f");
    // A '%' is doubled, and each '"' and '$' gets a backslash that is itself doubled: the expected
    // text holds \\" and \\$.
    EXPECT_EQ(FileTypeRegistry::DesktopExec("/x/100%/z\"v$"), "\"/x/100%%/z\\\\\"v\\\\$\" %f");
    // One backslash in the path becomes four in the Exec line.
    EXPECT_EQ(FileTypeRegistry::DesktopExec("/x\\y"), "\"/x\\\\\\\\y\" %f");
    // A control character cannot be written in the line, so the result is empty.
    EXPECT_EQ(FileTypeRegistry::DesktopExec("/bad\nname"), "");
}

// What stands at our names when a type is removed, made by make(at, aside), and its type after.
struct StandingCase {
    const char* name;
    // Puts something at our name at; aside is a regular file that a link may lead to.
    std::function<void(const std::string& at, const std::string& aside)> make;
    // The file type bits lstat must still report at our name after the removal.
    mode_t type;
};

class RemovingATypeLeaves : public ::testing::TestWithParam<StandingCase> {};

// Only a regular file of ours is removed: what else stands at one of our names stays, and so
// does what a link there leads to.
TEST_P(RemovingATypeLeaves, WhatIsNoRegularFileAtOurNames) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    std::array<int, kFileTypeCount> marks{};
    // Registering ".psn" sets its mark to 1, so the later unchecked Update is a removal.
    registry.Update({false, false, true, false}, marks);
    ASSERT_EQ(marks[kPsn], 1);
    const std::string aside = home / "aside";
    WriteWholeFile(aside, "theirs");
    const std::string ours[] = {registry.DesktopEntryPath(kPsn), registry.TypePackagePath(kPsn),
                                registry.ExtensionPackagePath(kPsn)};
    // Each of the type's three files is replaced by the case's object at the same name.
    for (const std::string& at : ours) {
        ASSERT_TRUE(fs::remove(at));
        GetParam().make(at, aside);
    }
    // The mark still becomes 0, though nothing at our names is taken away.
    registry.Update({false, false, false, false}, marks);
    EXPECT_EQ(marks[kPsn], 0);
    for (const std::string& at : ours) {
        struct stat st {};
        // lstat, not stat, so a link is seen as the link itself and not as the file it leads to.
        EXPECT_EQ(::lstat(at.c_str(), &st), 0) << at;
        EXPECT_EQ(st.st_mode & S_IFMT, GetParam().type) << at;
    }
    // The file a link led to keeps its contents.
    EXPECT_EQ(ReadWholeFile(aside), "theirs");
}

INSTANTIATE_TEST_SUITE_P(Table, RemovingATypeLeaves, ::testing::Values(
    StandingCase{"ALinkAndWhatItLeadsTo",
                 [](const std::string& at, const std::string& aside) { fs::create_symlink(aside, at); }, S_IFLNK},
    StandingCase{"AFolder", [](const std::string& at, const std::string&) { fs::create_directory(at); }, S_IFDIR},
    StandingCase{"ANamedPipe", [](const std::string& at, const std::string&) { ::mkfifo(at.c_str(), 0600); }, S_IFIFO}),
    [](const ::testing::TestParamInfo<StandingCase>& info) { return std::string(info.param.name); });

// Which of our names a link stands at, in place of the file the registration wrote there.
struct LinkedEntryCase {
    const char* name;
    std::function<std::string(const FileTypeRegistry&)> entry;
};

class ALinkAtOurName : public ::testing::TestWithParam<LinkedEntryCase> {};

// What a link leads to was not written by the registration, though it holds the same: the type
// is not ours.
TEST_P(ALinkAtOurName, IsNotReadAsARegisteredType) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    std::array<int, kFileTypeCount> marks{};
    registry.Update({false, true, false, false}, marks);
    ASSERT_TRUE(registry.IsRegistered(kPtp));
    const std::string at = GetParam().entry(registry);
    // The contents are the ones the registration wrote, only reached through a link now.
    fs::rename(at, home / "aside");
    fs::create_symlink(home / "aside", at);
    // A link at either name is not followed, so the row no longer reads as ours.
    EXPECT_FALSE(registry.IsRegistered(kPtp));
}

INSTANTIATE_TEST_SUITE_P(Table, ALinkAtOurName, ::testing::Values(
    LinkedEntryCase{"TheDesktopEntry", [](const FileTypeRegistry& r) { return r.DesktopEntryPath(kPtp); }},
    LinkedEntryCase{"TheExtensionsPackage", [](const FileTypeRegistry& r) { return r.ExtensionPackagePath(kPtp); }}),
    [](const ::testing::TestParamInfo<LinkedEntryCase>& info) { return std::string(info.param.name); });

// Our package, padded with a comment: read up to the limit, refused beyond it, by its name.
struct PackageSizeCase {
    const char* what;
    // The package's total length in bytes after padding.
    int64_t size;
    // Whether the package at that size is still read and found ours.
    bool registered;
};
class FileTypePackageSize : public ::testing::TestWithParam<PackageSizeCase> {};

TEST_P(FileTypePackageSize, IsReadUpToTheLimitAndRefusedBeyond) {
    TempDir home;
    FileTypeRegistry registry(home.Path(), "/usr/bin/zv");
    std::array<int, kFileTypeCount> marks{};
    registry.Update({false, true, false, false}, marks);
    const std::string package = registry.ExtensionPackagePath(kPtp);
    // The padding goes in an XML comment after the package text, so the text stays well formed.
    std::string text = ReadWholeFile(package) + "<!--";
    // For a text of n bytes after "<!--", size minus n minus 3 'x' characters are added, and "-->"
    // brings the total to exactly size.
    text += std::string(static_cast<size_t>(GetParam().size) - text.size() - 3, 'x') + "-->";
    WriteWholeFile(package, text);

    // Preset so the test shows IsRegistered overwrites it: empty when read, the package path when
    // refused.
    std::string refused = "earlier";
    EXPECT_EQ(registry.IsRegistered(kPtp, &refused), GetParam().registered) << GetParam().what;
    EXPECT_EQ(refused, GetParam().registered ? "" : package) << GetParam().what;
}

// The boundary: exactly kMaxMimePackageSize (64 << 10, 65536 bytes) is read, one byte more is
// refused.
INSTANTIATE_TEST_SUITE_P(Table, FileTypePackageSize, ::testing::Values(
    PackageSizeCase{"as large as allowed", kMaxMimePackageSize, true},
    PackageSizeCase{"a byte larger", kMaxMimePackageSize + 1, false}));
