#pragma once
// The desktop's opener (xdg-open, through QDesktopServices) for an address or a file. It takes
// the program that opens either from the user's data and settings folders, so it is started only
// when they are this user's own (CheckDesktopOpenerFolders, common/trusted_folder.h): root under
// sudo keeps another user's HOME, and would run the program that user chose. Otherwise the
// section's "err.OpenInDesktop" box names what was to be opened (%1) and the folder with the
// reason (%2), and nothing starts. The opener goes through a replaceable runner, so tests start
// none.

#include <functional>
#include <string_view>

class QUrl;
class QWidget;

// Hands the address on; false when no program took it.
using DesktopOpener = std::function<bool(const QUrl& url)>;

// Installs the opener (an empty one restores QDesktopServices::openUrl) and returns the one it
// replaces.
DesktopOpener SetDesktopOpener(DesktopOpener opener);

enum class DesktopOpen {
    kOpened,     // a program took it
    kNotTaken,   // no program took it
    kRefused,    // the folders are not this user's own: the box was shown
};

DesktopOpen OpenInDesktop(QWidget* owner, std::string_view section, const QUrl& url);
