/*
 * Table tests for parseNumber covering the three bases, signs, the 32-bit limit and the zero
 * rules, plus checks of parseModeMask on digit strings it must take or refuse.
 */
#include "parse_number.h"

#include <gtest/gtest.h>

namespace zv::tapetools {
namespace {

struct NumberCase {
    const char* text;
    std::optional<long> value;
};

class ParseNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumber, ReadsTheThreeForms) {
    EXPECT_EQ(parseNumber(GetParam().text), GetParam().value) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseNumber,
    ::testing::Values(NumberCase{"12345", 12345}, NumberCase{"01234", 01234},
                      NumberCase{"0x1234", 0x1234}, NumberCase{"0XfFfF", 0xFFFF},
                      NumberCase{"0", 0}, NumberCase{"00", 0}, NumberCase{"0x0", 0},
                      NumberCase{"12x", 12}, NumberCase{"019", 1}, NumberCase{"-5", -5},
                      NumberCase{"2147483647", 2147483647L}, NumberCase{"x", std::nullopt},
                      NumberCase{"", std::nullopt}, NumberCase{"0x", std::nullopt},
                      NumberCase{"08", std::nullopt}, NumberCase{"0 ", std::nullopt},
                      NumberCase{"2147483648", std::nullopt},
                      NumberCase{"99999999999999999999", std::nullopt}));


TEST(ParseModeMask, TakesEachDigitOneToFourOnce) {
    // "4321" sets bits 8, 4, 2 and 1, which gives 15. "13" gives 1 + 4 = 5.
    const std::pair<const char*, int> good[] = {{"1", 1}, {"4321", 15}, {"13", 5}, {"2", 2}};
    for (const auto& [text, mask] : good) {
        int m = 0;
        EXPECT_TRUE(parseModeMask(text, m)) << text;
        EXPECT_EQ(m, mask) << text;
    }
    for (const char* bad : {"", "11", "5", "0", "12a", static_cast<const char*>(nullptr)}) {
        // m starts at 15 so each refusal can be seen to leave it unchanged. The null pointer is
        // refused before any read.
        int m = 15;
        EXPECT_FALSE(parseModeMask(bad, m)) << (bad ? bad : "none");
        EXPECT_EQ(m, 15);
    }
}

}  // namespace
}  // namespace zv::tapetools
