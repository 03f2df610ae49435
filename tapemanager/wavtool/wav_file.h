#pragma once
// WAV files for the tape signal's trips through other programs: writing the player's 8-bit
// mono signal, and reading PCM (8, 16 bit) or float (32 bit) audio of one or two channels.

#include <cstdint>
#include <string>
#include <vector>

#include "audio_backend.h"

struct WavAudio {
    StreamFormat format;
    std::vector<uint8_t> frames;   // in format
};

bool WriteWav(const std::string& path, const WavAudio& audio);

// False when the file is no WAV file of a format above.
bool ReadWav(const std::string& path, WavAudio& audio);
