#pragma once
// Host keys to the Windows virtual-key codes the emulated keyboard's tables use, by the key's
// place on the keyboard: on X11 the event's native scan code is the evdev key number plus 8,
// which names the physical key whatever the layout. Where an event carries no scan code (other
// platforms, synthetic events) the Qt key stands in.

#include <cstdint>

// The virtual-key code of an evdev key number; 0 for a key the tables do not know.
int VirtualKeyFromEvdev(int evdevCode);

// The virtual-key code for a key event: nativeScanCode is X11's keycode (evdev + 8), or 0;
// qtKey and keypad are the event's Qt::Key and whether Qt::KeypadModifier was set.
int VirtualKeyFromEvent(uint32_t nativeScanCode, int qtKey, bool keypad);
