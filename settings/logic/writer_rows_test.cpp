// The settings logic's writers in the table every writer of a file the user names is run
// through (one file of the program holds the table's tests).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/writer_suite.h"
#include "settings/logic/file_types.h"
#include "settings/logic/rom_packages.h"

namespace {

constexpr int kPtp = 1;

// The registration of the tape types into the data folder the output lies in, at its place
// there: 0 when the output then holds a regular file with what the registration writes there,
// 1 otherwise (a registration's result names only a folder it refused).
WriterCase FileTypesRow(const char* writer, const char* place) {
    return WriterCase{.writer = writer,
                      .prepare = [place](const std::string&) { return std::string(place); },
                      .run = [place](const std::string&, const std::string& output) {
                          FileTypeRegistry registry(output.substr(0, output.size() - std::strlen(place)), "/usr/bin/zv");
                          std::array<int, kFileTypeCount> marks{};
                          registry.Update({false, true, false, false}, marks);
                          struct stat st {};
                          std::string bytes;
                          const bool written = ::lstat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                                               ReadRegularFile(output, bytes, kMaxMimePackageSize) &&
                                               bytes.find(kFileTypes[kPtp].mimeType) != std::string::npos;
                          return written ? 0 : 1;
                      },
                      .failureStatus = 1,
                      .opensWithoutWaiting = true,
                      .namesItsOutput = true,
                      .onlyInThisUsersFolders = true};
}

INSTANTIATE_TEST_SUITE_P(FileTypes, WriterOutput, ::testing::Values(
    FileTypesRow("file types: desktop entry", "applications/zoravex-tape-file.desktop"),
    FileTypesRow("file types: mime type", "mime/packages/zoravex-tape-file.xml")));

// The whole package in the table every writer of a file the user names is run through: a
// module file and a placeholder, read below the program folder.
INSTANTIATE_TEST_SUITE_P(RomPackages, WriterOutput, ::testing::Values(WriterCase{
    .writer = "whole package",
    .prepare = [](const std::string& folder) {
        WriteWholeFile(folder + "module.rmm", std::string(3000, 'm'));
        return "whole.bin";
    },
    .run = [](const std::string& folder, const std::string& output) {
        AppDir = folder.empty() ? "./" : folder;
        return WriteWholePackage({{"module.rmm", 3000, kRomFileBadSize}, {"-", 1024, kRomFileUsable}}, output) ==
                       WholePackageWrite::kFailed
                   ? 1
                   : 0;
    },
    .failureStatus = 1,
    .opensWithoutWaiting = true}));

}  // namespace
