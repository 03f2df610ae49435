#pragma once
// The output devices the Sound page offers for each stored output type. The settings keep
// the two words of the original program: "dsound" lists the devices of the ALSA host API,
// "waveout" those of the OSS host API, or of JACK where there is no OSS.

#include <string>
#include <vector>

#include "PortAudioOutput.h"

// PortAudio's host API type numbers used here.
constexpr int kHostApiOss = 7;
constexpr int kHostApiAlsa = 8;
constexpr int kHostApiJack = 12;

class SoundDeviceSource {
public:
    virtual ~SoundDeviceSource() = default;
    // The host API type of an output type: dsound true for "dsound", false for "waveout".
    virtual int HostApiFor(bool dsound) = 0;
    virtual std::vector<AudioDeviceEntry> Devices(int hostApiType) = 0;
    virtual int DefaultDevice(int hostApiType) = 0;   // -1 when there is none
};

// PortAudio's devices; PortAudio must be initialised by the program.
SoundDeviceSource& PortAudioDeviceSource();

// The device list of an output type, and the item to select: the one carrying wanted, else
// the one carrying the host API's default device, else none (-1).
struct SoundDeviceList {
    std::vector<AudioDeviceEntry> devices;
    int selected = -1;
};
SoundDeviceList ListSoundDevices(SoundDeviceSource& source, bool dsound, int wanted);
