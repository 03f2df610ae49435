/*
 * Builds PTP tape output for a block of data using the tape-record helpers: a header record, then
 * a body record holding the data and their 8-bit sum, both appended to out.
 */
#include "ptp_code.h"

#include "tape_record.h"

namespace zv::tapetools {

uint8_t calculateChecksum(const uint8_t* data, size_t n) { return ByteSum(data, n); }

int constructCode(std::vector<uint8_t>& out, uint16_t start, std::string_view name,
                  const uint8_t* data, size_t length, uint8_t type, uint8_t number) {
    // Checked before anything is appended, so a refusal leaves out unchanged.
    if (length == 0 || length > kPtpMaxBodyLength) return kTapeBlockTooLong;

    // The header stores the length minus one; 3 data bytes give 2.
    AppendHeaderRecord(out, MakePtpHeader(number, type, start, static_cast<uint16_t>(length - 1), name));
    std::vector<uint8_t> body(data, data + length);
    // With the sum appended, the body's count is length + 1, at most FFFFh.
    body.push_back(ByteSum(data, length));
    AppendPtpRecord(out, body.data(), body.size());
    return 0;
}

}  // namespace zv::tapetools
