// Any bytes as the BASIC text Pellam imports. The first byte chooses: with its bit 0 the text's
// bytes are cut to 7 bits. The text's lines are pieces of it without line ends or zero bytes;
// a program that fits a tape block has a line record for each, chained by their links, and
// one that does not is refused. A text of 7-bit lines without blanks in front, cut at line
// feeds only and short enough to be read whole, gives the program the emulator's import gives;
// the emulator's bounds refuse no text and no program Pellam takes.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "basic_program.h"
#include "basic_program_check.h"
#include "common/fuzz/fuzz_support.h"
#include "common/text_stream.h"
#include "pellam.h"

namespace {

// Lines both importers read alike: cut at line feeds (carriage returns only before one),
// none starting with a blank, each with its line feed at most as long as a piece Pellam reads.
bool ReadAlike(const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        size_t content = end;
        while (content > start && text[content - 1] == '\r')
            --content;
        const std::string_view line(text.data() + start, content - start);
        if (line.find('\r') != std::string_view::npos || (!line.empty() && (line[0] == ' ' || line[0] == '\t')) || end - start + 1 > 126)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zv::tapetools;
    const auto [sevenBits, text] = BasicFuzzTextOf(data, size);

    const std::vector<std::string> lines = basicTextLines(text);
    size_t textBytes = 0;
    for (const std::string& line : lines) {
        ZV_FUZZ_CHECK(!line.empty() && line.size() <= 126);
        ZV_FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\0') == std::string::npos);
        ZV_FUZZ_CHECK(line.back() != '\r');
        textBytes += line.size();
    }
    ZV_FUZZ_CHECK(textBytes <= text.size());

    std::vector<uint8_t> program;
    std::ostringstream out;
    const bool imported = importBasic(lines, program, out);
    // The emulator's import reads the same text through its own bounds, which take every text
    // Pellam takes, and a program up to a whole tape block.
    MemoryStream stream(text);
    const BasicImport emulators = ImportBasic(stream);
    static_assert(kBasicMostText >= int64_t(kPellamMaxText) && kBasicMostProgram >= kPellamMaxData);
    ZV_FUZZ_CHECK(text.size() > kPellamMaxText || emulators.stop != BasicImportStop::kTextTooLarge);
    if (!imported) {
        ZV_FUZZ_CHECK(program.size() + 2 > kPellamMaxData);
        return 0;
    }
    ZV_FUZZ_CHECK(program.size() <= kPellamMaxData);
    ZV_FUZZ_CHECK(BasicRecordCount(program) == long(lines.size()));

    if (sevenBits && text.find('\0') == std::string::npos && ReadAlike(text)) {
        ZV_FUZZ_CHECK(emulators.stop == BasicImportStop::kNone);
        ZV_FUZZ_CHECK(emulators.program == program);
    }
    return 0;
}
