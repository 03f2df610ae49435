#pragma once
// Running a tape tool's whole program in a test, and the folder its files live in.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/test_support.h"

namespace zv::tapetools {

struct ToolResult {
    int status;
    std::string out;
    std::string err;
};

// Calls a tool's program function, which takes the arguments without the program's name and
// the console streams and returns the exit status.
template <class Program>
ToolResult runTool(Program program, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = program(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

// A small PTP tape of one headless record that reads to its end: what a file holds that a tool
// appends its tape to.
inline std::string SmallTape() {
    std::string tape = {'\x46', '\x00'};
    tape.append(0x46, 'o');
    return tape;
}

// A test whose files live in a temporary folder.
class ToolFilesTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir / name; }
    std::string write(const std::string& name, std::string_view data) const {
        WriteWholeFile(path(name), data);
        return path(name);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& data) const {
        return write(name, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        const std::string s = ReadWholeFile(path(name));
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    TempDir dir;
};

}  // namespace zv::tapetools
