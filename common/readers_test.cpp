// The common readers of files the user or the settings name, run on the inputs of the reader
// table: each reads a regular file as before and gives its error at once on anything else.

#include <cstring>
#include <string>

#include "common/file_helpers.h"
#include "common/ini_store.h"
#include "common/reader_suite.h"
#include "common/settings_xml.h"
#include "common/text_stream.h"

namespace {

// The one input of the byte readers: bytes 2 to 5 are "ecti", the first line is "[Section]" before
// its CR LF, and Section's key is "value".
constexpr const char* kBytes = "[Section]\r\nkey=value\r\n";

// Writes kBytes as "input" in the folder and gives that name alone, since SetUp puts the folder
// before it.
std::string LayBytes(const std::string& folder)
{
    WriteWholeFile(folder + "input", kBytes);
    return "input";
}

std::string LaySettings(const std::string& folder)
{
    // The version in the file matches the one the run passes to Open.
    WriteWholeFile(folder + "Zoravex.xml", "<Zoravex version='3.0.0.1'><General/></Zoravex>");
    return "Zoravex.xml";
}

}  // namespace

// Each test is named after its reader, through the last argument.
INSTANTIATE_TEST_SUITE_P(
    Common, ReaderInput,
    ::testing::Values(
        ReaderCase{.reader = "ReadFileBlock",
                   .prepare = LayBytes,
                   .run = [](const std::string&, const std::string& input) {
                       // Reads 4 bytes from offset 2; a short count or other bytes give 1.
                       char piece[4] = {};
                       return ReadFileBlock(input, 2, 4, piece) == 4 && std::memcmp(piece, "ecti", 4) == 0 ? 0 : 1;
                   },
                   .failureStatus = 1},
        ReaderCase{.reader = "CanReadFile",
                   .prepare = LayBytes,
                   .run = [](const std::string&, const std::string& input) { return CanReadFile(input) ? 0 : 1; },
                   .failureStatus = 1},
        ReaderCase{.reader = "ReadRegularFile",
                   .prepare = LayBytes,
                   .run = [](const std::string&, const std::string& input) {
                       // The string starts non-empty to show what a failed read leaves: 1 when it
                       // is emptied, 3 when the old text stays, and 2 when a read succeeds with
                       // other bytes.
                       std::string bytes = "old";
                       if (ReadRegularFile(input, bytes, 1 << 10))
                           return bytes == kBytes ? 0 : 2;
                       return bytes.empty() ? 1 : 3;
                   },
                   .failureStatus = 1},
        // The poke list, the area list and BASIC text.
        ReaderCase{.reader = "FileStream",
                   .prepare = LayBytes,
                   .run = [](const std::string&, const std::string& input) {
                       FileStream stream;
                       std::string line;
                       if (!stream.OpenRead(input))
                           return 1;
                       // Passes when StreamReadLine returns false and the line is "[Section]", its
                       // CR LF gone.
                       return !StreamReadLine(stream, line) && line == "[Section]" ? 0 : 2;
                   },
                   .failureStatus = 1},
        // The language files.
        ReaderCase{.reader = "TFastIniFile",
                   .prepare = LayBytes,
                   .run = [](const std::string&, const std::string& input) {
                       // The default "none" comes back for an unread file, so such a run ends with
                       // 1.
                       return TFastIniFile(input).ReadString("Section", "key", "none") == "value" ? 0 : 1;
                   },
                   .failureStatus = 1},
        // The settings document at start.
        ReaderCase{.reader = "SettingsDocument",
                   .prepare = LaySettings,
                   .run = [](const std::string&, const std::string& input) {
                       SettingsDocument doc;
                       const int status = doc.Open(input, "3.0.0.1");
                       // 2 stands for any other result of Open, so a run that reads the input but
                       // rejects it is not counted as the expected failure.
                       return status == kSettingsOk ? 0 : status == kSettingsUnreadable ? 1 : 2;
                   },
                   .failureStatus = 1}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.reader); });
