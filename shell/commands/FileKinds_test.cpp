/*
 * Checks that FileKindOf and RecentFileImage agree on one table of paths, covering case, both tape
 * extensions and dotted directories, and that FileExtension stops at separators.
 */
#include "FileKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row: a path, the kind it must give and the picture number of its recent-files item.
struct KindCase {
    std::string path;
    FileKind kind;
    int image;
};

class FileKindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTable, ExtensionDecidesTheKindWithoutRegardToCase)
{
    const KindCase& c = GetParam();
    EXPECT_EQ(FileKindOf(c.path), c.kind) << c.path;
    EXPECT_EQ(RecentFileImage(c.path), c.image) << c.path;
}

// The ".psn" directories in the last rows lose to the later separator and give Other, and ".psnx"
// shows that the whole extension must match, not a prefix.
INSTANTIATE_TEST_SUITE_P(Table, FileKindTable,
                         ::testing::Values(KindCase{"/tmp/game.psn", FileKind::Snapshot, 1},
                                           KindCase{"/tmp/GAME.PSN", FileKind::Snapshot, 1},
                                           KindCase{"Game.Psn", FileKind::Snapshot, 1},
                                           KindCase{"/tapes/a.ptp", FileKind::Tape, 11},
                                           KindCase{"/tapes/a.PMD", FileKind::Tape, 11},
                                           KindCase{"run.Prc", FileKind::ActionRecording, 19},
                                           KindCase{"/tmp/README", FileKind::Other, 21},
                                           KindCase{"/tmp/archive.tar.gz", FileKind::Other, 21},
                                           KindCase{"/tmp/snap.psn/data", FileKind::Other, 21},
                                           KindCase{"C:\\games.psn\\file", FileKind::Other, 21},
                                           KindCase{"/tmp/x.psnx", FileKind::Other, 21}));

TEST(FileExtension, StartsAtTheLastDotOfTheNameOnly)
{
    EXPECT_EQ(FileExtension("archive.tar.gz"), ".gz");
    EXPECT_EQ(FileExtension("/a.b/c"), "");
    // ":" counts as a separator, so a drive-relative name with no dot has no extension.
    EXPECT_EQ(FileExtension("d:name"), "");
    EXPECT_EQ(FileExtension("name."), ".");
}

}  // namespace
