#include "Pmd32.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Pmd32Link.h"
#include "common/file_helpers.h"
#include "common/reader_suite.h"
#include "common/test_support.h"
#include "dromlet.h"
#include "host_file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Name(const std::string& name)
{
    Bytes b = {uint8_t(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The computer's side (Pmd32Link) with a folder of the test's own for images and the card.
class Pmd32Host : public ::testing::Test, protected Pmd32Link {
protected:
    Pmd32Host()
    {
        dir = fs::path(::testing::TempDir()) / ("pmd32-" + std::to_string(getpid()) + "-" + CurrentTestFolderName());
        fs::remove_all(dir);
        fs::create_directories(dir / "card");
    }
    ~Pmd32Host() override { fs::remove_all(dir); }

    std::string Image(const std::string& name, int64_t size = 368640)
    {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(CreateMediumFile(path, size, 0xE5));
        return path;
    }
    std::string Card() { return (dir / "card").string(); }

    Bytes ReadBlock(int count)
    {
        Bytes b;
        for (int i = 0; i < count; ++i)
            b.push_back(uint8_t(Read()));
        return b;
    }
    void Write(uint8_t b) { ASSERT_TRUE(Send(b)) << "the unit took the last byte"; }
    void Sync()
    {
        ASSERT_EQ(Read(), 0xAA);
        Write(0xAA);
    }
    // A command with its parameters and the checksum byte; the unit answers 33h.
    void Command(const Bytes& bytes) { ASSERT_TRUE(Pmd32Link::Command(bytes)); }
    // A command that answers with a status byte alone.
    int StatusOf(const Bytes& bytes)
    {
        Command(bytes);
        return Read();
    }
    // A reply block and its checksum.
    Bytes Block(int count, uint8_t start = 0)
    {
        Bytes b = ReadBlock(count);
        EXPECT_EQ(Read(), Xor(b, start)) << "block checksum";
        return b;
    }
    // "K" and "L" answer with a length and the text.
    std::string TextReply(const Bytes& command)
    {
        Command(command);
        const int length = Read();
        Bytes text = ReadBlock(length);
        Bytes all = Cat({uint8_t(length)}, text);
        EXPECT_EQ(Read(), Xor(all));
        return std::string(text.begin(), text.end());
    }

    fs::path dir;
};

TEST_F(Pmd32Host, OffersSyncOnlyAfterTheComputerSetsMode2)
{
    board.WritePort(0x4F, 0x80, 0);
    for (int i = 0; i < 500; ++i)
        unit.ExecuteCommand(0, Pmd32::kStepClocks);
    EXPECT_EQ(unit.ProtocolState(), 0);
    board.WritePort(0x4F, 0xC0, 0);
    EXPECT_EQ(Read(), 0xAA);
    EXPECT_EQ(Read(), 0xAA);
    Write(0x12);   // anything but AAh is ignored
    Write(0xAA);
    EXPECT_EQ(Read(2000), -1);   // waiting for a command, offering nothing
    EXPECT_EQ(StatusOf({'*'}), 0);
}

// As a clock listener the unit answers the cycles before the step that sends its next byte; it
// has none to answer while it waits for a command or while the computer has not taken the last
// byte, as only the computer's access to the port changes that.
TEST_F(Pmd32Host, AnswersTheCyclesBeforeTheStepThatSends)
{
    const int toSync = unit.ExecuteCommand(0, 0);
    EXPECT_EQ(toSync, 100 * Pmd32::kStepClocks - 1);
    EXPECT_EQ(unit.ExecuteCommand(0, toSync), 0);   // all those cycles in one call: nothing sent yet
    EXPECT_FALSE(Offered());
    EXPECT_EQ(unit.ExecuteCommand(0, 1), kQuietNothingDue);   // AAh sent and not yet taken
    EXPECT_EQ(unit.ExecuteCommand(0, 5000), kQuietNothingDue);
    ASSERT_TRUE(Offered());
    EXPECT_EQ(board.ReadPort(0x4C, 0), 0xAA);
    EXPECT_EQ(unit.ExecuteCommand(0, 0), 100 * Pmd32::kStepClocks - 5000 - 1);   // the next offer
    Write(0xAA);
    EXPECT_EQ(unit.ExecuteCommand(0, 0), kQuietNothingDue);   // waiting for a command
    Write('*');
    Write('*');
    const int toAccept = unit.ExecuteCommand(0, 0);
    ASSERT_LT(toAccept, kQuietNothingDue);
    unit.ExecuteCommand(0, toAccept);
    EXPECT_FALSE(Offered());
    unit.ExecuteCommand(0, 1);
    EXPECT_TRUE(Offered());
    EXPECT_EQ(board.ReadPort(0x4C, 0), 0x33);
}

TEST_F(Pmd32Host, WritesAndReadsBackASectorOfAFreshImage)
{
    const std::string image = Image("disk.p32");
    ASSERT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
    Sync();
    Bytes data(128);
    std::iota(data.begin(), data.end(), uint8_t(7));
    EXPECT_EQ(StatusOf(Cat({'W', 0x05, 3}, data)), 0);
    EXPECT_EQ(unit.GetActivity(), 0);
    EXPECT_EQ(StatusOf({'R', 0x05, 3}), 0);
    EXPECT_EQ(Block(128), data);
    const Bytes file = FileBytes(image);
    ASSERT_EQ(file.size(), 368640u);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + (3 * 36 + 5) * 128));
    EXPECT_EQ(file[(3 * 36 + 5) * 128 - 1], 0xE5);
    EXPECT_EQ(file[(3 * 36 + 6) * 128], 0xE5);
}

TEST_F(Pmd32Host, ReadsTheLastSectorAndRefusesOneBeyondTheTrack)
{
    const std::string image = Image("disk.p32");
    WriteFileBlock(image, 368640 - 128, 3, "END", false);
    ASSERT_EQ(unit.MountImage(0, image, true), Pmd32::kOk);
    Sync();
    EXPECT_EQ(StatusOf({'R', 35, 79}), 0);
    const Bytes last = Block(128);
    EXPECT_EQ(std::string(last.begin(), last.begin() + 3), "END");
    EXPECT_EQ(StatusOf({'R', 36, 79}), 3);
    EXPECT_EQ(StatusOf({'R', 0, 80}), 3);
    EXPECT_EQ(StatusOf({'Q', 0, 0}), 0);
    Block(128);
}

struct DriveCase {
    uint8_t driveBits;
    int drive;
};
class Pmd32Drives : public Pmd32Host, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(Pmd32Drives, TheTopBitsOfTheSectorByteChooseTheDrive)
{
    const std::string image = Image("d.p32");
    WriteFileBlock(image, 0, 1, "D", false);
    ASSERT_EQ(unit.MountImage(GetParam().drive, image, true), Pmd32::kOk);
    Sync();
    EXPECT_EQ(StatusOf({'R', GetParam().driveBits, 0}), 0);
    EXPECT_EQ(Block(128)[0], 'D');
}

INSTANTIATE_TEST_SUITE_P(Table, Pmd32Drives, ::testing::Values(
    DriveCase{0x00, 0}, DriveCase{0x80, 1}, DriveCase{0x40, 2}, DriveCase{0xC0, 3}));

// A mounted image is held under the same exclusive lock the disk tools take on theirs.
TEST_F(Pmd32Host, AnImageADiskToolHoldsIsNotMounted)
{
    const std::string image = Image("disk.p32");
    {
        zv::disk::HostFile tool;
        ASSERT_TRUE(tool.OpenForUpdate(image));
        EXPECT_EQ(unit.MountImage(0, image, false), Pmd32::kNotFound);
        EXPECT_EQ(unit.DriveRecord(0).fd, -1);
    }
    EXPECT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
}

TEST_F(Pmd32Host, DromletRefusesAMountedImage)
{
    const std::string image = Image("disk.p32");
    auto catalogue = [&image] {
        std::ostringstream out;
        return zv::dromlet::Dromlet(out, [] {}).Run({"dromlet", image, "/c"});
    };
    ASSERT_EQ(unit.MountImage(0, image, true), Pmd32::kOk);
    EXPECT_EQ(catalogue(), 1);
    unit.CloseImage(0);
    EXPECT_EQ(catalogue(), 0);
}

// An image named where another user could turn the name (a sticky folder all may write, as /tmp)
// and one on a file system without locks (a network share), for the drive and for Dromlet alike:
// another user's link or file is refused, and a missing lock service refuses nothing.
struct ImagePlaceCase {
    const char* what;
    bool needsRoot;
    // Lays the image into the folder (ending with "/") and gives the name it is opened by.
    std::function<std::string(const std::string& folder)> prepare;
    std::function<bool()> become;   // in the child that opens it
    bool opened;
};

void PrintTo(const ImagePlaceCase& c, std::ostream* os) { *os << c.what; }

class ImagePlace : public Pmd32Host, public ::testing::WithParamInterface<ImagePlaceCase> {};

TEST_P(ImagePlace, DecidesWhetherTheDriveAndDromletOpenIt)
{
    const ImagePlaceCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root may make another user's file or link";
    const std::string folder = (dir / "shared").string() + "/";
    fs::create_directory(folder);
    const std::string name = c.prepare(folder);
    const Bytes before = FileBytes(name);
    const ChildResult child = RunInChild([&] {
        if (!c.become())
            return 9;
        const bool mounted = unit.MountImage(0, name, false) == Pmd32::kOk;
        unit.CloseImage(0);
        std::ostringstream out;
        const bool listed = zv::dromlet::Dromlet(out, [] {}).Run({"dromlet", name, "/c"}) == 0;
        return (mounted ? 1 : 0) | (listed ? 2 : 0);
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(child.status, c.opened ? 3 : 0) << "1: the drive opened it, 2: Dromlet did";
    EXPECT_EQ(FileBytes(name), before);
}

namespace {

// /tmp as many share it: a folder of the owner given, with the sticky bit, that all may write.
void SharedFolder(const std::string& folder, uid_t owner)
{
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
    ::chmod(folder.c_str(), 01777);
}

std::string P32Image(const std::string& path)
{
    CreateMediumFile(path, 368640, 0xE5);
    return path;
}

constexpr uid_t kNobody = 65534;

// An image of nobody's that all may write, in a sticky folder of the owner given.
std::function<std::string(const std::string&)> NobodysImageInAFolderOf(uid_t folderOwner)
{
    return [folderOwner](const std::string& folder) {
        P32Image(folder + "drv.p32");
        EXPECT_EQ(::chown((folder + "drv.p32").c_str(), kNobody, kNobody), 0);
        ::chmod((folder + "drv.p32").c_str(), 0666);
        SharedFolder(folder, folderOwner);
        return folder + "drv.p32";
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Table, ImagePlace, ::testing::Values(
    ImagePlaceCase{"OnAFileSystemWithoutLocks", false,
                   [](const std::string& folder) { return P32Image(folder + "drv.p32"); },
                   [] { return FailSystemCall(SYS_flock, ENOLCK); }, true},
    ImagePlaceCase{"ThroughAnotherUsersLinkInAStickyFolder", true,
                   [](const std::string& folder) {
                       P32Image(folder + "roots.p32");
                       ::chmod((folder + "roots.p32").c_str(), 0600);
                       fs::create_symlink("roots.p32", folder + "drv.p32");
                       EXPECT_EQ(::lchown((folder + "drv.p32").c_str(), kNobody, kNobody), 0);
                       SharedFolder(folder, 0);
                       return folder + "drv.p32";
                   },
                   [] { return true; }, false},
    ImagePlaceCase{"PlantedByAnotherUserInAStickyFolder", true, NobodysImageInAFolderOf(0), [] { return true; },
                   false},
    ImagePlaceCase{"TheFolderOwnersInItsStickyFolder", true, NobodysImageInAFolderOf(kNobody),
                   [] { return true; }, true}),
    [](const ::testing::TestParamInfo<ImagePlaceCase>& info) { return std::string(info.param.what); });

// A new image made over a mounted one, whether it would take the image's place or be written
// into it (a second name): the drive's lock refuses it while the drive holds the image, which
// would otherwise go on under a name that no longer leads to it.
TEST_F(Pmd32Host, AMountedImageIsNeitherReplacedNorWrittenInPlace)
{
    const std::string image = Image("disk.p32");
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "two names" : "one name");
        if (secondName)
            ASSERT_EQ(::link(image.c_str(), (dir / "second.p32").c_str()), 0);
        ASSERT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
        EXPECT_FALSE(CreateMediumFile(image, 368640, 0x00));
        EXPECT_EQ(FileBytes(image), Bytes(368640, 0xE5));
        unit.CloseImage(0);
        EXPECT_TRUE(CreateMediumFile(image, 368640, 0x00));
        EXPECT_TRUE(CreateMediumFile(image, 368640, 0xE5));
    }
    EXPECT_EQ(FileBytes(dir / "second.p32"), Bytes(368640, 0xE5));
}

TEST_F(Pmd32Host, ABadChecksumIsAnswered99hAndTheDataAreDropped)
{
    const std::string image = Image("disk.p32");
    ASSERT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
    Sync();
    const Bytes command = Cat({'W', 0, 0}, Bytes(128, 0x11));
    for (uint8_t b : command)
        Write(b);
    Write(uint8_t(Xor(command) ^ 1));
    EXPECT_EQ(Read(), 0x99);
    EXPECT_EQ(FileBytes(image)[0], 0xE5);
    EXPECT_EQ(StatusOf({'I', 0}), 0);   // the unit waits for the next command
}

TEST_F(Pmd32Host, AProtectedDriveIsNeverWritten)
{
    const std::string image = Image("disk.p32");
    ASSERT_EQ(unit.MountImage(0, image, true), Pmd32::kOk);
    Sync();
    EXPECT_EQ(StatusOf(Cat({'T', 0, 0}, Bytes(128, 1))), 1);
    EXPECT_EQ(StatusOf(Cat({'S', 0, 0}, Bytes(513, 1))), 1);
    EXPECT_EQ(StatusOf({'F', 0, 0}), 1);
    EXPECT_EQ(FileBytes(image), Bytes(368640, 0xE5));
}

TEST_F(Pmd32Host, SWritesFourSectorsFromAMultipleOfFour)
{
    const std::string image = Image("disk.p32");
    ASSERT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
    Sync();
    Bytes data(513);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i / 128 + 1);
    EXPECT_EQ(StatusOf(Cat({'S', 6, 2}, data)), 0);
    const Bytes file = FileBytes(image);
    const size_t start = (2 * 36 + 4) * 128;
    EXPECT_EQ(file[start - 1], 0xE5);
    EXPECT_EQ(Bytes(file.begin() + start, file.begin() + start + 512), Bytes(data.begin(), data.begin() + 512));
    EXPECT_EQ(file[start + 512], 0xE5);   // the 513th byte is not written
}

TEST_F(Pmd32Host, FormatFillsOneTrackWithE5)
{
    const std::string image = Image("disk.p32");
    WriteFileBlock(image, 0, 368640, std::string(368640, 'x').data(), false);
    ASSERT_EQ(unit.MountImage(0, image, false), Pmd32::kOk);
    Sync();
    EXPECT_EQ(StatusOf({'F', 0x07, 1}), 0);
    const Bytes file = FileBytes(image);
    EXPECT_EQ(file[36 * 128 - 1], 'x');
    EXPECT_EQ(Bytes(file.begin() + 36 * 128, file.begin() + 72 * 128), Bytes(36 * 128, 0xE5));
    EXPECT_EQ(file[72 * 128], 'x');
}

TEST_F(Pmd32Host, UnitMemoryIsTheRomThenTheRamAndFFhElsewhere)
{
    Bytes rom(4096);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i * 7);
    const std::string romFile = (dir / "unit.rom").string();
    WriteFileBlock(romFile, 0, 4096, rom.data(), true);
    unit.SetRomFile(romFile);
    Sync();
    Command({'C', 0x0F, 0xFE, 0x00, 0x04});
    EXPECT_EQ(Block(4, 0x33), (Bytes{rom[0xFFE], rom[0xFFF], 0xFF, 0xFF}));

    EXPECT_EQ(StatusOf({'U', 0x18, 0x00, 0x00, 0x03, 1, 2, 3}), 0);
    Command({'C', 0x1C, 0x00, 0x00, 0x03});   // the 1 KB RAM shows twice
    EXPECT_EQ(Block(3, 0x33), (Bytes{1, 2, 3}));
    Command({'C', 0x58, 0x01, 0x00, 0x02});   // addresses wrap at 4000h
    EXPECT_EQ(Block(2, 0x33), (Bytes{2, 3}));
}

TEST_F(Pmd32Host, ExtensionCommandsSendTheUnitBackToSyncWithoutTheExtension)
{
    Sync();
    for (uint8_t c : {'G', 'H', 'K', 'L', 'M', 'N', 'P'}) {
        Write(c);
        EXPECT_EQ(Read(), 0xAA) << c;   // no reply: the unit offers sync again
        Write(0xAA);
        EXPECT_EQ(StatusOf({'*'}), 0) << c;
    }
}

// With the SD card: a folder with images, a sub-folder and "images.cfg".
class Pmd32Card : public Pmd32Host {
protected:
    Pmd32Card()
    {
        WriteText(dir / "card" / "images.cfg", "* kinds of images\r\nP32 80 36 2\r\n\r\nDCZ\t256 36\r\nTEN 2 10 1\r\n");
        CreateMediumFile(Card() + "/a.p32", 368640, 0xE5);
        CreateMediumFile(Card() + "/B.P32", 368640, 0xE5);
        fs::create_directories(dir / "card" / "Games");
        CreateMediumFile(Card() + "/Games/x.p32", 368640, 0xE5);
        WriteText(dir / "card" / ".hidden", "");
        WriteText(dir / "outside.p32", std::string(368640, 'o'));
        unit.SetSdRoot(true, Card());
    }
};

TEST_F(Pmd32Card, ListsTheFolderSortedAndChangesIntoItsSubFolders)
{
    Sync();
    EXPECT_EQ(TextReply({'K'}), "");
    EXPECT_EQ(TextReply({'L', 0}), "a.p32");
    EXPECT_EQ(TextReply({'L', 1}), "B.P32");
    EXPECT_EQ(TextReply({'L', 1}), "[Games]");
    EXPECT_EQ(TextReply({'L', 1}), "images.cfg");
    EXPECT_EQ(TextReply({'L', 1}), "");
    EXPECT_EQ(TextReply({'L', 0}), "a.p32");

    EXPECT_EQ(StatusOf(Cat({'M'}, Name("GAMES"))), 0);
    EXPECT_EQ(TextReply({'K'}), "Games");
    EXPECT_EQ(TextReply({'L', 0}), "[..]");
    EXPECT_EQ(TextReply({'L', 1}), "x.p32");
    EXPECT_EQ(StatusOf(Cat({'M'}, Name("."))), 0);
    EXPECT_EQ(StatusOf(Cat({'M'}, Name(".."))), 0);
    EXPECT_EQ(TextReply({'K'}), "");
    EXPECT_EQ(StatusOf(Cat({'M'}, Name(".."))), 6);
    EXPECT_EQ(StatusOf(Cat({'M'}, Name("NOTHERE"))), 6);
    EXPECT_EQ(StatusOf({'M', 0}), 6);
}

TEST_F(Pmd32Card, MountsByNameWithoutRegardToCaseAndReportsTheDrive)
{
    Sync();
    EXPECT_EQ(StatusOf(Cat({'H', 1, 0}, Name("A.P32"))), 0);
    Command({'G', 1});
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Block(7), Cat({0, 5}, Bytes{'a', '.', 'p', '3', '2'}));
    Command({'P', 1});
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Block(3), (Bytes{80, 36, 2}));
    EXPECT_EQ(StatusOf(Cat({'H', 1, 1}, Bytes{0xFF})), 0);   // protect only
    EXPECT_TRUE(unit.DriveRecord(1).writeProtect);
    EXPECT_EQ(StatusOf(Cat({'H', 1, 0}, Bytes{0})), 0);      // close
    Command({'G', 1});
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Block(2), (Bytes{0, 0}));
    EXPECT_EQ(StatusOf(Cat({'H', 4, 0}, Name("A.P32"))), 5);
    EXPECT_EQ(StatusOf({'P', 9}), 5);
    EXPECT_EQ(StatusOf(Cat({'H', 0, 0}, Name("MISSING.P32"))), 6);
    EXPECT_EQ(StatusOf(Cat({'H', 0, 0}, Name("IMAGES.CFG"))), 12);
    EXPECT_EQ(StatusOf(Cat({'H', 0, 0}, Name(std::string(60, 'A') + ".P32"))), 7);
}

