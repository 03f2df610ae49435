#include "packer.h"

#include <algorithm>
#include <cstring>

namespace zv::tapetools {

namespace {

constexpr PackModeParams kModes[4] = {
    {4096, 3, 10, 4, 0x70, 0, 0x0F},
    {2048, 3, 18, 0, 0x0F, 4, 0x70},
    {4096, 3, 10, 4, 0x70, 0, 0x0F},
    {2048, 3, 18, 0, 0x0F, 4, 0x70},
};

constexpr int kLiteralMax = 63;
constexpr int kShortRunMax = 66;
constexpr int kRunMax = 322;
constexpr int kRunMin = 3;

// One packing: positions are indices into the caller's buffer. The backward functions (pb)
// serve modes 1 and 2; each forward function (pf) is the mirror image of its pb twin.
class Packer {
public:
    Packer(uint8_t* data, int length, const PackModeParams& params)
        : d_(data), p_(params), pFirst_(0), pLast_(length - 1) {}

    int packBackward();
    int packForward();

    int dataCount = 0;
    int overheadCount = 0;

private:
    int pbShrink(uint8_t& runByte) const;
    int pfShrink(uint8_t& runByte) const;
    int pbImplod(int& offset) const;
    int pfImplod(int& offset) const;
    int pbFindBetter(uint8_t& runByte, int& offset) const;
    int pfFindBetter(uint8_t& runByte, int& offset) const;
    int choose(int run, int phrase) const;

