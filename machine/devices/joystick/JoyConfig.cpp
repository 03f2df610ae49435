/*
 * Converts one joystick record to and from a settings XML element and keeps the numbers that index
 * a table in range. Reading turns the type text into the enum and reads each field with -1 as its
 * default. It then looks the controller up among the attached devices by GUID and "device-order",
 * turns a controller record whose device is not found into an empty record, and passes the result
 * through CheckedJoyConfig. Writing stores the type text, the GUID and ordinal of the chosen
 * device, and the fields. The key table supplies the positions a keys record stores.
 */
#include "JoyConfig.h"

#include "GamePad.h"
#include "common/settings_xml.h"

namespace {

// Settings store a key's position in this table, not its code, so reordering or inserting entries
// changes which key a saved setting names. Positions run 0-86: letters 0-25, digits 26-35, then
// Enter at 36 through "Num ." at 86.
const std::array<JoyKey, kJoyKeyCount> kKeys = {{
    {0x41, "A"}, {0x42, "B"}, {0x43, "C"}, {0x44, "D"}, {0x45, "E"}, {0x46, "F"}, {0x47, "G"},
    {0x48, "H"}, {0x49, "I"}, {0x4A, "J"}, {0x4B, "K"}, {0x4C, "L"}, {0x4D, "M"}, {0x4E, "N"},
    {0x4F, "O"}, {0x50, "P"}, {0x51, "Q"}, {0x52, "R"}, {0x53, "S"}, {0x54, "T"}, {0x55, "U"},
    {0x56, "V"}, {0x57, "W"}, {0x58, "X"}, {0x59, "Y"}, {0x5A, "Z"},
    {0x30, "0"}, {0x31, "1"}, {0x32, "2"}, {0x33, "3"}, {0x34, "4"}, {0x35, "5"}, {0x36, "6"},
    {0x37, "7"}, {0x38, "8"}, {0x39, "9"},
    {0x0D, "Enter"}, {0x20, "Space"}, {0x09, "Tab"}, {0x2D, "Insert"}, {0x2E, "Delete"},
    {0x24, "Home"}, {0x23, "End"}, {0x21, "Page Up"}, {0x22, "Page Down"},
    {0x26, "Up"}, {0x25, "Left"}, {0x28, "Down"}, {0x27, "Right"},
    {0x70, "F1"}, {0x71, "F2"}, {0x72, "F3"}, {0x73, "F4"}, {0x74, "F5"}, {0x75, "F6"},
    {0x76, "F7"}, {0x77, "F8"}, {0x78, "F9"}, {0x79, "F10"}, {0x7A, "F11"}, {0x7B, "F12"},
    {0xBA, ";"}, {0xBB, "="}, {0xBC, ","}, {0xBD, "-"}, {0xBE, "."}, {0xBF, "/"}, {0xC0, "`"},
    {0xDB, "["}, {0xDC, "]"}, {0xDD, "\\"}, {0xDE, ":"},
    {0x60, "Num 0"}, {0x61, "Num 1"}, {0x62, "Num 2"}, {0x63, "Num 3"}, {0x64, "Num 4"},
    {0x65, "Num 5"}, {0x66, "Num 6"}, {0x67, "Num 7"}, {0x68, "Num 8"}, {0x69, "Num 9"},
    {0x6F, "Num /"}, {0x6A, "Num *"}, {0x6D, "Num -"}, {0x6B, "Num +"}, {0x6E, "Num ."},
}};

constexpr int32_t kLastButton = 31;
constexpr int32_t kLastHat = 3;

// Example: InRange(32, 31) gives -1, and InRange(31, 31) gives 31.
int32_t InRange(int32_t value, int32_t last)
{
    return value >= 0 && value <= last ? value : -1;
}

}  // namespace

const std::array<JoyKey, kJoyKeyCount>& JoyGetKeyTable()
{
    return kKeys;
}