TEST_F(Pmd32Card, CreatesImagesOfTheGeometryTheirExtensionGives)
{
    Sync();
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("NEW.TEN"))), 0);
    EXPECT_EQ(FileBytes(dir / "card" / "NEW.TEN"), Bytes(2 * 10 * 128, 0xE5));
    EXPECT_EQ(StatusOf(Cat({'H', 2, 0}, Name("new.ten"))), 0);
    Command({'P', 2});
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Block(3), (Bytes{2, 10, 1}));

    EXPECT_EQ(StatusOf(Cat({'N'}, Name("BIG.DCZ"))), 0);   // 256 tracks are kept as 0
    EXPECT_EQ(fs::file_size(dir / "card" / "BIG.DCZ"), 256u * 36 * 128);
    EXPECT_EQ(StatusOf(Cat({'H', 3, 0}, Name("BIG.DCZ"))), 0);
    EXPECT_EQ(unit.DriveRecord(3).tracks, 0);
    EXPECT_EQ(StatusOf({'R', 0xC0, 255}), 0);
    Block(128);
}

TEST_F(Pmd32Card, AnImageFromTheSettingsOpensAsAStandardOneWhenImagesCfgGivesNone)
{
    CreateMediumFile(Card() + "/big.img", 512512, 0xE5);
    ASSERT_EQ(unit.MountImage(1, Card() + "/big.img", true), Pmd32::kOk);
    EXPECT_EQ(unit.DriveRecord(1).tracks, 80);
    EXPECT_EQ(unit.DriveRecord(1).sectors, 36);
    fs::remove(dir / "card" / "images.cfg");
    ASSERT_EQ(unit.MountImage(2, Card() + "/a.p32", true), Pmd32::kOk);
    EXPECT_EQ(unit.DriveRecord(2).sectors, 36);
    Sync();
    EXPECT_EQ(StatusOf(Cat({'H', 0, 0}, Name("A.P32"))), 9);
}