    uint8_t* d_;
    const PackModeParams& p_;
    int pFirst_;
    int pLast_;
    int pAct_ = 0;
};

int Packer::pbShrink(uint8_t& runByte) const {
    if (pAct_ - pFirst_ < kRunMin - 1) return -1;
    const uint8_t b = d_[pAct_];
    if (d_[pAct_ - 1] != b || d_[pAct_ - 2] != b) return -1;
    int len = kRunMin;
    while (len < kRunMax && pAct_ - len >= pFirst_ && d_[pAct_ - len] == b) ++len;
    runByte = b;
    return len;
}

int Packer::pfShrink(uint8_t& runByte) const {
    if (pLast_ - pAct_ < kRunMin - 1) return -1;
    const uint8_t b = d_[pAct_];
    if (d_[pAct_ + 1] != b || d_[pAct_ + 2] != b) return -1;
    int len = kRunMin;
    while (len < kRunMax && pAct_ + len <= pLast_ && d_[pAct_ + len] == b) ++len;
    runByte = b;
    return len;
}

// Candidates are tried from the nearest to the farthest and an equally long later one
// replaces the earlier, so the farthest phrase of the best length wins, except that the scan
// ends at the first candidate that reaches its full length.
int Packer::pbImplod(int& offset) const {
    const int avail = pAct_ - pFirst_;
    if (avail < p_.phraseMin) return -1;
    const int scan = std::min(avail, p_.dictSize + p_.phraseMax) - 1;
    const uint8_t first = d_[pAct_];
    int best = -1;
    for (int m = pAct_ - 1; m >= pAct_ - scan; --m) {
        if (d_[m] != first) continue;
        const int k = pAct_ - m;
        const int before = m - pFirst_;
        if (before < best || k >= p_.dictSize) break;
        const int maxLen = std::min(p_.phraseMax - 1, before) + 1;
        int len = 1;
        while (len < maxLen && d_[pAct_ - len] == d_[m - len]) ++len;
        if (len >= p_.phraseMin && len >= best) {
            best = len;
            offset = k;
        }
        if (best == maxLen) break;
    }
    return best;
}

int Packer::pfImplod(int& offset) const {
    const int avail = pLast_ - pAct_;
    if (avail < p_.phraseMin) return -1;
    const int scan = std::min(avail, p_.dictSize + p_.phraseMax) - 1;
    const uint8_t first = d_[pAct_];
    int best = -1;
    for (int m = pAct_ + 1; m <= pAct_ + scan; ++m) {
        if (d_[m] != first) continue;
        const int k = m - pAct_;
        const int before = pLast_ - m;
        if (before < best || k >= p_.dictSize) break;
        const int maxLen = std::min(p_.phraseMax - 1, before) + 1;
        int len = 1;
        while (len < maxLen && d_[pAct_ + len] == d_[m + len]) ++len;
        if (len >= p_.phraseMin && len >= best) {
            best = len;
            offset = k;
        }
        if (best == maxLen) break;
    }
    return best;
}

// A run that reaches the longest phrase is taken without a search; otherwise a phrase must be
// strictly longer than the run to win. Returns the item length (-1 for none); the offset
// stays -1 when the item is a run.
int Packer::pbFindBetter(uint8_t& runByte, int& offset) const {
    offset = -1;
    const int r = pbShrink(runByte);
    if (r >= p_.phraseMax) return r;
    int phraseOffset = -1;
    const int p = pbImplod(phraseOffset);
    if (p > r) {
        offset = phraseOffset;
        return p;
    }
    return r >= kRunMin ? r : -1;
}

int Packer::pfFindBetter(uint8_t& runByte, int& offset) const {
    offset = -1;
    const int r = pfShrink(runByte);
    if (r >= p_.phraseMax) return r;
    int phraseOffset = -1;
    const int p = pfImplod(phraseOffset);
    if (p > r) {
        offset = phraseOffset;
        return p;
    }
    return r >= kRunMin ? r : -1;
}

int Packer::packBackward() {
    pAct_ = pLast_;
    int q = pLast_;
    int c = 0;
    // A literal run may only be closed once the packing has gained a byte: the control byte
    // must never land on a source byte not yet read.
    auto closeLiterals = [&]() {
        if (q == pAct_) return false;
        d_[q--] = static_cast<uint8_t>(0x80 | c);
        if (q == pAct_) return false;
        dataCount += c;
        overheadCount += 1;
        c = 0;
        return true;
    };
    while (pAct_ >= pFirst_) {
        uint8_t runByte = 0;
        int offset = -1;
        const int len = pbFindBetter(runByte, offset);
        if (len < 0) {
            d_[q--] = d_[pAct_--];
            if (++c == kLiteralMax && !closeLiterals()) return kPackIneffective;
            continue;
        }
        if (c > 0 && !closeLiterals()) return kPackIneffective;
        pAct_ -= len;
        if (offset >= 0) {
            d_[q--] = static_cast<uint8_t>(offset & 0xFF);
            d_[q--] = phraseFirstByte(p_, len, offset);
            overheadCount += 2;
        } else if (len <= kShortRunMax) {
            d_[q--] = runByte;
            d_[q--] = static_cast<uint8_t>(0xC0 | (len - 3));
            dataCount += 1;
            overheadCount += 1;
        } else {
            d_[q--] = runByte;
            d_[q--] = static_cast<uint8_t>(len - 67);
            d_[q--] = 0x80;
            dataCount += 1;
            overheadCount += 2;
        }
    }
    if (c > 0 && !closeLiterals()) return kPackIneffective;
    const int packed = pLast_ - q;
    std::memmove(d_ + pFirst_, d_ + q + 1, static_cast<size_t>(packed));
    return packed;
}

int Packer::packForward() {
    pAct_ = pFirst_;
    int q = pFirst_;
    int c = 0;
    auto closeLiterals = [&]() {
        if (q == pAct_) return false;
        d_[q++] = static_cast<uint8_t>(0x80 | c);
        if (q == pAct_) return false;
        dataCount += c;
        overheadCount += 1;
        c = 0;
        return true;
    };
    while (pAct_ <= pLast_) {
        uint8_t runByte = 0;
        int offset = -1;
        const int len = pfFindBetter(runByte, offset);
        if (len < 0) {
            d_[q++] = d_[pAct_++];
            if (++c == kLiteralMax && !closeLiterals()) return kPackIneffective;
            continue;
        }
        if (c > 0 && !closeLiterals()) return kPackIneffective;
        pAct_ += len;
        if (offset >= 0) {
            d_[q++] = static_cast<uint8_t>(offset & 0xFF);
            d_[q++] = phraseFirstByte(p_, len, offset);
            overheadCount += 2;
        } else if (len <= kShortRunMax) {
            d_[q++] = runByte;
            d_[q++] = static_cast<uint8_t>(0xC0 | (len - 3));
            dataCount += 1;
            overheadCount += 1;
        } else {
            d_[q++] = runByte;
            d_[q++] = static_cast<uint8_t>(len - 67);
            d_[q++] = 0x80;
            dataCount += 1;
            overheadCount += 2;
        }
    }
    if (c > 0 && !closeLiterals()) return kPackIneffective;
    return q - pFirst_;
}

}  // namespace

int packModeNumber(int modeBit) {
    switch (modeBit) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        case 8: return 4;
        default: return 0;
    }
}

const PackModeParams* packModeParams(int modeBit) {
    const int mode = packModeNumber(modeBit);
    return mode == 0 ? nullptr : &kModes[mode - 1];
}

uint8_t phraseFirstByte(const PackModeParams& p, int length, int offset) {
    return static_cast<uint8_t>((((length - p.phraseMin) << p.phraseShift) & p.phraseMask) |
                                (((offset >> 8) << p.offsetShift) & p.offsetMask));
}

int pack(uint8_t* data, int length, int modeBit, int* dataCount, int* overheadCount) {
    const PackModeParams* params = packModeParams(modeBit);
    if (params == nullptr) return kPackBadMode;
    if (length <= 0) return kPackIneffective;
    Packer packer(data, length, *params);
    const int mode = packModeNumber(modeBit);
    const int result = (mode <= 2) ? packer.packBackward() : packer.packForward();
    if (dataCount) *dataCount = packer.dataCount;
    if (overheadCount) *overheadCount = packer.overheadCount;
    return result;
}

}  // namespace zv::tapetools
