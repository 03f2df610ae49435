/*
 * Starts PortAudio on construction and ends it only when that succeeded.
 */
#include "PortAudioLibrary.h"

#include <portaudio.h>

PortAudioLibrary::PortAudioLibrary() : ready_(Pa_Initialize() == paNoError) {}

PortAudioLibrary::~PortAudioLibrary()
{
    if (ready_)
        Pa_Terminate();
}