TEST_F(Pmd32Card, AnSOfFourSectorsThatWouldCrossTheTrackEndFails)
{
    ASSERT_EQ(unit.MountImage(0, Card() + "/t.ten", false), Pmd32::kNotFound);
    CreateMediumFile(Card() + "/t.ten", 2 * 10 * 128, 0xE5);
    ASSERT_EQ(unit.MountImage(0, Card() + "/t.ten", false), Pmd32::kOk);
    Sync();
    EXPECT_EQ(StatusOf(Cat({'S', 9, 0}, Bytes(513, 0x22))), 4);
    EXPECT_EQ(StatusOf(Cat({'S', 5, 1}, Bytes(513, 0x22))), 0);
    const Bytes file = FileBytes(Card() + "/t.ten");
    EXPECT_EQ(file.size(), 2u * 10 * 128);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 1280), Bytes(1280, 0xE5));
    EXPECT_EQ(file[(10 + 4) * 128], 0x22);
}

TEST_F(Pmd32Card, NeverReplacesAnImageUnderADrive)
{
    ASSERT_EQ(unit.MountImage(0, Card() + "/a.p32", false), Pmd32::kOk);
    {
        // Written past the drive's lock, which only the suite's own writers keep.
        std::fstream image(Card() + "/a.p32", std::ios::in | std::ios::out | std::ios::binary);
        image.write("DATA", 4);
    }
    Sync();
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("A.P32"))), 8);
    EXPECT_EQ(FileBytes(Card() + "/a.p32")[0], 'D');
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("B.P32"))), 0);   // an image under no drive is made anew
    EXPECT_EQ(StatusOf({'N', 0}), 8);
}

