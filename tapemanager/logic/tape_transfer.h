#pragma once
// A whole tape played at once and a whole recording decoded at once, without devices or a
// window: the 8-bit mono signal the player gives at 43200 Hz, and the records the decoder
// finds in a signal at 36000 Hz appended to a tape file.

#include <cstdint>
#include <string>
#include <vector>

#include "tape_file.h"
#include "tape_player.h"

// The signal of the blocks from first on, as the output asks for it in buffers of
// bufferSize bytes, up to the stop that the auto-stop choice makes.
std::vector<uint8_t> PlayTape(const TapeBlockList& blocks, bool phaseSwapped,
                              int autoStop = TapePlayer::kStopAtEnd, int first = 0, int bufferSize = 8192);

// Decodes the samples, in pieces as an input hands them over, and appends the records to the
// tape file, opened once at the first record (a named pipe or /dev/stdout takes them all). The
// number of records appended; -1 when a record could not be appended, the tape then left as it
// was.
int DecodeToTape(const std::vector<uint8_t>& samples, const std::string& tapeFile, size_t pieceSize = 8192);
