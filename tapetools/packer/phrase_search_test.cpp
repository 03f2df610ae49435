/*
 * Checks that the indexed phrase search gives the same result as the plain scan for pack and
 * packScreen: the same return value, the same buffer or target bytes, and the same counters. The
 * inputs come from six content generators, in all four modes and over several line ranges.
 */
#include "packer_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packer.h"

namespace zv::tapetools {
namespace {

using Bytes = std::vector<uint8_t>;

// Contents that stress the phrase search in different ways: few symbols (many short
// matches), two symbols without runs of three (every candidate matches three bytes, few reach
// the longest phrase), a block repeated with changing separators (long matches that never
// reach their maximum), text-like words, a slow random walk and mixed runs and phrases.
Bytes content(int kind, size_t n) {
    // The seed depends only on kind, so each kind yields the same bytes on every run.
    std::mt19937 rng(static_cast<unsigned>(kind) + 1);
    Bytes d(n);
    switch (kind) {
        case 0:
            for (auto& b : d) b = static_cast<uint8_t>(rng() % 3);
            break;
        case 1: {
            size_t i = 0;
            uint8_t v = 0;
            while (i < n) {
                // Stretches of one or two equal bytes, alternating between 0 and 1, so that no
                // three equal bytes ever occur in a row.
                for (unsigned j = 1 + rng() % 2; j > 0 && i < n; --j) d[i++] = v;
                v ^= 1;
            }
            break;
        }
        case 2: {
            Bytes block(17);
            for (auto& b : block) b = static_cast<uint8_t>(rng());
            // Period 18: 17 block bytes followed by i / 18 as a separator (i = 17 gives 0, i = 35
            // gives 1), so repeats of the block always break at a separator that changes.
            for (size_t i = 0; i < n; ++i) d[i] = i % 18 == 17 ? static_cast<uint8_t>(i / 18) : block[i % 18];
            break;
        }
        case 3: {
            const char* words[] = {"the ", "and ", "PRINT ", "GOTO ", "10 ", "REM ", "a", "b", "c"};
            size_t i = 0;
            while (i < n)
                for (const char* w = words[rng() % 9]; *w && i < n; ++w) d[i++] = static_cast<uint8_t>(*w);
            break;
        }
        case 4: {
            int v = 128;
            // Each step adds -1, 0 or +1 to v, and the result wraps at 8 bits when stored.
            for (auto& b : d) b = static_cast<uint8_t>(v += static_cast<int>(rng() % 3) - 1);
            break;
        }
        default: {
            size_t i = 0;
            while (i < n) {
                if (rng() % 2) {
                    // Stretches of 3..62 bytes drawn from only four values.
                    for (unsigned j = 3 + rng() % 60; j > 0 && i < n; --j) d[i++] = static_cast<uint8_t>(rng() % 4);
                } else if (i > 100) {
                    // from lies 1..i − 30 bytes back. Because from advances with i, a source
                    // closer than the copy length re-reads bytes this loop has just written.
                    size_t from = i - 1 - rng() % std::min<size_t>(i - 30, 5000);
                    for (unsigned j = 3 + rng() % 25; j > 0 && i < n; --j) d[i++] = d[from++];
                } else {
                    // Single random bytes until 100 bytes exist, since a back-reference needs
                    // enough data before it.
                    d[i++] = static_cast<uint8_t>(rng());
                }
            }
        }
    }
    return d;
}

constexpr int kContentKinds = 6;

TEST(PhraseSearch, IndexGivesThePlainScansStreams) {
    for (int kind = 0; kind < kContentKinds; ++kind) {
        // Runs at both ends, so that neither direction fails before it gains a byte.
        Bytes source(40, 0);
        const Bytes middle = content(kind, 12000);
        source.insert(source.end(), middle.begin(), middle.end());
        source.insert(source.end(), 40, 0);
        for (int mode = 1; mode <= 4; ++mode) {
            Bytes indexed = source, plain = source;
            int dcIndexed = 0, ocIndexed = 0, dcPlain = 0, ocPlain = 0;
            const int n = pack(indexed.data(), static_cast<int>(indexed.size()), 1 << (mode - 1), &dcIndexed,
                               &ocIndexed, PhraseSearch::kIndexed);
            const int m = pack(plain.data(), static_cast<int>(plain.size()), 1 << (mode - 1), &dcPlain, &ocPlain,
                               PhraseSearch::kPlainScan);
            // ASSERT, because streams of different lengths make the buffer comparison meaningless.
            ASSERT_EQ(n, m) << "kind " << kind << " mode " << mode;
            EXPECT_GT(n, 0) << "kind " << kind << " mode " << mode;
            // The buffers are compared only when packing succeeded.
            if (n > 0) {
                EXPECT_EQ(indexed, plain) << "kind " << kind << " mode " << mode;
            }
            EXPECT_EQ(dcIndexed, dcPlain);
            EXPECT_EQ(ocIndexed, ocPlain);
        }
    }
}

TEST(PhraseSearch, IndexGivesThePlainScansScreenStreams) {
    // The whole screen, a middle range, and a single line.
    const std::pair<int, int> ranges[] = {{0, 255}, {37, 200}, {10, 10}};
    for (int kind = 0; kind < kContentKinds; ++kind) {
        const Bytes picture = content(kind, kScreenBytes);
        for (int mode = 1; mode <= 4; ++mode) {
            for (const auto& [first, last] : ranges) {
                // Both targets start zeroed, so all 16384 bytes are compared, including those past
                // the stream.
                Bytes indexed(kScreenBytes, 0), plain(kScreenBytes, 0);
                const int n = packScreen(indexed.data(), picture.data(), first, last, 1 << (mode - 1), PhraseSearch::kIndexed);
                const int m = packScreen(plain.data(), picture.data(), first, last, 1 << (mode - 1), PhraseSearch::kPlainScan);
                ASSERT_EQ(n, m) << "kind " << kind << " mode " << mode << " lines " << first << "-" << last;
                EXPECT_EQ(indexed, plain) << "kind " << kind << " mode " << mode << " lines " << first << "-" << last;
            }
        }
    }
}

}  // namespace
}  // namespace zv::tapetools
