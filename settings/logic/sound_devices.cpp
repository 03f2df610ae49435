/*
 * Picks the PortAudio host API for each of the Sound page's two output types and lists that API's
 * output devices with the item to select. PortAudioDeviceSource hands out one shared
 * PortAudioSource. ListSoundDevices asks the source for the host API, then its devices, and asks
 * for the default device only when no entry carries the wanted one.
 */
#include "settings/logic/sound_devices.h"

#include <portaudio.h>

namespace {

class PortAudioSource : public SoundDeviceSource {
public:
    int HostApiFor(bool dsound) override {
        if (dsound) return kHostApiAlsa;
        // A negative index means PortAudio lacks that host API, so OSS is taken when present and
        // JACK after it.
        if (Pa_HostApiTypeIdToHostApiIndex(PaHostApiTypeId(kHostApiOss)) >= 0) return kHostApiOss;
        if (Pa_HostApiTypeIdToHostApiIndex(PaHostApiTypeId(kHostApiJack)) >= 0) return kHostApiJack;
        return kHostApiOss;  // the output layer then lists the system's default host API
    }
    std::vector<AudioDeviceEntry> Devices(int hostApiType) override { return ListAudioOutputDevices(hostApiType); }
    int DefaultDevice(int hostApiType) override { return DefaultAudioOutputDevice(hostApiType); }
};

}  // namespace

SoundDeviceSource& PortAudioDeviceSource() {
    static PortAudioSource source;
    return source;
}

SoundDeviceList ListSoundDevices(SoundDeviceSource& source, bool dsound, int wanted) {
    SoundDeviceList list;
    const int api = source.HostApiFor(dsound);
    list.devices = source.Devices(api);
    // The loop does not stop at a match, so when two entries carry wanted the later one is
    // selected; the default lookup below follows the same rule.
    for (size_t i = 0; i < list.devices.size(); ++i)
        if (list.devices[i].index == wanted) list.selected = int(i);
    if (list.selected < 0) {
        const int fallback = source.DefaultDevice(api);
        for (size_t i = 0; i < list.devices.size(); ++i)
            if (list.devices[i].index == fallback) list.selected = int(i);
    }
    return list;
}
