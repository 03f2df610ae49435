/*
 * Turns the joystick window's events into edits of two connector records and into the control and
 * picture state the window reads back. Loading maps each record's stored device position to a
 * controller instance id, which RefreshDevices uses to find the controller again after the host
 * list is rebuilt. FormShow copies the current connector's record into the editing state,
 * DeviceChange opens a controller and lists its axes items and buttons, TimerTick polls it, and
 * OkClick folds the editing state back into one record in the settings.
 */
#include "JoySetup.h"

#include <algorithm>
#include <cmath>

#include "common/settings_xml.h"
#include "settings/logic/joystick_mark.h"

namespace {

constexpr int kHalf = JoySetup::kPictureSize / 2;        // the picture's centre, both axes
// With the 57-pixel picture, kHalf is 28 and kRadius is 28.5, so sensitivity 60 puts the dead
// point int(0.6 × 28.5) = 17 pixels from the centre.
constexpr double kRadius = JoySetup::kPictureSize / 2.0;  // 100 per cent of the dead zone
constexpr const char* kNoneText = "...";

// Entries of the device object table
constexpr int kObjX = 0, kObjY = 1, kObjHat0 = 2, kObjButton0 = 6;

bool UsesController(int32_t type)
{
    return type == JoyConfig::kAxes || type == JoyConfig::kPov || type == JoyConfig::kButtons;
}

double Distance(JoySetup::Point a, JoySetup::Point b)
{
    return std::hypot(double(a.x - b.x), double(a.y - b.y));
}

// Looks the child up and creates it when missing; with an empty parent nothing is appended and the
// lookup result is returned as is.
pugi::xml_node ChildElement(pugi::xml_node parent, const char* name)
{
    pugi::xml_node node = XmlFindNode(parent, name);
    // A settings file without the joystick's element would lose the configuration silently.
    if (!node && parent)
        node = parent.append_child(name);
    return node;
}

}  // namespace

JoySetup::JoySetup(pugi::xml_node settingsRoot)
{
    LoadConfigs(settingsRoot);
    // sensitivity_ still holds its default 60 here. Redraw needs dead_ and the live point set
    // first, since it measures the circle from them.
    PlaceDeadPoint(sensitivity_);
    picture_.live = {kHalf, kHalf};
    Redraw();
    UpdateControls();
}

JoySetup::~JoySetup()
{
    StopDevice();
}

void JoySetup::LoadConfigs(pugi::xml_node settingsRoot)
{
    root_ = settingsRoot;
    // Enumerates the host's controllers first so the list indexed below is current.
    RefreshDevices();
    const pugi::xml_node joystick = XmlFindNode(XmlFindNode(settingsRoot, "Controls"), "Joystick");
    const char* names[kConnectors] = {"Gpio0", "Gpio1"};
    const auto& devices = JoyGetDeviceList();
    for (int i = 0; i < kConnectors; ++i) {
        configs_[i] = ReadJoyConfig(XmlFindNode(joystick, names[i]));
        const int d = configs_[i].device;
        // A stored position outside the list, such as -1, leaves the record with no instance, so
        // later refreshes never match it.
        instances_[i] = d >= 0 && d < int(devices.size()) ? devices[d].instanceId : -1;
    }
    // The window starts on the first controller, not on either record's.
    device_ = devices.empty() ? -1 : 0;
}

const JoyConfig& JoySetup::Config(int connector) const
{
    return configs_[connector == 1 ? 1 : 0];
}

std::string JoySetup::ConfigSummary(int connector) const
{
    const JoyConfig& c = Config(connector);
    if (c.type == JoyConfig::kKeys) {
        const auto& table = JoyGetKeyTable();
        std::string text;
        // The five names are joined with ", "; a key outside the key table shows "..." in its
        // place.
        for (int32_t key : {c.left, c.right, c.up, c.down, c.fire}) {
            if (!text.empty())
                text += ", ";
            text += key >= 0 && key < kJoyKeyCount ? table[key].name : kNoneText;
        }
        return text;
    }
    const auto& devices = JoyGetDeviceList();
    // A controller record whose device is not attached, or a record that is neither keys nor
    // controller, shows "...".
    if (UsesController(c.type) && c.device >= 0 && c.device < int(devices.size()))
        return devices[c.device].name;
    return kNoneText;
}

