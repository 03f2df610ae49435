/*
 * Tests the joystick settings window against SDL virtual controllers and the in-memory settings
 * document that VirtualPads builds. Each test stores attributes on a connector element and builds
 * a TFormJoy on the document root. It then picks the connector with SetConnector before show,
 * drives the window through its named child widgets, closes it with BtnOk or BtnCancel and reads
 * the attributes back. Controller input is simulated by pressing a virtual button and calling
 * TimerTimer once, so no timer has to run. The joystick-changed mark outlives a test, so TearDown
 * clears it.
 */
#include "TFormJoy.h"

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "common/ui/test_app.h"
#include "settings/logic/joystick_mark.h"
#include "test_virtual_pads.h"

// Read by LeakSanitizer at start: the font library keeps its cache until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

class FormJoyTest : public VirtualPads {
protected:
    void SetUp() override
    {
        TestApp();
        // VirtualPads::SetUp initialises the joystick layer and builds the two connector elements,
        // so it must run before Attach and before any form is built on root.
        VirtualPads::SetUp();
        // Pad A has two hats and Pad B none. The pov case uses device 0 and expects Pad A's GUID,
        // while the axes case uses device 1 and expects Pad B's.
        padA = Attach("Pad A", 2, 6, 2);
        padB = Attach("Pad B", 2, 6, 0);
        // The list positions follow attach order, and each Attach gives its pad its own product
        // id, so guidA and guidB differ and a record can tell the pads apart.
        guidA = GuidOf(0);
        guidB = GuidOf(1);
    }
    void TearDown() override
    {
        // The mark stays set between tests. Without this, a test that expects it unset, such as
        // the missing-controller one, would see a mark left by an earlier test.
        ClearJoystickChangedMark();
        VirtualPads::TearDown();
    }

