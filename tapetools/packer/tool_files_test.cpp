#include "tool_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <vector>

#include "brusk.h"
#include "bruskscr.h"
#include "common/test_support.h"
#include "pellam.h"
#include "tape_file.h"
#include "tape_record.h"
#include "tool_run.h"

namespace zv::tapetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct NameCase {
    const char* input;
    const char* extension;
    const char* output;
};

class DefaultOutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DefaultOutputName, FollowsTheInput) {
    EXPECT_EQ(defaultOutputName(GetParam().input, GetParam().extension), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultOutputName,
    ::testing::Values(NameCase{"prog.bin", ".ptp", "prog.ptp"}, NameCase{"prog", ".pck", "prog.pck"},
                      NameCase{"a.b.scr", ".pck", "a.b.pck"}, NameCase{"x.pck", ".pck", "x.pck.pck"},
                      NameCase{"x.ptp", ".ptp", "x.ptp.pck"}, NameCase{"../scr", ".pck", "../scr.pck"},
                      NameCase{"d.dir/prog", ".tap", "d.dir/prog.tap"},
                      NameCase{"d.dir\\prog", ".pck", "d.dir\\prog.pck"}));

Bytes read(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return Bytes(s.begin(), s.end());
}

TEST(ToolFiles, WriteReplacesOrAppends) {
    TempDir dir;
    const std::string out = dir / "out.bin";
    const Bytes a = {1, 2, 3}, b = {4, 5};
    ASSERT_EQ(writeFile(out, a.data(), a.size(), false, OutputNaming::kGiven), FileStatus::kOk);
    ASSERT_EQ(writeFile(out, b.data(), b.size(), true, OutputNaming::kGiven), FileStatus::kOk);
    EXPECT_EQ(read(out), (Bytes{1, 2, 3, 4, 5}));
    ASSERT_EQ(writeFile(out, b.data(), b.size(), false, OutputNaming::kGiven), FileStatus::kOk);
    EXPECT_EQ(read(out), b);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    const std::string missing = dir / "no/out.bin";
    EXPECT_EQ(writeFile(missing, a.data(), a.size(), false, OutputNaming::kGiven), FileStatus::kOpenFailed);
    EXPECT_EQ(writeFile(missing, a.data(), a.size(), true, OutputNaming::kGiven), FileStatus::kOpenFailed);
}

TEST(ToolFiles, ReadTakesWholeFilesUpToTheMaximum) {
    TempDir dir;
    const std::string in = dir / "in.bin";
    WriteWholeFile(in, "abcd");
    Bytes buffer(8);
    size_t length = 99;
    EXPECT_EQ(readFile(in, buffer.data(), 4, length), FileStatus::kOk);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{'a', 'b', 'c', 'd'}));
    length = 99;
    EXPECT_EQ(readFile(in, buffer.data(), 3, length), FileStatus::kTooLong);
    EXPECT_EQ(length, 99u);
    EXPECT_EQ(readFile(dir / "none", buffer.data(), 8, length), FileStatus::kOpenFailed);
}

// Each tool that writes a PTP tape, its input and its options; the tape is named after them.
struct TapeToolCase {
    const char* tool;
    std::function<ToolResult(const std::vector<std::string>&)> run;
    std::string input;
    std::vector<std::string> options;
    int aboveLimitStatus;
};
void PrintTo(const TapeToolCase& c, std::ostream* os) { *os << c.tool; }

class TapeToolAppend : public ::testing::TestWithParam<TapeToolCase> {};