void JoySetup::SetConnector(int connector)
{
    connector_ = connector == 1 ? 1 : 0;
}

// Rebuilds the host's controller list; list positions may shift, so each record finds its
// controller again by the instance it named.
void JoySetup::RefreshDevices()
{
    JoyEnumDevices();
    const auto& devices = JoyGetDeviceList();
    for (int i = 0; i < kConnectors; ++i) {
        if (!UsesController(configs_[i].type))
            continue;
        // Reset before searching, so a record whose controller is gone gets device -1 but keeps
        // its instance for a later refresh.
        configs_[i].device = -1;
        for (size_t d = 0; d < devices.size(); ++d)
            if (instances_[i] >= 0 && devices[d].instanceId == instances_[i])
                configs_[i].device = int(d);
    }
}

void JoySetup::FormShow()
{
    EndWaiting();
    // EndWaiting and this update enable the key-map control, which KeyMapClick below needs, or it
    // returns without switching mode.
    UpdateControls();
    dragging_ = false;
    const JoyConfig& c = configs_[connector_];
    // Records saved with sensitivity -1, such as keys or buttons records, open at 60.
    sensitivity_ = c.sensitivity >= 0 && c.sensitivity <= 100 ? c.sensitivity : 60;
    PlaceDeadPoint(sensitivity_);

    if (!UsesController(c.type)) {
        keys_ = {-1, -1, -1, -1, -1};
        if (c.type == JoyConfig::kKeys)
            keys_ = {c.left, c.right, c.up, c.down, c.fire};
        ClearAssociations();
        KeyMapClick();
        Redraw();
        return;
    }

    keyMode_ = false;
    devMode_ = true;
    // Refreshing rewrites this record's device position from its instance, so DeviceChange opens
    // the controller the record names, or none.
    RefreshDevices();
    DeviceChange(configs_[connector_].device);
    const JoyConfig& shown = configs_[connector_];
    // DeviceChange cleared every association, so they are set after it; numbers past the opened
    // controller's button count become -1.
    auto button = [this](int32_t n) { return n >= 0 && n < buttonCount_ ? n : -1; };
    if (shown.type == JoyConfig::kButtons) {
        assoc_[kLeft] = button(shown.left);
        assoc_[kRight] = button(shown.right);
        assoc_[kUp] = button(shown.up);
        assoc_[kDown] = button(shown.down);
        assoc_[kFire] = button(shown.fire);
        keys_ = {-1, -1, -1, -1, -1};
        subMode_ = SubMode::kButtons;
    } else {
        assoc_[kAxesFire] = button(shown.fire);
        // An axes record looks for the X/Y item (hat -1), a hat record for its stored hat.
        int item = HatItem(shown.type == JoyConfig::kAxes ? -1 : shown.pov);
        // A hat record whose hat is missing falls back to the first hat item; if nothing matches,
        // axesItem_ keeps DeviceChange's choice (0 or -1).
        if (item < 0 && shown.type == JoyConfig::kPov)
            for (size_t i = 0; i < axesItems_.size() && item < 0; ++i)
                if (axesItems_[i].hat >= 0)
                    item = int(i);
        if (item >= 0)
            AxesChange(item);
        subMode_ = SubMode::kAxes;
    }
    UpdateControls();
    Redraw();
}

void JoySetup::FormHide()
{
    EndWaiting();
    dragging_ = false;
    StopDevice();
    UpdateControls();
}

void JoySetup::KeyMapClick()
{
    if (!controls_.keyMapEnabled)
        return;
    keyMode_ = true;
    devMode_ = false;
    // The controller stays open; JoyDevClick resumes the live test without reopening it.
    liveTest_ = false;
    UpdateControls();
}

void JoySetup::JoyDevClick()
{
    if (!controls_.joyDevEnabled)
        return;
    keyMode_ = false;
    devMode_ = true;
    // After FormHide closed the controller this reopens the selected device; otherwise only the
    // live test resumes.
    if (device_ >= 0 && !controller_.IsOpen())
        DeviceChange(device_);
    else
        StartLiveTest();
    UpdateControls();
}