    template <typename T>
    static T* Get(TFormJoy& form, const char* name)
    {
        // Looks the widget up by its object name. A missing name is reported with the name, but
        // the null pointer is still returned to the caller.
        T* widget = form.findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void Click(TFormJoy& form, const char* name) { Get<QAbstractButton>(form, name)->click(); }
    static void Select(TFormJoy& form, const char* name, int index)
    {
        Get<QComboBox>(form, name)->setCurrentIndex(index);
    }
    static void Mouse(QWidget* widget, QEvent::Type type, int x, int y)
    {
        const QPointF at(x, y);
        // For a move, no button causes the event, yet the left button stays held. For a release,
        // the left button causes it and nothing is held afterwards. This gives the press, drag and
        // release sequence the sensitivity picture sees.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    // Clicks an association button and presses the controller's button while it waits.
    void Associate(TFormJoy& form, const char* buttonName, SDL_Joystick* pad, int button)
    {
        Click(form, buttonName);
        // While the form waits for a controller button, OK must stay disabled so the dialog cannot
        // be accepted halfway through an association.
        EXPECT_FALSE(Get<QPushButton>(form, "BtnOk")->isEnabled());
        SDL_JoystickSetVirtualButton(pad, button, SDL_PRESSED);
        // One call to the polling slot stands in for a timer tick. The button is pressed only for
        // that poll and released straight after, so a later poll would not see it again.
        form.TimerTimer();
        SDL_JoystickSetVirtualButton(pad, button, SDL_RELEASED);
        // The association button's caption is expected to show the captured button number, for
        // example "Button 3" after pressing button 3.
        EXPECT_EQ(Get<QPushButton>(form, buttonName)->text(), QString("Button %1").arg(button));
        EXPECT_TRUE(Get<QPushButton>(form, "BtnOk")->isEnabled());
    }

    SDL_Joystick* padA = nullptr;
    SDL_Joystick* padB = nullptr;
    std::string guidA, guidB;
};

// Each mode, set up through the window's controls, stores its record for that connector.
struct ModeCase {
    const char* mode;
    int connector;
    std::function<void(FormJoyTest&, TFormJoy&)> steps;
    std::map<std::string, std::string> want;   // "guid" "A" or "B" stands for that pad's GUID
    const char* summary;
};
// Makes the protected helpers and the pads public, because the lambdas in the case table below sit
// outside the fixture's scope and could not call them otherwise.
class FormJoyModes : public FormJoyTest, public ::testing::WithParamInterface<ModeCase> {
public:
    using FormJoyTest::Associate;
    using FormJoyTest::Click;
    using FormJoyTest::Get;
    using FormJoyTest::Mouse;
    using FormJoyTest::Select;
    SDL_Joystick* PadA() { return padA; }
    SDL_Joystick* PadB() { return padB; }
};
TEST_P(FormJoyModes, StoreTheirRecordForTheirConnectorOnly)
{
    const ModeCase& c = GetParam();
    // Connectors are 0 and 1, so this picks the other one: connector 0 gives 1, and connector 1
    // gives 0.
    const int other = 1 - c.connector;
    // A record is stored on the other connector first, so the test can show that confirming this
    // connector leaves that record untouched.
    Store(other, {{"type", "buttons"}, {"guid", guidA}, {"up", "1"}});
    const auto otherBefore = Attributes(other);
    // The form reads the configurations from root when it is built, which is why the store above
    // has to happen first.
    TFormJoy form(nullptr, root);
    form.SetConnector(c.connector);
    form.show();
    c.steps(*this, form);
    Click(form, "BtnOk");

    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.isVisible());
    std::map<std::string, std::string> want = c.want;
    // Every accepted mode is also expected to mark the connector as connected, so that attribute
    // is added to the case's expectations instead of repeating it in each case.
    want["connected"] = "true";
    // Swaps the "A" or "B" placeholder for the real GUID, which is known only after SetUp has
    // attached the pads. An empty guid stays empty.
    if (want["guid"] == "A")
        want["guid"] = guidA;
    else if (want["guid"] == "B")
        want["guid"] = guidB;
    for (const auto& [name, value] : want)
        EXPECT_EQ(Attr(c.connector, name.c_str()), value) << c.mode << " " << name;
    // Compares every attribute of the other connector, so even an added attribute there would fail
    // the test.
    EXPECT_EQ(Attributes(other), otherBefore);
    // Accepting any of the four modes is expected to set the joystick-changed mark.
    EXPECT_TRUE(IsJoystickChangedMarked());
    EXPECT_EQ(form.ConfigSummary(c.connector).toStdString(), c.summary);
}
INSTANTIATE_TEST_SUITE_P(Table, FormJoyModes, ::testing::Values(
    ModeCase{"keys", 1,
             [](FormJoyTest& t, TFormJoy& f) {
                 FormJoyModes::Click(f, "RbKeyMap");
                 FormJoyModes::Select(f, "CbKeyLeft", 46);
                 FormJoyModes::Select(f, "CbKeyRight", 48);
                 FormJoyModes::Select(f, "CbKeyUp", 45);
                 FormJoyModes::Select(f, "CbKeyDown", 47);
                 FormJoyModes::Select(f, "CbKeyFire", 37);
             },
             {{"type", "keys"}, {"guid", ""}, {"left", "46"}, {"right", "48"}, {"up", "45"}, {"down", "47"},
              {"fire", "37"}, {"pov", "-1"}, {"sensitivity", "-1"}},
             "Left, Right, Up, Down, Space"},
    ModeCase{"axes", 0,
             [](FormJoyTest& t, TFormJoy& f) {
                 // The lambda gets the fixture as FormJoyTest, but the running test derives from
                 // FormJoyModes, so the cast is valid. It is needed to reach the now-public PadB
                 // and Associate.
                 auto& m = static_cast<FormJoyModes&>(t);
                 FormJoyModes::Click(f, "RbJoyDev");
                 FormJoyModes::Select(f, "CbDevice", 1);
                 FormJoyModes::Click(f, "RbAxes");
                 QWidget* picture = FormJoyModes::Get<QWidget>(f, "ImgSens");
                 // Press, drag and release inside the sensitivity picture. The case expects the
                 // release point to leave a stored sensitivity of 49.
                 FormJoyModes::Mouse(picture, QEvent::MouseButtonPress, 10, 10);
                 FormJoyModes::Mouse(picture, QEvent::MouseMove, 28, 35);
                 FormJoyModes::Mouse(picture, QEvent::MouseButtonRelease, 28, 42);
                 // In axes mode, the fire button is taken from the selected pad, B.
                 m.Associate(f, "BtnAxesFire", m.PadB(), 2);
             },
             {{"type", "axes"}, {"guid", "B"}, {"left", "-1"}, {"right", "-1"}, {"up", "-1"}, {"down", "-1"},
              {"fire", "2"}, {"pov", "-1"}, {"sensitivity", "49"}},
             "Pad B"},
    ModeCase{"pov", 1,
             [](FormJoyTest& t, TFormJoy& f) {
                 // The pov case lists no left, right, up or down, so those attributes are not
                 // compared for it.
                 FormJoyModes::Click(f, "RbJoyDev");
                 FormJoyModes::Select(f, "CbDevice", 0);
                 FormJoyModes::Click(f, "RbAxes");
                 FormJoyModes::Select(f, "CbAxes", 2);
             },
             {{"type", "pov"}, {"guid", "A"}, {"fire", "-1"}, {"pov", "1"}, {"sensitivity", "60"}},
             "Pad A"},
    ModeCase{"buttons", 0,
             [](FormJoyTest& t, TFormJoy& f) {
                 auto& m = static_cast<FormJoyModes&>(t);
                 FormJoyModes::Click(f, "RbJoyDev");
                 FormJoyModes::Click(f, "RbButtons");
                 // Only up and fire are associated here. The other directions are expected to be
                 // stored as -1.
                 m.Associate(f, "BtnUp", m.PadA(), 3);
                 m.Associate(f, "BtnFire", m.PadA(), 0);
             },
             {{"type", "buttons"}, {"guid", "A"}, {"left", "-1"}, {"right", "-1"}, {"up", "3"}, {"down", "-1"},
              {"fire", "0"}, {"pov", "-1"}, {"sensitivity", "-1"}},
             "Pad A"}));

// Opening the window on a stored configuration and pressing OK stores it unchanged.
class FormJoyRoundTrip : public FormJoyTest,
                         public ::testing::WithParamInterface<std::map<std::string, std::string>> {};
TEST_P(FormJoyRoundTrip, OpeningAndConfirmingStoresTheSameValues)
{
    // Taken as a copy so the placeholder can be replaced by the real GUID before storing.
    std::map<std::string, std::string> stored = GetParam();
    if (stored["guid"] == "B")
        stored["guid"] = guidB;
    else if (stored["guid"] == "A")
        stored["guid"] = guidA;
    Store(1, stored);
    TFormJoy form(nullptr, root);
    form.SetConnector(1);
    form.show();
    // OK is pressed without touching any control, so every stored value has to survive the load
    // into the form and the save back out.
    Click(form, "BtnOk");
    for (const auto& [name, value] : stored)
        EXPECT_EQ(Attr(1, name.c_str()), value) << name;
}
// One record for each type, including none. The keys record leaves right at -1, so an incomplete
// key set must also come back unchanged.
INSTANTIATE_TEST_SUITE_P(Table, FormJoyRoundTrip, ::testing::Values(
    std::map<std::string, std::string>{{"type", "keys"}, {"guid", ""}, {"left", "46"}, {"right", "-1"},
                                       {"up", "45"}, {"down", "47"}, {"fire", "37"}, {"pov", "-1"},
                                       {"sensitivity", "-1"}},
    std::map<std::string, std::string>{{"type", "axes"}, {"guid", "B"}, {"left", "-1"}, {"right", "-1"},
                                       {"up", "-1"}, {"down", "-1"}, {"fire", "5"}, {"pov", "-1"},
                                       {"sensitivity", "37"}},
    std::map<std::string, std::string>{{"type", "pov"}, {"guid", "A"}, {"left", "-1"}, {"right", "-1"},
                                       {"up", "-1"}, {"down", "-1"}, {"fire", "-1"}, {"pov", "1"},
                                       {"sensitivity", "83"}},
    std::map<std::string, std::string>{{"type", "buttons"}, {"guid", "A"}, {"left", "0"}, {"right", "1"},
                                       {"up", "2"}, {"down", "3"}, {"fire", "5"}, {"pov", "-1"},
                                       {"sensitivity", "-1"}},
    std::map<std::string, std::string>{{"type", "none"}, {"guid", ""}, {"left", "-1"}, {"right", "-1"},
                                       {"up", "-1"}, {"down", "-1"}, {"fire", "-1"}, {"pov", "-1"},
                                       {"sensitivity", "-1"}}));

TEST_F(FormJoyTest, AConfigurationForAMissingControllerOpensAsNone)
{
    // The GUID matches neither attached pad, so the stored configuration names a controller that
    // is not present.
    Store(0, {{"type", "buttons"}, {"guid", "0BADF00D,0001,0002,03,04,05,06,07,08,09,0A"}, {"up", "1"}});
    TFormJoy form(nullptr, root);
    // The form's view of the record falls back to none and the summary to "...", while the
    // document itself keeps "buttons", as checked after Cancel.
    EXPECT_EQ(form.Configs()[0].type, JoyConfig::kNone);
    EXPECT_EQ(form.ConfigSummary(0), "...");
    form.SetConnector(0);
    form.show();
    EXPECT_TRUE(Get<QRadioButton>(form, "RbKeyMap")->isChecked());
    EXPECT_FALSE(Get<QRadioButton>(form, "RbJoyDev")->isChecked());
    // With no usable record, no key is selected, so the combo boxes show index -1.
    EXPECT_EQ(Get<QComboBox>(form, "CbKeyUp")->currentIndex(), -1);
    Click(form, "BtnCancel");
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Attr(0, "type"), "buttons");
    // Cancelling is expected to leave both the document and the changed mark untouched.
    EXPECT_FALSE(IsJoystickChangedMarked());
}