// A whole file read at once: a tape at the limit is 16 MiB.
std::string Contents(const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A tape of size bytes that reads to its end, made at once as a hole: the tape start, then
// headless records of zeros, the last ending with a mark.
void WriteTapeOfSize(const std::string& path, const std::string& start, int64_t size) {
    fs::remove(path);
    WriteWholeFile(path, start);
    fs::resize_file(path, static_cast<uintmax_t>(size));
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    for (auto at = static_cast<int64_t>(start.size()); at < size;) {
        // All that is left, or so much that a last record of 4 bytes at least, the mark's, follows.
        int64_t length = size - at - 2;
        if (length > 65535) length = std::min<int64_t>(65535, length - 6);
        file.seekp(at);
        file.put(static_cast<char>(length & 0xFF)).put(static_cast<char>(length >> 8));
        at += 2 + length;
    }
    file.seekp(size - 4);
    file.write("mark", 4);
}

// An append that would take a tape past the largest the tape windows open is refused, naming the
// limit, and the tape stays as it was byte for byte; one that reaches it exactly goes in.
TEST_P(TapeToolAppend, StopsAtTheTapeLimit) {
    const TapeToolCase& c = GetParam();
    TempDir dir;
    const std::string in = dir / "t.bin";
    WriteWholeFile(in, c.input);
    auto append = [&](const std::string& tape) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-append", "-o", tape, in});
        return c.run(args);
    };
    // What one run adds.
    ASSERT_EQ(append(dir / "one.ptp").status, 0);
    const std::string one = Contents(dir / "one.ptp");
    const auto added = static_cast<int64_t>(one.size());
    fs::remove(dir / "one.ptp");

    // A tape a byte too long for it.
    const std::string tape = dir / "tape.ptp";
    WriteTapeOfSize(tape, one, kLargestPtpTape - added + 1);
    const std::string before = Contents(tape);
    const ToolResult refused = append(tape);
    EXPECT_EQ(refused.status, c.aboveLimitStatus);
    EXPECT_EQ(refused.err, "The tape '" + tape + "' would be larger than the tape limit of 16777216 bytes! Nothing was written.\n\n");
    EXPECT_TRUE(Contents(tape) == before);

    WriteTapeOfSize(tape, one, kLargestPtpTape - added);
    EXPECT_EQ(append(tape).status, 0);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(tape)), kLargestPtpTape);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

ToolResult runBruskTool(const std::vector<std::string>& args) {
    std::istringstream none;
    return runTool([&](int argc, const char* const* argv, std::ostream& out,
                       std::ostream& err) { return runBrusk(argc, argv, out, err, none); },
                   args);
}
ToolResult runBruskScrTool(const std::vector<std::string>& args) { return runTool(runBruskScr, args); }
ToolResult runPellamTool(const std::vector<std::string>& args) { return runTool(runPellam, args); }

INSTANTIATE_TEST_SUITE_P(
    Table, TapeToolAppend,
    ::testing::Values(TapeToolCase{"brusk", runBruskTool, std::string(3000, 'x') + "packs well", {"-ptp"}, 23},
                      TapeToolCase{"bruskscr", runBruskScrTool, std::string(16384, '\x0F'), {"-ptp"}, 20},
                      TapeToolCase{"pellam", runPellamTool, "a binary", {}, 19}),
    [](const ::testing::TestParamInfo<TapeToolCase>& info) { return std::string(info.param.tool); });

// ---- The append rule: an append is a save of the whole tape ----

// A tape a block is appended to, as a file holds it.
struct AppendTarget {
    const char* name;
    std::string bytes;
    // How it reads: to its end, or refused for bytes after its last whole record (at byte 72), a
    // header record without its body (from byte 72), no tape at all (100 bytes), a PMD tape.
    enum class Reads { kToItsEnd, kStrayBytes, kHeaderAlone, kNoTape, kAsPmd } reads;
};

// A road that appends a block to a tape: its status and what it told (its message, or for the
// library's road its outcome in words), and what a refusal is to say of the tape at path.
struct AppendRoad {
    const char* name;
    std::function<ToolResult(const std::string& tape, const std::string& folder)> append;
    int refusedStatus;
    std::function<std::string(const std::string& tape, AppendTarget::Reads reads)> refusal;
};

void PrintTo(const AppendTarget& c, std::ostream* os) { *os << c.name; }
void PrintTo(const AppendRoad& c, std::ostream* os) { *os << c.name; }

class TapeAppendRule : public ::testing::TestWithParam<std::tuple<AppendRoad, AppendTarget>> {};

// A header block as the windows record one: its header record and body record.
Bytes RecordedBlock() {
    Bytes block;
    AppendHeaderRecord(block, MakePtpHeader(1, '?', 0x8000, 2, "REC"));
    const Bytes body = {1, 2, 3, 6};
    AppendPtpRecord(block, body.data(), body.size());
    return block;
}

