#include "PmdKeyLegends.h"

// Bits 1 to 4 of columns 0 to 11 are the characters of the monitor's key table (PMD 85-2A),
// whose letter rows read "QWERTZUIOP" and "YXCVBNM". Bit 0 holds the function keys K0 to K11
// and the keys WRK, C-D and RCL, which the monitor decodes apart; columns 12 to 14 give
// control codes, so their keys carry the names printed on them.
const PmdKeyLegend PmdKeyLegends[kPmdKeyColumns][kPmdKeyBits] = {
    {{"K0", ""}, {"1", "!"}, {"Q", "q"}, {"A", "a"}, {" ", " "}},
    {{"K1", ""}, {"2", "\""}, {"W", "w"}, {"S", "s"}, {"Y", "y"}},
    {{"K2", ""}, {"3", "#"}, {"E", "e"}, {"D", "d"}, {"X", "x"}},
    {{"K3", ""}, {"4", "$"}, {"R", "r"}, {"F", "f"}, {"C", "c"}},
    {{"K4", ""}, {"5", "%"}, {"T", "t"}, {"G", "g"}, {"V", "v"}},
    {{"K5", ""}, {"6", "&"}, {"Z", "z"}, {"H", "h"}, {"B", "b"}},
    {{"K6", ""}, {"7", "'"}, {"U", "u"}, {"J", "j"}, {"N", "n"}},
    {{"K7", ""}, {"8", "("}, {"I", "i"}, {"K", "k"}, {"M", "m"}},
    {{"K8", ""}, {"9", ")"}, {"O", "o"}, {"L", "l"}, {",", "<"}},
    {{"K9", ""}, {"0", "-"}, {"P", "p"}, {";", "+"}, {".", ">"}},
    {{"K10", ""}, {"_", "="}, {"@", "`"}, {":", "*"}, {"/", "?"}},
    {{"K11", ""}, {"}", "{"}, {"\\", "^"}, {"]", "["}, {"", ""}},
    {{"WRK", ""}, {"INS", ""}, {"\u2190", ""}, {"|\u2190", ""}, {"\u21D0", ""}},
    {{"C-D", ""}, {"DEL", ""}, {"\u2196", ""}, {"END", ""}, {"EOL", ""}},
    {{"RCL", ""}, {"CLR", ""}, {"\u2192", ""}, {"\u2192|", ""}, {"EOL", ""}},
};

const char* const kPmdShiftLegend = "SHIFT";
const char* const kPmdStopLegend = "STOP";
