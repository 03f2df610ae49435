// Controls page: keyboard options, the joystick on each GPIO connector and the mouse. The
// joystick takes K3 or K4, the mouse K2; the connector table always says which device holds
// each, also for a mouse the page was filled with.

#include <QGridLayout>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "TFormJoy.h"
#include "common/settings_xml.h"
#include "common/ui/modal_window.h"
#include "settings/logic/connector_claims.h"
#include "settings/logic/settings_store.h"
#include "settings/window/TFormSettings.h"
#include "settings/window/settings_widgets.h"

namespace {

// Builds the Controls page and keeps its widgets in step with the stored settings and with
// connectorDevices, the table of which device holds each connector. TabControlShow fills the
// widgets from SettingsNodes and claims K2 for a stored mouse without calling CheckConnectors.
// User actions go through CheckJoyClick and CbMouseChange, which call CheckConnectors before
// claiming a connector and undo the widget change when it returns false. The guard flags stop
// these handlers from re-entering when they change their own widget. Each joystick checkbox and
// button carries a "tag" property, 0 or 1, that the handlers read back to pick K3 or K4.
QString JoySummary(int gpio) { return FormJoy ? FormJoy->ConfigSummary(gpio) : QStringLiteral("..."); }

}  // namespace

void TFormSettings::BuildControlPage() {
    QWidget* page = NewPage(kPageControl, "TabControl", "Ovládacie prvky", "Nastavenie klávesnice a joysticku...");
    auto* layout = new QVBoxLayout(page);

    auto* gbKey = Captioned<QGroupBox>(page, "GbKey", "Klávesnica ");
    auto* keys = new QGridLayout(gbKey);
    CheckAZ = Captioned<QCheckBox>(gbKey, "CheckAZ", "Vymeniť klávesy Y a Z");
    CheckNumpad = Captioned<QCheckBox>(gbKey, "CheckNumpad", "Použiť numerickú klávesnicu");
    CheckExtMato = Captioned<QCheckBox>(gbKey, "CheckExtMato", "Rozšírená emulácia riadiacich kláves (Maťo)");
    RbBsMapLeft = Captioned<QRadioButton>(gbKey, "RbBsMapLeft", "<---");
    RbBsMapDel = Captioned<QRadioButton>(gbKey, "RbBsMapDel", "DEL");
    // Backspace mapping defaults to the left-arrow button, and the Enter combo defaults to item 1,
    // until TabControlShow loads the stored values.
    RbBsMapLeft->setChecked(true);
    CbEnterMap = List(gbKey, "CbEnterMap", {"Ľavý EOL", "Pravý EOL", "Oba EOLy"});
    SetItem(CbEnterMap, 1);
    keys->addWidget(CheckAZ, 0, 0, 1, 3);
    keys->addWidget(CheckNumpad, 1, 0, 1, 3);
    keys->addWidget(CheckExtMato, 2, 0, 1, 3);
    keys->addWidget(Captioned<QLabel>(gbKey, "LblBsMap", "Backspace mapovať na:"), 3, 0);
    keys->addWidget(RbBsMapLeft, 3, 1);
    keys->addWidget(RbBsMapDel, 3, 2);
    keys->addWidget(Captioned<QLabel>(gbKey, "LblEnterMap", "Enter mapovať na:"), 4, 0);
    keys->addWidget(CbEnterMap, 4, 1, 1, 2);
    layout->addWidget(gbKey);

    auto* gbJoy = Captioned<QGroupBox>(page, "GbJoy", "Joystick 4004/482 ");
    auto* joy = new QGridLayout(gbJoy);
    CheckJoyK3 = Captioned<QCheckBox>(gbJoy, "CheckJoyK3", "K3 - GPIO/0");
    CheckJoyK4 = Captioned<QCheckBox>(gbJoy, "CheckJoyK4", "K4 - GPIO/1");
    BtnJoyK3 = Captioned<QPushButton>(gbJoy, "BtnJoyK3", "Nastaviť...");
    BtnJoyK4 = Captioned<QPushButton>(gbJoy, "BtnJoyK4", "Nastaviť...");
    LblJoyTypeK3 = Captioned<QLabel>(gbJoy, "LblJoyTypeK3", "...");
    LblJoyTypeK4 = Captioned<QLabel>(gbJoy, "LblJoyTypeK4", "...");
    // The three arrays are indexed by GPIO number, so one loop wires row 0 as K3 and row 1 as K4.
    QCheckBox* const boxes[] = {CheckJoyK3, CheckJoyK4};
    QPushButton* const buttons[] = {BtnJoyK3, BtnJoyK4};
    QLabel* const summaries[] = {LblJoyTypeK3, LblJoyTypeK4};
    for (int gpio = 0; gpio < 2; ++gpio) {
        QCheckBox* box = boxes[gpio];
        QPushButton* button = buttons[gpio];
        QLabel* summary = summaries[gpio];
        // The "tag" property is how CheckJoyClick and BtnJoyClick tell GPIO 0 from GPIO 1.
        box->setProperty("tag", gpio);
        button->setProperty("tag", gpio);
        // A settings button is enabled only while its joystick checkbox is ticked; CheckJoyClick
        // and TabControlShow keep the two in step.
        button->setEnabled(false);
        summary->setWordWrap(true);
        joy->addWidget(box, gpio, 0);
        joy->addWidget(button, gpio, 1);
        joy->addWidget(summary, gpio, 2);
        connect(box, &QCheckBox::toggled, this, [this, box] { CheckJoyClick(box); });
        connect(button, &QPushButton::clicked, this, [this, button] { BtnJoyClick(button); });
    }
    joy->setColumnStretch(2, 1);
    layout->addWidget(gbJoy);

    GbMouse = Captioned<QGroupBox>(page, "GbMouse", "Myš");
    auto* mouse = new QGridLayout(GbMouse);
    CbMouse = List(GbMouse, "CbMouse", {"Žiadna", "Myš 602", "Myš Poly-08"});
    CheckMouseHideCursor = Captioned<QCheckBox>(GbMouse, "CheckMouseHideCursor", "Skrývať systémový kurzor myši");
    CheckMouseHideCursor->setChecked(true);
    LblMouseSensitivity = Captioned<QLabel>(GbMouse, "LblMouseSensitivity", "Citlivosť:");
    TrackMouseSensitivity = Named<QSlider>(GbMouse, "TrackMouseSensitivity");
    TrackMouseSensitivity->setOrientation(Qt::Horizontal);
    // Sensitivity runs from 1 to 4 in steps of one and starts at 4.
    TrackMouseSensitivity->setRange(1, 4);
    TrackMouseSensitivity->setPageStep(1);
    TrackMouseSensitivity->setValue(4);
    mouse->addWidget(CbMouse, 0, 0, 1, 2);
    mouse->addWidget(CheckMouseHideCursor, 1, 0, 1, 2);
    mouse->addWidget(LblMouseSensitivity, 2, 0);
    mouse->addWidget(TrackMouseSensitivity, 2, 1);
    layout->addWidget(GbMouse);
    layout->addStretch(1);
    // The hide-cursor box, label and slider start disabled or enabled to match the combo's current
    // item.
    EnableMouseControls();

    // activated is emitted only when the user picks an item, so SetItem calls in TabControlShow
    // and MouseSwitchedOff do not run CbMouseChange.
    connect(CbMouse, &QComboBox::activated, this, [this] { CbMouseChange(); });
}