// A refusal's cause and the byte it names, in words.
std::string Why(const TapeAppendCheck& check) {
    using Cause = TapeAppendCheck::Cause;
    const std::string cause = check.cause == Cause::kBytesAfterRecords     ? "bytes after records"
                              : check.cause == Cause::kNoTape             ? "no tape"
                              : check.cause == Cause::kHeaderWithoutBody  ? "header without body"
                              : check.cause == Cause::kUnderSmallestTape  ? "too short"
                              : check.cause == Cause::kRecordsReadOtherwise ? "read otherwise"
                                                                            : "none";
    return cause + " at " + std::to_string(check.readsTo);
}

std::string Told(const std::string& tape, RecordTape looked, const TapeAppendCheck& lookCheck, TapeAppend appended,
                 const TapeAppendCheck& appendCheck) {
    const auto named = [](RecordTape r) {
        return r == RecordTape::kPtp ? "takes records" : r == RecordTape::kPmd ? "is PMD" : "reads only in part";
    };
    std::string told = tape + " " + named(looked);
    if (looked == RecordTape::kReadsOnlyPart) told += ", " + Why(lookCheck);
    told += appended == TapeAppend::kAppended ? "; appended"
            : appended == TapeAppend::kPmdTape ? "; refused as PMD"
            : appended == TapeAppend::kNotReadBack ? "; refused, " + Why(appendCheck)
                                                   : "; failed";
    return told;
}

// The records appended read back after the tape's blocks, each as it was written; a tape that
// would read otherwise (bytes after its last whole record, a header record without its body, no
// tape, a PMD tape) is refused before a byte is written, naming its case, and stays byte for byte.
TEST_P(TapeAppendRule, HoldsOnEveryRoad) {
    const AppendRoad& road = std::get<0>(GetParam());
    const AppendTarget& target = std::get<1>(GetParam());
    TempDir dir;
    // What the road writes into a new file.
    ASSERT_EQ(road.append(dir / "alone.ptp", dir.Path()).status, 0);
    const std::string alone = ReadWholeFile(dir / "alone.ptp");

    const std::string tape = dir / "tape.ptp";
    WriteWholeFile(tape, target.bytes);
    const ToolResult result = road.append(tape, dir.Path());
    if (target.reads != AppendTarget::Reads::kToItsEnd) {
        EXPECT_EQ(result.status, road.refusedStatus);
        EXPECT_EQ(result.err, road.refusal(tape, target.reads));
        EXPECT_EQ(ReadWholeFile(tape), target.bytes);
        return;
    }
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadWholeFile(tape), target.bytes + alone);
    // The tape's blocks, then the new one as it reads alone.
    TapeBlockList before = LoadTape(dir / "alone.ptp");
    TapeBlockList blocks = LoadTape(tape);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(blocks[1].hasHeader, before[0].hasHeader);
    EXPECT_EQ(blocks[1].length, before[0].length);
    EXPECT_EQ(blocks[1].bodyOffset, before[0].bodyOffset + static_cast<int64_t>(target.bytes.size()));
    EXPECT_EQ(blocks[1].actualLength, -1);
    FreeBlocks(before);
    FreeBlocks(blocks);
}

std::string ConsoleRefusal(const std::string& tape, AppendTarget::Reads reads) {
    const std::string named = "The tape '" + tape + "'";
    std::string told;
    switch (reads) {
        case AppendTarget::Reads::kStrayBytes:
            told = named + " has bytes that make no whole record from byte 72 on: a block appended after them would "
                           "not be read back!";
            break;
        case AppendTarget::Reads::kHeaderAlone:
            told = named + " ends in a header record without its body, from byte 72 on: a block appended after it "
                           "would be read as that body!";
            break;
        case AppendTarget::Reads::kNoTape:
            told = "The file '" + tape + "' holds no tape: its 100 bytes read as no block, and a block appended after "
                                         "them would not be read back!";
            break;
        case AppendTarget::Reads::kAsPmd:
            told = named + " is a PMD tape: blocks can be appended only to a PTP tape!";
            break;
        case AppendTarget::Reads::kToItsEnd:
            break;
    }
    return told + " Nothing was written.\n\n";
}

