/*
 * Tests the language texts against a file written under a temporary program folder. The fixture
 * points the global AppDir there, and after each test it frees the language and restores AppDir,
 * so LangFile never leaks between tests. The cases cover lookups with inline comments off,
 * argument filling, which names may reach a file, and case-blind file names. They also cover
 * refusal of oversized files, count forms in the shipped files, and key splitting.
 */
#include "common/lang_text.h"

#include <gtest/gtest.h>

#include "common/app_paths.h"
#include "common/test_support.h"

class LangTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDir = AppDir;
        AppDir = dir.Path();
        // The doubled backslash in the source is one backslash in the file, which LangText turns
        // into a line feed.
        WriteWholeFile(dir / "Lang/Test.ini",
                       "[Common]\nCharset=238\n"
                       "[FormMain]\n"
                       "text.Err.Title=Chyba\n"
                       "err.Two.Message=Line one\\Line two\n"
                       "err.Semi.Message=Save; now\n"
                       "err.Quoted.Message=\"  padded  \"\n"
                       "err.Open.Message=Cannot open %1.\n"
                       "err.Copy.Message=From %1 to %2 (%1)\n"
                       "err.Plain.Message=No placeholder\n");
    }
    void TearDown() override {
        FreeLanguage();
        AppDir = savedDir;
    }

    TempDir dir;
    std::string savedDir;
};

TEST_F(LangTextTest, WithoutALanguageEveryTextIsEmpty) {
    FreeLanguage();
    EXPECT_EQ(LangText("FormMain", "text.Err.Title"), "");
    EXPECT_EQ(LangTextArg("FormMain", "err.Open.Message", "x"), "");
    EXPECT_EQ(LangTextArgs("FormMain", "err.Copy.Message", "x", "y"), "");
}

TEST_F(LangTextTest, LooksUpTextsOfTheLoadedLanguage) {
    LoadLanguageStore("Test");
    ASSERT_TRUE(LangFile);
    EXPECT_EQ(LangFile->ReadInteger("Common", "Charset", 0), 238);
    EXPECT_EQ(LangText("formmain", "TEXT.err.title"), "Chyba");
    EXPECT_EQ(LangText("FormMain", "err.Two.Message"), "Line one\nLine two");
    // Inline comments are off for language files, so "; now" stays part of the text.
    EXPECT_EQ(LangText("FormMain", "err.Semi.Message"), "Save; now");
    EXPECT_EQ(LangText("FormMain", "err.Quoted.Message"), "  padded  ");
    EXPECT_EQ(LangText("FormMain", "err.Missing.Message"), "");
    EXPECT_EQ(LangText("FormOther", "text.Err.Title"), "");
}

TEST_F(LangTextTest, InsertsArgumentsAfterExpandingLineBreaks) {
    LoadLanguageStore("Test");
    // Arguments go in after ExpandNewlines, so their backslashes stay.
    EXPECT_EQ(LangTextArg("FormMain", "err.Open.Message", "C:\\tapes\\a.ptp"), "Cannot open C:\\tapes\\a.ptp.");
    EXPECT_EQ(LangTextArg("FormMain", "err.Plain.Message", "x"), "No placeholder");
    // Only the first %1 is replaced, so the trailing (%1) stays.
    EXPECT_EQ(LangTextArgs("FormMain", "err.Copy.Message", "a", "b"), "From a to b (%1)");
    // a "%2" that the first argument brings in is the first one the second replaces
    EXPECT_EQ(LangTextArgs("FormMain", "err.Copy.Message", "%2", "b"), "From b to %2 (%1)");
}

TEST_F(LangTextTest, ALanguageNameLeadsOnlyToAFileInLang) {
    WriteWholeFile(dir / "Outside.ini", "[FormMain]\ntext.Err.Title=outside\n");
    // Names holding a slash or backslash, "." and "..", and the empty name are rejected before any
    // search, and Missing names no file. Each still installs an empty store, so LangFile is set
    // but empty.
    for (const char* name : {"../Outside", "../outside", "..\\Outside", "/etc/passwd", "..", ".", "", "Missing"}) {
        LoadLanguageStore(name);
        ASSERT_TRUE(LangFile) << name;
        EXPECT_TRUE(LangFile->ReadSections().empty()) << name;
        EXPECT_EQ(LangText("FormMain", "text.Err.Title"), "") << name;
    }
}

