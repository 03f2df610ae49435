/*
 * Turns one input file into a PTP tape image and writes it. runPellam drives the whole path.
 * parsePellamOptions fills PellamOptions and checks which options may go together. readInput loads
 * the bytes within size bounds. For -b, basicTextLines and importBasic turn the text into program
 * bytes. constructCode, or AppendPtpRecord for a headless record, builds the tape, and writeFile
 * stores it. Each failure is a negative code: pellamErrorMessage gives its text, and fail prints
 * that text and returns the exit status, which the tests show is the code negated.
 */
#include "pellam.h"

#include <algorithm>
#include <ostream>

#include "common/output_files.h"
#include "basic_program.h"
#include "parse_number.h"
#include "ptp_code.h"
#include "tape_record.h"
#include "tool_files.h"
#include "tool_text.h"

namespace zv::tapetools {

namespace {

// Used in the banner, the usage line and the missing-input message.
constexpr const char* kName = "Pellam";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
// Type byte of a binary's header when -t is not given; a BASIC program gets kBasicProgramType
// instead.
constexpr uint8_t kBinaryType = '?';
// Upper bound for -n, so "-n 100" ends with kPellamBadNumber.
constexpr int kMaxFileNumber = 99;
// A text is read in pieces of at most this many bytes, its line feed included.
constexpr size_t kTextPiece = 126;

// pellamErrorMessage maps kPellamInputLength to this binary text; the BASIC and program texts
// below are chosen by runPellam itself.
constexpr const char* kTextBinaryLength = "Length of the input file '%s' must be 1 to 65533 bytes!";
constexpr const char* kTextBasicLength = "Length of the input file '%s' must be 5 to 65535 bytes!";
// Goes with kPellamInputLength when importBasic gives up on the program's size.
constexpr const char* kTextProgramLength = "BASIC program from '%s' is longer than 65533 bytes!";

std::string banner() { return toolBanner(kName, kVersionMajor, kVersionMinor); }

// Prints the banner, the usage line, every option with its default in brackets, then the shared
// help on numeric forms.
void usage(std::ostream& out) {
    out << banner() << formatText("Usage: %s [options] infile.ext\n", kName)
        << "\nCommon options:\n"
           "  -o outfile.ext  output file name\n"
           "  -append\t  append at the end of the output file\n"
           "  -a address\t  begin address [0]\n"
           "  -n number\t  file number [0]\n"
           "  -t char\t  file type [?]\n"
           "  -m name\t  file name max. 8 chars [infile name]\n"
           "  -hless\t  store as headless block\n"
           "  -b\t\t  import BASIC program from TXT file\n"
           "  -h\t\t  usage information\n"
           "  -v\t\t  version info\n"
        << kNumericParametersHelp;
}

// Pellam's codes for the failures of readFile, turned into one code by fileErrorCode.
constexpr FileErrorCodes kInputCodes{kPellamOpenInput, kPellamAccessInput, kPellamNoInputLength, kPellamInputLength,
                                     kPellamReadInput};
// Three slots share kPellamWriteOutput, so those write failures all get the same message and exit
// status.
constexpr FileErrorCodes kOutputCodes{kPellamOpenOutput,  kPellamAccessOutput, kPellamWriteOutput,
                                      kPellamWriteOutput, kPellamWriteOutput,  kPellamTapeTooLarge,
                                      kPellamTapeNotReadBack};

// Prints the message and gives the exit status.
int fail(std::ostream& err, int code, const std::string& message) { return -printToolError(err, code, message); }

// Reads the input file into data, whose size must lie in minimum..maximum; 0 or an error code.
int readInput(const std::string& name, size_t minimum, size_t maximum, std::vector<uint8_t>& data) {
    // The buffer is sized to maximum so readFile fills no more than that; the tests show a file
    // one byte over maximum ends with kPellamInputLength through kInputCodes.
    data.resize(maximum);
    size_t length = 0;
    if (const int rc = fileErrorCode(readFile(name, data.data(), maximum, length), kInputCodes); rc != 0) return rc;
    // For example, a 4-byte text under the BASIC minimum of 5, or an empty binary under the
    // minimum of 1.
    if (length < minimum) return kPellamInputLength;
    // The buffer shrinks to the bytes actually read, so callers see the file's true size.
    data.resize(length);
    return 0;
}

}  // namespace

// Only the listed codes get their own text; any other code, such as kPellamUsage, becomes "Error
// %d!". kPellamNoInput names the tool rather than the detail, and kPellamTapeTooLarge also adds
// the largest tape size.
std::string pellamErrorMessage(int code, const std::string& d) {
    const char* s = d.c_str();
    switch (code) {
        case kPellamBadCombination: return "Bad combination of options!";
        case kPellamOpenInput: return formatText(kTextOpenInput, s);
        case kPellamAccessInput: return formatText(kTextAccessInput, s);
        case kPellamNoInputLength: return formatText(kTextNoInputLength, s);
        case kPellamInputLength: return formatText(kTextBinaryLength, s);
        case kPellamReadInput: return formatText(kTextReadInput, s);
        case kPellamOpenOutput: return formatText(kTextOpenOutput, s);
        case kPellamAccessOutput: return formatText(kTextAccessOutput, s);
        case kPellamWriteOutput: return formatText(kTextWriteOutput, s);
        case kPellamNoInput: return formatText(kTextNoInput, kName);
        case kPellamSecondInput: return kTextSecondInput;
        case kPellamSecondOutput: return kTextSecondOutput;
        case kPellamBadAddress: return formatText(kTextBadAddress, s);
        case kPellamBadNumber: return formatText("After '%s' must follow file number in range 0 to 99!", s);
        case kPellamBadType: return formatText("After '%s' must follow file type as single ASCII character!", s);
        case kPellamBadName: return formatText("After '%s' must follow file name (max. 8 characters)!", s);
        case kPellamTapeTooLarge: return formatText(kTextTapeTooLarge, s, static_cast<long long>(kLargestPtpTape));
        default: return formatText("Error %d!", code);
    }
}

// Reads the arguments once, in order. An option's value is the next argument, and ++i skips past
// it. detail is set to each argument before it is checked, so an error names the option as typed.
// -h and -v return at once, so later arguments go unchecked: "-v -n 100" still succeeds. Any other
// argument, including an unknown one such as "-x", is taken as the input name.
int parsePellamOptions(int argc, const char* const* argv, PellamOptions& o, std::string& detail, std::ostream& out) {
    bool haveOutput = false;
    bool haveInput = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // value is null when the option is the last argument, and each check below treats null as
        // a missing value.
        const char* value = (i + 1 < argc) ? argv[i + 1] : nullptr;
        detail = a;
        if (a == "-h") {
            usage(out);
            return kPellamUsage;
        } else if (a == "-v") {
            out << banner();
            return kPellamVersion;
        } else if (a == "-append") {
            o.append = true;
        } else if (a == "-hless") {
            o.headless = true;
        } else if (a == "-b") {
            o.basic = true;
        } else if (a == "-a") {
            // o.start stays -1 when -a is absent, which is how the combination checks and
            // runPellam tell "not given" from an address of 0.
            if (!parseNumberInRange(value, 0, 0xFFFF, o.start)) return kPellamBadAddress;
            ++i;
        } else if (a == "-n") {
            if (!parseNumberInRange(value, 0, kMaxFileNumber, o.number)) return kPellamBadNumber;
            ++i;
        } else if (a == "-t") {
            const std::string_view t = value ? value : "";
            // Only one printable, non-space ASCII character passes: "!" to "~". An empty value, a
            // space, DEL and anything longer are rejected.
            if (t.size() != 1 || t[0] < 0x21 || t[0] > 0x7E) return kPellamBadType;
            o.type = t[0];
            ++i;
        } else if (a == "-m") {
            // Only the length is checked here; runPellam checks the characters with isTapeName
            // after parsing succeeds.
            if (!value || std::string_view(value).size() > kPtpNameLength) return kPellamBadName;
            o.tapeName = value;
            o.haveTapeName = true;
            ++i;
        } else if (a == "-o") {
            // A missing value gets the same code as a second -o, so "x.bin -o" reports a second
            // output.
            if (!value || haveOutput) return kPellamSecondOutput;
            o.outputName = value;
            haveOutput = true;
            ++i;
        } else {
            // Because unknown options land here too, "a.bin -x" reports a second input.
            if (haveInput) return kPellamSecondInput;
            o.inputName = a;
            haveInput = true;
        }
    }
    // Errors found after the loop name no option.
    detail.clear();
    // A headless record has no header, so it takes no header option and no BASIC. Even "-n 0"
    // counts as given, since only -1 means absent.
    if (o.headless && (o.basic || o.start >= 0 || o.type >= 0 || o.number >= 0)) return kPellamBadCombination;
    // A BASIC program has a fixed start address and type, so -a and -t are refused. -n is still
    // allowed.
    if (o.basic && (o.start >= 0 || o.type >= 0)) return kPellamBadCombination;
    // Checked after the combinations, so "-hless -b" with no input reports the bad combination.
    if (!haveInput) return kPellamNoInput;
    return 0;
}

