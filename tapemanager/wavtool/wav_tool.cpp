// tarnwick-wav, a test program: the tape manager's player and recorder with WAV files in
// place of the sound card, for trips of the tape signal through other audio programs.
//
//   tarnwick-wav play TAPE OUT.wav [--phase] [--auto-stop 0|1|2] [--from N]
//   tarnwick-wav record IN.wav TAPE

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame_converter.h"
#include "tape_decoder.h"
#include "tape_transfer.h"
#include "wav_file.h"
#include "wav_tool.h"

namespace {

// Status 2 marks a misuse, apart from the 1 of a play or record that fails.
int Usage(std::FILE* err)
{
    std::fputs("usage: tarnwick-wav play TAPE OUT.wav [--phase] [--auto-stop 0|1|2] [--from N]\n"
               "       tarnwick-wav record IN.wav TAPE\n",
               err);
    return 2;
}

// Options start at argv[4], after the program, "play", TAPE and OUT.wav; an unknown option, or one
// lacking its value, ends in usage before the tape is read.
int Play(int argc, const char* const argv[], std::FILE* err)
{
    bool phase = false;
    int autoStop = TapePlayer::kStopAtEnd;
    int first = 0;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--phase")
            phase = true;
        else if (option == "--auto-stop" && i + 1 < argc)
            autoStop = std::atoi(argv[++i]);
        else if (option == "--from" && i + 1 < argc)
            first = std::atoi(argv[++i]);
        else
            return Usage(err);
    }
    const TapeBlockList blocks = LoadTape(argv[2]);
    // An empty list fails with 1 whatever made it empty.
    if (blocks.empty()) {
        std::fprintf(err, "no blocks in %s\n", argv[2]);
        return 1;
    }
    WavAudio audio;
    // The played signal is written as 8-bit mono at the player's rate.
    audio.format = {tape_signal::kPlayRate, 1, SampleType::kU8};
    audio.frames = PlayTape(blocks, phase, autoStop, first);
    if (!WriteWav(argv[3], audio)) {
        std::fprintf(err, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

int Record(const char* wav, const char* tape, std::FILE* err)
{
    WavAudio audio;
    if (!ReadWav(wav, audio)) {
        std::fprintf(err, "%s is no WAV file of 8- or 16-bit or float samples\n", wav);
        return 1;
    }
    const StreamFormat recording{tape_signal::kRecordRate, 1, SampleType::kU8};
    // Whatever the WAV holds is converted to the recorder's 8-bit mono at its rate; the frame
    // count is bytes over frame size, so 4000 bytes of 16-bit stereo give 1000 frames.
    FrameConverter converter(audio.format, recording);
    std::vector<uint8_t> samples;
    converter.Convert(audio.frames.data(), audio.frames.size() / static_cast<size_t>(audio.format.BytesPerFrame()),
                      samples);
    // Negative means the tape could not be appended to, zero that no record was decoded; both fail
    // with 1, each with its own message.
    const int records = DecodeToTape(samples, tape);
    if (records < 0) {
        std::fprintf(err, "cannot append to %s\n", tape);
        return 1;
    }
    if (records == 0) {
        std::fprintf(err, "no block found in %s\n", wav);
        return 1;
    }
    return 0;
}

}  // namespace

// play needs at least program, verb, tape and output with options after them; record needs exactly
// its two files; anything else is usage.
int RunTarnwickWav(int argc, const char* const argv[], std::FILE* err)
{
    if (argc >= 4 && std::string(argv[1]) == "play")
        return Play(argc, argv, err);
    if (argc == 4 && std::string(argv[1]) == "record")
        return Record(argv[2], argv[3], err);
    return Usage(err);
}