std::string WithAHeaderAlone() {
    Bytes header;
    AppendHeaderRecord(header, MakePtpHeader(2, '?', 0x8000, 9, "LONE"));
    return SmallTape() + std::string(header.begin(), header.end());
}

// A tape of one headless record, 72 bytes; with two stray bytes after it; and a PMD tape.
std::string PmdTape() {
    Bytes tape;
    AppendHeaderBytes(tape, MakePtpHeader(1, '?', 0x8000, 2, "PMD"));
    tape.insert(tape.end(), {1, 2, 3, 6});
    return std::string(tape.begin(), tape.end());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TapeAppendRule,
    ::testing::Combine(
        ::testing::Values(
            // The windows' road: the record tape looked at when chosen, and the block appended.
            AppendRoad{"AppendToTapeFile",
                       [](const std::string& tape, const std::string&) {
                           TapeAppendCheck lookCheck;
                           const RecordTape looked = LookAtRecordTape(tape, nullptr, &lookCheck);
                           const Bytes block = RecordedBlock();
                           TapeAppendCheck check;
                           const TapeAppend appended =
                               AppendToTapeFile(tape, block.data(), block.size(), nullptr, nullptr, nullptr, &check);
                           return ToolResult{appended == TapeAppend::kAppended ? 0 : 1, "",
                                             Told(tape, looked, lookCheck, appended, check)};
                       },
                       1,
                       [](const std::string& tape, AppendTarget::Reads reads) {
                           using Cause = TapeAppendCheck::Cause;
                           TapeAppendCheck check;
                           check.cause = reads == AppendTarget::Reads::kHeaderAlone ? Cause::kHeaderWithoutBody
                                         : reads == AppendTarget::Reads::kNoTape    ? Cause::kNoTape
                                                                                    : Cause::kBytesAfterRecords;
                           check.readsTo = reads == AppendTarget::Reads::kNoTape ? 0 : 72;
                           return reads == AppendTarget::Reads::kAsPmd
                                      ? Told(tape, RecordTape::kPmd, {}, TapeAppend::kPmdTape, {})
                                      : Told(tape, RecordTape::kReadsOnlyPart, check, TapeAppend::kNotReadBack, check);
                       }},
            AppendRoad{"PellamHeadless",
                       [](const std::string& tape, const std::string& folder) {
                           WriteWholeFile(folder + "h.bin", std::string(70, 'h'));
                           return runPellamTool({"-hless", "-append", "-o", tape, folder + "h.bin"});
                       },
                       20, ConsoleRefusal},
            AppendRoad{"Brusk",
                       [](const std::string& tape, const std::string& folder) {
                           WriteWholeFile(folder + "b.bin", std::string(3000, 'x') + "packs well");
                           return runBruskTool({"-ptp", "-append", "-o", tape, folder + "b.bin"});
                       },
                       24, ConsoleRefusal},
            AppendRoad{"BruskScr",
                       [](const std::string& tape, const std::string& folder) {
                           WriteWholeFile(folder + "s.scr", std::string(16384, '\x0F'));
                           return runBruskScrTool({"-ptp", "-append", "-o", tape, folder + "s.scr"});
                       },
                       21, ConsoleRefusal}),
        ::testing::Values(AppendTarget{"CleanTape", SmallTape(), AppendTarget::Reads::kToItsEnd},
                          AppendTarget{"StrayBytes", SmallTape() + "xy", AppendTarget::Reads::kStrayBytes},
                          AppendTarget{"HeaderAlone", WithAHeaderAlone(), AppendTarget::Reads::kHeaderAlone},
                          AppendTarget{"NoTape", std::string(100, '\xEE'), AppendTarget::Reads::kNoTape},
                          AppendTarget{"PmdTape", PmdTape(), AppendTarget::Reads::kAsPmd})),
    [](const ::testing::TestParamInfo<std::tuple<AppendRoad, AppendTarget>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace zv::tapetools
