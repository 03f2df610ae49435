// Media files of the storage pages and the PMD 32 drives on temporary images.

#include "settings/logic/storage_media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/app_paths.h"
#include "common/test_support.h"

namespace {

// Points AppDir at a fresh temporary folder holding images of known sizes, a FIFO and a symlink to
// a device, so the relative stored paths resolve inside it; TearDown puts the old AppDir back.
class Media : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = AppDir;
        AppDir = dir_.Path();
        Image("disks/a.p32", kP32ImageSize);
        Image("disks/b.p32", kP32ImageSize);
        Image("disks/big.img", kDriveImageSize);
        // One byte short of a P32 image: Unusable with kDriveImageSizes, yet usable when no sizes
        // are given.
        Image("disks/short.p32", kP32ImageSize - 1);
        Image("disks/c.DCZ", kP32ImageSize);
        // The four-character ending is ".bak", so this is not taken for a .DCZ image.
        Image("disks/c.dcz.bak", kP32ImageSize);
        // 100000 bytes matches neither RAOM size.
        Image("raom/odd.rwm", 100000);
        // A named pipe: it must be reported Unusable without being opened, since opening a FIFO
        // for reading with no writer blocks.
        ASSERT_EQ(::mkfifo((dir_ / "disks/pipe.p32").c_str(), 0600), 0);
        // fs::status follows the link, so the target is a character device and not a regular file.
        std::filesystem::create_symlink("/dev/zero", dir_ / "disks/device.p32");
    }
    void TearDown() override { AppDir = saved_; }
    void Image(const std::string& name, uint64_t size, char fill = 'D') { WriteWholeFile(dir_ / name, std::string(size, fill)); }
    // A slot whose box shows the image, with the given write protection.
    static DriveSlot Shown(const std::string& image, bool wp) { return {{image, true}, wp}; }

    TempDir dir_;
    std::string saved_;
};

}  // namespace

// One row: the stored path, the state expected with kDriveImageSizes, and the box StoredMedium
// must build.
struct StoredCase {
    const char* stored;
    MediumState state;
    MediumBox want;
};
class StoredMediumBox : public Media, public ::testing::WithParamInterface<StoredCase> {};

// What cannot be shown is kept behind "...", so that the emulator can name it and the user mend it.
TEST_P(StoredMediumBox, ShowsWhatServesAndKeepsTheRest) {
    EXPECT_EQ(StoredMediumState(GetParam().stored, kDriveImageSizes), GetParam().state);
    EXPECT_EQ(StoredMedium(GetParam().stored, kDriveImageSizes), GetParam().want);
}

// Both drive image sizes are shown; a missing name, a short file, a pipe, a device and a folder
// are kept with shown false; only the empty path gives None.
INSTANTIATE_TEST_SUITE_P(Table, StoredMediumBox, ::testing::Values(
    StoredCase{"disks/a.p32", MediumState::Usable, {"disks/a.p32", true}},
    StoredCase{"disks/big.img", MediumState::Usable, {"disks/big.img", true}},
    StoredCase{"disks/gone.p32", MediumState::Missing, {"disks/gone.p32", false}},
    StoredCase{"disks/short.p32", MediumState::Unusable, {"disks/short.p32", false}},
    StoredCase{"disks/pipe.p32", MediumState::Unusable, {"disks/pipe.p32", false}},
    StoredCase{"disks/device.p32", MediumState::Unusable, {"disks/device.p32", false}},
    StoredCase{"disks", MediumState::Unusable, {"disks", false}},
    StoredCase{"", MediumState::None, {"", false}}));

TEST_F(Media, RaomImageOfEitherVersionsSize) {
    WriteWholeFile(dir_ / "raom/q.rwm", std::string(kRaomQernImageSize, 'q'));
    WriteWholeFile(dir_ / "raom/m.rwm", std::string(kRaomMolvImageSize, 'm'));
    EXPECT_EQ(StoredMediumState("raom/q.rwm", kRaomImageSizes), MediumState::Usable);
    EXPECT_EQ(StoredMediumState("raom/m.rwm", kRaomImageSizes), MediumState::Usable);
    // The odd-sized image is kept behind "..." rather than dropped.
    EXPECT_EQ(StoredMedium("raom/odd.rwm", kRaomImageSizes), (MediumBox{"raom/odd.rwm", false}));
}

