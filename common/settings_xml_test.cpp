/*
 * Tests the settings helpers and SettingsDocument, mostly through real files in temporary folders.
 * Parameterized tables cover number and boolean parsing, window positions, and what Open accepts
 * or refuses. Other tests build "Recent" elements in memory to check the order and cut of recent
 * files. The save tests look at the bytes written, at the files left in the folder, and at what
 * the user is told. Tests of the global OpenSettings, SaveSettings and CloseSettings point AppDir
 * and AppVersion at a temporary folder and set them back at the end.
 */
#include "common/settings_xml.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/app_paths.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/test_support.h"

namespace {

// Default flags drop whitespace-only text and comments. Tests that need a document laid out like a
// real file pass parse_ws_pcdata and parse_comments. EXPECT_TRUE makes a malformed table entry
// fail its case.
pugi::xml_node Parse(pugi::xml_document& doc, const char* xml, unsigned flags = pugi::parse_default) {
    EXPECT_TRUE(doc.load_string(xml, flags));
    return doc.document_element();
}

// child and next_sibling by name skip text, comments and other elements, so the list holds only
// "RecentFile" texts, in document order.
std::vector<std::string> RecentList(pugi::xml_node recent) {
    std::vector<std::string> list;
    for (pugi::xml_node n = recent.child("RecentFile"); n; n = n.next_sibling("RecentFile"))
        list.push_back(n.child_value());
    return list;
}

// Appended straight to the document, with entries f1 to f<count> in order and no whitespace nodes.
// A count of 0 gives an empty "Recent" element.
pugi::xml_node RecentWith(pugi::xml_document& doc, int count) {
    pugi::xml_node recent = doc.append_child("Recent");
    for (int i = 1; i <= count; ++i) recent.append_child("RecentFile").text().set(("f" + std::to_string(i)).c_str());
    return recent;
}

}  // namespace

// The document's attribute "v" is read, and want is the expected result. -99 is the default the
// test passes, so it marks every refused text.
struct XmlIntCase {
    const char* xml;
    int want;
};
class XmlReadIntTest : public ::testing::TestWithParam<XmlIntCase> {};

// -99 lies outside every accepted value in the table, so a wrong refusal or a wrong acceptance
// shows as a mismatch.
TEST_P(XmlReadIntTest, GivesTheDefaultForAnythingButAWholeNumber) {
    pugi::xml_document doc;
    EXPECT_EQ(XmlReadInt(Parse(doc, GetParam().xml), "v", -99), GetParam().want) << GetParam().xml;
}

// A leading space, hex notation and 99999999999 (beyond int) all give the default, as do trailing
// letters, empty text and a missing attribute.
INSTANTIATE_TEST_SUITE_P(Table, XmlReadIntTest, ::testing::Values(
    XmlIntCase{"<e v='640'/>", 640},
    XmlIntCase{"<e v='-12'/>", -12},
    XmlIntCase{"<e v='+3'/>", 3},
    XmlIntCase{"<e v='12abc'/>", -99},
    XmlIntCase{"<e v=''/>", -99},
    XmlIntCase{"<e v=' 5'/>", -99},
    XmlIntCase{"<e v='0x10'/>", -99},
    XmlIntCase{"<e v='99999999999'/>", -99},
    XmlIntCase{"<e/>", -99}));

// def differs between cases, so want shows whether the default was taken, e.g. empty text with def
// true gives true.
struct BoolCase {
    const char* xml;
    bool def;
    bool want;
};
class XmlReadBoolTest : public ::testing::TestWithParam<BoolCase> {};

// "True" and "1" are not taken as true; with def false they give false.
TEST_P(XmlReadBoolTest, TakesExactlyTrueOrFalse) {
    pugi::xml_document doc;
    EXPECT_EQ(XmlReadBool(Parse(doc, GetParam().xml), "v", GetParam().def), GetParam().want) << GetParam().xml;
}

INSTANTIATE_TEST_SUITE_P(Table, XmlReadBoolTest, ::testing::Values(
    BoolCase{"<e v='true'/>", false, true},
    BoolCase{"<e v='false'/>", true, false},
    BoolCase{"<e v='True'/>", false, false},
    BoolCase{"<e v='1'/>", false, false},
    BoolCase{"<e v=''/>", true, true},
    BoolCase{"<e/>", true, true}));