void TFormSettings::TabControlShow() {
    // Nothing is reloaded while pageSwitching is set, so edits already on the page are kept.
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
    EnableMouseControls();
    // The stored mouse holds K2 unless another device was placed there already; no question
    // while the page fills, the user's own choice of a mouse asks.
    int& k2 = connectorDevices[kConnectorK2];
    // For example, a stored mouse 2 with K2 empty sets K2 to MouseDeviceCode(2). If K2 holds a
    // non-mouse device, K2 is left as it is.
    if (v.mouse > 0 && CbMouse->isEnabled()) {
        if (k2 == CdNone || IsMouseCode(k2)) k2 = MouseDeviceCode(v.mouse);
    } else if (IsMouseCode(k2)) {
        k2 = CdNone;
    }

    CheckJoyK3->setChecked(v.joyK3);  // a stored joystick claims its connector as a click does
    CheckJoyK4->setChecked(v.joyK4);
    // Reading isChecked, not v.joyK3, matters because setChecked runs CheckJoyClick through
    // toggled, and that handler may untick the box again.
    BtnJoyK3->setEnabled(CheckJoyK3->isChecked());
    BtnJoyK4->setEnabled(CheckJoyK4->isChecked());
    LblJoyTypeK3->setText(JoySummary(0));
    LblJoyTypeK4->setText(JoySummary(1));
}

