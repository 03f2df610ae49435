#pragma once
// Tests only: the desktop's opener replaced, while one lives, by a list of what it was handed.

#include <vector>

#include <QUrl>

#include "common/ui/desktop_opener.h"

class RecordingDesktopOpener {
public:
    // taken: what the opener answers, as a program took the address or none did.
    explicit RecordingDesktopOpener(bool taken = true)
        : previous_(SetDesktopOpener([this, taken](const QUrl& url) {
              opened.push_back(url);
              return taken;
          })) {}
    ~RecordingDesktopOpener() { SetDesktopOpener(previous_); }
    RecordingDesktopOpener(const RecordingDesktopOpener&) = delete;
    RecordingDesktopOpener& operator=(const RecordingDesktopOpener&) = delete;

    std::vector<QUrl> opened;

private:
    DesktopOpener previous_;
};
