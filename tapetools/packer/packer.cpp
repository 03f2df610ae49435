#include "packer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "packer_search.h"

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
constexpr int kScreenItemMax = kScreenShownBytes;
constexpr int kScreenHidden = kScreenLineBytes - kScreenShownBytes;
constexpr int kNoLinkBelow = -1;
constexpr int kNoLinkAbove = INT_MAX;

int lineOffset(int position) { return position & (kScreenLineBytes - 1); }

// The match index: every position that can start a three-byte key (read in the packing
// direction) is linked to the nearest position before it in the search order whose key hashes
// alike. Walking a chain visits, nearest first, every candidate whose first three bytes equal
// those at the current position, and maybe a few more; the finders still compare every byte,
// and a candidate that matches fewer than three bytes can change neither the choice nor where
// the search stops, so the result is the plain scan's. Backward packing writes its output
// above the current position and searches below it, forward packing the reverse, so the
// chains always lead to bytes that are still the original ones.
class MatchChains {
public:
    // direction -1: keys are (x, x-1, x-2), links lead down; +1: (x, x+1, x+2), links lead up.
    template <class Keyed>
    void build(const uint8_t* d, int first, int last, int direction, Keyed keyed) {
        first_ = first;
        links_.assign(static_cast<size_t>(last - first + 1), direction < 0 ? kNoLinkBelow : kNoLinkAbove);
        std::vector<int> heads(kHeads, direction < 0 ? kNoLinkBelow : kNoLinkAbove);
        auto link = [&](int x) {
            if (!keyed(x)) return;
            const unsigned key = (unsigned{d[x]} << 16) | (unsigned{d[x + direction]} << 8) | d[x + 2 * direction];
            int& head = heads[(key * 0x9E3779B1u) >> (32 - kHeadBits)];
            links_[static_cast<size_t>(x - first_)] = head;
            head = x;
        };
        if (direction < 0)
            for (int x = first; x <= last; ++x) link(x);
        else
            for (int x = last; x >= first; --x) link(x);
    }

    bool built() const { return !links_.empty(); }
    int next(int x) const { return links_[static_cast<size_t>(x - first_)]; }

private:
    static constexpr int kHeadBits = 16;
    static constexpr size_t kHeads = size_t{1} << kHeadBits;
    int first_ = 0;
    std::vector<int> links_;
};

// One packing of Brusk's stream: positions are indices into the caller's buffer. The backward
// functions (pb) serve modes 1 and 2; each forward function (pf) is the mirror image of its pb
// twin.
class Packer {
public:
    Packer(uint8_t* data, int length, const PackModeParams& params, bool backward, PhraseSearch search)
        : d_(data), p_(params), pFirst_(0), pLast_(length - 1) {
        if (search != PhraseSearch::kIndexed) return;
        if (backward)
            chains_.build(d_, pFirst_, pLast_, -1, [this](int x) { return x >= pFirst_ + 2; });
        else
            chains_.build(d_, pFirst_, pLast_, 1, [this](int x) { return x <= pLast_ - 2; });
    }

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
    int nextBelow(int m) const { return chains_.built() ? chains_.next(m) : m - 1; }
    int nextAbove(int m) const { return chains_.built() ? chains_.next(m) : m + 1; }