TEST_F(FormJoyTest, ShowsTheStoredControllerAndItsAssociations)
{
    Store(0, {{"type", "buttons"}, {"guid", guidB}, {"left", "4"}, {"up", "1"}});
    TFormJoy form(nullptr, root);
    form.SetConnector(0);
    form.show();
    EXPECT_TRUE(Get<QRadioButton>(form, "RbJoyDev")->isChecked());
    EXPECT_TRUE(Get<QRadioButton>(form, "RbButtons")->isChecked());
    // The device box finds the stored GUID among the attached pads and shows that pad by name.
    EXPECT_EQ(Get<QComboBox>(form, "CbDevice")->currentText(), "Pad B");
    EXPECT_EQ(Get<QPushButton>(form, "BtnLeft")->text(), "Button 4");
    EXPECT_EQ(Get<QPushButton>(form, "BtnUp")->text(), "Button 1");
    EXPECT_TRUE(Get<QPushButton>(form, "BtnUp")->isEnabled());
    // In buttons mode, the sensitivity picture, the key boxes and calibration are expected to be
    // disabled, while the association buttons stay usable.
    EXPECT_FALSE(Get<QWidget>(form, "ImgSens")->isEnabled());
    EXPECT_FALSE(Get<QComboBox>(form, "CbKeyUp")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>(form, "BtnCalibrate")->isEnabled());
    form.hide();
}

}  // namespace
