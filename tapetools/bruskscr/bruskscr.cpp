/*
 * Implements the BruskScr command. It parses the options, reads one whole 16384-byte screen
 * picture, packs the chosen lines in each permitted mode, keeps the mode whose stream plus unpack
 * routine is smallest, and writes that result as bare packed data, as a binary with the routine,
 * or as one PTP record. parseScreenOptions fills a ScreenOptions and returns negative codes.
 * runBruskScr prints those codes through screenErrorMessage and returns them negated as the exit
 * status. Reports go to the console stream, or to the error stream when the output file names
 * standard output.
 */
#include "bruskscr.h"

#include <ostream>
#include <vector>

#include "common/output_files.h"
#include "packer.h"
#include "parse_number.h"
#include "ptp_code.h"
#include "screen_routines.h"
#include "tape_record.h"
#include "tool_files.h"
#include "tool_text.h"

namespace zv::tapetools {

namespace {

constexpr const char* kName = "BruskScr";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 1;
// The PTP header name has 8 characters; the tests show title.scr giving "title" padded with
// spaces.
constexpr size_t kPtpNameLength = 8;

std::string banner() { return toolBanner(kName, kVersionMajor, kVersionMinor); }

void usage(std::ostream& out) {
    out << banner() << formatText("Usage: %s [options] infile.ext\n", kName)
        << "\nCommon options:\n"
           "  -o outfile.ext  output file name\n"
           "  -append\t  append at the end of the output file\n"
           "  -m 1234\t  pack only with given modes [all modes are trying]\n"
           "  -lf firstLine\t  first microline of screen [0]\n"
           "  -ll lastLine\t  last microline of screen [255]\n"
           "  -a address\t  insert unpack routine at given address\n"
           "  -ptp\t\t  create PTP file\n"
           "  -vb\t\t  verbose\n"
           "  -h\t\t  usage information\n"
           "  -v\t\t  version info\n"
        << kNumericParametersHelp;
}

// fileErrorCode maps a readFile or writeFile status to this tool's code through these tables;
// three write failures share kScrWriteOutput.
constexpr FileErrorCodes kInputCodes{kScrOpenInput, kScrAccessInput, kScrNoInputLength, kScrInputLength,
                                     kScrReadInput};
constexpr FileErrorCodes kOutputCodes{kScrOpenOutput,  kScrAccessOutput, kScrWriteOutput,    kScrWriteOutput,
                                      kScrWriteOutput, kScrTapeTooLarge, kScrTapeNotReadBack};

// runBruskScr negates the result, so kScrBadMode (-4) ends with exit status 4, as the option tests
// expect.
int printError(std::ostream& err, int code, const std::string& detail) {
    return printToolError(err, code, screenErrorMessage(code, detail));
}

}  // namespace

// Each case fills its format with the detail (an option, a value or a file name). Codes with no
// case, kScrUsage and kScrVersion among them, give "Error N!". kScrTapeNotReadBack also has no
// case, because runBruskScr words that failure with tapeRefusalMessage instead.
std::string screenErrorMessage(int code, const std::string& d) {
    const char* s = d.c_str();
    switch (code) {
        case kScrBadMode: return formatText(kTextBadMode, s);
        case kScrOpenInput: return formatText(kTextOpenInput, s);
        case kScrAccessInput: return formatText(kTextAccessInput, s);
        case kScrNoInputLength: return formatText(kTextNoInputLength, s);
        // The required length comes from kScreenBytes and not from the detail; the tests print
        // 16384.
        case kScrInputLength: return formatText("Length of the input file '%s' must be %d!", s, kScreenBytes);
        case kScrReadInput: return formatText(kTextReadInput, s);
        case kScrOpenOutput: return formatText(kTextOpenOutput, s);
        case kScrAccessOutput: return formatText(kTextAccessOutput, s);
        case kScrWriteOutput: return formatText(kTextWriteOutput, s);
        case kScrBadAddress: return formatText(kTextBadAddress, s);
        case kScrBadLine: return formatText("After '%s' must follow microline in range 0 to 255!", s);
        case kScrLinesReversed: return "First line number must be lower or equal to last line number!";
        case kScrIneffective: return kTextIneffective;
        case kScrNoInput: return formatText(kTextNoInput, kName);
        case kScrSecondInput: return kTextSecondInput;
        case kScrSecondOutput: return kTextSecondOutput;
        case kScrTapeTooLarge: return formatText(kTextTapeTooLarge, s, static_cast<long long>(kLargestPtpTape));
        default: return formatText("Error %d!", code);
    }
}

// Reads the arguments left to right, and any argument that is not a known option becomes the input
// name, so an unknown "-x" is taken as a file. -h and -v return at once, before later arguments
// are checked, so "-v -m 9" still succeeds. A value option skips its value with ++i only once the
// value has parsed.
int parseScreenOptions(int argc, const char* const* argv, ScreenOptions& o, std::string& detail, std::ostream& out) {
    bool haveOutput = false;
    bool haveInput = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // For the last argument the value is null, so a trailing -a, -lf, -ll or -m fails its
        // parse and gets its own message, and a trailing -o gets kScrSecondOutput.
        const char* value = (i + 1 < argc) ? argv[i + 1] : nullptr;
        // The range messages name the option ("After '-lf' must follow..."), so detail takes the
        // option before the value is parsed. The value is skipped only when it lies in 0..hi.
        auto ranged = [&](long hi, int& field) {
            detail = a;
            if (!parseNumberInRange(value, 0, hi, field)) return false;
            ++i;
            return true;
        };
        if (a == "-h") {
            usage(out);
            return kScrUsage;
        } else if (a == "-v") {
            out << banner();
            return kScrVersion;
        } else if (a == "-vb") {
            o.verbose = true;
        } else if (a == "-append") {
            o.append = true;
        } else if (a == "-ptp") {
            o.ptp = true;
        } else if (a == "-m") {
            // The mode message names the value and not the option; a missing value leaves detail
            // empty, and the message then reads "''".
            detail = value ? value : "";
            if (!parseModeMask(value, o.modeMask)) return kScrBadMode;
            ++i;
        } else if (a == "-a") {
            if (!ranged(65535, o.routineAddress)) return kScrBadAddress;
        } else if (a == "-lf") {
            if (!ranged(kScreenLines - 1, o.firstLine)) return kScrBadLine;
        } else if (a == "-ll") {
            if (!ranged(kScreenLines - 1, o.lastLine)) return kScrBadLine;
        } else if (a == "-o") {
            // A missing file name and a second -o return the same code.
            if (!value || haveOutput) return kScrSecondOutput;
            o.outputName = value;
            haveOutput = true;
            ++i;
        } else {
            if (haveInput) return kScrSecondInput;
            o.inputName = a;
            haveInput = true;
        }
    }
    // Cleared so that the codes checked below, whose texts have no %s, carry nothing from a parsed
    // option.
    detail.clear();
    if (!haveInput) return kScrNoInput;
    // Checked only after every argument, so -lf and -ll may come in either order. With the
    // defaults 0 and 255, "-lf 10" alone passes, while "-lf 10 -ll 9" fails.
    if (o.lastLine < o.firstLine) return kScrLinesReversed;
    return 0;
}

