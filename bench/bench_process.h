#pragma once
// What the benchmarks share without Qt: the memory the process holds, and files made once in a
// temporary folder of the program's own.

#include <malloc.h>
#include <stdlib.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace bench {

// The process's resident memory now and at its peak, in bytes.
struct Resident {
    double now = 0;
    double peak = 0;
};

inline Resident ResidentBytes()
{
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string key;
    double kilobytes = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kilobytes)
            r.now = kilobytes * 1024;
        else if (key == "VmHWM:" && status >> kilobytes)
            r.peak = kilobytes * 1024;
    }
    return r;
}

// What the process holds from here on: the freed memory given back, and the peak counted anew.
inline double StartCounting()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return ResidentBytes().now;
}

// The path of name in a temporary folder made at the first call and removed at the end.
inline std::string TempPath(const std::string& name)
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zv-bench-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    static struct Cleanup {
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup;
    return (folder / name).string();
}

// A file of text in the temporary folder, made anew at each call.
inline std::string TextFile(const std::string& name, std::string_view text)
{
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

// count copies of line.
inline std::string Repeated(std::string_view line, int64_t count)
{
    std::string text;
    text.reserve(line.size() * size_t(count));
    for (int64_t i = 0; i < count; ++i)
        text += line;
    return text;
}

// A file of count copies of line in the temporary folder, made once for each name.
inline std::string RepeatedFile(const std::string& name, std::string_view line, int64_t count)
{
    const std::string path = TempPath(name);
    if (!std::filesystem::exists(path))
        std::ofstream(path, std::ios::binary) << Repeated(line, count);
    return path;
}

// A file of head and then bytes copies of fill in the temporary folder, written a piece at a
// time, made once for each name.
inline std::string FilledFile(const std::string& name, std::string_view head, char fill, int64_t bytes)
{
    const std::string path = TempPath(name);
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        out << head;
        const std::string piece(1 << 20, fill);
        for (int64_t left = bytes; left > 0; left -= int64_t(piece.size()))
            out.write(piece.data(), std::streamsize(std::min<int64_t>(left, int64_t(piece.size()))));
    }
    return path;
}

}  // namespace bench