void JoySetup::AxesClick()
{
    if (!controls_.axesEnabled)
        return;
    subMode_ = SubMode::kAxes;
    UpdateControls();
}

void JoySetup::ButtonsClick()
{
    if (!controls_.buttonsEnabled)
        return;
    subMode_ = SubMode::kButtons;
    UpdateControls();
}

void JoySetup::DeviceChange(int item)
{
    // Everything tied to the previous controller goes first, so a failed Open leaves empty lists,
    // no buttons and no live test.
    StopDevice();
    axesItems_.clear();
    axesItem_ = -1;
    objects_ = {};
    buttonCount_ = 0;
    ClearAssociations();

    device_ = item >= 0 && item < int(JoyGetDeviceList().size()) ? item : -1;
    if (device_ >= 0 && controller_.Open(device_)) {
        if (controller_.HasAxes()) {
            objects_[kObjX] = {true, "X Axis"};
            objects_[kObjY] = {true, "Y Axis"};
            // The X/Y pair, when present, is item 0 and hats follow: axes plus two hats give items
            // with hats -1, 0 and 1.
            axesItems_.push_back({-1, objects_[kObjX].name + " & " + objects_[kObjY].name});
        }
        for (int h = 0; h < controller_.HatCount(); ++h) {
            objects_[kObjHat0 + h] = {true, "Hat " + std::to_string(h)};
            axesItems_.push_back({h, objects_[kObjHat0 + h].name});
        }
        buttonCount_ = controller_.ButtonCount();
        for (int b = 0; b < buttonCount_; ++b)
            objects_[kObjButton0 + b] = {true, "Button " + std::to_string(b)};
        if (!axesItems_.empty())
            axesItem_ = 0;
    }
    StartLiveTest();
    UpdateControls();
    Redraw();
}

void JoySetup::AxesChange(int item)
{
    axesItem_ = item >= 0 && item < int(axesItems_.size()) ? item : -1;
    StartLiveTest();
    Redraw();
}

void JoySetup::RefreshClick()
{
    if (!controls_.deviceEnabled)
        return;
    RefreshDevices();
    // After a refresh the first controller is chosen, not the one selected before.
    DeviceChange(JoyGetDeviceList().empty() ? -1 : 0);
}

void JoySetup::AssociateClick(int assoc)
{
    if (assoc < 0 || assoc >= kAssocCount || !controls_.assocEnabled[assoc])
        return;
    // The first click clears the association and starts waiting; a second click, allowed only on
    // the waiting button, cancels and leaves it cleared.
    if (waiting_ < 0) {
        waiting_ = assoc;
        assoc_[assoc] = -1;
        blinkCountdown_ = 3;
        bold_ = false;
    } else {
        EndWaiting();
    }
    UpdateControls();
}

void JoySetup::KeySelect(int list, int position)
{
    if (list >= 0 && list < kKeyListCount)
        keys_[list] = position >= 0 && position < kJoyKeyCount ? position : -1;
}

void JoySetup::SensMouseDown(bool leftButton, int x, int y)
{
    if (!leftButton || !controls_.axesGroupEnabled)
        return;
    dragging_ = true;
    SetDeadPoint(x, y);
}

void JoySetup::SensMouseMove(int x, int y)
{
    if (dragging_)
        SetDeadPoint(x, y);
}

void JoySetup::SensMouseUp(int x, int y)
{
    if (!dragging_)
        return;
    SetDeadPoint(x, y);
    dragging_ = false;
}

bool JoySetup::TimerTick()
{
    if (!liveTest_)
        return false;
    bool changed = false;
    // While waiting, the bold state flips on every third tick.
    if (waiting_ >= 0 && --blinkCountdown_ <= 0) {
        blinkCountdown_ = 3;
        bold_ = !bold_;
        changed = true;
    }
    JoyState state;
    if (!controller_.Read(state)) {
        UpdateControls();
        return changed;
    }
    // While waiting, the lowest-numbered button with bit 0x80 set takes the association, and the
    // live cross is not moved.
    if (waiting_ >= 0) {
        for (int b = 0; b < buttonCount_; ++b) {
            if (state.buttons[b] & 0x80) {
                assoc_[waiting_] = b;
                EndWaiting();
                changed = true;
                break;
            }
        }
        UpdateControls();
        return changed;
    }
    if (subMode_ == SubMode::kAxes && axesItem_ >= 0 && SetLivePoint(state)) {
        Redraw();
        changed = true;
    }
    return changed;
}

