// Controls page: keyboard options, mouse and joysticks. Filled from "Controls"; what the
// user's choices do on the connectors belongs to the page's own handlers.

#include <QGridLayout>
#include <QSlider>
#include <QVBoxLayout>

#include "settings/logic/settings_store.h"
#include "common/settings_xml.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

void TFormSettings::BuildControlPage() {
    QWidget* page = NewPage(kPageControl, "TabControl", "Ovládacie prvky", "Nastavenie klávesnice a joysticku...");
    auto* layout = new QVBoxLayout(page);

    auto* gbKeyboard = Captioned<QGroupBox>(page, "GbKeyboard", "Klávesnica ");
    auto* keys = new QGridLayout(gbKeyboard);
    CheckAZ = Captioned<QCheckBox>(gbKeyboard, "CheckAZ", "Zameniť Z a Y");
    CheckNumpad = Captioned<QCheckBox>(gbKeyboard, "CheckNumpad", "Používať numerickú klávesnicu");
    CheckExtMato = Captioned<QCheckBox>(gbKeyboard, "CheckExtMato", "Rozšírené ovládanie Maťa");
    RbBsMapDel = Captioned<QRadioButton>(gbKeyboard, "RbBsMapDel", "Backspace ako DEL");
    RbBsMapLeft = Captioned<QRadioButton>(gbKeyboard, "RbBsMapLeft", "Backspace ako šípka vľavo");
    RbBsMapLeft->setChecked(true);
    CbEnterMap = List(gbKeyboard, "CbEnterMap", {"ľavý", "pravý", "oba"});
    SetItem(CbEnterMap, 1);
    keys->addWidget(CheckAZ, 0, 0);
    keys->addWidget(CheckNumpad, 1, 0);
    keys->addWidget(CheckExtMato, 2, 0);
    keys->addWidget(RbBsMapDel, 0, 1);
    keys->addWidget(RbBsMapLeft, 1, 1);
    keys->addWidget(Captioned<QLabel>(gbKeyboard, "LblEnterMap", "Enter ako EOL:"), 2, 1);
    keys->addWidget(CbEnterMap, 3, 1);
    layout->addWidget(gbKeyboard);

    GbMouse = Captioned<QGroupBox>(page, "GbMouse", "Myš ");
    auto* mouse = new QGridLayout(GbMouse);
    CbMouse = List(GbMouse, "CbMouse", {"Žiadna", "Myš 602", "Myš Poly-08"});
    CheckMouseHideCursor = Captioned<QCheckBox>(GbMouse, "CheckMouseHideCursor", "Skryť kurzor myši");
    CheckMouseHideCursor->setChecked(true);
    TrackMouseSensitivity = Named<QSlider>(GbMouse, "TrackMouseSensitivity");
    TrackMouseSensitivity->setOrientation(Qt::Horizontal);
    TrackMouseSensitivity->setRange(1, 4);
    TrackMouseSensitivity->setValue(4);
    mouse->addWidget(CbMouse, 0, 0);
    mouse->addWidget(CheckMouseHideCursor, 0, 1);
    mouse->addWidget(Captioned<QLabel>(GbMouse, "LblMouseSensitivity", "Citlivosť:"), 1, 0);
    mouse->addWidget(TrackMouseSensitivity, 1, 1);
    layout->addWidget(GbMouse);

    auto* gbJoy = Captioned<QGroupBox>(page, "GbJoystick", "Joystick 4004/482 ");
    auto* joy = new QVBoxLayout(gbJoy);
    CheckJoyK3 = Captioned<QCheckBox>(gbJoy, "CheckJoyK3", "Joystick na konektore K3 (GPIO0)");
    CheckJoyK4 = Captioned<QCheckBox>(gbJoy, "CheckJoyK4", "Joystick na konektore K4 (GPIO1)");
    joy->addWidget(CheckJoyK3);
    joy->addWidget(CheckJoyK4);
    layout->addWidget(gbJoy);
    layout->addStretch(1);
}

void TFormSettings::TabControlShow() {
    if (pageSwitching) return;
    SettingsReader reader(SettingsNodes);
    const ControlsValues v = ReadControls(reader);
    CheckAZ->setChecked(v.changeZy);
    CheckNumpad->setChecked(v.useNumpad);
    CheckExtMato->setChecked(v.matoCtrl);
    (v.bsDel ? RbBsMapDel : RbBsMapLeft)->setChecked(true);
    SetItem(CbEnterMap, v.enterEol);
    SetItem(CbMouse, v.mouse);
    CheckMouseHideCursor->setChecked(v.hideCursor);
    TrackMouseSensitivity->setValue(v.sensitivityPosition);
    CheckJoyK3->setChecked(v.joyK3);
    CheckJoyK4->setChecked(v.joyK4);
}
