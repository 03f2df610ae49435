/*
 * Tests the page packer on a table of pages with their expected stored forms, on random pages of
 * few byte values, and on damaged or misfitting stored data. Pack and Unpack hand each call
 * buffers of exactly its size, and every packed page must unpack to the original.
 */
#include "common/rle.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Buffers of exactly the given size on the heap, so that any access past them is caught.
std::unique_ptr<uint8_t[]> ExactCopy(const Bytes& b) {
    auto p = std::make_unique<uint8_t[]>(b.size());
    std::copy(b.begin(), b.end(), p.get());
    return p;
}

Bytes Pack(const Bytes& page) {
    auto src = ExactCopy(page);
    auto dest = std::make_unique<uint8_t[]>(page.size());
    const int len = PackRle(dest.get(), src.get(), static_cast<int>(page.size()));
    // Only the first len bytes are the stored form.
    return Bytes(dest.get(), dest.get() + len);
}

int Unpack(const Bytes& stored, Bytes& page) {
    auto src = ExactCopy(stored);
    auto dest = std::make_unique<uint8_t[]>(page.size());
    const int n = UnpackRle(dest.get(), static_cast<int>(page.size()), src.get(), static_cast<int>(stored.size()));
    // The whole page is copied back even when fewer bytes were produced, so a short unpack leaves
    // zeros in the tail.
    std::copy(dest.get(), dest.get() + page.size(), page.begin());
    return n;
}

Bytes Repeat(uint8_t b, int n) { return Bytes(static_cast<size_t>(n), b); }

// Bytes with no three equal neighbours.
Bytes Distinct(int n, int start = 0) {
    Bytes b;
    // Neighbours differ by one modulo 251, so no two are equal; the values wrap after 251 bytes.
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>((start + i) % 251));
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

struct PackCase {
    const char* what;
    Bytes page;
    Bytes wantHead;    // the first bytes of the stored form
    size_t wantSize;   // the stored length
};
class PackRleTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackRleTest, StoresThePageInItsShortestFormAndUnpacksIt) {
    const PackCase& c = GetParam();
    const Bytes stored = Pack(c.page);
    ASSERT_EQ(stored.size(), c.wantSize) << c.what;
    EXPECT_TRUE(std::equal(c.wantHead.begin(), c.wantHead.end(), stored.begin())) << c.what;
    Bytes back(c.page.size());
    EXPECT_EQ(Unpack(stored, back), static_cast<int>(c.page.size())) << c.what;
    EXPECT_EQ(back, c.page) << c.what;
}

// 200 bytes of 55h give a run of 130 (7Fh) and one of 70 (43h), then 100 literals under E3h: 105
// bytes. In the 3-2-40 case the 9s give 00h 9, the two 7s a block 81h, the zeros 25h. 300 literals
// take three control bytes, and 1000 zeros seven runs of 130 and one of 90: 16 bytes.
INSTANTIATE_TEST_SUITE_P(Table, PackRleTest, ::testing::Values(
    PackCase{"a page of zeros is one byte", Repeat(0, 16384), {0x00}, 1},
    PackCase{"a single byte", {0x42}, {0x42}, 1},
    PackCase{"not shorter: stored unchanged", {1, 2, 3, 4}, {1, 2, 3, 4}, 4},
    PackCase{"two different bytes", {1, 2}, {1, 2}, 2},
    PackCase{"long run, shorter run, literals",
             Join({Repeat(0x55, 200), Distinct(100, 1)}),
             Join({{0x7F, 0x55, 0x43, 0x55, 0xE3}, Distinct(100, 1)}), 4 + 101},
    PackCase{"three equal bytes are a run, two are literals",
             Join({{9, 9, 9}, {7, 7}, Repeat(0, 40)}),
             {0x00, 9, 0x81, 7, 7, 0x25, 0}, 7},
    PackCase{"literal blocks of at most 128 bytes",
             Join({Distinct(300), Repeat(0, 1000)}),
             Join({{0xFF}, Distinct(128)}), 3 + 300 + 2 * 8}));