// A name from -m is used as typed, while a default comes from the output name, e.g. "x.bin.ptp"
// gives "X.BIN". Only ASCII a-z are upper-cased. resize pads with spaces to kPtpNameLength, giving
// "X.BIN   ".
std::string pellamTapeName(const PellamOptions& o, const std::string& outputName) {
    std::string name = o.haveTapeName ? o.tapeName : DefaultTapeName(outputName, kPtpNameLength);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    name.resize(kPtpNameLength, ' ');
    return name;
}

// Each turn takes up to kTextPiece bytes, and if a line feed lies among them the piece ends just
// after it. For example, 130 'x' and a line feed give a first piece of 126 'x' with no line feed,
// then 4 'x' with it. pos always advances by at least one byte, so the loop ends.
std::vector<std::string> basicTextLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t piece = std::min(kTextPiece, text.size() - pos);
        if (const size_t lf = text.substr(pos, piece).find('\n'); lf != std::string_view::npos) piece = lf + 1;
        std::string_view line = text.substr(pos, piece);
        pos += piece;
        // find gives npos when there is no zero byte, and substr(0, npos) keeps the whole piece.
        // Text after a zero is dropped only up to the piece's end.
        line = line.substr(0, line.find('\0'));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // A line of only blanks is not empty and is kept, e.g. " ".
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
}

