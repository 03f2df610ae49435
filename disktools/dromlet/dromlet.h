#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "p32_file_system.h"

namespace zv::dromlet {

enum OptionFlags : unsigned {
    kMayCreate = 0x01,     // /f given alone, or the image was created or filled
    kFullFormat = 0x02,    // /f
    kQuickFormat = 0x04,   // /q
    kAddFiles = 0x08,      // /a; also allows the image to be created
    kEraseFiles = 0x10,    // /e
    kExtractFiles = 0x20,  // /x
    kCatalogue = 0x40,     // /c
};

// Waits for one key without echo; the catalogue calls it to pause.
using KeyWait = std::function<void()>;
// Reads one key from the terminal on standard input; without a terminal it returns at once.
void WaitForKeyOnTerminal();

// Whether a host file name matches a mask as typed: '*' and '?' wildcards, letters compared
// without regard to case; a mask ending in ".*" also matches a name without a dot.
bool HostMaskMatches(std::string_view mask, std::string_view name);

// The Dromlet program: one run of its command line on one P32 image.
class Dromlet {
public:
    Dromlet(std::ostream& out, KeyWait waitKey);

    // args[0] is the program's own path. Returns the exit status.
    int Run(const std::vector<std::string>& args);

    bool ParseCommandLine(const std::vector<std::string>& args);
    void PrintUsage(std::string_view programPath);
    void ShowCatalogue();
    void AddFiles();
    void EraseFiles();
    void ExtractFiles();

    // Filled by ParseCommandLine.
    unsigned options = 0;
    std::string imageFolder;
    std::string imageName;
    std::string hostFolder;
    std::string cpmName;

private:
    int RunCommand(const std::vector<std::string>& args);
    bool Format();

    std::ostream& out_;
    KeyWait waitKey_;
    P32FileSystem fs_;
    NamePattern pattern_;
};

}  // namespace zv::dromlet
