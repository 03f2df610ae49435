/*
 * Writes and reads WAV files entirely in memory. WriteWav builds a 44-byte header (a RIFF
 * preamble, a 16-byte "fmt " chunk, then the "data" chunk) in little-endian order through Put16
 * and Put32, and hands the header and samples to WriteReplacingFile in one call. ReadWav loads the
 * whole file and walks its chunks after the 12-byte RIFF/WAVE preamble. It takes the format from a
 * "fmt " chunk it accepts and the samples from the first "data" chunk that follows one. Unknown
 * chunks, short "fmt " chunks and a "data" chunk met before any format are stepped over.
 */
#include "wav_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "common/output_files.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;

void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The low half goes first, so 0x00010002 becomes the bytes 02 00 01 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Little-endian read of 2 or 4 bytes, built from the highest byte down: bytes 10 27 give 0x2710,
// 10000.
uint32_t Get(const std::vector<uint8_t>& in, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | in[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

bool WriteWav(const std::string& path, const WavAudio& audio)
{
    const StreamFormat& f = audio.format;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after its own field: 4 for "WAVE", 24 for the format chunk
    // with its header, 8 for the data chunk's header, then the samples.
    Put32(out, static_cast<uint32_t>(36 + audio.frames.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, f.type == SampleType::kF32 ? kFormatFloat : kFormatPcm);
    Put16(out, static_cast<unsigned>(f.channels));
    Put32(out, static_cast<uint32_t>(f.rate));
    // Byte rate is rate times bytes per frame: 43200 Hz 8-bit mono gives 43200, 48000 Hz 16-bit
    // stereo gives 192000.
    Put32(out, static_cast<uint32_t>(f.rate * f.BytesPerFrame()));
    Put16(out, static_cast<unsigned>(f.BytesPerFrame()));
    // Bits per sample, which ReadWav maps back: 8 and 16 to PCM, 32 to float.
    Put16(out, static_cast<unsigned>(f.BytesPerSample() * 8));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, static_cast<uint32_t>(audio.frames.size()));
    out.insert(out.end(), audio.frames.begin(), audio.frames.end());
    return WriteReplacingFile(path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
                              {.wait = OutputWait::kForReader});
}

bool ReadWav(const std::string& path, WavAudio& audio)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as no bytes and fails the size check below.
    const std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The RIFF size field itself is never checked; the chunks are bounded by the bytes actually
    // read.
    if (in.size() < 12 || std::memcmp(in.data(), "RIFF", 4) != 0 || std::memcmp(in.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    // Loops while a whole 8-byte chunk header fits.
    for (size_t at = 12; at + 8 <= in.size();) {
        const uint32_t size = Get(in, at + 4, 4);
        const size_t body = at + 8;
        // Compared against what remains, not body + size, so a huge size cannot wrap; a chunk
        // claiming more than the file holds fails the read.
        if (size > in.size() - body)
            return false;
        if (std::memcmp(in.data() + at, "fmt ", 4) == 0 && size >= 16) {
            const unsigned tag = Get(in, body, 2);
            const int channels = static_cast<int>(Get(in, body + 2, 2));
            // Offset 14 follows the tag (2), channels (2), rate (4), byte rate (4) and block align
            // (2); byte rate and block align are not used, the frame size comes from the format.
            const int bits = static_cast<int>(Get(in, body + 14, 2));
            audio.format.rate = static_cast<int>(Get(in, body + 4, 4));
            audio.format.channels = channels;
            if (tag == kFormatPcm && bits == 8)
                audio.format.type = SampleType::kU8;
            else if (tag == kFormatPcm && bits == 16)
                audio.format.type = SampleType::kS16;
            else if (tag == kFormatFloat && bits == 32)
                audio.format.type = SampleType::kF32;
            else
                return false;
            // The format fields are already set when this refuses, so a false return can leave
            // audio partly filled.
            if (channels < 1 || channels > 2 || audio.format.rate <= 0)
                return false;
            haveFormat = true;
        } else if (std::memcmp(in.data() + at, "data", 4) == 0 && haveFormat) {
            // A trailing partial frame is dropped: 10 bytes of 16-bit stereo, 4 bytes a frame,
            // keep 8.
            const size_t whole = size - size % static_cast<uint32_t>(audio.format.BytesPerFrame());
            audio.frames.assign(in.begin() + static_cast<std::ptrdiff_t>(body),
                                in.begin() + static_cast<std::ptrdiff_t>(body + whole));
            return true;
        }
        // Odd-sized chunks carry a pad byte: a 5-byte chunk at 12 puts the next at 12 + 8 + 5 + 1
        // = 26.
        at = body + size + (size & 1);
    }
    // Reached when no "data" chunk follows an accepted format.
    return false;
}