void JoySetup::OkClick()
{
    JoyConfig c;
    // Every field starts at -1, so a record stored in no mode has type -1 and ConfigSummary shows
    // "..." for it.
    c.type = c.left = c.right = c.up = c.down = c.fire = c.pov = c.sensitivity = c.device = -1;
    // Keys mode with no key chosen drives nothing: it is stored as none.
    const bool anyKey = std::any_of(keys_.begin(), keys_.end(), [](int k) { return k >= 0; });
    // Keys come first, then buttons, then axes; the device modes need a selected controller, and
    // axes also a selected item.
    if (keyMode_ && anyKey) {
        c.type = JoyConfig::kKeys;
        c.left = keys_[kKeyLeft];
        c.right = keys_[kKeyRight];
        c.up = keys_[kKeyUp];
        c.down = keys_[kKeyDown];
        c.fire = keys_[kKeyFire];
    } else if (devMode_ && subMode_ == SubMode::kButtons && device_ >= 0) {
        c.type = JoyConfig::kButtons;
        c.left = assoc_[kLeft];
        c.right = assoc_[kRight];
        c.up = assoc_[kUp];
        c.down = assoc_[kDown];
        c.fire = assoc_[kFire];
        c.device = device_;
    } else if (devMode_ && subMode_ == SubMode::kAxes && device_ >= 0 && axesItem_ >= 0) {
        const int hat = axesItems_[axesItem_].hat;
        // A hat item is stored as a hat record with its hat number, the X/Y item as an axes record
        // with pov -1.
        c.type = hat >= 0 ? JoyConfig::kPov : JoyConfig::kAxes;
        c.pov = hat;
        c.fire = assoc_[kAxesFire];
        c.sensitivity = sensitivity_;
        c.device = device_;
    }

    const char* name = connector_ == 0 ? "Gpio0" : "Gpio1";
    WriteJoyConfig(ChildElement(ChildElement(ChildElement(root_, "Controls"), "Joystick"), name), c);
    configs_[connector_] = c;
    const auto& devices = JoyGetDeviceList();
    // The instance is recorded so later refreshes find this controller even if its list position
    // changes.
    instances_[connector_] = c.device >= 0 && c.device < int(devices.size()) ? devices[c.device].instanceId : -1;
    MarkJoystickChanged();
}

std::string JoySetup::AssocName(int assoc) const
{
    const int b = assoc >= 0 && assoc < kAssocCount ? assoc_[assoc] : -1;
    if (b < 0 || b >= buttonCount_)
        return {};
    return objects_[kObjButton0 + b].name;
}

void JoySetup::StopDevice()
{
    liveTest_ = false;
    controller_.Close();
}

void JoySetup::StartLiveTest()
{
    // Buttons are associated by pressing them, so a controller with buttons alone is read too.
    liveTest_ = controller_.IsOpen();
}

void JoySetup::ClearAssociations()
{
    assoc_.fill(-1);
}

void JoySetup::EndWaiting()
{
    waiting_ = -1;
    bold_ = false;
}

void JoySetup::SetDeadPoint(int x, int y)
{
    // The dead zone ends at the picture's edge: 100 per cent.
    double dx = x - kHalf, dy = y - kHalf;
    const double distance = std::hypot(dx, dy);
    // Points outside the circle are pulled back onto it along the same direction: (60, 60) gives
    // dx = dy = 32, distance 45.25, scaled to 20.15 and truncated to 20, so dead_ is (48, 48) and
    // sensitivity int(28.28 / 28.5 × 100) = 99.
    if (distance > kRadius) {
        dx = dx * kRadius / distance;
        dy = dy * kRadius / distance;
    }
    dead_ = {kHalf + int(dx), kHalf + int(dy)};
    // A click at (40, 28) stays inside: distance 12, sensitivity int(12 / 28.5 × 100) = 42.
    sensitivity_ = std::clamp(int(Distance(dead_, {kHalf, kHalf}) / kRadius * 100), 0, 100);
    Redraw();
}

