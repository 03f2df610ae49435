#pragma once
// The main window's input rules without a window: what a released key does, where the picture
// lies for the host cursor, and the About box's version line and place.

#include <cstdint>
#include <string>
#include <string_view>

// Windows key codes, as HostKeyState and the key handlers use them.
namespace vk {
constexpr int kPause = 0x13;
constexpr int kInsert = 0x2D;
constexpr int kDelete = 0x2E;
constexpr int kP = 0x50;
constexpr int kQ = 0x51;
constexpr int kF10 = 0x79;
}  // namespace vk

enum class KeyCommand {
    None,
    Swallow,          // F10: never reaches the menu bar
    AddBookmark,      // Alt+Insert while recording
    RollBack,         // Alt+Delete while recording
    StopRecording,    // Alt+Pause while recording
    NewCoordsRow,     // Alt+Q while the VRAM coordinates window is shown
    ToggleRunPause,   // Pause alone, middle mouse button up
};

struct KeyUpContext {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool recording = false;       // an action recording is being made (not played back)
    bool coordsVisible = false;   // the VRAM coordinates window is shown
    bool middleButton = false;    // the middle mouse button is held
};

// The command of a released key, checked in the handler's order.
KeyCommand KeyUpCommand(int key, const KeyUpContext& context);

// Alt+P plays or stops the tape.
bool IsTapeShortcut(int key, bool alt);

// True while (x, y) in the main window's client area lies on the picture, which starts below
// the tool bar inside the border.
bool PointerOverPicture(int x, int y, int toolBarHeight, int border, int pictureWidth, int pictureHeight);

// "v" and the version, then " (Beta)" for a pre-release build and " (Debug)" for a debug one.
std::string AboutVersionText(std::string_view version, uint32_t flags);

struct BoxPlace {
    int left = 0;
    int top = 0;
};
// The About box centred on the main window (divisions toward zero); a box at least as wide
// (high) as the window is kept from a negative left (top).
BoxPlace CentreOnWindow(int windowLeft, int windowTop, int windowWidth, int windowHeight, int boxWidth,
                        int boxHeight);