// previous holds the last line number, starting at 0, so TokenizeBasicLine can flag a line that is
// out of order. address starts at kBasicProgramStart and is handed to AppendBasicLine with each
// line. Each "\rLine: n" rewrites the same console line, while every warning ends with its own
// newline. Lines are appended in text order and never sorted.
bool importBasic(const std::vector<std::string>& lines, std::vector<uint8_t>& program, std::ostream& out) {
    out << "Importing BASIC program...\n";
    program.clear();
    uint16_t address = kBasicProgramStart;
    int previous = 0;
    for (const std::string& text : lines) {
        const BasicLine line = TokenizeBasicLine(text, previous);
        out << formatText("\rLine: %d", line.number);
        if (line.problems & kBasicLineTooLong) out << "\tLine is long. Possible problem!\n";
        if (line.problems & kBasicLineWrongOrder) out << formatText("\tWrong order of line. Last line %d\n", previous);
        if (line.problems & kBasicLineShort) out << "\tLine is short. Possible problem!\n";
        AppendBasicLine(program, address, line);
        // The zero link that ends the program must fit as well.
        if (program.size() + 2 > kPellamMaxData) return false;
        previous = line.number;
    }
    // Reached only when every line fit, so the terminator's two bytes are already allowed for.
    EndBasicProgram(program);
    out << "\rDone.\t\t\n";
    return true;
}

