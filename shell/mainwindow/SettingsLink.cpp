/*
 * Passes the main window's calls through to the settings window: making it and the joystick and
 * key-map windows, the first start's pass over every page, and reading or setting its change list,
 * saved options and mute box.
 */
#include "SettingsLink.h"

#include <QCheckBox>

#include "TFormJoy.h"
#include "TFormKeyMap.h"
#include "settings/window/TFormSettings.h"

namespace settings_link {

TFormSettings* Create(QWidget* parent) { return new TFormSettings(parent); }

void CreateJoystickAndKeyMapWindows(QWidget* parent)
{
    FormKeyMap = new TFormKeyMap(parent);
    FormJoy = new TFormJoy(parent);
}

QWidget* AsWidget(TFormSettings* form) { return form; }

void FirstStartPass(TFormSettings& form)
{
    form.TabModelShow();
    form.TabSoundShow();
    form.TabDisplayShow();
    form.TabControlShow();
    form.TabRomPackagesShow();
    form.TabGeneralShow();
    form.TabStoragesShow();
    form.TabPrinterShow();
    form.TabOthersShow();
    form.BtnOkClick();
}

std::vector<int>& ChangeList(TFormSettings& form) { return form.changeList; }

void RestoreOptions(TFormSettings& form, pugi::xml_node options) { form.RestoreOptions(options); }

void SaveOptions(const TFormSettings& form, pugi::xml_node options) { form.SaveOptions(options); }

void SetMuteChecked(TFormSettings& form, bool muted)
{
    form.CheckMute->setChecked(muted);
    // The click handler runs after the box is set, so the volume controls follow the new state
    // just as after a user's click.
    form.CheckMuteClick();
}

bool MuteChecked(const TFormSettings& form) { return form.CheckMute->isChecked(); }

}  // namespace settings_link