TEST_F(Media, StoredFolderAndAnyFile) {
    EXPECT_EQ(StoredFolder("disks"), (MediumBox{"disks", true}));
    // An empty stored folder resolves to the program folder, which exists, so it is shown.
    EXPECT_EQ(StoredFolder(""), (MediumBox{"", true}));  // the program folder
    EXPECT_EQ(StoredFolder("card"), (MediumBox{"card", false}));
    // An existing file is no folder, so the box is dropped to empty.
    EXPECT_EQ(StoredFolder("disks/a.p32"), (MediumBox{}));
    // Without sizes the short file serves, but the pipe is still no regular file.
    EXPECT_EQ(StoredMedium("disks/short.p32"), (MediumBox{"disks/short.p32", true}));
    EXPECT_EQ(StoredMedium("disks/pipe.p32"), (MediumBox{"disks/pipe.p32", false}));
}

TEST_F(Media, StoredDrivesNeverShareAnImage) {
    // Drive 1 names drive 0's file in other letter case and drive 3 names drive 2's file without
    // "./"; both later duplicates end empty with their write protection kept, while drive 2 keeps
    // its path unnormalised.
    const DriveSlots drives = StoredDrives({"disks/a.p32", "DISKS/A.P32", "disks/./b.p32", "disks/b.p32"},
                                           {false, true, false, true});
    EXPECT_EQ(drives[0], Shown("disks/a.p32", false));
    EXPECT_EQ(drives[1], (DriveSlot{{}, true}));
    EXPECT_EQ(drives[2], Shown("disks/./b.p32", false));
    EXPECT_EQ(drives[3], (DriveSlot{{}, true}));
    // two missing drives of one name: only the first keeps it
    const DriveSlots gone = StoredDrives({"x.p32", "", "x.p32", ""}, {});
    EXPECT_EQ(gone[0].box, (MediumBox{"x.p32", false}));
    EXPECT_EQ(gone[2].box, MediumBox{});
}

// An image that became a pipe or a device, or was cut, is neither shown nor dropped.
TEST_F(Media, StoredDrivesKeepImagesThatCannotServe) {
    const DriveSlots drives = StoredDrives({"disks/pipe.p32", "disks/device.p32", "disks/short.p32", "disks/b.p32"},
                                           {false, false, true, false});
    EXPECT_EQ(drives[0], (DriveSlot{{"disks/pipe.p32", false}, false}));
    EXPECT_EQ(drives[1], (DriveSlot{{"disks/device.p32", false}, false}));
    EXPECT_EQ(drives[2], (DriveSlot{{"disks/short.p32", false}, true}));
    EXPECT_EQ(drives[3], Shown("disks/b.p32", false));
}

struct SizeCase {
    const char* name;
    bool consul;
    uint64_t size;
};
// Needs no files, so it does without the Media fixture.
class RequiredSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RequiredSize, ByModelAndName) {
    EXPECT_EQ(RequiredDriveImageSize(GetParam().name, GetParam().consul), GetParam().size);
}

// Only a .DCZ ending in any letter case on the Consul 2717 asks for the P32 size; every name on
// other models asks for it too.
INSTANTIATE_TEST_SUITE_P(Table, RequiredSize, ::testing::Values(
    SizeCase{"/d/x.DCZ", true, kP32ImageSize}, SizeCase{"/d/x.dcz", true, kP32ImageSize},
    SizeCase{"/d/x.p32", true, kDriveImageSize}, SizeCase{"/d/x.dcz.bak", true, kDriveImageSize},
    SizeCase{"/d/x.img", false, kP32ImageSize}, SizeCase{"/d/x.dcz", false, kP32ImageSize}));

