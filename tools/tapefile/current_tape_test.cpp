#include "current_tape.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "tape_record.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct AppendCase {
    const char* name;
    size_t besideBytes;   // added to the file by another program beside the append's lock
    bool taken;
};

class AppendedToTheFile : public ::testing::TestWithParam<AppendCase> {};

// A block appended to the tape's file joins the list from its own bytes only where the file grew
// by exactly those bytes: bytes another program wrote into it meanwhile (as one that takes no
// lock may) are in the file and not in the list, so the file must be read again.
TEST_P(AppendedToTheFile, JoinTheListOnlyWhereTheFileGrewByThem)
{
    TempDir dir;
    const std::string path = dir / "rec.ptp";
    const Bytes data(100, 0x21);
    Bytes tape;
    AppendPtpRecord(tape, data.data(), data.size());
    WriteWholeFile(path, std::string(tape.begin(), tape.end()));
    CurrentTape current;
    TapeBlockList blocks;
    ASSERT_EQ(current.Open(path, blocks), SourceRead::kOk);

    TapeFileIdentity before;
    TapeFileIdentity after;
    ASSERT_EQ(AppendToTapeFile(path, tape.data(), tape.size(), nullptr, &after, &before), TapeAppend::kAppended);
    if (GetParam().besideBytes > 0) {
        std::FILE* other = std::fopen(path.c_str(), "ab");
        ASSERT_NE(other, nullptr);
        const Bytes beside(GetParam().besideBytes, 0x77);
        std::fwrite(beside.data(), 1, beside.size(), other);
        std::fclose(other);
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        after = IdentityOf(st);
    }
    current.Appended(before, tape.data(), tape.size(), after);
    EXPECT_EQ(current.TakeAppended(blocks), GetParam().taken);
    EXPECT_EQ(blocks.size(), GetParam().taken ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, AppendedToTheFile,
                         ::testing::Values(AppendCase{"OnlyThisProgramsBytes", 0, true},
                                           AppendCase{"BytesAddedBesideTheLock", 5, false}),
                         [](const ::testing::TestParamInfo<AppendCase>& info) { return std::string(info.param.name); });

}  // namespace
