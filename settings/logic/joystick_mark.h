#pragma once
// The joystick-changed mark: the joystick set-up window sets it when its OK has stored a
// configuration, and the settings window's OK turns it into the joystick change code and
// clears it. GUI thread.

void MarkJoystickChanged();
bool IsJoystickChangedMarked();
void ClearJoystickChangedMark();