// A new image over a named pipe whose reader takes nothing: the unit answers 8 instead of
// waiting with the emulation for a reader. Run in a child, so that a wait ends the child.
TEST_F(Pmd32Card, CreatingAnImageOverAStalledPipeFailsWithoutWaiting)
{
    const std::string pipe = Card() + "/STALL.P32";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    Sync();
    const ChildResult child = RunInChild([&] { return StatusOf(Cat({'N'}, Name("STALL.P32"))); }, {.timeoutSeconds = 20});
    close(reader);
    EXPECT_EQ(child.status, 8) << "-1: the write waited for the reader";
    EXPECT_TRUE(fs::is_fifo(pipe));
}

struct StandingCase {
    const char* name;
    bool link;   // a symbolic link to B.P32; else a second name of it
};
class Pmd32CreateOver : public Pmd32Card, public ::testing::WithParamInterface<StandingCase> {};

// The computer names the new image: what stands at that name leads to an image the user never
// meant it to replace, which stays as it was.
TEST_P(Pmd32CreateOver, ANameThatLeadsToAnotherImageIsLeftAsItWas)
{
    {
        std::fstream image(Card() + "/B.P32", std::ios::in | std::ios::out | std::ios::binary);
        image.write("DATA", 4);
    }
    const std::string at = Card() + "/NEW.P32";
    if (GetParam().link)
        fs::create_symlink("B.P32", at);
    else
        fs::create_hard_link(Card() + "/B.P32", at);
    Sync();
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("NEW.P32"))), 8);
    const Bytes image = FileBytes(Card() + "/B.P32");
    ASSERT_EQ(image.size(), 368640u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{'D', 'A', 'T', 'A'}));
    EXPECT_EQ(fs::is_symlink(at), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(Table, Pmd32CreateOver,
                         ::testing::Values(StandingCase{"Link", true}, StandingCase{"SecondName", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CfgCase {
    const char* name;
    std::optional<std::string> cfg;   // none: no images.cfg
    uint8_t status;
};

// A list of exactly size bytes that gives P32 images their geometry, the rest a comment.
std::string CfgOfSize(int64_t size)
{
    const std::string line = "P32 80 36\n*";
    return line + std::string(size_t(size) - line.size(), 'x');
}
class Pmd32ImagesCfg : public Pmd32Host, public ::testing::WithParamInterface<CfgCase> {};

TEST_P(Pmd32ImagesCfg, AnswersTheGeometryStatus)
{
    if (GetParam().cfg)
        WriteText(dir / "card" / "IMAGES.CFG", *GetParam().cfg);
    unit.SetSdRoot(true, Card());
    Sync();
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("X.P32"))), GetParam().status);
    EXPECT_EQ(fs::exists(dir / "card" / "X.P32"), GetParam().status == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Pmd32ImagesCfg, ::testing::Values(
    CfgCase{"NoFile", std::nullopt, 9},
    CfgCase{"Found", "p32 80 36\n", 0},
    CfgCase{"NotListed", "DCZ 80 36 2\n*P32 80 36 2\n", 12},
    CfgCase{"TooManyTracks", "P32 257 36 2\n", 11},
    CfgCase{"NoSectors", "P32 80\n", 11},
    CfgCase{"TooManySectors", "P32 80 65\n", 11},
    CfgCase{"BadCode", "P32 80 36 4\n", 11},
    CfgCase{"EndsInsideTheWord", "DCZ 80 36\nP32", 11},
    CfgCase{"AsLargeAsAllowed", CfgOfSize(Pmd32::kMaxImagesCfgSize), 0},
    CfgCase{"LargerThanAllowed", CfgOfSize(Pmd32::kMaxImagesCfgSize + 1), 11}),
    [](const auto& info) { return std::string(info.param.name); });

// The user is told of a list refused for its size once for the unit, by its name, also when
// the settings' image opens as a standard one.
TEST_F(Pmd32Card, AListTooLargeIsRefusedAndToldOnce)
{
    EXPECT_FALSE(unit.TakeImagesCfgRefusal());
    WriteText(dir / "card" / "images.cfg", CfgOfSize(Pmd32::kMaxImagesCfgSize + 1));
    ASSERT_EQ(unit.MountImage(0, Card() + "/a.p32", true), Pmd32::kOk);
    EXPECT_EQ(unit.DriveRecord(0).sectors, 36);
    Sync();
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("X.P32"))), 11);
    EXPECT_EQ(unit.ImagesCfgPath(), Card() + "/images.cfg");
    EXPECT_TRUE(unit.TakeImagesCfgRefusal());
    EXPECT_EQ(StatusOf(Cat({'N'}, Name("Y.P32"))), 11);
    EXPECT_FALSE(unit.TakeImagesCfgRefusal());
}

