#pragma once
// The joystick set-up window's logic, without Qt: the two connector records (K3 = GPIO0,
// K4 = GPIO1) read once from the settings, the controller chosen for the live test, the
// button associations, the dead-zone picture and the state of every control of the window.
// The window forwards its events here and then shows GetControls() and GetPicture(). OK raises
// the joystick-changed mark of the settings window (settings/logic/joystick_mark.h).
//
// Everything runs on the GUI thread.

#include <array>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "GamePad.h"
#include "JoyConfig.h"

class JoySetup {
public:
    static constexpr int kConnectors = 2;
    static constexpr int kPictureSize = 57;   // the dead-zone picture is square

    // The association buttons of the window.
    enum Assoc { kAxesFire = 0, kUp, kLeft, kFire, kRight, kDown, kAssocCount };
    // The five key lists, in the order of the record's fields.
    enum KeyList { kKeyLeft = 0, kKeyRight, kKeyUp, kKeyDown, kKeyFire, kKeyListCount };

    struct Point {
        int x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    // An item of the axes list: the X/Y pair (hat -1) or one hat.
    struct AxesItem {
        int hat = -1;
        std::string text;
    };

    // What the window shows: checks, selections and which controls take input.
    struct Controls {
        bool keyMapChecked = false, joyDevChecked = false;
        bool axesChecked = false, buttonsChecked = false;
        bool keyMapEnabled = true, joyDevEnabled = true;
        bool keyListsEnabled = false;
        bool deviceEnabled = false;    // the device list and its refresh button
        bool axesEnabled = false;      // the axes option
        bool buttonsEnabled = false;   // the buttons option
        bool axesGroupEnabled = false; // axes list, sensitivity picture and its label
        bool calibrateEnabled = false; // the host's controller layer has no calibration panel
        bool okCancelEnabled = true;
        std::array<bool, kAssocCount> assocEnabled{};
        std::array<bool, kAssocCount> assocBold{};
        int waiting = -1;              // the association button waiting for a press, or -1
    };

    // The dead-zone picture: the live cross and the circle round the centre, red while the
    // stick is outside the dead zone.
    struct Picture {
        Point live;
        Point center;
        int radius = 0;
        bool outside = false;
    };

    // Reads both records from "Controls"/"Joystick"/"Gpio0" and "Gpio1" of the settings root.
    explicit JoySetup(pugi::xml_node settingsRoot);
    ~JoySetup();
    JoySetup(const JoySetup&) = delete;
    JoySetup& operator=(const JoySetup&) = delete;

    // The records, "Gpio1" following "Gpio0", for the joystick interface.
    const JoyConfig* Configs() const { return configs_.data(); }
    const JoyConfig& Config(int connector) const;

    // The text the Controls page shows beside a connector: "..." for none, the five key
    // names for keys, the controller's name otherwise.
    std::string ConfigSummary(int connector) const;

    void SetConnector(int connector);
    int Connector() const { return connector_; }

    // Window events
    void FormShow();
    void FormHide();                    // ends a waiting association and the live test
    void KeyMapClick();
    void JoyDevClick();
    void AxesClick();
    void ButtonsClick();
    void DeviceChange(int item);        // -1: no controller
    void AxesChange(int item);
    void RefreshClick();
    void AssociateClick(int assoc);
    void KeySelect(int list, int position);   // -1: no key
    void SensMouseDown(bool leftButton, int x, int y);
    void SensMouseMove(int x, int y);
    void SensMouseUp(int x, int y);
    // One step of the live test; true when the window must be shown anew.
    bool TimerTick();
    void OkClick();

    // What the window shows
    const Controls& GetControls() const { return controls_; }
    const Picture& GetPicture() const { return picture_; }
    int SelectedDevice() const { return device_; }
    int SelectedAxes() const { return axesItem_; }
    int KeySelection(int list) const { return keys_[list]; }
    const std::vector<AxesItem>& AxesItems() const { return axesItems_; }
    // The name of the controller button associated with that button, or empty when none.
    std::string AssocName(int assoc) const;
    int AssocButton(int assoc) const { return assoc_[assoc]; }
    int ButtonCount() const { return buttonCount_; }
    bool LiveTestRunning() const { return liveTest_; }
    int Sensitivity() const { return sensitivity_; }

private:
    enum class SubMode { kNone, kAxes, kButtons };
    struct DeviceObject {
        bool present = false;
        std::string name;
    };
    static constexpr int kObjectCount = 38;   // X, Y, four hats, 32 buttons

    void LoadConfigs(pugi::xml_node settingsRoot);
    void RefreshDevices();
    void StopDevice();
    void StartLiveTest();
    void ClearAssociations();
    void EndWaiting();
    void SetDeadPoint(int x, int y);
    void PlaceDeadPoint(int sensitivity);
    void Redraw();
    void UpdateControls();
    bool SetLivePoint(const JoyState& state);
    int HatItem(int hat) const;

    pugi::xml_node root_;
    std::array<JoyConfig, kConnectors> configs_;
    // The attached device each record names, kept by SDL instance id across list refreshes.
    std::array<int32_t, kConnectors> instances_{-1, -1};
    int connector_ = 0;

    bool keyMode_ = false, devMode_ = false;
    SubMode subMode_ = SubMode::kNone;
    std::array<int, kKeyListCount> keys_{-1, -1, -1, -1, -1};

    int device_ = -1;   // position in the device list
    JoyController controller_;
    std::array<DeviceObject, kObjectCount> objects_;
    int buttonCount_ = 0;
    std::vector<AxesItem> axesItems_;
    int axesItem_ = -1;
    bool liveTest_ = false;

    std::array<int, kAssocCount> assoc_{-1, -1, -1, -1, -1, -1};
    int waiting_ = -1;
    int blinkCountdown_ = 0;
    bool bold_ = false;

    Point dead_;
    bool dragging_ = false;
    // Stored by OK; changed only by dragging the dead-zone point, so opening and confirming
    // keeps the stored value.
    int sensitivity_ = 60;

    Controls controls_;
    Picture picture_;
};
