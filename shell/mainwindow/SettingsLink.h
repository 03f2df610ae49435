#pragma once
// What the main window does with the settings window. Kept in a file of its own: the settings
// window's tables name the models with the same constants as the machine does, so the two
// headers never meet in one file.

#include <vector>

#include <pugixml.hpp>

class QWidget;
class TFormSettings;

namespace settings_link {

TFormSettings* Create(QWidget* parent);
// The keyboard-map and joystick set-up windows, which the settings window opens.
void CreateJoystickAndKeyMapWindows(QWidget* parent);
QWidget* AsWidget(TFormSettings* form);

// The first start: the show handler of every page, the Others page too, then OK, so that
// each setting read with its default is written back.
void FirstStartPass(TFormSettings& form);

std::vector<int>& ChangeList(TFormSettings& form);

// "Options": the window's position and its page.
void RestoreOptions(TFormSettings& form, pugi::xml_node options);
void SaveOptions(const TFormSettings& form, pugi::xml_node options);

// The Sound page's mute box, set as the sound button shows it, with its volume controls.
void SetMuteChecked(TFormSettings& form, bool muted);
bool MuteChecked(const TFormSettings& form);

}  // namespace settings_link
