#pragma once
// The memory load and save window's logic, without a window: a file copied byte for byte into
// the emulated memory, or a memory range into a file. On the PMD 85-2A, PMD 85-3 and Consul 2717
// a save reads the ROM or the RAM beneath it as chosen, the Consul 2717 can have its area from
// C000h on remapped, and a map with the paging register can show another page; these switches
// hold for the copy only and the machine's map is restored afterwards.
//
// GUI thread, with the emulation paused by the caller.
//
// Lengths run from 1 to 10000h. The length field holds 16 bits, so 10000h shows as 0, and a 0
// in the field stands for 10000h. A file longer than 10000h bytes gives the length 10000h: its
// first 64 KB are loaded.

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

class ChipMemory;

// What the logic asks of its window.
class MemReadWriteUi {
public:
    // "err.ExistsFile": Yes replaces the file.
    virtual bool AskReplace(const std::string& path) = 0;
    // A warning box of the window's language section.
    virtual void ShowWarning(std::string_view titleKey, std::string_view messageKey) = 0;

protected:
    ~MemReadWriteUi() = default;
};

class MemReadWrite {
public:
    static constexpr const char* kSection = "FormMemReadWrite";
    static constexpr const char* kSettingsElement = "MemReadWrite";
    static constexpr int kFullLength = 0x10000;
    static constexpr int kMaxPage = 127;

    // The numbers the four fields hold (-1 where a field holds no number).
    struct Fields {
        int start = 0;
        int length = 0;
        int page = 0;
        int run = 0;
    };

    enum class Result { kInvalid, kDone, kDeclined, kFailed };

    // direction: 0 load, anything else save.
    void Setup(int model, ChipMemory* memory, int direction);
    bool IsSave() const { return saveDirection_; }
    int Model() const { return model_; }

    // ---- Settings ----
    bool SettingsPending() const { return settingsPending_; }
    void ReadSettings(pugi::xml_node element);   // once; the page starts at 0
    // Once read: writes the members and the options, then saves the settings document.
    void WriteSettings(pugi::xml_node element, int x, int y);

    // ---- Members and options ----
    int Start() const { return start_; }
    int Length() const { return length_; }
    int Page() const { return page_; }
    int RunAddress() const { return runAddress_; }
    // The file as the field shows it: relative to the program folder when it lies below it.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string_view name) { fileName_ = name; }
    bool SourceRam() const { return sourceRam_; }
    void SetSourceRam(bool ram) { sourceRam_ = ram; }
    bool Hex() const { return hex_; }
    void SetHex(bool hex) { hex_ = hex; }
    bool Remapping() const { return remapping_; }
    void SetRemapping(bool on) { remapping_ = on; }
    bool RunChecked() const { return runChecked_; }
    void SetRunChecked(bool on) { runChecked_ = on; }

    // What the window shows.
    bool ReadFromVisible() const;   // the RAM/ROM choice: a save on models 2, 3 and 7
    bool RemapVisible() const;      // model 7
    bool PageVisible() const;       // the map has the paging register
    // The value the length field shows (10000h as 0).
    int LengthFieldValue() const { return length_ & 0xFFFF; }

    // Takes the fields into the members; an invalid value is replaced (start, page and run
    // address by 0, length by 1) and makes the result false. The page is read only when the
    // map has the paging register.
    bool ReadValues(const Fields& fields);

    // The length for a file of that size: 1 to 10000h.
    static int LengthForSize(int64_t size);
    // Presets a load of the file: its length and its name (made relative).
    void PrepareLoadFile(std::string_view path);
    // A load at the dialog's showing: true (OK enabled) when the named file exists, whose size
    // becomes the length; otherwise the name is cleared.
    bool CheckLoadFile();

    // OK: reads the fields (reporting invalid values) and copies. kInvalid keeps the dialog
    // open; the other results close it.
    Result Transfer(const Fields& fields, MemReadWriteUi& ui);

    // True only after a load that wrote the file into memory with "run" checked.
    bool GetRunAfterLoad() const { return runChecked_ && loaded_; }
    int GetRunAddress() const { return runAddress_; }

private:
    Result Save(const std::string& path, MemReadWriteUi& ui);
    Result Load(const std::string& path, MemReadWriteUi& ui);
    bool SwitchesAllRam() const;

    int model_ = 0;
    ChipMemory* memory_ = nullptr;
    bool saveDirection_ = false;

    int start_ = 0;
    int length_ = 1;
    int page_ = 0;
    int runAddress_ = 0;
    std::string fileName_;
    bool sourceRam_ = false;
    bool hex_ = false;
    bool remapping_ = false;
    bool runChecked_ = false;
    bool settingsPending_ = true;
    bool loaded_ = false;
};
