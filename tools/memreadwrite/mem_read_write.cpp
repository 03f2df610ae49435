/*
 * Holds the dialog's values and does the copy between a file and the emulated memory. Setup fixes
 * the model, the memory and the direction. ReadSettings fills the values once, ReadValues takes
 * the fields in, and Transfer validates them and runs Save or Load. Save and Load switch the
 * memory map for the copy and put the previous state back. Questions and warnings go through the
 * MemReadWriteUi passed in, and WriteSettings stores the values only after they have been read.
 */
#include "mem_read_write.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ChipMemory.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"

namespace {

constexpr int kModel2A = 2;
constexpr int kModel3 = 3;
constexpr int kModelConsul2717 = 7;

// Any successful stat counts, whatever kind of entry the path names.
bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

void MemReadWrite::Setup(int model, ChipMemory* memory, int direction)
{
    model_ = model;
    memory_ = memory;
    saveDirection_ = direction != 0;
    // A new Setup forgets an earlier load, so GetRunAfterLoad stays false until the next
    // successful Load.
    loaded_ = false;
}

// ---- Settings ----

void MemReadWrite::ReadSettings(pugi::xml_node element)
{
    // Only the first call reads; later showings keep the values held in the members.
    if (!settingsPending_)
        return;
    std::string name;
    XmlReadText(element, name);
    fileName_ = name;
    // Addresses are cut to 16 bits, so a stored 12345h becomes 2345h. The length is clamped to
    // 1..10000h, so a stored 0 becomes 1.
    start_ = XmlReadInt(element, "start", 0) & 0xFFFF;
    length_ = std::clamp(XmlReadInt(element, "length", 1), 1, kFullLength);
    runAddress_ = XmlReadInt(element, "runadr", 0) & 0xFFFF;
    // Any source other than "ram" means ROM, and any radix other than "hex" means decimal.
    sourceRam_ = XmlAttrEquals(element, "source", "ram");
    hex_ = XmlAttrEquals(element, "radix", "hex");
    remapping_ = XmlReadBool(element, "remapping", false);
    page_ = 0;
    settingsPending_ = false;
}

void MemReadWrite::WriteSettings(pugi::xml_node element, int x, int y)
{
    // Before the settings were ever read, the members hold only defaults, so nothing is written.
    if (settingsPending_ || !element)
        return;
    XmlWriteText(element, MakeRelativePath(fileName_));
    XmlWriteInt(element, "x", x);
    XmlWriteInt(element, "y", y);
    XmlWriteInt(element, "start", start_);
    XmlWriteInt(element, "length", length_);
    XmlWriteInt(element, "runadr", runAddress_);
    XmlWriteString(element, "source", sourceRam_ ? "ram" : "rom");
    XmlWriteString(element, "radix", hex_ ? "hex" : "dec");
    XmlWriteBool(element, "remapping", remapping_);
    ::SaveSettings();
}

// ---- Fields ----

bool MemReadWrite::SwitchesAllRam() const
{
    return model_ == kModel2A || model_ == kModel3 || model_ == kModelConsul2717;
}

bool MemReadWrite::ReadFromVisible() const { return saveDirection_ && SwitchesAllRam(); }

bool MemReadWrite::RemapVisible() const { return model_ == kModelConsul2717; }

bool MemReadWrite::PageVisible() const { return memory_ && memory_->Ram256k(); }

bool MemReadWrite::ReadValues(const Fields& fields)
{
    bool valid = true;
    auto take = [&valid](int value, int low, int high, int replacement) {
        if (value >= low && value <= high)
            return value;
        valid = false;
        return replacement;
    };
    start_ = take(fields.start, 0, 0xFFFF, 0);
    // 0 means the full 10000h. A value above FFFFh or below 0 becomes 1 and makes the result
    // false.
    length_ = fields.length == 0 ? kFullLength : take(fields.length, 1, 0xFFFF, 1);
    // Without the paging register, page_ keeps its value.
    if (PageVisible())
        page_ = take(fields.page, 0, kMaxPage, 0);
    runAddress_ = take(fields.run, 0, 0xFFFF, 0);
    return valid;
}

int MemReadWrite::LengthForSize(int64_t size)
{
    // A negative size, meaning no file, gives 1. A file of 100000h bytes gives 10000h.
    return static_cast<int>(std::clamp<int64_t>(size, 1, kFullLength));
}

void MemReadWrite::PrepareLoadFile(std::string_view path)
{
    // A missing file's negative size still yields the length 1.
    length_ = LengthForSize(FileSizeOf(std::string(path)));
    fileName_ = MakeRelativePath(path);
}

bool MemReadWrite::CheckLoadFile()
{
    const std::string path = MakeAbsolutePath(fileName_);
    // An empty name gives -1 without asking the file system.
    const int64_t size = fileName_.empty() ? -1 : FileSizeOf(path);
    if (size < 0) {
        // Clearing the name leaves the field empty and OK disabled.
        fileName_.clear();
        return false;
    }
    length_ = LengthForSize(size);
    return true;
}

// ---- Transfer ----

MemReadWrite::Result MemReadWrite::Transfer(const Fields& fields, MemReadWriteUi& ui)
{
    // Reset first, so a failed or declined transfer never reports a run after load.
    loaded_ = false;
    if (!ReadValues(fields)) {
        ui.ShowWarning("err.Values.Title", "err.Values.Message");
        return Result::kInvalid;
    }
    const std::string path = fileName_.empty() ? std::string() : MakeAbsolutePath(fileName_);
    return saveDirection_ ? Save(path, ui) : Load(path, ui);
}

MemReadWrite::Result MemReadWrite::Save(const std::string& path, MemReadWriteUi& ui)
{
    if (path.empty() || !memory_) {
        ui.ShowWarning("err.CreateFile.Title", "err.CreateFile.Message");
        return Result::kFailed;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(length_));
    ChipMemory& memory = *memory_;
    // The map's switches are read first and put back after the copy, so the save leaves the
    // machine's map as it was.
    const bool allRam = memory.AllRam();
    const bool remap = memory.Remap();
    const int page = memory.GetPageReg();
    if (SwitchesAllRam())
        memory.SetAllRam(sourceRam_);
    if (model_ == kModelConsul2717)
        memory.SetRemap(remapping_);
    if (memory.Ram256k())
        memory.SetPageReg(page_);
    // Addresses wrap: a start of FFF0h with length 20h reads FFF0h to FFFFh and then 0000h to
    // 000Fh.
    for (int i = 0; i < length_; ++i)
        buffer[static_cast<size_t>(i)] = memory.ReadByte((start_ + i) & 0xFFFF);
    memory.SetAllRam(allRam);
    memory.SetRemap(remap);
    if (memory.Ram256k())
        memory.SetPageReg(page);

    // Memory is read before the question, so a declined replace only returns kDeclined.
    if (Exists(path) && !ui.AskReplace(path))
        return Result::kDeclined;
    // The old file is replaced only once the new one is complete.
    if (!WriteReplacingFile(path, std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()))) {
        ui.ShowWarning("err.CreateFile.Title", "err.CreateFile.Message");
        return Result::kFailed;
    }
    AddRecentFile(path);
    return Result::kDone;
}

