#include "ptp_code.h"

namespace zv::tapetools {

namespace {

constexpr int kPreambleRun = 16;
constexpr int kHeaderRecordLength = 63;
constexpr int kNameLength = 8;

void putWord(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

uint8_t calculateChecksum(const uint8_t* data, size_t n) {
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i) sum += data[i];
    return static_cast<uint8_t>(sum);
}

int constructCode(std::vector<uint8_t>& out, uint16_t start, std::string_view name,
                  const uint8_t* data, size_t length, uint8_t type) {
    if (length == 0 || length > kPtpMaxBodyLength) return kTapeBlockTooLong;

    putWord(out, kHeaderRecordLength);
    out.insert(out.end(), kPreambleRun, 0xFF);
    out.insert(out.end(), kPreambleRun, 0x00);
    out.insert(out.end(), kPreambleRun, 0x55);
    const size_t header = out.size();
    out.push_back(0);  // file number
    out.push_back(type);
    putWord(out, start);
    putWord(out, static_cast<unsigned>(length - 1));
    for (int i = 0; i < kNameLength; ++i)
        out.push_back(i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : ' ');
    out.push_back(calculateChecksum(out.data() + header, 14));

    putWord(out, static_cast<unsigned>(length + 1));
    out.insert(out.end(), data, data + length);
    out.push_back(calculateChecksum(data, length));
    return 0;
}

}  // namespace zv::tapetools