    uint8_t* d_;
    const PackModeParams& p_;
    int pFirst_;
    int pLast_;
    int pAct_ = 0;
    MatchChains chains_;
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
// ends at the first candidate that reaches its full length. A candidate can only replace the
// best when its first `best` bytes match, so its byte at best - 1 is looked at first.
int Packer::pbImplod(int& offset) const {
    const int avail = pAct_ - pFirst_;
    if (avail < p_.phraseMin) return -1;
    const int lowest = pAct_ - (std::min(avail, p_.dictSize + p_.phraseMax) - 1);
    const uint8_t first = d_[pAct_];
    int best = -1;
    for (int m = nextBelow(pAct_); m >= lowest; m = nextBelow(m)) {
        if (d_[m] != first) continue;
        const int k = pAct_ - m;
        const int before = m - pFirst_;
        if (before < best || k >= p_.dictSize) break;
        const int maxLen = std::min(p_.phraseMax - 1, before) + 1;
        if (best <= maxLen && (best < 2 || d_[pAct_ - best + 1] == d_[m - best + 1])) {
            int len = 1;
            while (len < maxLen && d_[pAct_ - len] == d_[m - len]) ++len;
            if (len >= p_.phraseMin && len >= best) {
                best = len;
                offset = k;
            }
        }
        if (best == maxLen) break;
    }
    return best;
}

int Packer::pfImplod(int& offset) const {
    const int avail = pLast_ - pAct_;
    if (avail < p_.phraseMin) return -1;
    const int highest = pAct_ + (std::min(avail, p_.dictSize + p_.phraseMax) - 1);
    const uint8_t first = d_[pAct_];
    int best = -1;
    for (int m = nextAbove(pAct_); m <= highest; m = nextAbove(m)) {
        if (d_[m] != first) continue;
        const int k = m - pAct_;
        const int before = pLast_ - m;
        if (before < best || k >= p_.dictSize) break;
        const int maxLen = std::min(p_.phraseMax - 1, before) + 1;
        if (best <= maxLen && (best < 2 || d_[pAct_ + best - 1] == d_[m + best - 1])) {
            int len = 1;
            while (len < maxLen && d_[pAct_ + len] == d_[m + len]) ++len;
            if (len >= p_.phraseMin && len >= best) {
                best = len;
                offset = k;
            }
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

// One packing of a screen picture: positions are indices into the 16384-byte picture, which is
// only read. Modes 1 and 2 pack from the last shown byte of the last line down (direction -1)
// and build the stream downwards from the target's end; modes 3 and 4 pack from the first line
// up (direction +1) and build it upwards from byte 2. Each step in the packing direction is
// the mirror image of the other, so one code serves both.
class ScreenPacker {
public:
    ScreenPacker(uint8_t* target, const uint8_t* source, int firstLine, int lastLine, const PackModeParams& params,
                 int direction, PhraseSearch search)
        : t_(target), d_(source), p_(params), dir_(direction),
          pFirst_(firstLine * kScreenLineBytes), pLast_(lastLine * kScreenLineBytes + kScreenShownBytes - 1) {
        if (search != PhraseSearch::kIndexed) return;
        // A key lies within the shown part of one line.
        chains_.build(d_, pFirst_, pLast_, dir_, [this](int x) { return shownAhead(x) >= 2; });
    }

    // 0 on success or kPackIneffective; the stream then stands between outputPosition() and
    // the target's end (direction -1) or between byte 2 and outputPosition() (direction +1).
    int packLines();
    int outputPosition() const { return q_; }

private:
    // The shown bytes that follow x in its line in the packing direction.
    int shownAhead(int x) const {
        const int offset = lineOffset(x);
        return offset >= kScreenShownBytes ? -1 : dir_ < 0 ? offset : kScreenShownBytes - 1 - offset;
    }
    bool inRange(int x) const { return x >= pFirst_ && x <= pLast_; }
    int shrink(uint8_t& runByte) const;
    int implod(int& offset) const;

    // The next candidate in the search direction: the plain scan passes over the hidden bytes
    // and the last shown byte of each line in that direction, which can never start a phrase.
    int nextCandidate(int m) const {
        if (chains_.built()) return chains_.next(m);
        m += dir_;
        if (shownAhead(m) == 0) m += dir_ * (kScreenHidden + 1);
        return m;
    }

    uint8_t* t_;
    const uint8_t* d_;
    const PackModeParams& p_;
    int dir_;
    int pFirst_;
    int pLast_;
    int pAct_ = 0;
    int q_ = 0;
    MatchChains chains_;
};

int ScreenPacker::shrink(uint8_t& runByte) const {
    const int ahead = shownAhead(pAct_);
    if (ahead < kRunMin - 1) return -1;
    const uint8_t b = d_[pAct_];
    if (d_[pAct_ + dir_] != b || d_[pAct_ + 2 * dir_] != b) return -1;
    int len = kRunMin;
    while (len < kScreenItemMax && len <= ahead && d_[pAct_ + dir_ * len] == b) ++len;
    runByte = b;
    return len;
}

// Lines are searched from the nearest to the farthest; within a line the candidates come from
// the nearest, and a later candidate or line must be strictly longer to replace the one found
// first, so ties go to the nearest. A line is given up as soon as none of its remaining
// candidates can be longer than its best, and the search ends when a phrase is as long as one
// can be here or the candidates are out of the dictionary's reach.
int ScreenPacker::implod(int& offset) const {
    const int a = shownAhead(pAct_);
    if (a < p_.phraseMin || !inRange(pAct_ + 2 * dir_)) return -1;
    const uint8_t first = d_[pAct_];
    const int longest = std::min(p_.phraseMax - 1, a) + 1;
    int best = -1;
    int line = -1;
    int lineBest = -1;
    int lineBestOffset = -1;
    bool lineEnded = false;
    bool outOfReach = false;
    // Called after each line; true when the search is over.
    auto closeLine = [&]() {
        if (lineBest > best) {
            best = lineBest;
            offset = lineBestOffset;
            if (best == longest) return true;
        }
        return outOfReach;
    };
    for (int c = nextCandidate(pAct_); inRange(c); c = nextCandidate(c)) {
        if (c / kScreenLineBytes != line) {
            if (line >= 0 && closeLine()) return best;
            line = c / kScreenLineBytes;
            lineBest = -1;
            lineEnded = false;
        }
        if (lineEnded || d_[c] != first) continue;
        const int b = shownAhead(c);
        const int k = (c - pAct_) * dir_;
        if (b <= lineBest || b < p_.phraseMin || k >= p_.dictSize) {
            lineEnded = true;
            outOfReach = k >= p_.dictSize;
            continue;
        }
        const int maxLen = std::min({p_.phraseMax - 1, a, b}) + 1;
        if (lineBest < maxLen && (lineBest < 1 || d_[pAct_ + dir_ * lineBest] == d_[c + dir_ * lineBest])) {
            int len = 1;
            while (len < maxLen && d_[pAct_ + dir_ * len] == d_[c + dir_ * len]) ++len;
            if (len > lineBest && len >= p_.phraseMin) {
                lineBest = len;
                lineBestOffset = k;
            }
        }
        if (lineBest == maxLen) lineEnded = true;
    }
    if (line >= 0) closeLine();
    return best;
}

int ScreenPacker::packLines() {
    const int end = dir_ < 0 ? 2 : kScreenBytes - 1;
    q_ = dir_ < 0 ? kScreenBytes - 1 : 2;
    pAct_ = dir_ < 0 ? pLast_ : pFirst_;
    int c = 0;
    auto put = [&](uint8_t b) {
        if ((q_ - end) * dir_ > 0) return false;
        t_[q_] = b;
        q_ += dir_;
        return true;
    };
    auto closeLiterals = [&]() {
        if (c == 0) return true;
        const bool ok = put(static_cast<uint8_t>(0x80 | c));
        c = 0;
        return ok;
    };
    while (inRange(pAct_)) {
        // A run that reaches the longest phrase is taken without a search; otherwise a phrase
        // must be strictly longer than the run.
        uint8_t runByte = 0;
        const int r = shrink(runByte);
        int offset = -1;
        const int p = r >= p_.phraseMax ? -1 : implod(offset);
        const int len = p > r ? p : (r >= kRunMin ? r : -1);
        if (len < 0) {
            if (!put(d_[pAct_])) return kPackIneffective;
            pAct_ += dir_;
            if (++c == kScreenShownBytes && !closeLiterals()) return kPackIneffective;
        } else {
            if (!closeLiterals()) return kPackIneffective;
            pAct_ += dir_ * len;
            const bool ok = p > r ? put(static_cast<uint8_t>(offset & 0xFF)) && put(phraseFirstByte(p_, len, offset))
                                  : put(runByte) && put(static_cast<uint8_t>(0xC0 | (len - 3)));
            if (!ok) return kPackIneffective;
        }
        // Left the shown part of the line: go on with the next line in the packing direction;
        // no literal run spans two lines.
        if (lineOffset(pAct_) >= kScreenShownBytes) {
            pAct_ += dir_ * kScreenHidden;
            if (!closeLiterals()) return kPackIneffective;
        }
    }
    return closeLiterals() ? 0 : kPackIneffective;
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

int pack(uint8_t* data, int length, int modeBit, int* dataCount, int* overheadCount, PhraseSearch search) {
    const PackModeParams* params = packModeParams(modeBit);
    if (params == nullptr) return kPackBadMode;
    if (length <= 0) return kPackIneffective;
    const bool backward = packModeNumber(modeBit) <= 2;
    Packer packer(data, length, *params, backward, search);
    const int result = backward ? packer.packBackward() : packer.packForward();
    if (dataCount) *dataCount = packer.dataCount;
    if (overheadCount) *overheadCount = packer.overheadCount;
    return result;
}

int pack(uint8_t* data, int length, int modeBit, int* dataCount, int* overheadCount) {
    return pack(data, length, modeBit, dataCount, overheadCount, PhraseSearch::kIndexed);
}

int packScreen(uint8_t* target, const uint8_t* source, int firstLine, int lastLine, int modeBit,
               PhraseSearch search) {
    const PackModeParams* params = packModeParams(modeBit);
    if (params == nullptr) return kPackScreenBadMode;
    const bool backward = packModeNumber(modeBit) <= 2;
    ScreenPacker packer(target, source, firstLine, lastLine, *params, backward ? -1 : 1, search);
    if (packer.packLines() != 0) return kPackIneffective;
    int length = 0;
    if (backward) {
        length = kScreenBytes - 1 - packer.outputPosition();
        std::memmove(target + 2, target + packer.outputPosition() + 1, static_cast<size_t>(length));
    } else {
        length = packer.outputPosition() - 2;
    }
    target[0] = static_cast<uint8_t>(length & 0xFF);
    target[1] = static_cast<uint8_t>(length >> 8);
    return length + 2;
}

int packScreen(uint8_t* target, const uint8_t* source, int firstLine, int lastLine, int modeBit) {
    return packScreen(target, source, firstLine, lastLine, modeBit, PhraseSearch::kIndexed);
}

}  // namespace zv::tapetools
