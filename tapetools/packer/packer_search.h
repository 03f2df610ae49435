#pragma once
// For tests: the packers with a choice of phrase search. The plain scan tries every earlier
// position in turn and stands as the reference that the indexed search must match byte for
// byte; the programs use the indexed search only.
#include <cstdint>

namespace zv::tapetools {

enum class PhraseSearch { kIndexed, kPlainScan };

int pack(uint8_t* data, int length, int modeBit, int* dataCount, int* overheadCount, PhraseSearch search);
int packScreen(uint8_t* target, const uint8_t* source, int firstLine, int lastLine, int modeBit,
               PhraseSearch search);

}  // namespace zv::tapetools
