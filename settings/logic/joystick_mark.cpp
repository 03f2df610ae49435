/*
 * One file-scope flag, set, tested and cleared by the three mark functions.
 */
#include "settings/logic/joystick_mark.h"

namespace {
bool joystickChanged = false;
}

void MarkJoystickChanged() { joystickChanged = true; }
bool IsJoystickChangedMarked() { return joystickChanged; }
void ClearJoystickChangedMark() { joystickChanged = false; }
