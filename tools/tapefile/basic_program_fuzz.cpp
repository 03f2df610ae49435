// Any bytes as a BASIC text imported into a program, and as a program listed. The first byte
// chooses: with its bit 0 the text's bytes are cut to 7 bits. A text with a 0 byte is refused
// at its line; every other import within its limits has line records chained by their links,
// one for each line of the text. A text of 7-bit characters lists
// back to lines that import to the same program, one line for each record.

#include <cstdint>
#include <string>
#include <vector>

#include "basic_program.h"
#include "basic_program_check.h"
#include "common/fuzz/fuzz_support.h"
#include "common/text_stream.h"

namespace {

// The lines the import reads: those holding more than blanks.
long TextLines(const std::string& text)
{
    MemoryStream stream(text);
    long lines = 0;
    std::string line;
    while (!StreamSkipBlanks(stream, true, true) && !StreamReadLine(stream, line))
        ++lines;
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto [sevenBits, text] = BasicFuzzTextOf(data, size);

    MemoryStream stream(text);
    const BasicImport import = ImportBasic(stream);
    ZV_FUZZ_CHECK(import.program.size() <= kBasicMostProgram && import.log.size() <= kBasicMostNotes);
    // A text with a 0 byte is refused at the line that holds it.
    if (const size_t zero = text.find('\0'); zero != std::string::npos) {
        ZV_FUZZ_CHECK(import.stop == BasicImportStop::kZeroByte && import.program.empty());
        int line = 1;   // after each LF, and each CR not before an LF
        for (size_t i = 0; i < zero; ++i)
            line += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
        ZV_FUZZ_CHECK(import.line == line);
        return 0;
    }
    if (import.stop == BasicImportStop::kProgramTooLarge) {
        ZV_FUZZ_CHECK(import.program.empty() && import.line >= 1);
        return 0;
    }
    ZV_FUZZ_CHECK(import.stop == BasicImportStop::kNone);
    const long records = BasicRecordCount(import.program);
    ZV_FUZZ_CHECK(records == TextLines(text));

    const std::vector<std::string> listing = DetokenizeBasic(import.program);
    if (sevenBits) {
        ZV_FUZZ_CHECK(long(listing.size()) == records);
        std::string listed;
        for (const std::string& line : listing)
            listed += line + "\n";
        MemoryStream again(listed);
        ZV_FUZZ_CHECK(ImportBasic(again).program == import.program);
    }

    // The text's bytes as a program of whatever shape: a line takes at least its link and number.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    ZV_FUZZ_CHECK(DetokenizeBasic(bytes).size() <= bytes.size() / 4);
    return 0;
}
