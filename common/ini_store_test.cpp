/*
 * Tests the INI store through real files written to a temporary folder. The cases cover
 * table-driven lookups of names, values, quotes and line ends, and inline-comment cutting. They
 * also cover listing order, the large-section rule for equal keys, integer reading, unreadable
 * files, files of unusual shape up to and past the size limit, and the case-blind hash. Each case
 * builds its own file and store, so no state carries between cases.
 */
#include "common/ini_store.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace {

struct IniFile {
    explicit IniFile(std::string_view text) : path(dir / "test.ini") { WriteWholeFile(path, text); }
    // Must stay declared before path: members are built in declaration order, and path's
    // initializer uses dir.
    TempDir dir;
    std::string path;
};

using Names = std::vector<std::string>;

}  // namespace

struct LookupCase {
    const char* what;
    std::string file;
    const char* section;
    const char* key;
    const char* want;  // "<default>" when not found
};
class IniLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupTest, FindsTheValue) {
    const LookupCase& c = GetParam();
    IniFile f(c.file);
    TFastIniFile ini(f.path);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.want) << c.what;
}

// In "the later of two equal sections", lookups go to [s], which holds only a, so b falls back to
// the default. "[Main" has no closing bracket and no "=", so it is a keyless line of [A]. In the
// last case the key bytes are not valid UTF-8, so the whole file is decoded as Windows-1250.
INSTANTIATE_TEST_SUITE_P(Table, IniLookupTest, ::testing::Values(
    LookupCase{"blanks around name, = and value", "[Main]\n   name  =  value  \n", "Main", "name", "value"},
    LookupCase{"blanks inside the brackets", "[  Main  ]\nk=v\n", "Main", "k", "v"},
    LookupCase{"an unclosed bracket is no section", "[A]\n[Main\nk=v\n", "A", "k", "v"},
    LookupCase{"only the first = splits", "[S]\na=b=c\n", "S", "a", "b=c"},
    LookupCase{"an empty value", "[S]\na=\n", "S", "a", ""},
    LookupCase{"a line without = is no key", "[S]\nlonely\n", "S", "lonely", "<default>"},
    LookupCase{"a key before any section belongs to none", "k=v\n[S]\n", "", "k", "<default>"},
    LookupCase{"section and key ignore ASCII case", "[FormMain]\ntext.Err.Title=T\n", "formmain", "TEXT.err.title", "T"},
    LookupCase{"and non-ASCII case", "[Čísla]\nčas=1\n", "čÍSLA", "ČAS", "1"},
    LookupCase{"a missing section", "[S]\na=1\n", "T", "a", "<default>"},
    LookupCase{"double quotes are removed", "[S]\na=\"  x  \"\n", "S", "a", "  x  "},
    LookupCase{"single quotes are removed", "[S]\na='x'\n", "S", "a", "x"},
    LookupCase{"mixed quotes stay", "[S]\na='x\"\n", "S", "a", "'x\""},
    LookupCase{"a lone quote stays", "[S]\na=\"\n", "S", "a", "\""},
    LookupCase{"the later of two equal sections", "[S]\na=1\nb=2\n[s]\na=3\n", "S", "b", "<default>"},
    LookupCase{"the first of two equal keys", "[S]\na=1\nA=2\n", "S", "a", "1"},
    LookupCase{"CR line ends", "[S]\ra=1\rb=2\r", "S", "b", "2"},
    LookupCase{"CR LF line ends and empty lines", "[S]\r\n\r\n\r\na=1\r\n", "S", "a", "1"},
    LookupCase{"a comment line", "[S]\n;a=1\na=2\n", "S", "a", "2"},
    LookupCase{"a byte-order mark", "\xEF\xBB\xBF[S]\na=1\n", "S", "a", "1"},
    LookupCase{"a Windows-1250 file", "[Sekcia]\nk\xBE\xFA\xE8=\xE8\n", "SEKCIA", "KĽÚČ", "č"}));

struct CommentCase {
    const char* value;
    bool inlineComments;
    const char* want;
};
class IniInlineCommentTest : public ::testing::TestWithParam<CommentCase> {};

TEST_P(IniInlineCommentTest, CutsAtASemicolonOutsideDoubleQuotes) {
    IniFile f(std::string("[S]\nk=") + GetParam().value + "\n");
    TFastIniFile ini(f.path);
    ini.SetInlineCommentsEnabled(GetParam().inlineComments);
    EXPECT_EQ(ini.ReadString("S", "k", ""), GetParam().want);
}

// For 'quoted' ; note, single quotes do not stop the cut, which leaves 'quoted' after trimming;
// its matching ends are then removed. With comments on, "a;b" c keeps its quotes because its two
// ends differ.
INSTANTIATE_TEST_SUITE_P(Table, IniInlineCommentTest, ::testing::Values(
    CommentCase{"Save; now", true, "Save"},
    CommentCase{"Save; now", false, "Save; now"},
    CommentCase{"\"a;b\" c ; note", true, "\"a;b\" c"},
    CommentCase{"\"a;b\" c ; note", false, "\"a;b\" c ; note"},
    CommentCase{"\"a;b\"", true, "a;b"},
    CommentCase{"'quoted' ; note", true, "quoted"}));