MemReadWrite::Result MemReadWrite::Load(const std::string& path, MemReadWriteUi& ui)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(length_));
    // Reads at most length_ bytes from offset 0. A result of 0 or less counts as failure.
    const int read = path.empty() ? -1 : ReadFileBlock(path, 0, length_, buffer.data());
    if (read <= 0 || !memory_) {
        ui.ShowWarning("err.OpenFile.Title", "err.OpenFile.Message");
        return Result::kFailed;
    }
    // The copy uses the bytes actually read: a 5-byte file with the length 10000h writes 5 bytes.
    length_ = read;
    ChipMemory& memory = *memory_;
    const bool remap = memory.Remap();
    const int page = memory.GetPageReg();
    // Unlike Save, Load leaves the RAM/ROM switch as it is; only remapping and the page are
    // switched.
    if (model_ == kModelConsul2717)
        memory.SetRemap(remapping_);
    if (memory.Ram256k())
        memory.SetPageReg(page_);
    for (int i = 0; i < length_; ++i)
        memory.WriteByte((start_ + i) & 0xFFFF, buffer[static_cast<size_t>(i)]);
    memory.SetRemap(remap);
    if (memory.Ram256k())
        memory.SetPageReg(page);
    AddRecentFile(path);
    loaded_ = true;
    return Result::kDone;
}
