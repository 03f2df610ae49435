// The language list: files found without regard to letter case, names and flags.

#include "settings/logic/languages.h"

#include <gtest/gtest.h>

#include "common/file_helpers.h"
#include "common/test_support.h"

TEST(Languages, EntriesFromMixedCaseFileNames) {
    TempDir dir;
    for (const char* f : {"ENGLISH.ini", "ENGLISH.bmp", "slovensky.INI", "de.old.ini", "de.BMP", "readme.txt", ".hidden.ini"})
        WriteWholeFile(dir / f, "x");
    const std::vector<LanguageEntry> list = ListLanguages(dir.Path());
    // "readme.txt" is not ".ini" and ".hidden.ini" names nothing. The sort is by byte value, so
    // upper case comes first: ENGLISH, de, slovensky.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "English");
    EXPECT_EQ(list[0].name, "ENGLISH");
    EXPECT_EQ(list[0].flagPath, dir / "ENGLISH.bmp");
    EXPECT_EQ(list[1].text, "De");
    // "de.bmp" is found as "de.BMP", without regard to case.
    EXPECT_EQ(list[1].flagPath, dir / "de.BMP");
    EXPECT_EQ(list[2].text, "Slovensky");
    EXPECT_EQ(list[2].flagPath, "");
    EXPECT_EQ(LanguageKey(list[0].text), "english");
}

TEST(Languages, FindsAFileWithoutRegardToCase) {
    TempDir dir;
    WriteWholeFile(dir / "ENGLISH.ini", "x");
    EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "english.ini"), "ENGLISH.ini");
    EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "german.ini"), "");
    // A name with a folder part finds nothing.
    EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "../ENGLISH.ini"), "");
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(ListLanguages(dir / "none/").empty());
}