void JoySetup::PlaceDeadPoint(int sensitivity)
{
    // The point goes straight below the centre; 60 gives (28, 45).
    dead_ = {kHalf, kHalf + int(sensitivity * 0.01 * kRadius)};
}

void JoySetup::Redraw()
{
    picture_.center = {kHalf, kHalf};
    // The circle passes through the dead point; at sensitivity 0 its radius is 0, so any live
    // point counts as outside.
    picture_.radius = int(Distance(dead_, picture_.center));
    const int d = int(Distance(picture_.live, picture_.center));
    picture_.outside = d >= picture_.radius;
}

bool JoySetup::SetLivePoint(const JoyState& s)
{
    constexpr int w = kPictureSize, h = kPictureSize;
    const int hat = axesItems_[axesItem_].hat;
    Point p;
    if (hat < 0) {
        // Each axis value v maps to int((v + 128) / 256 × 57): 0 gives 28, and -128 gives 0, which
        // the clamp below raises to 3.
        p = {int((s.x + 128) / 256.0 * w), int((s.y + 128) / 256.0 * h)};
    } else if ((s.pov[hat] & 0xFFFF) == 0xFFFF) {
        // A hat whose low 16 bits are all set is drawn at the centre.
        p = {w / 2, h / 2};
    } else {
        static constexpr Point kCompass[9] = {{w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h},
                                              {0, h},     {0, h / 2}, {0, 0}, {w / 2, 0}};
        // Dividing by 4500 and rounding up picks a compass point clockwise from the top: 0 gives
        // the top, 1 to 4500 the top right, 9000 the right, and past 36000 the centre.
        const uint32_t d = (s.pov[hat] + 4499) / 4500;
        p = d <= 8 ? kCompass[d] : Point{w / 2, h / 2};
    }
    p.x = std::clamp(p.x, 3, w - 3);
    p.y = std::clamp(p.y, 3, h - 3);
    // An unchanged position returns false so TimerTick skips the redraw.
    if (p == picture_.live)
        return false;
    picture_.live = p;
    return true;
}

int JoySetup::HatItem(int hat) const
{
    for (size_t i = 0; i < axesItems_.size(); ++i)
        if (axesItems_[i].hat == hat)
            return int(i);
    return -1;
}

// The one place that decides every control's state from the window's state.
void JoySetup::UpdateControls()
{
    Controls& ctl = controls_;
    // While an association waits, every control is disabled except the waiting association button.
    const bool waiting = waiting_ >= 0;
    const bool hasAxes = !axesItems_.empty();
    const bool hasButtons = buttonCount_ > 0;
    const bool axesOn = devMode_ && hasAxes && subMode_ == SubMode::kAxes;
    const bool buttonsOn = devMode_ && hasButtons && subMode_ == SubMode::kButtons;

    ctl.keyMapChecked = keyMode_;
    ctl.joyDevChecked = devMode_;
    ctl.axesChecked = subMode_ == SubMode::kAxes;
    ctl.buttonsChecked = subMode_ == SubMode::kButtons;
    ctl.keyMapEnabled = !waiting;
    ctl.joyDevEnabled = !waiting;
    ctl.keyListsEnabled = keyMode_ && !waiting;
    ctl.deviceEnabled = devMode_ && !waiting;
    ctl.axesEnabled = devMode_ && hasAxes && !waiting;
    ctl.buttonsEnabled = devMode_ && hasButtons && !waiting;
    ctl.axesGroupEnabled = axesOn && !waiting;
    ctl.calibrateEnabled = false;
    ctl.okCancelEnabled = !waiting;
    for (int a = 0; a < kAssocCount; ++a) {
        // The axes-fire button belongs to the axes sub-mode, the other five to the buttons
        // sub-mode.
        const bool on = a == kAxesFire ? axesOn : buttonsOn;
        ctl.assocEnabled[a] = on && (!waiting || waiting_ == a);
        ctl.assocBold[a] = waiting_ == a && bold_;
    }
    ctl.waiting = waiting_;
}
