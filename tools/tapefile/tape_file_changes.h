#pragma once
// Tests only: what another program does to a tape's file after a tape window read it, the rows
// both tape windows' saves over that file are run through.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TapeFileChange {
    const char* name;
    void (*change)(const std::string& tape);   // none: the file stays as it was read
};

inline void WriteTapeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, bool append)
{
    std::ofstream(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc))
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline const std::vector<TapeFileChange> kTapeFileChanges = {
    {"Unchanged", nullptr},
    // Another file given the name, as a tool that writes a new tape does.
    {"Replaced",
     [](const std::string& tape) {
         WriteTapeFileBytes(tape + ".new", std::vector<uint8_t>(300, 0xC3), false);
         std::filesystem::rename(tape + ".new", tape);
     }},
    {"Cut", [](const std::string& tape) { std::filesystem::resize_file(tape, 70); }},
    {"AppendedTo", [](const std::string& tape) { WriteTapeFileBytes(tape, {3, 0, 1, 2, 3}, true); }},
};