void TFormSettings::CheckJoyClick(QObject* sender) {
    auto* box = qobject_cast<QCheckBox*>(sender);
    // joyGuard_ stops the toggled signal from the setChecked(false) below from running this
    // handler a second time.
    if (box == nullptr || joyGuard_) return;
    joyGuard_ = true;
    // Tag 0 selects K3; any other tag selects K4.
    const int connector = box->property("tag").toInt() == 0 ? kConnectorK3 : kConnectorK4;
    int& slot = connectorDevices[connector];
    if (box->isChecked()) {
        if (CheckConnectors(connector))
            slot = CdJoystick;
        else
            box->setChecked(false);
    } else if (slot == CdJoystick) {
        slot = CdNone;
    }
    (connector == kConnectorK3 ? BtnJoyK3 : BtnJoyK4)->setEnabled(box->isChecked());
    joyGuard_ = false;
}

void TFormSettings::BtnJoyClick(QObject* sender) {
    const auto* button = qobject_cast<QPushButton*>(sender);
    if (button == nullptr || FormJoy == nullptr) return;
    const int gpio = button->property("tag").toInt() == 0 ? 0 : 1;
    FormJoy->SetConnector(gpio);
    // The summary label is refreshed only when the joystick dialog is accepted.
    if (ExecModal(*FormJoy) == QDialog::Accepted) (gpio == 0 ? LblJoyTypeK3 : LblJoyTypeK4)->setText(JoySummary(gpio));
}

void TFormSettings::CbMouseChange() {
    if (mouseGuard_) return;
    mouseGuard_ = true;
    const int item = CbMouse->currentIndex();
    int& k2 = connectorDevices[kConnectorK2];
    if (item > 0) {
        // When K2 already holds a mouse, switching between mouse types skips CheckConnectors. For
        // example, with item 1's code in K2, choosing item 2 sets MouseDeviceCode(2) directly.
        if (IsMouseCode(k2) || CheckConnectors(kConnectorK2))
            k2 = MouseDeviceCode(item);
        else
            SetItem(CbMouse, 0);
    } else if (IsMouseCode(k2)) {
        // Choosing item 0 releases K2 only when K2 holds a mouse code.
        k2 = CdNone;
    }
    EnableMouseControls();
    mouseGuard_ = false;
}

void TFormSettings::EnableMouseControls() {
    // Item 0, the first list entry, means no mouse, so the extra mouse controls are enabled only
    // for items 1 and 2.
    const bool on = CbMouse->currentIndex() > 0;
    CheckMouseHideCursor->setEnabled(on);
    LblMouseSensitivity->setEnabled(on);
    TrackMouseSensitivity->setEnabled(on);
}

// Resets only the combo and its dependent widgets; connectorDevices is left unchanged here.
void TFormSettings::MouseSwitchedOff() {
    SetItem(CbMouse, 0);
    EnableMouseControls();
}