TEST(TFastIniFile, ListsSectionsAndKeysInFileOrder) {
    // [b] repeats [B] when case is ignored: ReadSections lists both headers, while ReadSection
    // uses the later one. noequals and the ;c=3 comment are not keys.
    IniFile f("[B]\nz=1\n[A]\nx=1\nnoequals\ny=2\n;c=3\n[b]\nw=1\n");
    TFastIniFile ini(f.path);
    EXPECT_EQ(ini.ReadSections(), (Names{"B", "A", "b"}));
    EXPECT_EQ(ini.ReadSection("B"), (Names{"w"}));  // the later of the two
    EXPECT_EQ(ini.ReadSection("A"), (Names{"x", "y"}));
    EXPECT_TRUE(ini.ReadSection("none").empty());
}

TEST(TFastIniFile, LargeSectionsFindTheLaterOfTwoEqualKeys) {
    // One section with 302 key lines averages 302, which is at least 250, so DUP, written last,
    // wins over dup.
    std::string text = "[Big]\ndup=first\n";
    for (int i = 0; i < 300; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "DUP=later\n";
    IniFile f(text);
    TFastIniFile ini(f.path);
    EXPECT_TRUE(ini.HashAll());
    EXPECT_EQ(ini.ReadString("big", "dup", ""), "later");
    EXPECT_EQ(ini.ReadString("Big", "key299", ""), "299");

    // the same keys spread over two sections stay below the threshold
    IniFile small("[A]\ndup=first\nDUP=later\n[B]\n");
    TFastIniFile few(small.path);
    EXPECT_FALSE(few.HashAll());
    EXPECT_EQ(few.ReadString("A", "dup", ""), "first");
}

TEST(TFastIniFile, ReadsIntegers) {
    IniFile f("[Common]\nCharset=238\nhex=$1F\nhex2=0x10\nbad=12abc\nneg=-3\n");
    TFastIniFile ini(f.path);
    EXPECT_EQ(ini.ReadInteger("Common", "Charset", 0), 238);
    EXPECT_EQ(ini.ReadInteger("Common", "hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Common", "hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Common", "neg", 0), -3);
    // 12abc does not convert as a whole, so the default 7 comes back.
    EXPECT_EQ(ini.ReadInteger("Common", "bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Common", "missing", 7), 7);
}

TEST(TFastIniFile, AMissingOrUnreadableFileIsAnEmptyStore) {
    TempDir dir;
    // A file that does not exist, a folder, and an empty name.
    for (const std::string& name : {dir / "missing.ini", dir.Path(), std::string()}) {
        TFastIniFile ini(name);
        EXPECT_TRUE(ini.ReadSections().empty());
        EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
        EXPECT_EQ(ini.ReadInteger("S", "k", 5), 5);
    }
}

// Files of unusual shapes are read whole and every key of them found; one larger than the
// store's limit is refused whole.
struct ShapeCase {
    const char* what;
    std::string file;
    size_t sections;     // as ReadSections lists them
    const char* section;
    size_t keys;         // the section's, named k0, k1, ... with the values 0, 1, ...
    bool tooLarge;
};
class IniShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Every name ReadSection lists must read back as its own index, which checks that the key index
// finds each key of the section and no other.
TEST_P(IniShapeTest, FindsEveryKeyOrRefusesTheFile) {
    const ShapeCase& c = GetParam();
    IniFile f(c.file);
    TFastIniFile ini(f.path);
    EXPECT_EQ(ini.TooLarge(), c.tooLarge) << c.what;
    EXPECT_EQ(ini.ReadSections().size(), c.sections) << c.what;
    const Names keys = ini.ReadSection(c.section);
    ASSERT_EQ(keys.size(), c.keys) << c.what;
    for (size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(ini.ReadString(c.section, keys[i], "<default>"), std::to_string(i)) << c.what << " " << keys[i];
}

namespace {

// Each value equals its key's position, which IniShapeTest compares against the file order that
// ReadSection returns.
std::string Keys(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    return text;
}

std::string Repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// head is 10 bytes, and the filler makes the file exactly size bytes: one ;-comment line after key
// k0. size must be at least 10.
std::string OfSize(size_t size) {
    const std::string head = "[S]\nk0=0\n;";
    return head + std::string(size - head.size(), 'x');
}

}  // namespace

// In the second case, 5,003 key lines over 5,001 sections average 1, and lookups of S go to the
// final [s], which holds k0 to k2. At exactly kMaxIniFileSize the file is read; at one byte more,
// ReadSections is empty.
INSTANTIATE_TEST_SUITE_P(Table, IniShapeTest, ::testing::Values(
    // Too few keys a section on average for the large-section rule, so each key is looked for
    // among the section's 5,000.
    ShapeCase{"one large section among many empty ones", "[Big]\n" + Keys(5000) + Repeated("[e]\n", 25), 26, "big",
              5000, false},
    ShapeCase{"one name written many times", Repeated("[S]\nother=1\n", 5000) + "[s]\n" + Keys(3), 5001, "S", 3,
              false},
    ShapeCase{"as large as allowed", OfSize(kMaxIniFileSize), 1, "S", 1, false},
    ShapeCase{"a byte larger", OfSize(kMaxIniFileSize + 1), 0, "S", 0, true}));

// The hashes of ab and ba are 0x146 and 0x149, so the order of characters matters.
TEST(HashOfIdent, IgnoresLetterCase) {
    EXPECT_EQ(HashOfIdent("čas.Title"), HashOfIdent("ČAS.title"));
    EXPECT_NE(HashOfIdent("ab"), HashOfIdent("ba"));
}
