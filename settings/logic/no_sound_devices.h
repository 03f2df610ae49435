#pragma once
// A device source with no output devices, for tests: the Sound page lists nothing, and
// PortAudio is never asked, so the host's sound libraries stay unloaded.

#include <vector>

#include "settings/logic/sound_devices.h"

class NoSoundDevices : public SoundDeviceSource {
public:
    int HostApiFor(bool) override { return kHostApiAlsa; }
    std::vector<AudioDeviceEntry> Devices(int) override { return {}; }
    int DefaultDevice(int) override { return -1; }
};
