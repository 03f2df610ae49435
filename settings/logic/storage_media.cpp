/*
 * Decides how stored medium paths are shown on the storage pages and keeps the four PMD 32 drive
 * slots from sharing a file. StoredMediumState classifies a path by what the filesystem holds now,
 * and StoredMedium, StoredFolder and StoredDrives turn that into boxes. Open and create check
 * HeldByOtherDrive, built on SameImage, before a slot takes a path.
 */
#include "settings/logic/storage_media.h"

#include <filesystem>
#include <utility>

#include "common/file_helpers.h"
#include "common/text_encoding.h"
#include "settings/logic/rom_files.h"

namespace fs = std::filesystem;

MediumState StoredMediumState(const std::string& stored, std::span<const uint64_t> sizes) {
    if (stored.empty()) return MediumState::None;
    std::error_code ec;
    // With the error code, a failed lookup gives a status that does not exist, so an unreadable
    // path falls into Missing instead of throwing.
    const fs::file_status st = fs::status(MakeAbsolutePath(stored), ec);
    if (!fs::exists(st)) return MediumState::Missing;
    // Only a regular file is opened to be measured: a pipe or a device is never touched.
    if (!fs::is_regular_file(st)) return MediumState::Unusable;
    // With no sizes any regular file serves; otherwise a 368640-byte file passes with
    // kDriveImageSizes and a 368639-byte one is Unusable.
    if (sizes.empty()) return MediumState::Usable;
    for (uint64_t size : sizes)
        if (FileHasSize(stored, size)) return MediumState::Usable;
    return MediumState::Unusable;
}

MediumBox StoredMedium(const std::string& stored, std::span<const uint64_t> sizes) {
    return {stored, StoredMediumState(stored, sizes) == MediumState::Usable};
}

MediumBox StoredFolder(const std::string& stored) {
    std::error_code ec;
    const fs::file_status st = fs::status(MakeAbsolutePath(stored), ec);
    if (fs::is_directory(st)) return {stored, true};
    if (!fs::exists(st)) return {stored, false};
    // Something that exists but is no folder gives an empty box, so nothing is stored for it.
    return {};
}

bool SameImage(std::string_view a, std::string_view b) {
    // An empty path never matches, so empty slots never count as holding one image.
    if (a.empty() || b.empty()) return false;
    const fs::path pa = fs::path(MakeAbsolutePath(a)).lexically_normal();
    const fs::path pb = fs::path(MakeAbsolutePath(b)).lexically_normal();
    // A case-folded match counts even where the filesystem tells the names apart; equivalent then
    // catches other names of one existing file, and gives false for a missing one.
    if (FoldCase(pa.string()) == FoldCase(pb.string())) return true;
    std::error_code ec;
    return fs::equivalent(pa, pb, ec);
}

uint64_t RequiredDriveImageSize(std::string_view chosen, bool consul2717) {
    if (!consul2717) return kP32ImageSize;
    // Only the last four characters are checked, so "x.dcz.bak" on the Consul 2717 needs 512512
    // bytes.
    const bool dcz = chosen.size() >= 4 && FoldCase(chosen.substr(chosen.size() - 4)) == ".DCZ";
    return dcz ? kP32ImageSize : kDriveImageSize;
}

DriveSlots StoredDrives(const std::array<std::string, kPmd32Drives>& images,
                        const std::array<bool, kPmd32Drives>& writeProtect) {
    DriveSlots drives;
    for (int d = 0; d < kPmd32Drives; ++d) {
        drives[d].writeProtect = writeProtect[d];
        bool taken = false;
        // Only earlier slots are compared, and a dropped slot holds an empty image, so the first
        // drive naming a file keeps it; a later one keeps its write protection but gets an empty
        // box.
        for (int e = 0; e < d; ++e) taken = taken || SameImage(images[d], drives[e].box.image);
        if (!taken) drives[d].box = StoredMedium(images[d], kDriveImageSizes);
    }
    return drives;
}

namespace {

bool HeldByOtherDrive(const DriveSlots& drives, int drive, const std::string& path) {
    for (int d = 0; d < kPmd32Drives; ++d)
        if (d != drive && SameImage(path, drives[d].box.image)) return true;
    return false;
}

bool ValidDrive(int drive) { return drive >= 0 && drive < kPmd32Drives; }

}  // namespace

DriveResult OpenDriveImage(DriveSlots& drives, int drive, const std::string& chosen, bool consul2717) {
    if (!ValidDrive(drive)) return DriveResult::WrongSize;
    // The size check comes first, so a wrong-sized file ejects this drive even when another drive
    // holds it.
    if (!FileHasSize(chosen, RequiredDriveImageSize(chosen, consul2717))) {
        EjectDrive(drives, drive);
        return DriveResult::WrongSize;
    }
    const std::string path = MakeRelativePath(chosen);
    if (HeldByOtherDrive(drives, drive, path)) return DriveResult::HeldByOtherDrive;
    drives[drive] = {{path, true}, true};
    return DriveResult::Done;
}

DriveResult CreateDriveImage(DriveSlots& drives, int drive, const std::string& chosen, std::string_view section) {
    if (!ValidDrive(drive)) return DriveResult::CreateFailed;
    const std::string path = MakeRelativePath(chosen);
    // The holding check precedes any write, so another drive's image is never overwritten.
    if (HeldByOtherDrive(drives, drive, path)) return DriveResult::HeldByOtherDrive;
    if (!CreateMediumFile(MakeAbsolutePath(chosen), int64_t(kP32ImageSize), kP32Fill, section)) {
        EjectDrive(drives, drive);
        return DriveResult::CreateFailed;
    }
    drives[drive] = {{path, true}, false};
    return DriveResult::Done;
}

void EjectDrive(DriveSlots& drives, int drive) {
    if (ValidDrive(drive)) drives[drive] = {{}, true};
}

void ExchangeDrives(DriveSlots& drives, int first) {
    // first must leave a next drive: 3 or a negative value changes nothing.
    if (first >= 0 && first + 1 < kPmd32Drives) std::swap(drives[first], drives[first + 1]);
}
