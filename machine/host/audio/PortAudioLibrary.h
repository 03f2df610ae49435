#pragma once
// PortAudio started for the program's lifetime. Both desktop programs start it; it is a
// library of its own so that a program can use PortAudio without the emulator's sound driver.

// Ends PortAudio on destruction when it started.
class PortAudioLibrary {
public:
    PortAudioLibrary();
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;
    bool IsReady() const { return ready_; }

private:
    bool ready_ = false;
};