TEST(PackRle, LiteralBlocksSplitAt128Bytes) {
    const Bytes stored = Pack(Join({Distinct(300), Repeat(0, 1000)}));
    // Blocks of 128, 128 and 44 literals begin at 0, 129 and 258.
    EXPECT_EQ(stored[0], 0xFF);
    EXPECT_EQ(stored[129], 0xFF);
    EXPECT_EQ(stored[258], 0xAB);  // 44 bytes
}

TEST(PackRle, RandomPagesRoundTripWithinTheirBuffers) {
    std::mt19937 rng(85);
    for (int i = 0; i < 300; ++i) {
        // Pages of 1 to 600 bytes from a fixed seed, so a failure repeats.
        const int n = 1 + static_cast<int>(rng() % 600);
        const int alphabet = 1 + static_cast<int>(rng() % 4);  // small alphabets give many runs
        Bytes page(static_cast<size_t>(n));
        for (auto& b : page) b = static_cast<uint8_t>(rng() % alphabet);
        const Bytes stored = Pack(page);
        // The stored length stays within n and is never 0, the value for bad arguments.
        ASSERT_LE(stored.size(), page.size());
        ASSERT_NE(stored.size(), 0u);
        Bytes back(page.size());
        ASSERT_EQ(Unpack(stored, back), n);
        ASSERT_EQ(back, page);
    }
}

TEST(PackRle, RefusesMissingBuffers) {
    uint8_t b = 0;
    EXPECT_EQ(PackRle(nullptr, &b, 1), 0);
    // n = 0 counts as a bad argument, like a missing buffer.
    EXPECT_EQ(PackRle(&b, &b, 0), 0);
}

struct UnpackCase {
    const char* what;
    Bytes stored;
    int destSize;
    int want;
};
class UnpackRleTest : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackRleTest, ReportsDamagedOrMisfittingData) {
    const UnpackCase& c = GetParam();
    Bytes page(static_cast<size_t>(c.destSize));
    EXPECT_EQ(Unpack(c.stored, page), c.want) << c.what;
}

// 3 stored bytes for a 2-byte page is -1 before any block is read; one literal then a run of 130
// cut to the 9 bytes left gives 10; a run of 5 fills the page with 00h 2 unread, -2; after a run
// of 130 only 2 of 4 literals fit, -2; 85h asks 6 literals with 2 left, -2; 05h is the last byte,
// -2; a run of 3 and one literal give 4 of 20.
INSTANTIATE_TEST_SUITE_P(Table, UnpackRleTest, ::testing::Values(
    UnpackCase{"stored longer than the page", {0x80, 1, 2}, 2, -1},
    UnpackCase{"a run longer than the room left", {0x80, 1, 0x7F, 2}, 10, 10},
    UnpackCase{"data left once the page is full", {0x02, 1, 0x00, 2}, 5, -2},
    UnpackCase{"a literal block cut short by the full page", {0x7F, 9, 0x83, 1, 2, 3, 4}, 132, -2},
    UnpackCase{"a literal block running past the data", {0x00, 5, 0x85, 1, 2}, 20, -2},
    UnpackCase{"a run without its byte", {0x80, 1, 0x05}, 20, -2},
    UnpackCase{"fewer bytes than the page", {0x00, 5, 0x80, 1}, 20, 4}));

TEST(UnpackRle, RefusesMissingOrEmptyBuffers) {
    uint8_t b[4] = {};
    EXPECT_EQ(UnpackRle(nullptr, 4, b, 2), -1);
    EXPECT_EQ(UnpackRle(b, 4, nullptr, 2), -1);
    EXPECT_EQ(UnpackRle(b, 0, b, 2), -1);
    EXPECT_EQ(UnpackRle(b, 4, b, 0), -1);
}
