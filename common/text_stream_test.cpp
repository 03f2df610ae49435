/*
 * Tests the stream readers on MemoryStream through parameter tables, then FileStream on real files
 * in a temporary folder, then BoundedStream at its limit. Most rows give input bytes, the expected
 * result and the character read next, so each test checks both what a reader returns and where it
 * leaves the stream.
 */
#include "common/text_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <vector>

#include "common/app_paths.h"
#include "common/test_support.h"

namespace {

std::vector<std::string> ReadAllLines(std::string_view bytes) {
    MemoryStream s(bytes);
    std::vector<std::string> lines;
    std::string line;
    // The guard of 100 stops a reader that never reports the end, and the text left after the end
    // must be empty.
    for (int guard = 0; guard < 100 && !StreamReadLine(s, line); ++guard) lines.push_back(line);
    EXPECT_TRUE(line.empty());
    return lines;
}

int NextChar(ByteStream& s) { return StreamReadChar(s); }

}  // namespace

struct LinesCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};
class StreamReadLineTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(StreamReadLineTest, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(ReadAllLines(GetParam().bytes), GetParam().lines) << GetParam().what;
}

// The 0-byte row yields only "a" and "b": nothing after the 0 is read. The Windows-1250 row's
// bytes are not valid UTF-8 and are expected to give the same text as the UTF-8 row.
INSTANTIATE_TEST_SUITE_P(Table, StreamReadLineTest, ::testing::Values(
    LinesCase{"CR LF, LF, CR and none", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    LinesCase{"a lone CR at the end", "x\r", {"x"}},
    LinesCase{"empty lines stay", "\n\r\n\rz", {"", "", "", "z"}},
    LinesCase{"nothing", "", {}},
    LinesCase{"a 0 byte ends the text", std::string("a\nb\0c\nd", 7), {"a", "b"}},
    LinesCase{"UTF-8", "kůň\r\n", {"kůň"}},
    LinesCase{"Windows-1250", "k\xF9\xF2\r\n", {"kůň"}},
    LinesCase{"no length limit", std::string(1000, 'q') + "\n", {std::string(1000, 'q')}}));

struct NumberCase {
    const char* bytes;
    int want;
    int next;  // the character read after the number
};
class StreamReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(StreamReadNumberTest, ReadsDigitsOnTheCurrentLine) {
    MemoryStream s(GetParam().bytes);
    int lines = 0;
    EXPECT_EQ(StreamReadNumber(s, &lines), GetParam().want);
    EXPECT_EQ(NextChar(s), GetParam().next);
    // StreamReadNumber never crosses a line end, so the counter stays 0 in every row.
    EXPECT_EQ(lines, 0);
}

// "\n5" gives -1 since the line end is not skipped; the long row saturates at INT_MAX and leaves
// the space next.
INSTANTIATE_TEST_SUITE_P(Table, StreamReadNumberTest, ::testing::Values(
    NumberCase{"  42x", 42, 'x'},
    NumberCase{"\t7", 7, 0},
    NumberCase{"x", -1, 'x'},
    NumberCase{"\n5", -1, '\n'},
    NumberCase{"", -1, 0},
    NumberCase{"123456789012345 ", INT_MAX, ' '}));

struct SkipCase {
    const char* bytes;
    bool crossLines, skipBlanks;
    bool atEnd;
    int lines;
    int next;
};
class StreamSkipBlanksTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(StreamSkipBlanksTest, CountsEachLineEndOnce) {
    const SkipCase& c = GetParam();
    MemoryStream s(c.bytes);
    int lines = 0;
    EXPECT_EQ(StreamSkipBlanks(s, c.crossLines, c.skipBlanks, &lines), c.atEnd);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(NextChar(s), c.next);
}

// "\r\rx" counts 2, each lone CR a line end of its own; "\r\n\r\nx" also counts 2, each pair once.
// With skipBlanks false a leading space stops the skip at once.
INSTANTIATE_TEST_SUITE_P(Table, StreamSkipBlanksTest, ::testing::Values(
    SkipCase{"\r\n\r\nx", true, true, false, 2, 'x'},
    SkipCase{"\r\rx", true, true, false, 2, 'x'},
    SkipCase{"\n \t\r\n x", true, true, false, 2, 'x'},
    SkipCase{"\r", true, true, true, 1, 0},
    SkipCase{" \t x", false, true, false, 0, 'x'},
    SkipCase{" \nx", false, true, false, 0, '\n'},
    SkipCase{"  x", true, false, false, 0, ' '},
    SkipCase{"", true, true, true, 0, 0}));

TEST(StreamSkipEmptyLines, StopsAtTheFirstCharacterOfALaterLine) {
    // "abc" is the rest of the first line and is skipped; then come empty and blank lines, and x
    // is the first non-blank character of a later line.
    MemoryStream s("abc  \n\n  \t \r\n  x y\n");
    EXPECT_FALSE(StreamSkipEmptyLines(s));
    EXPECT_EQ(NextChar(s), 'x');
    MemoryStream last("abc \n \n");
    // Only blank lines follow "abc", so the end is reached.
    EXPECT_TRUE(StreamSkipEmptyLines(last));
}

TEST(StreamUnreadChar, StaysAtTheStart) {
    MemoryStream s("ab");
    // At position 0 the step back does nothing, and again after one byte it returns to the start.
    StreamUnreadChar(s);
    EXPECT_EQ(NextChar(s), 'a');
    StreamUnreadChar(s);
    EXPECT_EQ(NextChar(s), 'a');
}

struct WriteLineCase {
    const char* text;
    bool lfToCrLf, endWithCrLf;
    const char* bytes;
};
class StreamWriteLineTest : public ::testing::TestWithParam<WriteLineCase> {};

TEST_P(StreamWriteLineTest, WritesUtf8WithTheAskedLineEnds) {
    MemoryStream s;
    StreamWriteLine(s, GetParam().text, GetParam().lfToCrLf, GetParam().endWithCrLf);
    EXPECT_EQ(s.Text(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, StreamWriteLineTest, ::testing::Values(
    WriteLineCase{"a\nb", true, true, "a\r\nb\r\n"},
    WriteLineCase{"a\nb", false, false, "a\nb"},
    WriteLineCase{"kůň", false, true, "kůň\r\n"},
    WriteLineCase{"", false, true, "\r\n"}));

TEST(FileStream, WritesThroughATemporaryFileUntilCommitted) {
    TempDir dir;
    const std::string path = dir / "list.txt";
    // The old content lets the test see that writing before Commit leaves the target as it was.
    WriteWholeFile(path, "old\n");
    {
        FileStream out;
        ASSERT_TRUE(out.Create(path));
        StreamWriteLine(out, "new", false, true);
        EXPECT_EQ(ReadWholeFile(path), "old\n");
        // not committed: the old file stays
    }
    EXPECT_EQ(ReadWholeFile(path), "old\n");

    FileStream out;
    ASSERT_TRUE(out.Create(path));
    StreamWriteLine(out, "one\ntwo", true, true);
    ASSERT_TRUE(out.Commit());

    FileStream in;
    ASSERT_TRUE(in.OpenRead(path));
    std::string line;
    EXPECT_FALSE(StreamReadLine(in, line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(StreamReadLine(in, line));
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(StreamReadLine(in, line));
    // One entry in the folder means no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A number across the end of one block the file is read in and the start of the next, the step
// back after it, and a seek back to the start.
TEST(FileStream, ReadsAndStepsBackAcrossItsBlocks) {
    TempDir dir;
    const std::string path = dir / "long.txt";
    // The 65534 spaces put "1" and "2" at 65534 and 65535, the last bytes of the first 64 KiB
    // block, and "3" at 65536 in the second, so the number spans two blocks; the comma at 65537 is
    // stepped back over.
    WriteWholeFile(path, std::string(65534, ' ') + "123,\n" + std::string(70000, '\t') + "45");
    FileStream in;
    ASSERT_TRUE(in.OpenRead(path));
    EXPECT_EQ(StreamReadNumber(in), 123);
    EXPECT_EQ(in.Position(), 65537);
    EXPECT_EQ(StreamReadChar(in), ',');
    int lines = 0;
    // The LF after the comma is the one line end crossed; the 70000 tabs after it run into a third
    // block.
    EXPECT_FALSE(StreamSkipBlanks(in, true, true, &lines));
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(StreamReadNumber(in), 45);
    EXPECT_EQ(StreamReadChar(in), 0);
    // 65535 lies outside the block held at the end, so the file itself is repositioned; reading
    // from there gives 23.
    ASSERT_TRUE(in.Seek(65535));
    EXPECT_EQ(StreamReadNumber(in), 23);
    ASSERT_TRUE(in.Seek(0));
    EXPECT_EQ(StreamReadNumber(in), 123);
}

TEST(FileStream, FailsOnAMissingFileOrFolder) {
    TempDir dir;
    FileStream s;
    EXPECT_FALSE(s.OpenRead(dir / "none.txt"));
    EXPECT_FALSE(s.Create(dir / "no/such/folder.txt"));
    // After both failures the stream holds no file, and a read gives 0.
    EXPECT_EQ(StreamReadChar(s), 0);
}

// A bounded stream reads as ended at its limit; after a line, End tells what stopped it.
struct BoundedLineCase {
    const char* what;
    std::string bytes;
    int64_t limit;
    std::string line;
    TextEnd lineEnd;   // what ReadLine tells
    TextEnd after;     // End after the line
};
class BoundedStreamLine : public ::testing::TestWithParam<BoundedLineCase> {};

TEST_P(BoundedStreamLine, TellsWhatStoppedIt) {
    const BoundedLineCase& c = GetParam();
    MemoryStream inner(c.bytes);
    BoundedStream s(inner, c.limit);
    std::string line;
    EXPECT_EQ(s.ReadLine(line), c.lineEnd) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(s.End(), c.after) << c.what;
}

// In the rows with limit 9 only the text or a 0 byte stops the read. An LF at index 2 with limit 3
// is read with its line, giving kNone; with limit 2 it lies beyond, so the line reads as cut off
// by the limit.
INSTANTIATE_TEST_SUITE_P(Table, BoundedStreamLine, ::testing::Values(
    BoundedLineCase{"a whole line", "ab\ncd", 9, "ab", TextEnd::kNone, TextEnd::kNone},
    BoundedLineCase{"the last line", "ab", 2, "ab", TextEnd::kEnd, TextEnd::kEnd},
    BoundedLineCase{"a line the limit cuts", "abc", 2, "ab", TextEnd::kLimit, TextEnd::kLimit},
    BoundedLineCase{"its line end beyond the limit", "ab\n", 2, "ab", TextEnd::kLimit, TextEnd::kLimit},
    BoundedLineCase{"its line end at the limit", "ab\ncd", 3, "ab", TextEnd::kNone, TextEnd::kLimit},
    BoundedLineCase{"a 0 byte in it", std::string("a\0b\n", 4), 9, "a", TextEnd::kZeroByte, TextEnd::kZeroByte},
    BoundedLineCase{"a 0 byte after it", std::string("a\r\0", 3), 9, "a", TextEnd::kNone, TextEnd::kZeroByte},
    BoundedLineCase{"no line", "", 9, "", TextEnd::kEnd, TextEnd::kEnd},
    BoundedLineCase{"no line before a 0 byte", std::string("\0a", 2), 9, "", TextEnd::kZeroByte, TextEnd::kZeroByte},
    BoundedLineCase{"no line before the limit", "a", 0, "", TextEnd::kLimit, TextEnd::kLimit}));

TEST(BoundedStream, BlanksAndNumbersStopAtTheLimit) {
    // Within limit 8 the stream sees three spaces, two LFs, a space and "12", so the number stops
    // at the limit.
    MemoryStream inner("   \n\n 12345");
    BoundedStream s(inner, 8);
    int lines = 0;
    EXPECT_FALSE(StreamSkipBlanks(s, true, true, &lines));
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(StreamReadNumber(s), 12);
    EXPECT_EQ(s.End(), TextEnd::kLimit);
    EXPECT_TRUE(StreamSkipBlanks(s, true, true));
    // 9 is past start plus limit, so the seek is refused.
    EXPECT_FALSE(s.Seek(9));
}

// Whether a text is over the limit is known before any of it is read, wherever the stream
// stands: a sparse file of a gibibyte costs a seek.
TEST(BoundedStream, TellsATextOverItsLimitWithoutReadingIt) {
    TempDir dir;
    const std::string path = dir / "huge.txt";
    WriteWholeFile(path, "10 REM");
    // Extending the file to 2^30 bytes leaves every byte after "10 REM" reading as 0.
    ASSERT_EQ(::truncate(path.c_str(), int64_t(1) << 30), 0);
    FileStream file;
    ASSERT_TRUE(file.OpenRead(path));
    // A limit one below the size leaves one byte beyond it; a limit equal to the size leaves none.
    EXPECT_TRUE(BoundedStream(file, (int64_t(1) << 30) - 1).BeyondLimit());
    EXPECT_FALSE(BoundedStream(file, int64_t(1) << 30).BeyondLimit());
    ASSERT_TRUE(file.Seek(3));
    // Started at 3, a limit of the size minus 3 reaches exactly the end of the file.
    BoundedStream s(file, (int64_t(1) << 30) - 3);
    EXPECT_FALSE(s.BeyondLimit());
    std::string line;
    // The 0 bytes of the extension follow "REM" directly and stop the line there.
    EXPECT_EQ(s.ReadLine(line), TextEnd::kZeroByte);
    EXPECT_EQ(line, "REM");
}