// Parses the options, checks the tape name, reads the input, builds the tape for BASIC, headless
// or binary input, then writes it. Nothing is written before the output step, so every earlier
// failure leaves the output file untouched.
int runPellam(int argc, const char* const* argv, std::ostream& console, std::ostream& err) {
    PellamOptions o;
    std::string detail;
    const int parsed = parsePellamOptions(argc, argv, o, detail, console);
    // -h and -v have already printed to the console and count as success.
    if (parsed == kPellamUsage || parsed == kPellamVersion) return 0;
    // Every other nonzero result of parsing is negative, and detail names the option.
    if (parsed < 0) return fail(err, parsed, pellamErrorMessage(parsed, detail));

    // The name's length was checked during parsing; its characters are checked only here.
    if (o.haveTapeName && !isTapeName(o.tapeName))
        return fail(err, kPellamBadName, formatText(kTextNameCharacters, o.tapeName.c_str()));

    const std::string outputName = o.outputName.empty() ? o.inputName + ".ptp" : o.outputName;
    // writeFile is told whether the name was derived or given, together with the append flag.
    const OutputNaming naming = o.outputName.empty() ? OutputNaming::kMade : OutputNaming::kGiven;
    // When the tape goes to standard output, reports go to err so they don't mix into the tape
    // bytes.
    std::ostream& out = NamesStandardOutput(outputName) ? err : console;
    const std::string& in = o.inputName;
    std::vector<uint8_t> data;
    std::vector<uint8_t> output;
    if (o.basic) {
        // A BASIC text may be 5 to 65535 bytes. kPellamInputLength gets the BASIC text here,
        // because pellamErrorMessage only knows the binary one.
        if (const int rc = readInput(in, kPellamMinText, kPellamMaxText, data); rc != 0)
            return fail(err, rc,
                        rc == kPellamInputLength ? formatText(kTextBasicLength, in.c_str()) : pellamErrorMessage(rc, in));
        std::vector<uint8_t> program;
        // The bytes are viewed as characters unchanged, so non-ASCII bytes reach the tokeniser as
        // they are.
        if (!importBasic(basicTextLines(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())),
                         program, out)) {
            out << std::flush;   // the line report stands before the message
            return fail(err, kPellamInputLength, formatText(kTextProgramLength, in.c_str()));
        }
        // Start and type are fixed for BASIC, and an absent -n (-1) becomes 0 through std::max.
        constructCode(output, kBasicProgramStart, pellamTapeName(o, outputName), program.data(), program.size(),
                      kBasicProgramType, static_cast<uint8_t>(std::max(o.number, 0)));
    } else {
        // A binary, whether headless or not, may be 1 to kPellamMaxData bytes.
        if (const int rc = readInput(in, 1, kPellamMaxData, data); rc != 0)
            return fail(err, rc, pellamErrorMessage(rc, in));
        // A headless record takes only the data; parsing has already refused -a, -n and -t with
        // -hless. Otherwise, absent options fall back to address 0, type kBinaryType and number 0.
        if (o.headless)
            AppendPtpRecord(output, data.data(), data.size());
        else
            constructCode(output, static_cast<uint16_t>(std::max(o.start, 0)), pellamTapeName(o, outputName),
                          data.data(), data.size(), static_cast<uint8_t>(o.type >= 0 ? o.type : kBinaryType),
                          static_cast<uint8_t>(std::max(o.number, 0)));
    }

    // Printed before the write, so it appears even when the write then fails.
    out << formatText("Writing to the output file '%s'\n", outputName.c_str());
    // writeFile fills refusal when it refuses a tape that would not read back, and
    // tapeRefusalMessage turns it into text.
    TapeRefusal refusal;
    const FileStatus status =
        writeFile(outputName, output.data(), output.size(), o.append, naming, OutputKind::kPtpTape, &refusal);
    // kNotReadBack gets the refusal's own explanation; every other failure gets the message of its
    // mapped code with the output name.
    if (const int rc = fileErrorCode(status, kOutputCodes); rc != 0)
        return fail(err, rc,
                    status == FileStatus::kNotReadBack ? tapeRefusalMessage(outputName, refusal)
                                                       : pellamErrorMessage(rc, outputName));
    return 0;
}

}  // namespace zv::tapetools