struct EscapeCase {
    const char* name;
    Bytes command;
    uint8_t status;
};
class Pmd32Escape : public Pmd32Card, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(Pmd32Escape, NamesThatLeaveTheCardAreRefused)
{
    fs::create_symlink(dir, dir / "card" / "link");
    Sync();
    EXPECT_EQ(StatusOf(GetParam().command), GetParam().status);
    EXPECT_EQ(unit.DriveRecord(0).fd, -1);
    EXPECT_EQ(unit.CurrentDirectory(), "");
    EXPECT_FALSE(fs::exists(dir / "evil.p32"));
    EXPECT_EQ(FileBytes(dir / "outside.p32"), Bytes(368640, 'o'));
}

INSTANTIATE_TEST_SUITE_P(Table, Pmd32Escape, ::testing::Values(
    EscapeCase{"MountParent", Cat({'H', 0, 0}, Name("../outside.p32")), 6},
    EscapeCase{"MountDeep", Cat({'H', 0, 0}, Name("GAMES/../../outside.p32")), 6},
    EscapeCase{"MountBackslash", Cat({'H', 0, 0}, Name("..\\outside.p32")), 6},
    EscapeCase{"MountThroughLink", Cat({'H', 0, 0}, Name("LINK/outside.p32")), 6},
    EscapeCase{"CreateParent", Cat({'N'}, Name("../evil.p32")), 8},
    EscapeCase{"CreateOverOutside", Cat({'N'}, Name("../outside.p32")), 8},
    EscapeCase{"ChangeToParent", Cat({'M'}, Name("../card")), 6},
    EscapeCase{"ChangeThroughLink", Cat({'M'}, Name("link")), 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pmd32Card, ActivityShowsTheDriveWhileACommandRuns)
{
    ASSERT_EQ(unit.MountImage(2, Card() + "/a.p32", false), Pmd32::kOk);
    Sync();
    for (uint8_t b : Bytes{'R', 0x40, 0})
        Write(b);
    EXPECT_EQ(unit.GetActivity(), 3);
    Write(Xor({'R', 0x40, 0}));
    EXPECT_EQ(Read(), 0x33);
    EXPECT_EQ(Read(), 0);
    Block(128);
    EXPECT_EQ(unit.GetActivity(), 0);
    const Bytes write = Cat({'W', 0x40, 0}, Bytes(128, 0));
    for (uint8_t b : Bytes(write.begin(), write.begin() + 3))
        Write(b);
    EXPECT_EQ(unit.GetActivity(), 7);
}

TEST_F(Pmd32Host, DeletingTheUnitLeavesTheBoardQuiet)
{
    {
        Pmd32 second(&board);
        board.Reset();
        board.WritePort(0x4F, 0xC0, 0);
    }
    board.WritePort(0x4C, 0xAA, 0);
    board.Reset();
}

// "images.cfg", read on the emulation thread, which never waits: only a regular file is taken.
std::string LayImagesCfg(const std::string& folder)
{
    WriteText(folder + "images.cfg", "DCZ 40 9 1\r\n");
    return "images.cfg";
}

INSTANTIATE_TEST_SUITE_P(
    Pmd32, ReaderInput,
    ::testing::Values(ReaderCase{.reader = "LookupGeometry",
                                 .prepare = LayImagesCfg,
                                 .run = [](const std::string& folder, const std::string&) {
                                     Pmd32 unit(nullptr);
                                     unit.SetSdRoot(true, folder);
                                     uint8_t tracks = 0, sectors = 0, code = 0;
                                     const uint8_t status = unit.LookupGeometry("a.dcz", tracks, sectors, code);
                                     return status == 0 && tracks == 40 && sectors == 9 && code == 1 ? 0 : int(status);
                                 },
                                 .failureStatus = 9}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.reader); });

}  // namespace
