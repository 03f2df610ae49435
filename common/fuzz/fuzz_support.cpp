/*
 * Implements the fuzz helpers. FuzzInput reads forward from a cursor that never passes the size,
 * so exhausted reads give zeros or empty views that point into the caller's buffer. The scratch
 * folder is a static made on the first ScratchFolder call and removed by its destructor at exit,
 * and the file helpers build on that path. ToolArguments and ArgumentPointers turn an input line
 * into an argv whose pointers borrow from the strings.
 */
#include "common/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace zv::fuzz {

uint8_t FuzzInput::Byte()
{
    return pos_ < size_ ? data_[pos_++] : 0;
}

uint16_t FuzzInput::Word()
{
    // The low byte is read in its own statement because the order of two Byte() calls inside one
    // expression is unspecified.
    const uint8_t low = Byte();
    return uint16_t(low | Byte() << 8);
}

int FuzzInput::Range(int lo, int hi)
{
    // Spans up to 256 cost one byte: Range(0, 9) has span 10, so a byte of 37 gives 7.
    const unsigned span = unsigned(hi - lo) + 1;
    const unsigned raw = span <= 256 ? Byte() : Word();
    return lo + int(raw % span);
}

std::string_view FuzzInput::Bytes(size_t count)
{
    const size_t n = std::min(count, Left());
    const std::string_view piece(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return piece;
}

std::string_view FuzzInput::Until(char separator)
{
    const std::string_view rest(reinterpret_cast<const char*>(data_ + pos_), Left());
    const size_t at = rest.find(separator);
    if (at == std::string_view::npos) {
        pos_ = size_;
        return rest;
    }
    // The +1 steps past the separator so the next read starts after it.
    pos_ += at + 1;
    return rest.substr(0, at);
}

namespace {

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "zv-fuzz-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern ends up holding the real folder name.
        if (!::mkdtemp(pattern.data())) {
            std::perror("zv-fuzz: cannot make a scratch folder");
            std::abort();
        }
        path = pattern + "/";
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

const std::string& ScratchFolder()
{
    static Scratch scratch;
    return scratch.path;
}

void ClearScratch()
{
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the loop instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(ScratchFolder(), ec))
        fs::remove_all(entry.path(), ec);
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes)
{
    const std::string path = ScratchFolder() + name;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ToolArguments(std::string_view line, size_t most)
{
    std::vector<std::string> args;
    // Using <= visits an empty trailing word, and doubled spaces give empty words that are
    // dropped: "a  b" gives a and b.
    for (size_t start = 0; start <= line.size() && args.size() < most;) {
        const size_t end = std::min(line.find(' ', start), line.size());
        const std::string_view word = line.substr(start, end - start);
        if (!word.empty() && word.find('/') == std::string_view::npos)
            args.emplace_back(word);
        start = end + 1;
    }
    return args;
}

std::vector<const char*> ArgumentPointers(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    return argv;
}

void Fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

}  // namespace zv::fuzz
