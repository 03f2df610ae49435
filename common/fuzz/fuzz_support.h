#pragma once
// Helpers for the fuzz targets. A target is a *_fuzz.cpp beside the code it drives that defines
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
// and is added with zv_add_fuzz (cmake/ZvHelpers.cmake): a libFuzzer program in a ZV_FUZZ build
// (scripts/fuzz.sh), else a test that runs each input of its corpus once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zv::fuzz {

// Takes an input apart from its front: numbers, counted pieces, pieces up to a separator, and
// the rest. Reading past the end gives zeros and empty pieces, so every input is usable.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }
    size_t Left() const { return size_ - pos_; }

    uint8_t Byte();
    uint16_t Word();                       // little-endian
    bool Bool() { return Byte() & 1; }
    // A value in lo..hi taken from one or two bytes.
    int Range(int lo, int hi);
    // The next count bytes, fewer at the end.
    std::string_view Bytes(size_t count);
    // The bytes up to the separator, which is consumed; the rest when there is none.
    std::string_view Until(char separator);
    // A piece whose length comes first as a word.
    std::string_view Counted() { return Bytes(Word()); }
    std::string_view Rest() { return Bytes(Left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A folder of this process below the system's temporary folder ($TMPDIR), made on first use and
// removed with everything in it when the process ends. Ends with "/".
const std::string& ScratchFolder();
// Empties the scratch folder.
void ClearScratch();
// Writes the bytes to a file of that name in the scratch folder (folders on the way are made)
// and returns its path.
std::string WriteScratchFile(const std::string& name, std::string_view bytes);
std::string ReadWholeFile(const std::string& path);

// A console tool's arguments from a line of the input: its words between spaces, at most
// `most` of them, leaving out empty ones and any holding "/", so that a tool run in the
// scratch folder names no path and whatever it writes stays there.
std::vector<std::string> ToolArguments(std::string_view line, size_t most);
// The arguments as a program's argv (without the program's name); they must outlive it.
std::vector<const char*> ArgumentPointers(const std::vector<std::string>& args);

// Ends the program with the message when a property the target checks does not hold; the
// fuzzer reports it as a crash and keeps the input.
[[noreturn]] void Fail(const char* what, const char* file, int line);

}  // namespace zv::fuzz

#define ZV_FUZZ_CHECK(condition) \
    ((condition) ? void(0) : ::zv::fuzz::Fail(#condition, __FILE__, __LINE__))
