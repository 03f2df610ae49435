/*
 * Runs the Brusk packer from arguments to output file. parseOptions checks the arguments and fills
 * in defaults. runBrusk then reads the input into a zero-filled buffer, packs it in every mode the
 * mask allows, and keeps the mode whose total is smallest, counting the packed stream plus any
 * unpack routine. When no mode beats the source, it may grow the source by zeros and try again, or
 * store it unpacked under -force. The result is wrapped in a TAP or PTP tape or written bare, and
 * each failure leaves as a negative code whose message comes from errorMessage.
 */
#include "brusk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <vector>

#include "common/output_files.h"
#include "packer.h"
#include "parse_number.h"
#include "ptp_code.h"
#include "tap_output.h"
#include "tape_record.h"
#include "tool_files.h"
#include "tool_text.h"
#include "unpack_routines.h"

namespace zv::tapetools {

namespace {

constexpr const char* kName = "Brusk";
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 4;

constexpr size_t kWorkBufferLength = 81920;
constexpr size_t kPtpNameLength = 8;
constexpr int kZ80DefaultStart = 32768;
constexpr int kZ80DefaultRoutine = 23456;
constexpr int k8080DefaultStart = 0;
constexpr int k8080DefaultRoutine = 32512;
constexpr int kDefaultStack = 49152;
constexpr int kDefaultClear = 24575;
constexpr int kDefaultUsr = 32768;
constexpr int kTapDefaultStart = 0x8000;

std::string banner() { return toolBanner(kName, kVersionMajor, kVersionMinor); }

// Waits for Enter between usage pages; a closed standard input ends the wait at once.
void pressEnter(std::ostream& out, std::istream& in) {
    out << "\nPress ENTER ..." << std::flush;
    std::string line;
    if (in.good()) std::getline(in, line);
}

// Prints three pages: the common options, then the PTP and TAP options, then the numeric formats.
// It pauses for Enter after each of the first two pages.
void usage(std::ostream& out, std::istream& in) {
    out << banner() << formatText("Usage: %s [options] infile.ext\n", kName);
    out << "\nCommon options:\n"
           "  -o outfile.ext  output file name\n"
           "  -append\t  append at the end of the output file\n"
           "  -m 1234\t  pack only with given modes [all modes are trying]\n"
           "  -z80\t\t  insert Z80 unpack routine\n"
           "  -i8080\t  insert i8080 unpack routine\n"
           "  -a address\t  start address of binary file [32768 (z80) / 0 (i8080)]\n"
           "  -ra address\t  unpack routine address [23456 (z80) / 32512 (i8080)]\n"
           "  -ja address\t  jump address after unpack [ret]\n"
           "  -ei\t\t  expand input data by zeros on ineffective packing (modes 12)\n"
           "  -ez\t\t  expand input data by zeros before packing\n"
        << formatText("  -em size\t  expand input data max up to size bytes [%d]\n", kMaxSourceLength)
        << "  -force\t  store original data if packing was ineffective\n"
           "  -vb\t\t  verbose\n"
           "  -h\t\t  usage information\n"
           "  -v\t\t  version info\n";
    pressEnter(out, in);
    out << "\nOptions for PTP file / PMD 85:\n"
           "  -ptp\t\t  create PTP file\n"
           "  -n name\t  name of the tape block (max. 8 characters)\n"
           "  -p\t\t  insert AllRAM Prolog before unpack routine\n"
           "  -sp address\t  address of the SP register in AllRAM Prolog [49152]\n"
           "  -vram\t\t  locate unpack routine to the VideoRAM\n"
           "\nOptions for TAP file (ZX Spectrum):\n"
           "  -tap\t\t  create TAP file\n"
           "  -n name\t  name of the tape block (max. 10 characters)\n"
           "  -b\t\t  include BASIC loader\n"
           "  -c address\t  CLEAR address in BASIC loader [24575]\n"
           "  -r address\t  address where to start bin. file for BASIC loader [32768]\n"
           "  -cb color\t  border color set by BASIC loader [0]\n"
           "  -cp color\t  paper color set by BASIC loader [0]\n"
           "  -ci color\t  ink color set by BASIC loader [7]\n"
           "  -d80\t\t  BASIC loader in D80 syntax (LOAD *)\n"
           "  -hp\t\t  include POKE command for disabling tape headers\n";
    pressEnter(out, in);
    out << kNumericParametersHelp << "\n";
}

// Runs before parseOptions fills in any default, so a clear or run address of 0 or more here means
// -c or -r was typed. Such loader settings, like -b, -hp and -d80, need -tap. TAP excludes PTP and
// the 8080 routine, and the two routines exclude each other. VRAM and prolog need the 8080 routine
// without Z80 or TAP, and PTP refuses Z80 and loader settings. For example, -ptp -i8080 -r 0 is
// refused because -r is a loader setting.
bool combinationAllowed(const PackerOptions& o) {
    const bool loaderOption = o.basicLoader || o.headerPoke || o.d80 || o.runAddress >= 0 || o.clearAddress >= 0;
    if (o.tap && (o.ptp || o.i8080)) return false;
    if (o.z80 && o.i8080) return false;
    if ((o.vram || o.prolog) && (!o.i8080 || o.z80 || o.tap)) return false;
    if (o.ptp && (o.z80 || loaderOption)) return false;
    if (loaderOption && !o.tap) return false;
    return true;
}

// Appended zeros round the length up to a multiple of 32, and by 16 more when that adds fewer
// than 5 bytes; never beyond the limit.
int expandedLength(int length, int limit) {
    // Example: 1000 rounds to 1024, adding 24, which is kept. 1020 rounds to 1024, adding only 4,
    // so it becomes 1040. 1024 adds nothing, so it also becomes 1040, and a limit of 1030 cuts
    // that to 1030. When the length is under both caps the result is always larger, which is what
    // ends runBrusk's retry loop.
    int n = (length + 31) / 32 * 32;
    if (n - length < 5) n += 16;
    return std::min({n, limit, kMaxSourceLength});
}

// A file over the maximum has no length Brusk can take.
constexpr FileErrorCodes kInputCodes{kErrOpenInput, kErrAccessInput, kErrInputLength, kErrInputLength, kErrReadInput};
constexpr FileErrorCodes kOutputCodes{kErrOpenOutput,  kErrAccessOutput, kErrWriteOutput,    kErrWriteOutput,
                                      kErrWriteOutput, kErrTapeTooLarge, kErrTapeNotReadBack};

// Returns what printToolError gives back, and callers negate it, so code -5 ends as exit status 5,
// as the tests expect.
int printError(std::ostream& err, int code, const std::string& detail) {
    return printToolError(err, code, errorMessage(code, detail));
}

// One mode's outcome: packed is the stream length, and total adds the routine block to it. A total
// of -1 marks a mode that could not pack.
struct ModeResult {
    int packed = -1;
    int dataCount = 0;
    int overheadCount = 0;
    int total = -1;
};

}  // namespace

// Maps each BruskError to its text, filling in detail where the format takes it. A code not listed
// prints as "Error n!".
std::string errorMessage(int code, const std::string& d) {
    const char* s = d.c_str();
    switch (code) {
        case kErrOutOfMemory: return "Out of memory!";
        case kErrBadCombination: return "Bad combination of options!";
        case kErrBadMode: return formatText(kTextBadMode, s);
        case kErrOpenInput: return formatText(kTextOpenInput, s);
        case kErrAccessInput: return formatText(kTextAccessInput, s);
        case kErrInputLength: return formatText(kTextNoInputLength, s);
        case kErrReadInput: return formatText(kTextReadInput, s);
        case kErrOpenOutput: return formatText(kTextOpenOutput, s);
        case kErrAccessOutput: return formatText(kTextAccessOutput, s);
        case kErrWriteOutput: return formatText(kTextWriteOutput, s);
        case kErrBadColour: return formatText("After '%s' must follow color in range 0 to 7!", s);
        case kErrBadAddress: return formatText(kTextBadAddress, s);
        case kErrVramAddress:
            // parseOptions stores the routine address in decimal, so atoi turns it back into a
            // number to print in hex. For example, 0xC071 arrives as "49265" and prints as 0xC071.
            return formatText("Bad address of the unpack routine on PMD 85: 0x%04X\n", static_cast<unsigned>(std::atoi(s))) +
                   "Address of the VRAM located unpack routine must satisfy following condition:\n"
                   "  addr >= 0xC030 AND addr <= 0xFDF0 AND (addr & 0xC03F) = 0xC030";
        case kErrIneffective: return kTextIneffective;
        case kErrNoInput: return formatText(kTextNoInput, kName);
        case kErrSecondInput: return kTextSecondInput;
        case kErrSecondOutput: return kTextSecondOutput;
        case kErrBadExpandSize:
            return formatText("After '%s' must follow max size of the file after expanding! (max %d)", s, kMaxSourceLength);
        case kErrBadTapeName: return formatText("Bad tape block name '%s'!", s);
        case kErrTooLongForTape:
            return formatText("Length %s does not fit in a tape block!", s);
        case kErrTapeTooLarge: return formatText(kTextTapeTooLarge, s, static_cast<long long>(kLargestPtpTape));
        default: return formatText("Error %d!", code);
    }
}

// Reads from argv[0], since the program name is not passed. An option that takes a value looks at
// the next argument and consumes it only when it parses. Any argument that is not an option, even
// one starting with '-', becomes the input name.
int parseOptions(int argc, const char* const* argv, PackerOptions& o, std::string& detail,
                 std::ostream& out, std::istream& in) {
    bool haveOutput = false;
    bool haveInput = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const char* value = (i + 1 < argc) ? argv[i + 1] : nullptr;
        // Sets detail to the option name, so a bad or missing value reports the option, as in
        // "After '-ra' must follow address". ++i skips the value only after it parses.
        auto address = [&](int& field) {
            detail = a;
            if (!parseNumberInRange(value, 0, 65535, field)) return false;
            ++i;
            return true;
        };
        auto colour = [&](int& field) {
            detail = a;
            if (!parseNumberInRange(value, 0, 7, field)) return false;
            ++i;
            return true;
        };
        // -h and -v return before the remaining arguments are read, so -v x.bin succeeds without
        // x.bin being looked at.
        if (a == "-h") {
            usage(out, in);
            return kErrUsage;
        } else if (a == "-v") {
            out << banner();
            return kErrVersion;
        } else if (a == "-vb") {
            o.verbose = true;
        } else if (a == "-append") {
            o.append = true;
        } else if (a == "-o") {
            // A missing value and a second -o both report kErrSecondOutput.
            if (!value || haveOutput) return kErrSecondOutput;
            o.outputName = value;
            haveOutput = true;
            ++i;
        } else if (a == "-m") {
            // The detail is the value itself, and it is empty when -m ends the arguments, so the
            // message then shows ''.
            detail = value ? value : "";
            if (!parseModeMask(value, o.modeMask)) return kErrBadMode;
            ++i;
        } else if (a == "-z80") {
            o.z80 = true;
        } else if (a == "-i8080") {
            o.i8080 = true;
        } else if (a == "-a") {
            if (!address(o.startAddress)) return kErrBadAddress;
        } else if (a == "-ra") {
            if (!address(o.routineAddress)) return kErrBadAddress;
        } else if (a == "-ja") {
            if (!address(o.jumpAddress)) return kErrBadAddress;
        } else if (a == "-sp") {
            if (!address(o.stackAddress)) return kErrBadAddress;
        } else if (a == "-c") {
            if (!address(o.clearAddress)) return kErrBadAddress;
        } else if (a == "-r") {
            if (!address(o.runAddress)) return kErrBadAddress;
        } else if (a == "-ei") {
            o.expandIneffective = true;
        } else if (a == "-ez") {
            o.expandAtOnce = true;
        } else if (a == "-em") {
            detail = a;
            if (!parseNumberInRange(value, 1, kMaxSourceLength, o.expandMax)) return kErrBadExpandSize;
            ++i;
        } else if (a == "-force") {
            o.force = true;
        } else if (a == "-ptp") {
            o.ptp = true;
        } else if (a == "-n") {
            // Every -n is held to kTapNameLength here. The tighter PTP length and character check
            // waits until -ptp is known, since options may come in any order.
            o.tapeName = value ? value : "";
            if (value) ++i;
            if (o.tapeName.size() > kTapNameLength) {
                detail = o.tapeName;
                return kErrBadTapeName;
            }
        } else if (a == "-p") {
            o.prolog = true;
        } else if (a == "-vram") {
            o.vram = true;
        } else if (a == "-tap") {
            o.tap = true;
        } else if (a == "-b") {
            o.basicLoader = true;
        } else if (a == "-cb") {
            if (!colour(o.border)) return kErrBadColour;
        } else if (a == "-cp") {
            if (!colour(o.paper)) return kErrBadColour;
        } else if (a == "-ci") {
            if (!colour(o.ink)) return kErrBadColour;
        } else if (a == "-d80") {
            o.d80 = true;
        } else if (a == "-hp") {
            o.headerPoke = true;
        } else {
            if (haveInput) return kErrSecondInput;
            o.inputName = a;
            haveInput = true;
        }
    }
    detail.clear();
    // These checks run only after every argument has been seen, so the order of options does not
    // matter.
    if (!haveInput) return kErrNoInput;
    if (!combinationAllowed(o)) return kErrBadCombination;
    if (o.ptp && (o.tapeName.size() > kPtpNameLength || !isTapeName(o.tapeName))) {
        detail = o.tapeName;
        return kErrBadTapeName;
    }
    // Defaults are filled only after combinationAllowed, which relies on -1 meaning "not given".
    // Without -z80 or -i8080, the start and routine addresses stay -1.
    if (o.z80) {
        if (o.startAddress < 0) o.startAddress = kZ80DefaultStart;
        if (o.routineAddress < 0) o.routineAddress = kZ80DefaultRoutine;
    } else if (o.i8080) {
        if (o.startAddress < 0) o.startAddress = k8080DefaultStart;
        if (o.routineAddress < 0) o.routineAddress = k8080DefaultRoutine;
        if (o.stackAddress < 0) o.stackAddress = kDefaultStack;
    }
    if (o.tap) {
        if (o.clearAddress < 0) o.clearAddress = kDefaultClear;
        if (o.runAddress < 0) o.runAddress = kDefaultUsr;
    }
    // Checked after defaulting, so with -vram the default 8080 routine address 32512 (0x7F00)
    // fails unless -ra names a VRAM address.
    if (o.i8080 && o.vram && !isVramRoutineAddress(static_cast<unsigned>(o.routineAddress))) {
        detail = std::to_string(o.routineAddress);
        return kErrVramAddress;
    }
    return 0;
}