// "size" exists before the write, so XmlWriteString must overwrite it in place, not add a second
// one. The path contains characters XML must escape and is expected back unchanged.
TEST(SettingsHelpers, WritesAndReadsBackEveryKindOfValue) {
    pugi::xml_document doc;
    pugi::xml_node e = Parse(doc, "<e size='normal'/>");
    XmlWriteInt(e, "border", -8);
    XmlWriteBool(e, "on", true);
    XmlWriteString(e, "size", "double");
    XmlWriteString(e, "path", "roms/a & <b>.rom");
    XmlWriteText(e, "snap/a.psn");
    EXPECT_EQ(XmlReadInt(e, "border", 0), -8);
    EXPECT_TRUE(XmlReadBool(e, "on", false));
    EXPECT_TRUE(XmlAttrEquals(e, "size", "double"));
    EXPECT_FALSE(XmlAttrEquals(e, "size", "Double"));
    std::string s;
    EXPECT_TRUE(XmlReadString(e, "path", s));
    EXPECT_EQ(s, "roms/a & <b>.rom");
    EXPECT_TRUE(XmlReadText(e, s));
    EXPECT_EQ(s, "snap/a.psn");
    // The boolean is stored as the text "true", the form the header promises.
    EXPECT_EQ(std::string(e.attribute("on").value()), "true");
}

// none is a null node. Every read on it returns its default or false and leaves s as "kept". Every
// write on it is expected to change nothing in e.
TEST(SettingsHelpers, AMissingAttributeOrElementNeverCrashesAndChangesNothing) {
    pugi::xml_document doc;
    pugi::xml_node e = Parse(doc, "<e/>");
    pugi::xml_node none = XmlFindNode(e, "Missing");
    ASSERT_TRUE(none.empty());
    std::string s = "kept";
    EXPECT_FALSE(XmlReadString(e, "a", s));
    EXPECT_FALSE(XmlReadString(none, "a", s));
    EXPECT_FALSE(XmlReadText(none, s));
    EXPECT_EQ(s, "kept");
    // A missing attribute never equals even empty text.
    EXPECT_FALSE(XmlAttrEquals(e, "a", ""));
    EXPECT_FALSE(XmlAttrEquals(none, "a", ""));
    EXPECT_EQ(XmlReadInt(none, "a", 4), 4);
    EXPECT_TRUE(XmlReadBool(none, "a", true));
    EXPECT_EQ(XmlReadChildInt(none, "c", 6), 6);
    XmlWriteInt(none, "a", 1);
    XmlWriteBool(none, "a", true);
    XmlWriteString(none, "a", "x");
    XmlWriteText(none, "x");
    EXPECT_TRUE(XmlFindNode(e, "a").empty());
    // No write reached e: it still has no child node at all.
    EXPECT_EQ(std::distance(e.begin(), e.end()), 0);
    AddRecentFile(none, "x.ptp");
    EXPECT_TRUE(InsertRecentFile(none, "x").empty());
    EXPECT_EQ(XmlRemoveChild(none, 0), "");
}

// The comment and the lower-case "model" are skipped. The first "Model" (v=2) wins over the later
// one (v=3). "1z" and the missing "z" both give the default 5.
TEST(SettingsHelpers, FindsElementsByExactName) {
    pugi::xml_document doc;
    pugi::xml_node root = Parse(doc, "<r><!--Model--><model v='1'/><Model v='2'><x>12</x><y>1z</y></Model><Model v='3'/></r>");
    EXPECT_EQ(XmlReadInt(XmlFindNode(root, "Model"), "v", 0), 2);
    EXPECT_TRUE(XmlFindNode(root, "MODEL").empty());
    pugi::xml_node model = XmlFindNode(root, "Model");
    EXPECT_EQ(XmlReadChildInt(model, "x", 0), 12);
    EXPECT_EQ(XmlReadChildInt(model, "y", 5), 5);
    EXPECT_EQ(XmlReadChildInt(model, "z", 5), 5);
}

// window and screen are the sizes passed to RestoreFormPosition; x and y are the expected results.
struct PositionCase {
    const char* xml;
    PixelSize window, screen;
    int x, y;
};
class RestoreFormPositionTest : public ::testing::TestWithParam<PositionCase> {};

// x and y start at -1, so a 0 in the results comes from the function.
TEST_P(RestoreFormPositionTest, KeepsTheWindowOnTheScreen) {
    const PositionCase& c = GetParam();
    pugi::xml_document doc;
    int x = -1, y = -1;
    RestoreFormPosition(Parse(doc, c.xml), x, y, c.window, c.screen);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
}