const char* JoyTypeText(int32_t type)
{
    switch (type) {
    case JoyConfig::kKeys: return "keys";
    case JoyConfig::kAxes: return "axes";
    case JoyConfig::kPov: return "pov";
    case JoyConfig::kButtons: return "buttons";
    default: return "none";
    }
}

// Tries types 0 to 3 against their texts, so "none" or any other text falls through to kNone.
int32_t JoyTypeFromText(const std::string& text)
{
    for (int32_t t = JoyConfig::kKeys; t <= JoyConfig::kButtons; ++t)
        if (text == JoyTypeText(t))
            return t;
    return JoyConfig::kNone;
}

JoyConfig ReadJoyConfig(pugi::xml_node element)
{
    JoyConfig c;
    std::string text;
    XmlReadString(element, "type", text);
    c.type = JoyTypeFromText(text);
    c.left = XmlReadInt(element, "left", -1);
    c.right = XmlReadInt(element, "right", -1);
    c.up = XmlReadInt(element, "up", -1);
    c.down = XmlReadInt(element, "down", -1);
    c.fire = XmlReadInt(element, "fire", -1);
    c.pov = XmlReadInt(element, "pov", -1);
    // A missing attribute reads as -1, which the range check below turns into 60, as does 150.
    c.sensitivity = XmlReadInt(element, "sensitivity", -1);
    if (c.sensitivity < 0 || c.sensitivity > 100)
        c.sensitivity = 60;
    c.device = -1;

    std::string guidText;
    XmlReadString(element, "guid", guidText);
    JoyGuid guid;
    if (TextToGuid(guidText, guid))
        c.device = JoyFindDevice(guid, XmlReadInt(element, "device-order", 0));
    // A keys record needs no device and is kept; any other type whose device was not found is
    // reset, which also drops its sensitivity.
    if (c.device < 0 && c.type != JoyConfig::kKeys)
        c = JoyConfig{};   // the controller is not attached: none, sensitivity 60
    return CheckedJoyConfig(c);
}

JoyConfig CheckedJoyConfig(JoyConfig c)
{
    // Pointers into the copy let one loop check all five direction and fire fields in place.
    int32_t* fields[] = {&c.left, &c.right, &c.up, &c.down, &c.fire};
    switch (c.type) {
    case JoyConfig::kKeys:
        for (int32_t* f : fields)
            *f = InRange(*f, kJoyKeyCount - 1);
        break;
    case JoyConfig::kButtons:
        for (int32_t* f : fields)
            *f = InRange(*f, kLastButton);
        break;
    // For axes and pov the direction fields are left as read; only the fire button and, for pov,
    // the hat are checked.
    case JoyConfig::kAxes:
    case JoyConfig::kPov:
        c.fire = InRange(c.fire, kLastButton);
        if (c.type == JoyConfig::kPov)
            c.pov = InRange(c.pov, kLastHat);
        break;
    default:
        break;
    }
    return c;
}

void WriteJoyConfig(pugi::xml_node element, const JoyConfig& c)
{
    XmlWriteString(element, "type", JoyTypeText(c.type));
    std::string guid;
    int order = 0;
    const auto& devices = JoyGetDeviceList();
    const bool controller = c.type == JoyConfig::kAxes || c.type == JoyConfig::kPov || c.type == JoyConfig::kButtons;
    // A keys record, or a device number outside the current list, writes an empty GUID and order
    // 0.
    if (controller && c.device >= 0 && c.device < int(devices.size())) {
        guid = GuidToText(devices[c.device].guid);
        order = devices[c.device].ordinal;
    }
    XmlWriteString(element, "guid", guid);
    XmlWriteInt(element, "device-order", order);
    XmlWriteInt(element, "left", c.left);
    XmlWriteInt(element, "right", c.right);
    XmlWriteInt(element, "up", c.up);
    XmlWriteInt(element, "down", c.down);
    XmlWriteInt(element, "fire", c.fire);
    XmlWriteInt(element, "sensitivity", c.sensitivity);
    XmlWriteInt(element, "pov", c.pov);
    XmlWriteBool(element, "connected", true);
}