// Usage and version end with status 0 after printing. Any other negative parse code goes to err
// and is returned negated.
int runBruskScr(int argc, const char* const* argv, std::ostream& console, std::ostream& err) {
    ScreenOptions o;
    std::string detail;
    const int parsed = parseScreenOptions(argc, argv, o, detail, console);
    if (parsed == kScrUsage || parsed == kScrVersion) return 0;
    if (parsed < 0) return -printError(err, parsed, detail);

    // Without -o the name is made from the input; the tests show p.scr giving p.pck and z.pck
    // giving z.pck.pck.
    const std::string outputName = o.outputName.empty() ? defaultOutputName(o.inputName, o.ptp ? ".ptp" : ".pck")
                                                         : o.outputName;
    const OutputNaming naming = o.outputName.empty() ? OutputNaming::kMade : OutputNaming::kGiven;
    // Reports move to err when the output is standard output, so the report text and the written
    // bytes use different streams.
    std::ostream& out = NamesStandardOutput(outputName) ? err : console;
    // -1 is the default and means no routine; -a accepts 0..65535, so "-a 0" still asks for one.
    const bool withRoutine = o.routineAddress >= 0;

    if (o.verbose) out << formatText("Reading input file '%s'\n", o.inputName.c_str());
    // At most kScreenBytes are read. A shorter file fails the length check below, and the tests
    // show a 16385-byte file ending with kScrInputLength as well.
    std::vector<uint8_t> picture(kScreenBytes);
    size_t length = 0;
    if (const int rc = fileErrorCode(readFile(o.inputName, picture.data(), picture.size(), length), kInputCodes); rc != 0)
        return -printError(err, rc, o.inputName);
    if (length != picture.size()) return -printError(err, kScrInputLength, o.inputName);

    const int sourceLength = (o.lastLine - o.firstLine + 1) * kScreenShownBytes;
    if (o.verbose) out << formatText("Source graphics data length: %d bytes\n", sourceLength);

    std::vector<uint8_t> target(kScreenBytes);
    // An entry stays -1 for a mode that was skipped or packed ineffectively; only the winner's
    // entry is read later.
    int totals[4] = {-1, -1, -1, -1};
    int best = 0;
    // A mode wins only when its total is strictly below the unpacked size. The strict < also keeps
    // the lower mode on a tie, as with the 514-byte streams of modes 1 and 3 in the tests.
    int smallest = sourceLength;
    for (int mode = 1; mode <= 4; ++mode) {
        // Mode 1..4 maps to mask bits 1, 2, 4 and 8 of the -m mask.
        const int bit = 1 << (mode - 1);
        if (!(o.modeMask & bit)) continue;
        const int packed = packScreen(target.data(), picture.data(), o.firstLine, o.lastLine, bit);
        if (o.verbose) out << formatText("Packing in mode: %d\n", mode);
        if (packed < 0) {
            if (o.verbose) out << "  Packing ineffective!\n";
            continue;
        }
        // The routine length counts toward the choice. In the tests, equal 514-byte streams with
        // routines of 116 and 110 bytes make mode 3 win at 624 bytes.
        const int routine = withRoutine ? screenRoutineLength(bit) : 0;
        const int total = packed + routine;
        totals[mode - 1] = total;
        if (o.verbose) {
            out << formatText("  Packed data length: %d bytes", packed);
            if (withRoutine)
                out << formatText("\n  Unpack routine length: %d bytes", routine)
                    << formatText("\n  Total length: %d bytes", total);
            out << formatText(" (%.2f%%)\n", total * 100.0 / sourceLength);
        }
        if (total > 0 && total < smallest) {
            smallest = total;
            best = mode;
        }
    }
    // When no mode beats the unpacked size, nothing is written.
    if (best == 0) return -printError(err, kScrIneffective, "");

    const int bit = 1 << (best - 1);
    // target holds the stream of the last mode tried, so the winning mode is packed again before
    // it is used.
    const int packed = packScreen(target.data(), picture.data(), o.firstLine, o.lastLine, bit);
    // These three lines are printed with or without -vb.
    out << formatText("Packed in mode: %d\n", best)
        << formatText("Original graphics data length: %d bytes\n", sourceLength)
        << formatText("New length: %d bytes (%.2f%%)\n", totals[best - 1], totals[best - 1] * 100.0 / sourceLength);

    // The routine (when asked for) followed by the length field and the stream; at most
    // 116 + 16384 bytes, which always fit one PTP record.
    std::vector<uint8_t> code;
    // The screen address depends on the mode. The tests show modes 1 and 2 start at the first byte
    // of the first line, and modes 3 and 4 at the last shown byte of the last line.
    if (withRoutine)
        constructBin(code, target.data(), static_cast<size_t>(packed), bit, static_cast<uint16_t>(o.routineAddress),
                     screenAddress(bit, o.firstLine, o.lastLine));
    else
        code.assign(target.begin(), target.begin() + packed);

    std::vector<uint8_t> output;
    if (o.ptp) {
        if (o.verbose) out << "Constructing PTP file\n";
        // Without a routine the start address is -1 taken as 16 bits: FFFFh.
        constructCode(output, static_cast<uint16_t>(o.routineAddress), DefaultTapeName(o.inputName, kPtpNameLength),
                      code.data(), code.size());
    } else {
        output = std::move(code);
    }

    if (o.verbose) out << formatText("Writing to the output file '%s'\n", outputName.c_str());
    // writeFile fills this when a PTP tape would not read back, and the message is then built from
    // it.
    TapeRefusal refusal;
    const FileStatus status = writeFile(outputName, output.data(), output.size(), o.append, naming,
                                        o.ptp ? OutputKind::kPtpTape : OutputKind::kAnyBytes, &refusal);
    // Failed writes name the output file, except kNotReadBack, whose message comes from the
    // refusal.
    if (const int rc = fileErrorCode(status, kOutputCodes); rc != 0)
        return -printToolError(err, rc,
                               status == FileStatus::kNotReadBack ? tapeRefusalMessage(outputName, refusal)
                                                                  : screenErrorMessage(rc, outputName));
    return 0;
}

}  // namespace zv::tapetools