// Traced: x=1900 with a 400 wide window on a 1920 screen becomes 1920-400=1520, and y becomes
// 1080-300=780. A 2000 wide window gives 1920-2000=-80, clamped to 0. "abc" reads as 0.
INSTANTIATE_TEST_SUITE_P(Table, RestoreFormPositionTest, ::testing::Values(
    PositionCase{"<e x='100' y='50'/>", {400, 300}, {1920, 1080}, 100, 50},
    PositionCase{"<e x='-30' y='-1'/>", {400, 300}, {1920, 1080}, 0, 0},
    PositionCase{"<e x='1900' y='1000'/>", {400, 300}, {1920, 1080}, 1520, 780},
    PositionCase{"<e x='10' y='10'/>", {2000, 1200}, {1920, 1080}, 0, 0},
    PositionCase{"<e/>", {400, 300}, {1920, 1080}, 0, 0},
    PositionCase{"<e x='abc' y='20'/>", {400, 300}, {1920, 1080}, 0, 20}));

// f5 is removed as an equal entry and inserted again before f1; the others keep their order.
TEST(AddRecentFile, MovesAListedPathToTheTop) {
    pugi::xml_document doc;
    pugi::xml_node recent = RecentWith(doc, 8);
    AddRecentFile(recent, "f5");
    EXPECT_EQ(RecentList(recent), (std::vector<std::string>{"f5", "f1", "f2", "f3", "f4", "f6", "f7", "f8"}));
}

// AddRecentFile counts the entries it keeps: f20 is the 20th other entry, so it goes, leaving f1
// to f19 below "new".
TEST(AddRecentFile, DropsTheTwentiethOfAFullList) {
    pugi::xml_document doc;
    pugi::xml_node recent = RecentWith(doc, 20);
    AddRecentFile(recent, "new");
    const auto list = RecentList(recent);
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list.front(), "new");
    EXPECT_EQ(list.back(), "f19");
}

// f25 goes as equal. f1 to f19 are kept, and f20 to f24 and f26 to f30 each reach the count of 20
// and go, so 20 entries remain.
TEST(AddRecentFile, CutsALongerListToTwenty) {
    pugi::xml_document doc;
    pugi::xml_node recent = RecentWith(doc, 30);
    AddRecentFile(recent, "f25");
    std::vector<std::string> want{"f25"};
    for (int i = 1; i <= 19; ++i) want.push_back("f" + std::to_string(i));
    EXPECT_EQ(RecentList(recent), want);
}

// AppDir is swapped so MakeRelativePath cuts "/opt/sim/". The two names differing only in case
// both stay. The path outside the folder stays absolute. AppDir is restored before the check, so a
// failure cannot leak it.
TEST(AddRecentFile, CountsLetterCaseAndMakesPathsRelative) {
    const std::string saved = AppDir;
    AppDir = "/opt/sim/";
    pugi::xml_document doc;
    pugi::xml_node recent = RecentWith(doc, 0);
    AddRecentFile(recent, "/opt/sim/tapes/A.ptp");
    AddRecentFile(recent, "/opt/sim/tapes/a.ptp");
    AddRecentFile(recent, "/other/b.psn");
    AppDir = saved;
    EXPECT_EQ(RecentList(recent), (std::vector<std::string>{"/other/b.psn", "tapes/a.ptp", "tapes/A.ptp"}));
}

