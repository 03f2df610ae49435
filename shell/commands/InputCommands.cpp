/*
 * Pure functions for the main window's input, so they can be tested without a window. KeyUpCommand
 * tries its rules in a fixed order, and the first one that matches wins; the others test the
 * picture's area, build the About version line and centre the About box.
 */
#include "InputCommands.h"

#include "common/app_paths.h"

KeyCommand KeyUpCommand(int key, const KeyUpContext& c)
{
    // F10 comes before the recording rules, so Alt+F10 is swallowed even while recording.
    if (key == vk::kF10)
        return KeyCommand::Swallow;
    if (c.recording && c.alt) {
        if (key == vk::kInsert)
            return KeyCommand::AddBookmark;
        if (key == vk::kDelete)
            return KeyCommand::RollBack;
        if (key == vk::kPause)
            return KeyCommand::StopRecording;
    }
    if (key == vk::kQ && c.alt && c.coordsVisible)
        return KeyCommand::NewCoordsRow;
    // Alt+Pause when not recording falls through to here and, with Alt held, gives None.
    if (key == vk::kPause && !c.shift && !c.ctrl && !c.alt && !c.middleButton)
        return KeyCommand::ToggleRunPause;
    return KeyCommand::None;
}

bool IsTapeShortcut(int key, bool alt) { return alt && key == vk::kP; }

bool PointerOverPicture(int x, int y, int toolBarHeight, int border, int pictureWidth, int pictureHeight)
{
    // The ranges are half-open: with tool bar 30, border 8 and height 256, rows 38 to 293 lie
    // inside.
    return toolBarHeight + border <= y && y < toolBarHeight + pictureHeight + border && border <= x &&
           x < pictureWidth + border;
}

std::string AboutVersionText(std::string_view version, uint32_t flags)
{
    std::string text = "v" + std::string(version);
    if (flags & kVersionFlagPreRelease)
        text += " (Beta)";
    if (flags & kVersionFlagDebug)
        text += " (Debug)";
    return text;
}

BoxPlace CentreOnWindow(int windowLeft, int windowTop, int windowWidth, int windowHeight, int boxWidth, int boxHeight)
{
    // Window left 100, width 600, box 324: 100 + 276/2 = 238; a negative difference truncates
    // toward zero.
    BoxPlace place{windowLeft + (windowWidth - boxWidth) / 2, windowTop + (windowHeight - boxHeight) / 2};
    // A box narrower than the window is not clamped, so on a window past the screen's left edge it
    // may still get a negative left.
    if (boxWidth >= windowWidth && place.left < 0)
        place.left = 0;
    if (boxHeight >= windowHeight && place.top < 0)
        place.top = 0;
    return place;
}