int runBrusk(int argc, const char* const* argv, std::ostream& console, std::ostream& err, std::istream& in) {
    PackerOptions o;
    std::string detail;
    const int parsed = parseOptions(argc, argv, o, detail, console, in);
    // Printing usage or the version is not a failure, so both exit with status 0.
    if (parsed == kErrUsage || parsed == kErrVersion) return 0;
    if (parsed < 0) return -printError(err, parsed, detail);
    // .tap wins over .ptp, and with neither the bare stream gets .pck. naming tells writeFile
    // whether the name was typed or made from the input.
    const std::string outputName =
        o.outputName.empty() ? defaultOutputName(o.inputName, o.tap ? ".tap" : (o.ptp ? ".ptp" : ".pck")) : o.outputName;
    const OutputNaming naming = o.outputName.empty() ? OutputNaming::kMade : OutputNaming::kGiven;
    // When the output file is standard output, reports move to err so that the written bytes are
    // the file alone.
    std::ostream& out = NamesStandardOutput(outputName) ? err : console;

    // Without a routine the lengths stay zero, so a mode's total equals its packed length.
    RoutineLengths lengths{};
    const bool withRoutine = o.z80 || o.i8080;
    if (o.z80) lengths = getZ80RoutinesLength();
    if (o.i8080) lengths = getRoutinesLength(o.vram, o.prolog);

    std::vector<uint8_t> source, work;
    try {
        // Both buffers are zero-filled and larger than kMaxSourceLength. Bytes past the input are
        // therefore already zero, so expanding by zeros only has to raise s.
        source.assign(kWorkBufferLength, 0);
        work.assign(kWorkBufferLength, 0);
    } catch (const std::bad_alloc&) {
        return -printError(err, kErrOutOfMemory, "");
    }

    if (o.verbose) out << formatText("Reading input file '%s'\n", o.inputName.c_str());
    size_t inputLength = 0;
    // At most kMaxSourceLength bytes are taken, and a longer file maps to kErrInputLength.
    if (const int rc = fileErrorCode(readFile(o.inputName, source.data(), kMaxSourceLength, inputLength), kInputCodes);
        rc != 0)
        return -printError(err, rc, o.inputName);
    int s = static_cast<int>(inputLength);
    if (o.verbose) out << formatText("Source data length: %d bytes\n", s);

    // -ez expands once, before any packing, and only while the length is below the -em limit.
    if (o.expandAtOnce && s < o.expandMax) {
        s = expandedLength(s, o.expandMax);
        if (o.verbose) out << formatText("Source data length after expanding by zeros: %d bytes\n", s);
    }

    ModeResult results[4];
    int best = 0;
    // Each pass packs every mode in the mask. When none beats the current length and -ei allows
    // it, the source grows by zeros and all modes run again.
    for (;;) {
        // Starting at s means a mode must come out strictly shorter than the source, routine
        // included, to be chosen. The strict < lets the lower mode win a tie.
        int smallest = s;
        best = 0;
        for (int mode = 1; mode <= 4; ++mode) {
            const int bit = 1 << (mode - 1);
            if (!(o.modeMask & bit)) continue;
            ModeResult& r = results[mode - 1];
            // pack works in work and leaves its stream there, so each mode starts from a fresh
            // copy of s source bytes.
            std::memcpy(work.data(), source.data(), static_cast<size_t>(s));
            r.packed = pack(work.data(), s, bit, &r.dataCount, &r.overheadCount);
            if (o.verbose) out << formatText("Packing in mode: %d\n", mode);
            if (r.packed < 0) {
                r.total = -1;
                if (o.verbose) out << "  Packing ineffective!\n\n";
                continue;
            }
            const int block = lengths.mover[mode - 1] + lengths.routine[mode - 1];
            r.total = r.packed + (withRoutine ? block : 0);
            if (o.verbose) {
                out << formatText("  Packed data length: %d bytes", r.packed)
                    << formatText("  Data: %d  Overhead: %d\n", r.dataCount, r.overheadCount);
                if (withRoutine) {
                    out << formatText("  Unpack routine length: %d bytes, with mover: %d bytes",
                                  lengths.routine[mode - 1], block);
                    if (o.vram) out << formatText(" (%d VRAM blocks)", vramPieceCount(lengths.routine[mode - 1]));
                    out << "\n";
                }
                out << formatText("  Total length: %d bytes", r.total)
                    << formatText(" (%.2f%%)\n", r.total * 100.0 / s);
            }
            // Prints an empty line for each mode that packed, verbose or not. A failed mode
            // already continued above and prints none.
            out << "\n";
            if (r.total > 0 && r.total < smallest) {
                smallest = r.total;
                best = mode;
            }
        }
        // Stops when a mode won, when -ei is off, when neither mode 1 nor mode 2 (bits 0 and 1) is
        // in the mask, or when the -em limit is reached. Example: 100 bytes of noise fail in mode
        // 1, then with -ei they grow to 128 and pack.
        if (best != 0 || !o.expandIneffective || !(o.modeMask & 3) || s >= o.expandMax) break;
        s = expandedLength(s, o.expandMax);
        if (o.verbose) out << formatText("Source data length expanded by zeros after ineffective packing to %d bytes\n\n", s);
    }

    // The data to store: the packed stream of the chosen mode, or the source as it is.
    const uint8_t* data = source.data();
    int dataLength = s;
    bool storeRoutine = false;
    // Without -force the run ends with status 16. With -force the source is stored unchanged and
    // no routine is added, even with -z80 or -i8080.
    if (best == 0) {
        printError(err, kErrIneffective, "");
        if (!o.force) return -kErrIneffective;
        out << "Source data cannot be packed and will be stored as is!\n";
    } else {
        ModeResult& r = results[best - 1];
        // work holds the stream of the last mode tried, not necessarily the winner, so the winner
        // is packed again to leave its stream in work.
        std::memcpy(work.data(), source.data(), static_cast<size_t>(s));
        r.packed = pack(work.data(), s, 1 << (best - 1), &r.dataCount, &r.overheadCount);
        out << formatText("Packed in mode: %d\n", best) << formatText("Original length: %d bytes\n", s);
        if (o.verbose)
            out << formatText("  Packed data length: %d bytes", r.packed)
                << formatText("  Data: %d  Overhead: %d\n", r.dataCount, r.overheadCount);
        // r.total includes the routine block, so the percentage covers the whole output; for
        // example, 188 of 1000 bytes prints 18.80%.
        out << formatText("New length: %d bytes (%.2f%%)\n\n", r.total, r.total * 100.0 / s);
        data = work.data();
        dataLength = r.packed;
        storeRoutine = withRoutine;
    }

    // Routine block (when there is one) followed by the data.
    std::vector<uint8_t> code;
    if (storeRoutine) {
        RoutineSetup setup;
        setup.mode = best;
        setup.vram = o.vram;
        setup.prolog = o.prolog;
        // Only the 8080 path defaults stackAddress in parseOptions, so a Z80 run falls back to
        // kDefaultStack here.
        setup.stackAddress = static_cast<uint16_t>(o.stackAddress < 0 ? kDefaultStack : o.stackAddress);
        setup.start = static_cast<uint16_t>(o.startAddress);
        setup.runAddress = static_cast<uint16_t>(o.routineAddress);
        setup.jumpAddress = o.jumpAddress;
        setup.packedLength = dataLength;
        setup.sourceLength = s;
        // Sized to the largest block first, then cut to the length the preparer returns.
        code.resize(kRoutineBlockMax);
        code.resize(static_cast<size_t>(o.z80 ? prepareZ80Routine(setup, code.data()) : prepareRoutine(setup, code.data())));
    }
    code.insert(code.end(), data, data + dataLength);

    std::vector<uint8_t> output;
    int rc = 0;
    if (o.tap || o.ptp) {
        if (o.verbose) out << formatText("Constructing %s file\n", o.tap ? "TAP" : "PTP");
        // A made name is cut to the format's length: kTapNameLength for TAP, 8 for PTP.
        const std::string tapeName = o.tapeName.empty() ? DefaultTapeName(o.inputName, o.tap ? kTapNameLength : kPtpNameLength)
                                                        : o.tapeName;
        if (o.tap) {
            BasicLoaderSettings loader;
            loader.border = o.border;
            loader.paper = o.paper;
            loader.ink = o.ink;
            loader.clearAddress = o.clearAddress;
            loader.runAddress = o.runAddress;
            loader.headerPoke = o.headerPoke;
            loader.d80 = o.d80;
            if (o.basicLoader) rc = constructTapLoader(output, loader, tapeName);
            // The code block gets s, the unpacked length, while it holds the routine and packed
            // stream; the tests read 12000 back for a 12000-byte input.
            const int start = o.startAddress < 0 ? kTapDefaultStart : o.startAddress;
            if (rc == 0)
                rc = constructTapCode(output, tapeName, static_cast<uint16_t>(start), s, code.data(), code.size());
        } else {
            // PTP code loads at 0 unless -a is given.
            const int start = o.startAddress < 0 ? 0 : o.startAddress;
            rc = constructCode(output, static_cast<uint16_t>(start), tapeName, code.data(), code.size());
        }
    } else {
        // code is moved out here. The error branch below reads code.size() only after a tape
        // build, in which code is left in place.
        output = std::move(code);
    }
    if (rc != 0) {
        // For TAP, a code block that fits is reported by s, the unpacked size, so 65536 zero bytes
        // report 65536 even though they pack to a few bytes. Otherwise the routine-plus-data
        // length is reported.
        const size_t length = (o.tap && code.size() <= kTapMaxDataLength) ? static_cast<size_t>(s) : code.size();
        return -printError(err, rc, std::to_string(length));
    }

    if (o.verbose) out << formatText("Writing to the output file '%s'\n", outputName.c_str());
    TapeRefusal refusal;
    // A PTP output is written as a tape, which writeFile can refuse as too large or as not reading
    // back, filling in refusal.
    const FileStatus status = writeFile(outputName, output.data(), output.size(), o.append, naming,
                                        o.ptp ? OutputKind::kPtpTape : OutputKind::kAnyBytes, &refusal);
    // A tape that does not read back is explained from the refusal details. Other failures use the
    // plain message for the code.
    if (const int wrc = fileErrorCode(status, kOutputCodes); wrc != 0)
        return -printToolError(err, wrc,
                               status == FileStatus::kNotReadBack ? tapeRefusalMessage(outputName, refusal)
                                                                  : errorMessage(wrc, outputName));
    out << "\n";
    return 0;
}

}  // namespace zv::tapetools