// Indentation and a comment lie before the entries. The new entry goes before the first
// "RecentFile", so the text node and comment at the front stay where they are.
TEST(AddRecentFile, PutsTheEntryFirstWhateverTheFileHoldsAroundIt) {
    pugi::xml_document doc;
    const char* xml =
        "<Recent>\n    <!-- newest first -->\n    <RecentFile>a</RecentFile>\n    <RecentFile>b</RecentFile>\n  </Recent>";
    pugi::xml_node recent = Parse(doc, xml, pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments);
    AddRecentFile(recent, "b");
    EXPECT_EQ(RecentList(recent), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(recent.first_child().type(), pugi::node_pcdata);  // the leading indentation stays first
    EXPECT_EQ(XmlChildElementAt(recent, 0).child_value(), std::string("b"));

    // only indentation, or nothing at all: the entry is appended
    pugi::xml_document doc2;
    // With no "RecentFile" present, InsertRecentFile falls back to append_child.
    pugi::xml_node indented = Parse(doc2, "<Recent>\n  </Recent>", pugi::parse_default | pugi::parse_ws_pcdata);
    AddRecentFile(indented, "x");
    EXPECT_EQ(RecentList(indented), (std::vector<std::string>{"x"}));
}

// Position 1 counts elements only, so the comment between the two entries does not count and "b"
// is taken. The indentation before "b" goes with it.
TEST(XmlRemoveChild, RemovesTheElementAtAnElementPositionWithItsIndentation) {
    pugi::xml_document doc;
    pugi::xml_node recent = Parse(doc, "<Recent>\n  <RecentFile>a</RecentFile>\n  <!--c-->\n  <RecentFile>b</RecentFile>\n</Recent>",
                                  pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments);
    EXPECT_EQ(XmlRemoveChild(recent, 1), "b");
    std::ostringstream out;
    recent.print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), "<Recent>\n  <RecentFile>a</RecentFile>\n  <!--c-->\n</Recent>");
    // Positions past the end and below 0 return empty text and remove nothing.
    EXPECT_EQ(XmlRemoveChild(recent, 5), "");
    EXPECT_EQ(XmlRemoveChild(recent, -1), "");
}

// Each test gets its own temporary folder; path is the settings file name inside it.
class SettingsDocumentTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "Zoravex.xml";
};

// what labels the case in a failure message.
struct OpenCase {
    const char* what;
    const char* content;  // nullptr: no file
    int want;
};
class SettingsOpenTest : public ::testing::TestWithParam<OpenCase> {};

// IsOpen and Root must agree with the result: every refused open leaves the document closed.
TEST_P(SettingsOpenTest, ChecksTheVersionOfTheFile) {
    TempDir dir;
    const std::string path = dir / "Zoravex.xml";
    if (GetParam().content) WriteWholeFile(path, GetParam().content);
    SettingsDocument doc;
    EXPECT_EQ(doc.Open(path, "3.0.0.1"), GetParam().want) << GetParam().what;
    EXPECT_EQ(doc.IsOpen(), GetParam().want == kSettingsOk);
    EXPECT_EQ(doc.Root().empty(), GetParam().want != kSettingsOk);
}

// The version is compared as exact text, so a leading space is a mismatch. An unclosed root and an
// empty file are unreadable.
INSTANTIATE_TEST_SUITE_P(Table, SettingsOpenTest, ::testing::Values(
    OpenCase{"good", "<Zoravex version='3.0.0.1'><General/></Zoravex>", kSettingsOk},
    OpenCase{"other version", "<Zoravex version='3.0.0.2'/>", kSettingsVersionMismatch},
    OpenCase{"no version", "<Zoravex/>", kSettingsVersionMismatch},
    OpenCase{"version text must match exactly", "<Zoravex version=' 3.0.0.1'/>", kSettingsVersionMismatch},
    OpenCase{"no file", nullptr, kSettingsUnreadable},
    OpenCase{"not XML", "<Zoravex version='3.0.0.1'>", kSettingsUnreadable},
    OpenCase{"empty", "", kSettingsUnreadable}));

namespace {

// A document of the given depth, the root element its first level, with inner in the deepest.
std::string Nested(int levels, const std::string& inner = "") {
    // The root is level 1, so levels-1 "<a>" wrappers follow it; e.g. Nested(3) gives root, a, a,
    // then inner, then the closing tags in reverse.
    std::string open = "<Zoravex version='3.0.0.1'>", close = "</Zoravex>";
    for (int level = 2; level <= levels; ++level) {
        open += "<a>";
        close.insert(0, "</a>");
    }
    return open + inner + close;
}

// A branch that goes two levels down and back comes before the deep chain. The depth walk must
// count its climb back out correctly to still refuse the chain.
std::string AfterShallowBranch(std::string document) {
    return document.insert(document.find('>') + 1, "<x><y/>text</x><z/>");
}

// A good document of exactly size bytes, most of it a comment.
std::string OfSize(size_t size) {
    // size must be at least head plus tail. The filler lies in a comment, which Open keeps but
    // which adds no depth.
    const std::string head = "<Zoravex version='3.0.0.1'><!--", tail = "--></Zoravex>";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

}  // namespace

// content is a std::string because helpers build it before the suite starts.
struct LimitCase {
    const char* what;
    std::string content;
    int want;
};
class SettingsLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SettingsLimitTest, RefusesADocumentTooLargeOrTooDeepAsUnreadable) {
    TempDir dir;
    const std::string path = dir / "Zoravex.xml";
    WriteWholeFile(path, GetParam().content);
    SettingsDocument doc;
    EXPECT_EQ(doc.Open(path, "3.0.0.1"), GetParam().want) << GetParam().what;
    EXPECT_EQ(doc.IsOpen(), GetParam().want == kSettingsOk);
}