// The settings store the name in lower case; the file keeps the case it was given.
class LangFileCase : public LangTextTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LangFileCase, TheFileIsFoundWhateverTheCaseOfItsName) {
    LoadLanguageStore(GetParam());
    EXPECT_EQ(LangText("FormMain", "text.Err.Title"), "Chyba") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Names, LangFileCase, ::testing::Values("Test", "test", "TEST", "tEsT"));

TEST_F(LangTextTest, AFileTooLargeIsRefusedAndTheLanguageInUseStays) {
    // The header plus a full limit of filler makes the file larger than kMaxIniFileSize.
    WriteWholeFile(dir / "Lang/Huge.ini", "[FormMain]\ntext.Err.Title=huge\n;" + std::string(kMaxIniFileSize, 'x'));
    EXPECT_EQ(LoadLanguageStore("Test"), "");
    EXPECT_EQ(LoadLanguageStore("huge"), dir / "Lang/Huge.ini");
    // Test, loaded before, still answers.
    EXPECT_EQ(LangText("FormMain", "text.Err.Title"), "Chyba");
    FreeLanguage();
    // When the file is refused with nothing loaded, LangFile stays null.
    EXPECT_EQ(LoadLanguageStore("huge"), dir / "Lang/Huge.ini");
    EXPECT_FALSE(LangFile);
}

TEST_F(LangTextTest, FreeingForgetsTheTexts) {
    LoadLanguageStore("Test");
    FreeLanguage();
    EXPECT_FALSE(LangFile);
    EXPECT_EQ(LangText("FormMain", "text.Err.Title"), "");
}

// A count takes its noun's form in each shipped language: one, a few (Slovak's 2 to 4) or many.
struct CountCase {
    const char* language;
    int64_t count;
    const char* bytes;
};

class ShippedCount : public LangTextTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ShippedCount, SaysTheNounAsTheLanguageDoes) {
    const std::string file = std::string(GetParam().language) + ".ini";
    // Copies the shipped file from the source tree into the temporary Lang folder, so the real
    // texts are tested.
    WriteWholeFile(dir / ("Lang/" + file), ReadWholeFile(std::string(ZV_SOURCE_DIR) + "/data/Lang/" + file));
    LoadLanguageStore(GetParam().language);
    EXPECT_EQ(LangCount("FormMain", "text.PrcBytes", GetParam().count), GetParam().bytes);
}

// 21 is outside 2 to 4, so it takes the .Many form like 5; 0 also goes to .Many.
INSTANTIATE_TEST_SUITE_P(Table, ShippedCount, ::testing::Values(
    CountCase{"english", 1, "1 byte"}, CountCase{"english", 2, "2 bytes"}, CountCase{"english", 0, "0 bytes"},
    CountCase{"slovensky", 1, "1 bajt"}, CountCase{"slovensky", 4, "4 bajty"}, CountCase{"slovensky", 5, "5 bajtov"},
    CountCase{"slovensky", 21, "21 bajtov"}));

TEST(ExpandNewlines, TurnsEveryBackslashIntoALineFeed) {
    std::string text = "a\\b\\\\c";
    ExpandNewlines(text);
    // The doubled backslash gives two line feeds in a row.
    EXPECT_EQ(text, "a\nb\n\nc");
}

struct KeyCase {
    const char* key;
    const char* kind;
    const char* name;
    const char* property;
};
class SplitLangKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SplitLangKeyTest, SplitsAtTheFirstTwoDots) {
    // The outputs start as "x" to check that every part is cleared, even the ones the key lacks.
    std::string kind = "x", name = "x", property = "x";
    SplitLangKey(GetParam().key, kind, name, property);
    EXPECT_EQ(kind, GetParam().kind);
    EXPECT_EQ(name, GetParam().name);
    EXPECT_EQ(property, GetParam().property);
}

// In "a..b" the second dot comes right after the first, so name is empty and property is b; with
// no dot, the whole key is kind.
INSTANTIATE_TEST_SUITE_P(Table, SplitLangKeyTest, ::testing::Values(
    KeyCase{"button.BtnOk.Caption", "button", "BtnOk", "Caption"},
    KeyCase{"listView.Lv.Column1.x", "listView", "Lv", "Column1.x"},
    KeyCase{"form.FormPrinter", "form", "FormPrinter", ""},
    KeyCase{"Charset", "Charset", "", ""},
    KeyCase{"a..b", "a", "", "b"},
    KeyCase{"", "", "", ""}));
