#pragma once
// Tarnwick's program entry behind main(): the program's folder and texts, the window on the
// devices of the back-end and the event loop, which a stop signal (SIGTERM, SIGINT, SIGHUP)
// ends through the window's close, asking nothing.

#include <functional>

class AudioBackend;
class TFormTapeBrowser;

// Runs in the QApplication that main() made. shown: called once the window shows, before the
// event loop runs (tests drive the window from there). Returns the exit code: 0, also after a
// stop signal; 1 when the window could not be made, after its message box.
int RunTarnwick(AudioBackend& backend, const std::function<void(TFormTapeBrowser&)>& shown = {});