// "<b/>" has no children but is an element at level kMaxSettingsDepth+1, and NestsTooDeep checks
// depth before looking for children. 20000 levels are refused by the loop without deep recursion.
INSTANTIATE_TEST_SUITE_P(Table, SettingsLimitTest, ::testing::Values(
    LimitCase{"as deep as allowed", Nested(kMaxSettingsDepth, "text"), kSettingsOk},
    LimitCase{"a level deeper", Nested(kMaxSettingsDepth + 1), kSettingsUnreadable},
    LimitCase{"an empty element a level deeper", Nested(kMaxSettingsDepth, "<b/>"), kSettingsUnreadable},
    LimitCase{"a level deeper, after a shallow branch", AfterShallowBranch(Nested(kMaxSettingsDepth + 1)),
              kSettingsUnreadable},
    LimitCase{"20,000 levels", Nested(20000), kSettingsUnreadable},
    LimitCase{"as large as allowed", OfSize(kMaxSettingsFileSize), kSettingsOk},
    LimitCase{"a byte larger", OfSize(kMaxSettingsFileSize + 1), kSettingsUnreadable}));

// The whole file is compared. The declaration and comment stay, indentation is rewritten two
// spaces per level, and pugixml writes " />" for empty elements. XmlRemoveChild takes a.ptp and
// the new entry goes before b.ptp.
TEST_F(SettingsDocumentTest, SavesTidilyThroughATemporaryFile) {
    WriteWholeFile(path,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- settings -->\n<Zoravex version=\"3.0.0.1\">\n"
                   "  <General language=\"Slovensky\"/>\n  <Recent>\n    <RecentFile>a.ptp</RecentFile>\n"
                   "    <RecentFile>b.ptp</RecentFile>\n  </Recent>\n</Zoravex>\n");
    SettingsDocument doc;
    ASSERT_EQ(doc.Open(path, "3.0.0.1"), kSettingsOk);
    pugi::xml_node recent = XmlFindNode(doc.Root(), "Recent");
    XmlRemoveChild(recent, 0);
    AddRecentFile(recent, "Mašo.ptp");
    XmlWriteBool(XmlFindNode(doc.Root(), "General"), "pause-on-focus-lost", true);
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(ReadWholeFile(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- settings -->\n<Zoravex version=\"3.0.0.1\">\n"
              "  <General language=\"Slovensky\" pause-on-focus-lost=\"true\" />\n  <Recent>\n"
              "    <RecentFile>Mašo.ptp</RecentFile>\n    <RecentFile>b.ptp</RecentFile>\n  </Recent>\n</Zoravex>\n");
    // Only the settings file remains: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Save on a document never opened fails. After the folder is removed, the write fails too.
TEST_F(SettingsDocumentTest, AFailedSaveReportsIt) {
    WriteWholeFile(path, "<Zoravex version='1.2.3.4'/>");
    SettingsDocument doc;
    EXPECT_FALSE(doc.Save());
    ASSERT_EQ(doc.Open(path, "1.2.3.4"), kSettingsOk);
    std::filesystem::remove_all(dir.Path());
    EXPECT_FALSE(doc.Save());
}

// A file this user may write, in a folder that takes no new file, is never cut and rewritten:
// a crash half way would leave a file the program refuses to start with. The save fails and the
// file stays whole. Run as a user whom permissions bind (nobody, when the tests run as root).
TEST_F(SettingsDocumentTest, IsNeverRewrittenInPlace) {
    // The folder is made read-only (0555). As root, the file is given to the user the child
    // switches to, because root ignores permissions. The child process keeps chdir and setuid out
    // of the test process.
    const std::string old = "<Zoravex version='1.2.3.4'><General/></Zoravex>";
    WriteWholeFile(path, old);
    const bool root = ::geteuid() == 0;
    if (root) (void)::chown(path.c_str(), 65534, 65534);
    ::chmod(dir.Path().c_str(), 0555);
    const ChildResult child = RunInChild([&] {
        // Return codes: 2 for failed setup, 3 for a failed open, 1 for a save that succeeded, 0
        // for the expected refusal.
        if (::chdir(dir.Path().c_str()) != 0 || (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))) return 2;
        SettingsDocument doc;
        if (doc.Open("Zoravex.xml", "1.2.3.4") != kSettingsOk) return 3;
        XmlWriteBool(XmlFindNode(doc.Root(), "General"), "changed", true);
        return doc.Save() ? 1 : 0;
    });
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(ReadWholeFile(path), old);
}

// Drives the global path: OpenSettings reads the folder's file, and the single-argument
// AddRecentFile finds "Recent" through SettingsNodes.
TEST_F(SettingsDocumentTest, TheProgramsDocumentIsFoundThroughSettingsNodes) {
    WriteWholeFile(path, "<Zoravex version='9.8.7.6'><Recent/><Screen x='5'/></Zoravex>");
    const std::string savedDir = AppDir, savedVersion = AppVersion;
    AppDir = dir.Path();
    AppVersion = "9.8.7.6";
    ASSERT_EQ(OpenSettings(), kSettingsOk);
    EXPECT_EQ(XmlReadInt(XmlFindNode(SettingsNodes, "Screen"), "x", 0), 5);
    AddRecentFile(dir / "tapes/game.ptp");
    ASSERT_TRUE(SaveSettings());
    CloseSettings();
    EXPECT_TRUE(SettingsNodes.empty());
    AppVersion = "other";
    // After a version mismatch, SettingsNodes is a null node, not a stale element.
    EXPECT_EQ(OpenSettings(), kSettingsVersionMismatch);
    EXPECT_TRUE(SettingsNodes.empty());
    AppVersion = "9.8.7.6";
    // Reopening shows the save stored the path relative to AppDir.
    ASSERT_EQ(OpenSettings(), kSettingsOk);
    EXPECT_EQ(RecentList(XmlFindNode(SettingsNodes, "Recent")), (std::vector<std::string>{"tapes/game.ptp"}));
    CloseSettings();
    AppDir = savedDir;
    AppVersion = savedVersion;
}

// Removing the folder makes the write fail, which is reported once with the Error icon, not the
// size warning.
TEST_F(SettingsDocumentTest, AProgramSaveThatFailsTellsTheUser) {
    WriteWholeFile(path, "<Zoravex version='9.8.7.6'/>");
    const std::string savedDir = AppDir, savedVersion = AppVersion;
    AppDir = dir.Path();
    AppVersion = "9.8.7.6";
    ASSERT_EQ(OpenSettings(), kSettingsOk);
    int reports = 0;
    const MessageReporter previous =
        SetMessageReporter([&](MessageIcon icon, const std::string&, const std::string&) {
            EXPECT_EQ(icon, MessageIcon::Error);
            ++reports;
        });
    std::filesystem::remove_all(dir.Path());
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(reports, 1);
    SetMessageReporter(previous);
    CloseSettings();
    AppDir = savedDir;
    AppVersion = savedVersion;
}

namespace {

// A document of exactly size bytes whose elements stand one after another with nothing between
// them: indented, each line of it is twice its size.
std::string FlatOfSize(size_t size) {
    // room is what is left for elements and padding. room/4 "<a/>" elements fill it, and room%4
    // padding in the "pad" attribute makes the total exactly size.
    const std::string head = "<Zoravex version='3.0.0.1' pad='", headEnd = "'>", tail = "</Zoravex>";
    const size_t room = size - head.size() - headEnd.size() - tail.size();
    std::string inner;
    for (size_t i = 0; i < room / 4; ++i) inner += "<a/>";
    return head + std::string(room % 4, 'x') + headEnd + inner + tail;
}

// Counts every child node, text and comments included; the flat document has only elements.
size_t ChildCount(pugi::xml_node node) {
    return static_cast<size_t>(std::distance(node.begin(), node.end()));
}

}  // namespace

// What the open took, the save writes so that the open takes it again: a flat document near the
// limit is written without indentation.
TEST_F(SettingsDocumentTest, ADocumentTheOpenTookOpensAgainAfterItsSave) {
    // 16 bytes below the limit, the flat document indented would be about twice the limit, so
    // Write must fall back to raw output.
    const std::string flat = FlatOfSize(static_cast<size_t>(kMaxSettingsFileSize - 16));
    WriteWholeFile(path, flat);
    SettingsDocument doc;
    ASSERT_EQ(doc.Open(path, "3.0.0.1"), kSettingsOk);
    const size_t children = ChildCount(doc.Root());
    // ` on="true"` adds 10 bytes, and pugixml's double quotes replace single ones at the same
    // length.
    XmlWriteBool(doc.Root().child("a"), "on", true);   // 10 bytes more: still within the limit
    ASSERT_EQ(static_cast<int64_t>(flat.size()), kMaxSettingsFileSize - 16);
    ASSERT_TRUE(doc.Save());
    EXPECT_LE(static_cast<int64_t>(ReadWholeFile(path).size()), kMaxSettingsFileSize);
    SettingsDocument again;
    ASSERT_EQ(again.Open(path, "3.0.0.1"), kSettingsOk);
    EXPECT_EQ(ChildCount(again.Root()), children);
    EXPECT_TRUE(XmlReadBool(again.Root().child("a"), "on", false));
}

// A document the program made larger than the open reads, even without indentation, is not
// written: the old file, which the program starts with, stays, and the user is told.
TEST_F(SettingsDocumentTest, ADocumentLargerThanTheOpenReadsKeepsTheOldFileAndTellsTheUser) {
    // The attribute alone is kMaxSettingsFileSize bytes, so even raw output is too large and Write
    // returns kTooLarge.
    const std::string old = "<Zoravex version='9.8.7.6'><General/></Zoravex>";
    WriteWholeFile(path, old);
    const std::string savedDir = AppDir, savedVersion = AppVersion;
    AppDir = dir.Path();
    AppVersion = "9.8.7.6";
    ASSERT_EQ(OpenSettings(), kSettingsOk);
    XmlWriteString(XmlFindNode(SettingsNodes, "General"), "note", std::string(kMaxSettingsFileSize, 'n'));
    // A real language file is loaded so the warning text can be compared word for word.
    WriteWholeFile(dir / "Lang/english.ini", ReadWholeFile(std::string(ZV_SOURCE_DIR) + "/data/Lang/english.ini"));
    LoadLanguageStore("english");
    std::vector<std::string> reports;
    const MessageReporter previous =
        SetMessageReporter([&](MessageIcon, const std::string&, const std::string& text) { reports.push_back(text); });
    EXPECT_FALSE(SaveSettings());
    // A refusal, told as one: the limit, not a failed write.
    EXPECT_EQ(reports, std::vector<std::string>{"The settings were not saved to " + path +
                                                ": they would take more than 1048576 bytes, the most a settings "
                                                "file may hold, and the emulator could not read them at its next "
                                                "start. The file keeps its earlier contents."});
    FreeLanguage();
    std::filesystem::remove_all(dir / "Lang");
    // The old file is unchanged and no temporary file was made.
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    SetMessageReporter(previous);
    CloseSettings();
    AppDir = savedDir;
    AppVersion = savedVersion;
}

// A list of recent files longer than the menu shows, edited by hand or grown by another program,
// is cut as the settings are read; the other children of "Recent" stay.
TEST_F(SettingsDocumentTest, TheRecentFilesAreCutToTheirLimitWhenTheSettingsAreRead) {
    // 500 entries and one other element. CutRecentFiles keeps the first kMaxRecentFiles, and
    // "Other" stays because IsRecentFile is false for it.
    std::string xml = "<Zoravex version='9.8.7.6'>\n  <Recent>\n";
    for (int i = 1; i <= 500; ++i) xml += "    <RecentFile>f" + std::to_string(i) + "</RecentFile>\n";
    xml += "    <Other/>\n  </Recent>\n</Zoravex>\n";
    WriteWholeFile(path, xml);
    const std::string savedDir = AppDir, savedVersion = AppVersion;
    AppDir = dir.Path();
    AppVersion = "9.8.7.6";
    ASSERT_EQ(OpenSettings(), kSettingsOk);
    const pugi::xml_node recent = XmlFindNode(SettingsNodes, "Recent");
    std::vector<std::string> want;
    for (int i = 1; i <= kMaxRecentFiles; ++i) want.push_back("f" + std::to_string(i));
    EXPECT_EQ(RecentList(recent), want);
    EXPECT_FALSE(XmlFindNode(recent, "Other").empty());
    CloseSettings();
    AppDir = savedDir;
    AppVersion = savedVersion;
}
