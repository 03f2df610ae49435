#pragma once
// The media files of the storage pages: which stored file a page shows, and the PMD 32
// unit's four drives with their open, create, eject and exchange operations.
//
// A box that shows no file reads "..."; a stored file that is missing at the moment, or that
// cannot serve as the medium (a pipe, a device, a folder, a file of another size), is kept
// behind it, so OK stores it again until the user picks another: the emulator names it, and
// the user can mend it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr uint64_t kP32ImageSize = 368640;    // 80 tracks of 36 sectors of 128 bytes
constexpr uint64_t kDriveImageSize = 512512;  // the other drive image the unit takes
constexpr uint64_t kRaomQernImageSize = 196608;
constexpr uint64_t kRaomMolvImageSize = 262144;
constexpr uint8_t kP32Fill = 0xE5;
constexpr int kPmd32Drives = 4;
// The sizes an image may have, of either RAOM version and of either kind of drive image.
constexpr uint64_t kRaomImageSizes[] = {kRaomQernImageSize, kRaomMolvImageSize};
constexpr uint64_t kDriveImageSizes[] = {kP32ImageSize, kDriveImageSize};

// What a stored path names at the moment.
enum class MediumState {
    None,       // no path is stored
    Missing,    // nothing has that name
    Usable,     // a regular file of one of the sizes (of any size when none are given)
    Unusable,   // something else: a pipe, a device, a folder, a file of another size
};
MediumState StoredMediumState(const std::string& stored, std::span<const uint64_t> sizes = {});

// A medium as its box shows it: image is what OK stores (empty for none); shown tells
// whether the box shows it or "...".
struct MediumBox {
    std::string image;
    bool shown = false;

    bool operator==(const MediumBox&) const = default;
};

// A stored file: shown when it is usable, kept behind "..." otherwise.
MediumBox StoredMedium(const std::string& stored, std::span<const uint64_t> sizes = {});

// A stored folder: shown when it exists (an empty text names the program folder), kept
// while it is missing, dropped when the path is something else.
MediumBox StoredFolder(const std::string& stored);

// True when two stored paths name one image: the same absolute path, letter case ignored,
// or two names of one existing file.
bool SameImage(std::string_view a, std::string_view b);

// The size a file chosen in the open dialog must have: on the Consul 2717 a ".DCZ" image (any
// letter case) is a P32 image and every other name a 512512-byte image; on the other models a
// P32 image.
uint64_t RequiredDriveImageSize(std::string_view chosen, bool consul2717);

struct DriveSlot {
    MediumBox box;
    bool writeProtect = true;

    bool operator==(const DriveSlot&) const = default;
};
using DriveSlots = std::array<DriveSlot, kPmd32Drives>;

// The drives as stored: an image is shown when it has a drive image's size, and kept behind
// "..." otherwise; one that another earlier drive already holds is dropped, so no two drives
// ever take the same file.
DriveSlots StoredDrives(const std::array<std::string, kPmd32Drives>& images,
                        const std::array<bool, kPmd32Drives>& writeProtect);

enum class DriveResult { Done, WrongSize, HeldByOtherDrive, CreateFailed };

// A file chosen in the open dialog (absolute path): a file of the wrong size ejects the drive;
// one another drive holds leaves it as it was; otherwise the drive takes it (relative to the
// program folder below it), write protected.
DriveResult OpenDriveImage(DriveSlots& drives, int drive, const std::string& chosen, bool consul2717);

// A new P32 image at the chosen path, every byte E5h. An image another drive holds is never
// written over: the drive stays as it was. A failure (reported in the language section)
// ejects the drive; a new image is not write protected.
DriveResult CreateDriveImage(DriveSlots& drives, int drive, const std::string& chosen, std::string_view section);

void EjectDrive(DriveSlots& drives, int drive);

// Exchanges drive first with the next one: images and write protection.
void ExchangeDrives(DriveSlots& drives, int first);