TEST_F(Media, OpenTakesAnImageOfTheModelsSizeOnce) {
    DriveSlots drives{};
    // Every drive starts as EjectDrive leaves it: empty and write protected.
    for (DriveSlot& d : drives) d = {{}, true};
    drives[1] = Shown("disks/b.p32", false);

    EXPECT_EQ(OpenDriveImage(drives, 0, dir_ / "disks/a.p32", false), DriveResult::Done);
    // The absolute path is stored relative to AppDir, and an opened image is write protected.
    EXPECT_EQ(drives[0], Shown("disks/a.p32", true));

    // the Consul 2717 takes a .DCZ P32 image and a 512512-byte image by any other name
    EXPECT_EQ(OpenDriveImage(drives, 2, dir_ / "disks/c.DCZ", true), DriveResult::Done);
    EXPECT_EQ(OpenDriveImage(drives, 3, dir_ / "disks/big.img", true), DriveResult::Done);
    // On the other models big.img has the wrong size, so drive 3, which held it, is ejected.
    EXPECT_EQ(OpenDriveImage(drives, 3, dir_ / "disks/big.img", false), DriveResult::WrongSize);
    EXPECT_EQ(drives[3], (DriveSlot{{}, true}));
    EXPECT_EQ(OpenDriveImage(drives, 3, dir_ / "disks/c.dcz.bak", true), DriveResult::WrongSize);

    // an image another drive holds, in any letter case: the drive stays as it was
    EXPECT_EQ(OpenDriveImage(drives, 2, dir_ / "disks/B.P32", false), DriveResult::WrongSize);  // no such file
    // The size fits but drive 1 holds the file, so drive 2 stays as the line above left it.
    EXPECT_EQ(OpenDriveImage(drives, 2, dir_ / "disks/b.p32", false), DriveResult::HeldByOtherDrive);
    EXPECT_EQ(drives[2], (DriveSlot{{}, true}));  // ejected by the missing file above
    drives[2] = Shown("disks/c.DCZ", false);
    // Drive 0 holds a.p32, so drive 2 keeps its own image.
    EXPECT_EQ(OpenDriveImage(drives, 2, dir_ / "disks/a.p32", false), DriveResult::HeldByOtherDrive);
    EXPECT_EQ(drives[2], Shown("disks/c.DCZ", false));
    // outside the program folder the path stays absolute
    TempDir other;
    WriteWholeFile(other / "o.p32", std::string(kP32ImageSize, 'o'));
    EXPECT_EQ(OpenDriveImage(drives, 3, other / "o.p32", false), DriveResult::Done);
    EXPECT_EQ(drives[3].box.image, other / "o.p32");
}

TEST_F(Media, NewImageNeverOverwritesAnotherDrivesImage) {
    // Drive 1 holds a path kept behind "...", which still counts as held.
    DriveSlots drives{Shown("disks/a.p32", true), DriveSlot{{"disks/kept.p32", false}, true}, DriveSlot{{}, true},
                      DriveSlot{{}, true}};
    EXPECT_EQ(CreateDriveImage(drives, 2, dir_ / "disks/a.p32", {}), DriveResult::HeldByOtherDrive);
    // The refused create leaves the file's 'D' bytes untouched.
    EXPECT_EQ(ReadWholeFile(dir_ / "disks/a.p32"), std::string(kP32ImageSize, 'D'));
    EXPECT_EQ(CreateDriveImage(drives, 2, dir_ / "disks/kept.p32", {}), DriveResult::HeldByOtherDrive);
    // A refused create does not eject: drive 2 stays empty as before.
    EXPECT_EQ(drives[2], (DriveSlot{{}, true}));

    EXPECT_EQ(CreateDriveImage(drives, 2, dir_ / "disks/new.p32", {}), DriveResult::Done);
    EXPECT_EQ(drives[2], Shown("disks/new.p32", false));
    // Every byte of the new image is kP32Fill.
    EXPECT_EQ(ReadWholeFile(dir_ / "disks/new.p32"), std::string(kP32ImageSize, '\xE5'));
    // the drive's own image may be made anew
    EXPECT_EQ(CreateDriveImage(drives, 0, dir_ / "disks/a.p32", {}), DriveResult::Done);
    EXPECT_EQ(ReadWholeFile(dir_ / "disks/a.p32"), std::string(kP32ImageSize, '\xE5'));

    drives[3] = Shown("disks/b.p32", true);
    // Writing into a missing folder fails, and the failure ejects drive 3 although it held another
    // image.
    EXPECT_EQ(CreateDriveImage(drives, 3, dir_ / "no/such/folder/x.p32", {}), DriveResult::CreateFailed);
    EXPECT_EQ(drives[3], (DriveSlot{{}, true}));
}

TEST_F(Media, ExchangingTwiceRestoresAndEjectProtects) {
    const DriveSlots first{Shown("disks/a.p32", false), DriveSlot{{"gone.p32", false}, true}, Shown("disks/b.p32", true),
                           DriveSlot{{}, true}};
    DriveSlots drives = first;
    ExchangeDrives(drives, 0);
    EXPECT_EQ(drives[0], first[1]);
    EXPECT_EQ(drives[1], first[0]);
    ExchangeDrives(drives, 0);
    // Two exchanges restore all slots, write protection included.
    EXPECT_EQ(drives, first);
    ExchangeDrives(drives, 3);  // no drive after D
    EXPECT_EQ(drives, first);
    // Ejecting empties the box and sets write protection back to true.
    EjectDrive(drives, 0);
    EXPECT_EQ(drives[0], (DriveSlot{{}, true}));
}
