/*
 * Moves the emulator settings between an XML document and the value structs the settings dialog
 * edits. Reading goes through SettingsReader: Node finds elements by slash path below the root,
 * and each lookup or attribute read records what the document lacked; a text not among the known
 * words falls back to a fixed item. Storing goes through Storer: each value is compared with what
 * the document holds and written when different, and change codes for the differing groups go to
 * the list StoreSettings returns. StoreSettings may clear inserted flags in the values and resets
 * the marks it acted on. ShippedSettingsEntries lists the default document as path, attribute and
 * value entries.
 */
#include "settings/logic/settings_store.h"

#include <algorithm>
#include <initializer_list>

#include "common/settings_xml.h"

// ---------------------------------------------------------------- reading

std::string ElementPath(pugi::xml_node element) {
    // Builds the slash path below the root element, the form Node takes. The loop stops at the
    // element whose parent is the document node, so for <Root><Screen/></Root> the Screen element
    // gives "Screen" and the root's own name is left out.
    std::string path;
    for (pugi::xml_node n = element; n && n.parent() && n.parent().type() == pugi::node_element; n = n.parent())
        path = path.empty() ? std::string(n.name()) : std::string(n.name()) + "/" + path;
    return path;
}

pugi::xml_node SettingsReader::Node(std::string_view path) {
    pugi::xml_node node = root_;
    size_t start = 0;
    // Each part is looked up under the node found for the part before it, starting at root_.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string_view name = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        node = XmlFindNode(node, name);
        if (node.empty()) {
            // Notes the path up to the failing part: "Controls/Joystick/Gpio0" without Joystick
            // notes "Controls/Joystick". For the last part slash is npos and the whole path is
            // noted.
            missing_.emplace_back(path.substr(0, slash));
            return {};
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return node;
}

// Entries such as "Screen@border" are noted only for an element that exists but lacks the
// attribute.
void SettingsReader::NoteMissing(pugi::xml_node element, const char* name) {
    // a missing element was noted when it was looked up
    if (!element.empty() && !element.attribute(name)) missing_.push_back(ElementPath(element) + "@" + name);
}

bool SettingsReader::Bool(pugi::xml_node element, const char* name, bool def) {
    NoteMissing(element, name);
    return XmlReadBool(element, name, def);
}

int SettingsReader::Int(pugi::xml_node element, const char* name, int def) {
    NoteMissing(element, name);
    return XmlReadInt(element, name, def);
}

std::string SettingsReader::Text(pugi::xml_node element, const char* name, std::string_view def) {
    NoteMissing(element, name);
    // def is the result unless XmlReadString finds the attribute.
    std::string value(def);
    XmlReadString(element, name, value);
    return value;
}

// Element text is read without noting when it is missing.
std::string SettingsReader::ElementText(pugi::xml_node element) {
    std::string value;
    XmlReadText(element, value);
    return value;
}

namespace {

// The item whose word equals text; other for any other text.
int ItemOf(const std::string& text, std::initializer_list<const char*> words, int other) {
    // item counts the words passed so far, so ItemOf("b25", {"b75", "b50", "b25", "b0"}, 1) is 2,
    // and an empty or unknown text gives other.
    int item = 0;
    for (const char* w : words) {
        if (text == w) return item;
        ++item;
    }
    return other;
}

// Word tables in the same order as the lists ReadScreen, ReadSound, ReadControls and ReadPrinter
// pass to ItemOf, so Word turns an item back into the word it came from.
const char* const kHalfPass[] = {"b75", "b50", "b25", "b0"};
const char* const kColorProfiles[] = {"mono", "standard", "color", "multicolor", "grayscale3", "grayscaleA"};
const char* const kPalettes[] = {"rgb", "video", "defined"};
const char* const kFullScreenSizes[] = {"100", "200", "300"};
const char* const kFullScreenFits[] = {"fill", "fit", "stretch", "center"};
const char* const kSoundInterfaces[] = {"none", "musica", "mif85"};
const char* const kEnterEol[] = {"left", "right", "both"};
const char* const kMouseTypes[] = {"none", "m602", "poly8"};
const char* const kPrinterKinds[] = {"none", "bt100", "gc01", "xy41xx", "mg0507", "zeta", "centronics"};
const char* const kDrives[] = {"DriveA", "DriveB", "DriveC", "DriveD"};
constexpr int kMaxBorder = 32;

template <size_t N>
const char* Word(const char* const (&words)[N], int item, int fallback) {
    // An item outside the table takes the fallback's word: half-pass item 7 with fallback 1 gives
    // "b50".
    return words[item >= 0 && item < int(N) ? item : fallback];
}

// ReadModel, StoreModel and the shipped entries all decide by these tests which model has which
// memory option.
bool HasRam256k(int model) { return model == kModel2A || model == kModel3; }
bool HasSplit8k(int model) { return model == kModel1 || model == kModel2 || model == kModel2A; }

}  // namespace

GeneralValues ReadGeneral(SettingsReader& reader) {
    const pugi::xml_node general = reader.Node("General");
    GeneralValues v;
    v.hintInDebugger = reader.Bool(general, "show-hint-in-debugger", false);
    v.placeBar = reader.Bool(general, "show-place-bar-on-file-dialog", true);
    v.infoOnFullScreen = reader.Bool(general, "show-info-on-enter-full-screen", true);
    v.notFoundInDebugger = reader.Bool(general, "show-not-found-message-in-debugger", true);
    return v;
}

int ReadCurrentModel(SettingsReader& reader) {
    return ModelIndexFromKey(reader.Text(reader.Node("Model"), "current"));
}

ModelValues ReadModel(SettingsReader& reader, int model) {
    ModelValues v;
    // Clamping keeps the index within kModelKeys.
    v.model = std::clamp(model, 0, kModelCount - 1);
    const std::string key = std::string("Model/") + kModelKeys[v.model];
    const pugi::xml_node element = reader.Node(key);
    v.monitorRom = reader.ElementText(reader.Node(key + "/RomFile"));
    // Compatibility mode lives on Model-3 whatever model is current.
    v.compatibility = reader.Bool(reader.Node("Model/Model-3"), "compatibility-mode", false);
    // A model element holds only the options its model has.
    if (HasRam256k(v.model)) v.ram256k = reader.Bool(element, "ram256k", false);
    // Options a model lacks keep their ModelValues defaults, and their absence is not noted as
    // missing.
    if (v.model == kModelMato) v.ram64k = reader.Bool(element, "ram64k", false);
    if (HasSplit8k(v.model)) v.split8k = reader.Bool(element, "split8k", false);
    // "v1" gives 0; any other text, a missing one included, gives 1.
    if (IsPmd85Model(v.model)) v.tapeIf = reader.Text(element, "tape-if") == "v1" ? 0 : 1;
    const pugi::xml_node module = reader.Node(key + "/RomModule");
    v.romInserted = reader.Bool(module, "inserted", false);
    v.romMega = reader.Bool(module, "mega", false);
    v.romPackageName = reader.Text(module, "name");
    return v;
}

ScreenValues ReadScreen(SettingsReader& reader) {
    const pugi::xml_node screen = reader.Node("Screen");
    ScreenValues v;
    const std::string halfPass = reader.Text(screen, "half-pass");
    // One attribute holds both the display mode and the half-pass level. "lcd" and "off" set
    // dispMode and leave halfPass as it was; any other text sets the level and leaves dispMode.
    if (halfPass == "lcd") {
        v.dispMode = 2;
    } else if (halfPass == "off") {
        v.dispMode = 0;
    } else {
        v.halfPass = ItemOf(halfPass, {"b75", "b50", "b25", "b0"}, 1);
    }
    v.colorProfile = ItemOf(reader.Text(screen, "color-profile"),
                            {"mono", "standard", "color", "multicolor", "grayscale3", "grayscaleA"}, 1);
    // The document spells the attribute "pallette", and StoreScreen and the shipped entries use
    // the same spelling.
    v.palette = ItemOf(reader.Text(screen, "color-pallette"), {"rgb", "video", "defined"}, 2);
    const char* const attrs[] = {"attr00", "attr01", "attr10", "attr11"};
    for (int i = 0; i < 4; ++i) v.attributes[i] = ColorFromName(reader.Text(screen, attrs[i]));
    // A missing border reads 0, and a stored value is kept within 0 to kMaxBorder.
    v.border = std::clamp(reader.Int(screen, "border", 0), 0, kMaxBorder);
    v.fullScreenSize = ItemOf(reader.Text(screen, "full-screen-size"), {"100", "200", "300"}, 2);
    v.fullScreenFit = ItemOf(reader.Text(screen, "full-screen-fit"), {"fill", "fit", "stretch", "center"}, 3);
    v.videoInterrupt = reader.Bool(screen, "video-cpu-interrupt", false);
    return v;
}

// When fixedVolumes is given, it learns which of the three volumes were out of range and replaced.
SoundValues ReadSound(SettingsReader& reader, std::array<bool, 3>* fixedVolumes) {
    const pugi::xml_node sound = reader.Node("Sound");
    SoundValues v;
    const std::string outType = reader.Text(sound, "out-type");
    // Any out-type other than the two words leaves both flags false.
    v.directSound = outType == "dsound";
    v.waveOut = outType == "waveout";
    v.deviceIndex = reader.Int(sound, "device-index", -1);
    int* volumes[] = {&v.volumeSpeaker, &v.volumeTape, &v.volumeSoundIf};
    for (int i = 0; i < 3; ++i) {
        int value = reader.Int(sound, kVolumeNames[i], kVolumeDefaults[i]);
        // A volume below 0 or above 100 is replaced by its default. The same check marks it in
        // fixedVolumes.
        const bool fixed = value < 0 || value > 100;
        if (fixed) value = kVolumeDefaults[i];
        if (fixedVolumes) (*fixedVolumes)[i] = fixed;
        *volumes[i] = value;
    }
    v.soundIf = ItemOf(reader.Text(sound, "sound-if"), {"none", "musica", "mif85"}, 0);
    v.mute = reader.Bool(sound, "mute", false);
    return v;
}

ControlsValues ReadControls(SettingsReader& reader) {
    ControlsValues v;
    const pugi::xml_node keyboard = reader.Node("Controls/Keyboard");
    v.changeZy = reader.Bool(keyboard, "change-zy", false);
    v.useNumpad = reader.Bool(keyboard, "use-numpad", false);
    v.matoCtrl = reader.Bool(keyboard, "mato-ctrl", false);
    v.bsDel = reader.Bool(keyboard, "bs-del", false);
    v.enterEol = ItemOf(reader.Text(keyboard, "enter-eol"), {"left", "right", "both"}, 1);
    const pugi::xml_node mouse = reader.Node("Controls/Mouse");
    v.mouse = ItemOf(reader.Text(mouse, "type"), {"none", "m602", "poly8"}, 0);
    v.hideCursor = reader.Bool(mouse, "hide-cursor", true);
    // The stored sensitivity 1 to 4 maps to positions 4 to 1, and a stored 1 gives 4.
    // StoreControls stores 5 minus the position, which undoes the mapping.
    v.sensitivityPosition = 5 - std::clamp(reader.Int(mouse, "sensitivity", 1), 1, 4);
    v.joyK3 = reader.Bool(reader.Node("Controls/Joystick/Gpio0"), "connected", false);
    v.joyK4 = reader.Bool(reader.Node("Controls/Joystick/Gpio1"), "connected", false);
    return v;
}

StorageValues ReadStorages(SettingsReader& reader) {
    StorageValues v;
    const pugi::xml_node raom = reader.Node("Storages/RaomModule");
    // any other version text leaves the list where it is
    v.raomVersion = ItemOf(reader.Text(raom, "hw-version"), {"qern", "molv"}, -1);
    v.raomInserted = reader.Bool(raom, "inserted", false);
    v.raomPackageName = reader.Text(raom, "name");
    v.raomImage = reader.ElementText(raom);
    const pugi::xml_node kzd = reader.Node("Storages/KZD-1");
    v.kzdConnected = reader.Bool(kzd, "connected", false);
    // Only the port "gpio0" sets kzdOnK3; any other or missing port clears it.
    v.kzdOnK3 = reader.Text(kzd, "port") == "gpio0";
    v.kzdWriteProtect = reader.Bool(kzd, "write-protect", false);
    v.kzdImage = reader.ElementText(kzd);
    const pugi::xml_node p30 = reader.Node("Storages/PMD-30");
    v.pmd30Connected = reader.Bool(p30, "connected", false);
    v.pmd30WriteProtect = reader.Bool(p30, "write-protect", false);
    v.pmd30Image = reader.ElementText(p30);
    const pugi::xml_node p32 = reader.Node("Storages/PMD-32");
    v.pmd32Connected = reader.Bool(p32, "connected", false);
    v.pmd32Sd = reader.Bool(p32, "extra-commands", false);
    // Each PMD-32 drive element is found by its name in kDrives, so a missing drive is noted on
    // its own.
    for (int d = 0; d < 4; ++d) {
        const pugi::xml_node drive = reader.Node(std::string("Storages/PMD-32/") + kDrives[d]);
        v.driveWriteProtect[d] = reader.Bool(drive, "write-protect", false);
        v.driveImage[d] = reader.ElementText(drive);
    }
    v.sdRoot = reader.ElementText(reader.Node("Storages/PMD-32/SD-Root"));
    return v;
}

PrinterValues ReadPrinter(SettingsReader& reader) {
    const pugi::xml_node printer = reader.Node("Printer");
    PrinterValues v;
    v.device = ItemOf(reader.Text(printer, "type"), {"none", "bt100", "gc01", "xy41xx", "mg0507", "zeta", "centronics"}, 0);
    v.onLpt = reader.Bool(printer, "on-lpt", false);
    v.invertData = reader.Bool(printer, "neg-data", false);
    // mode "file" sets toFile, and normal is always the opposite, so a missing mode reads as
    // normal.
    v.toFile = reader.Text(printer, "mode") == "file";
    v.normal = !v.toFile;
    // "gpio0", "gpio1" and "ims2" give connectors 0, 1 and 2; anything else gives 0.
    v.connector = ItemOf(reader.Text(printer, "port"), {"gpio0", "gpio1", "ims2"}, 0);
    v.file = reader.ElementText(printer);
    return v;
}

OtherValues ReadOther(SettingsReader& reader) {
    const pugi::xml_node other = reader.Node("Other");
    return {reader.Bool(other, "mh102", false), reader.Bool(other, "apu8231", false)};
}

SettingsValues ReadAllSettings(SettingsReader& reader) {
    SettingsValues v;
    v.general = ReadGeneral(reader);
    // The current model is read first, so the model values come from that model's own element.
    v.model = ReadModel(reader, ReadCurrentModel(reader));
    v.screen = ReadScreen(reader);
    v.sound = ReadSound(reader);
    v.controls = ReadControls(reader);
    v.storages = ReadStorages(reader);
    v.printer = ReadPrinter(reader);
    v.other = ReadOther(reader);
    return v;
}

// ---------------------------------------------------------------- storing

namespace {

// Compares and writes values below one root element and appends change codes to a list the caller
// owns, which must outlive the Storer.
class Storer {
public:
    Storer(pugi::xml_node root, ChangeList& out) : root_(root), out_(out) {}

    // The child element; a damaged document gets it back.
    static pugi::xml_node Child(pugi::xml_node parent, const char* name) {
        pugi::xml_node child = XmlFindNode(parent, name);
        // A missing child is appended only under an existing parent; under an empty parent the
        // result stays empty.
        if (child.empty() && !parent.empty()) child = parent.append_child(name);
        return child;
    }
    pugi::xml_node Section(const char* name) const { return Child(root_, name); }

    // Codes are appended as given, so the same code, ScMachine for one, can appear several times
    // in one store.
    void Add(std::initializer_list<int> codes) { out_.insert(out_.end(), codes); }

    // Writes the value and appends the codes when the stored value (read with def) differs.
    bool CompareBool(pugi::xml_node element, const char* name, bool value, bool def, std::initializer_list<int> codes) {
        // def stands for a missing attribute, so a missing one whose value would equal def is
        // neither written nor reported.
        if (XmlReadBool(element, name, def) == value) return false;
        XmlWriteBool(element, name, value);
        Add(codes);
        return true;
    }
    bool CompareInt(pugi::xml_node element, const char* name, int value, int def, std::initializer_list<int> codes) {
        if (XmlReadInt(element, name, def) == value) return false;
        XmlWriteInt(element, name, value);
        Add(codes);
        return true;
    }
    bool CompareWord(pugi::xml_node element, const char* name, const char* word, std::initializer_list<int> codes) {
        // A missing attribute never equals a word, so it is written and its codes added.
        if (XmlAttrEquals(element, name, word)) return false;
        XmlWriteString(element, name, word);
        Add(codes);
        return true;
    }
    // An element's text is always written; the codes only when it changed.
    void StoreText(pugi::xml_node element, const std::string& text, std::initializer_list<int> codes) {
        // before is read ahead of the write that replaces it; the codes come only when the text
        // changed.
        std::string before;
        XmlReadText(element, before);
        XmlWriteText(element, text);
        if (before != text) Add(codes);
    }

private:
    pugi::xml_node root_;
    ChangeList& out_;
};

void StoreModel(Storer& s, ModelValues& v, StoreMarks& marks) {
    const pugi::xml_node models = s.Section("Model");
    // An out-of-range model is stored as kModelC2717.
    const int model = v.model >= 0 && v.model < kModelCount ? v.model : kModelC2717;
    const char* key = kModelKeys[model];
    const pugi::xml_node element = Storer::Child(models, key);
    const pugi::xml_node romFile = Storer::Child(element, "RomFile");
    std::string before;
    XmlReadText(romFile, before);
    XmlWriteText(romFile, v.monitorRom);
    // The monitor ROM text is always written. ScMachine comes once when either the current model
    // or its monitor ROM changes.
    if (!XmlAttrEquals(models, "current", key) || before != v.monitorRom) {
        XmlWriteString(models, "current", key);
        s.Add({ScMachine});
    }
    // Compatibility is stored on Model-3, where ReadModel reads it.
    s.CompareBool(Storer::Child(models, "Model-3"), "compatibility-mode", v.compatibility, false, {ScCompatibility});

    if (HasRam256k(model)) s.CompareBool(element, "ram256k", v.ram256k, false, {ScRam256k, ScMachine});
    if (HasSplit8k(model)) s.CompareBool(element, "split8k", v.split8k, false, {ScSplit8k, ScMachine});
    if (model == kModelMato) s.CompareBool(element, "ram64k", v.ram64k, false, {ScRam64k, ScMachine});
    if (IsPmd85Model(model)) {
        // Anything but "v1" counts as 1 and any tapeIf other than 0 counts as 1, matching how
        // ReadModel reads it. A change writes "v1" or "v2" and adds ScTapeIf and ScMachine.
        const int stored = XmlAttrEquals(element, "tape-if", "v1") ? 0 : 1;
        const int shown = v.tapeIf == 0 ? 0 : 1;
        if (stored != shown) {
            XmlWriteString(element, "tape-if", shown == 0 ? "v1" : "v2");
            s.Add({ScTapeIf, ScMachine});
        }
    }

    const pugi::xml_node module = Storer::Child(element, "RomModule");
    const bool insertedDiffers = XmlReadBool(module, "inserted", false) != v.romInserted;
    const bool megaDiffers = XmlReadBool(module, "mega", false) != v.romMega;
    // The module is rewritten when its inserted or mega flag differs, or when a package was picked
    // since the last store.
    if (insertedDiffers || megaDiffers || marks.romPackagePicked) {
        // Without a package the module is taken out in both the values and the document, and only
        // ScRomModule is reported.
        if (v.romPackage < 0) {
            v.romInserted = false;
            v.romMega = false;
            XmlWriteBool(module, "inserted", false);
            XmlWriteBool(module, "mega", false);
            XmlWriteString(module, "name", "");
        } else {
            if (insertedDiffers) s.Add({ScRomInserted});
            if (megaDiffers) s.Add({ScRomMega});
            XmlWriteBool(module, "inserted", v.romInserted);
            XmlWriteBool(module, "mega", v.romMega);
            XmlWriteString(module, "name", v.romPackageName);
        }
        s.Add({ScRomModule});
        // The mark is cleared, so the next store rewrites the module only on a new difference.
        marks.romPackagePicked = false;
    }
}

void StoreScreen(Storer& s, const ScreenValues& v) {
    const pugi::xml_node screen = s.Section("Screen");
    // dispMode 0 stores "off" and 2 stores "lcd"; any other value stores the word for the
    // half-pass level.
    const char* halfPass = v.dispMode == 0 ? "off" : v.dispMode == 2 ? "lcd" : Word(kHalfPass, v.halfPass, 1);
    s.CompareWord(screen, "half-pass", halfPass, {ScHalfPass});
    s.CompareWord(screen, "color-profile", Word(kColorProfiles, v.colorProfile, 1), {ScColors});
    s.CompareWord(screen, "color-pallette", Word(kPalettes, v.palette, 2), {ScColors});
    // The four attributes are stored only with color profile 2 and palette 2, the "color" and
    // "defined" items.
    if (v.colorProfile == 2 && v.palette == 2) {
        const char* const attrs[] = {"attr00", "attr01", "attr10", "attr11"};
        // One differing attribute rewrites all four and adds ScColors once.
        for (int i = 0; i < 4; ++i) {
            std::string stored;
            XmlReadString(screen, attrs[i], stored);
            if (ColorFromName(stored) != v.attributes[i]) {
                for (int j = 0; j < 4; ++j) XmlWriteString(screen, attrs[j], ColorToName(v.attributes[j]));
                s.Add({ScColors});
                break;
            }
        }
    }
    // A missing border counts as 8 here, so storing 8 into a document without the attribute writes
    // nothing.
    s.CompareInt(screen, "border", v.border, 8, {ScBorder});
    s.CompareWord(screen, "full-screen-size", Word(kFullScreenSizes, v.fullScreenSize, 2), {ScFullScreen});
    s.CompareWord(screen, "full-screen-fit", Word(kFullScreenFits, v.fullScreenFit, 3), {ScFullScreen});
    s.CompareBool(screen, "video-cpu-interrupt", v.videoInterrupt, false, {ScVideoInterrupt, ScMachine});
}

void StoreSound(Storer& s, const SoundValues& v) {
    const pugi::xml_node sound = s.Section("Sound");
    // Any stored out-type other than "dsound" counts as waveout, and a change writes one of the
    // two words.
    if (XmlAttrEquals(sound, "out-type", "dsound") != v.directSound) {
        XmlWriteString(sound, "out-type", v.directSound ? "dsound" : "waveout");
        s.Add({ScSoundOutput});
    }
    s.CompareInt(sound, "device-index", v.deviceIndex, -1, {ScSoundOutput});

    const int volumes[] = {v.volumeSpeaker, v.volumeTape, v.volumeSoundIf};
    // Mute and the three volumes form one group. Any difference rewrites all four and adds
    // ScVolume once. A missing volume reads -1, which no volume from ReadSound equals.
    bool differs = XmlReadBool(sound, "mute", false) != v.mute;
    for (int i = 0; i < 3; ++i) differs = differs || XmlReadInt(sound, kVolumeNames[i], -1) != volumes[i];
    if (differs) {
        for (int i = 0; i < 3; ++i) XmlWriteInt(sound, kVolumeNames[i], volumes[i]);
        XmlWriteBool(sound, "mute", v.mute);
        s.Add({ScVolume});
    }

    // A change adds ScSoundOutput plus the code of each interface left or entered, so "musica" to
    // "mif85" adds ScMusica and ScMif85. The old word is read before it is overwritten.
    const std::string wanted = Word(kSoundInterfaces, v.soundIf, 0);
    if (!XmlAttrEquals(sound, "sound-if", wanted)) {
        std::string stored;
        XmlReadString(sound, "sound-if", stored);
        s.Add({ScSoundOutput});
        if (stored == "musica" || wanted == "musica") s.Add({ScMusica});
        if (stored == "mif85" || wanted == "mif85") s.Add({ScMif85});
        XmlWriteString(sound, "sound-if", wanted);
    }
}

void StoreControls(Storer& s, const ControlsValues& v, StoreMarks& marks) {
    const pugi::xml_node controls = s.Section("Controls");
    const pugi::xml_node keyboard = Storer::Child(controls, "Keyboard");
    // An out-of-range enterEol stores "both".
    const char* enterEol = Word(kEnterEol, v.enterEol, 2);
    // The five keyboard attributes form one group, rewritten together under a single ScKeyboard.
    const bool keyboardDiffers = !XmlAttrEquals(keyboard, "enter-eol", enterEol) ||
                                 XmlReadBool(keyboard, "change-zy", false) != v.changeZy ||
                                 XmlReadBool(keyboard, "use-numpad", false) != v.useNumpad ||
                                 XmlReadBool(keyboard, "mato-ctrl", false) != v.matoCtrl ||
                                 XmlReadBool(keyboard, "bs-del", false) != v.bsDel;
    if (keyboardDiffers) {
        XmlWriteString(keyboard, "enter-eol", enterEol);
        XmlWriteBool(keyboard, "change-zy", v.changeZy);
        XmlWriteBool(keyboard, "use-numpad", v.useNumpad);
        XmlWriteBool(keyboard, "mato-ctrl", v.matoCtrl);
        XmlWriteBool(keyboard, "bs-del", v.bsDel);
        s.Add({ScKeyboard});
    }

    const pugi::xml_node mouse = Storer::Child(controls, "Mouse");
    s.CompareWord(mouse, "type", Word(kMouseTypes, v.mouse, 0), {ScMouseType});
    s.CompareBool(mouse, "hide-cursor", v.hideCursor, true, {ScMouseHideCursor});
    // Position 4 stores 1, and a missing sensitivity also counts as 1.
    s.CompareInt(mouse, "sensitivity", 5 - v.sensitivityPosition, 1, {ScMouseSensitivity});

    const pugi::xml_node joystick = Storer::Child(controls, "Joystick");
    const pugi::xml_node gpio0 = Storer::Child(joystick, "Gpio0");
    const pugi::xml_node gpio1 = Storer::Child(joystick, "Gpio1");
    // The joystick mark forces a rewrite and ScJoystick even when both flags are unchanged, and is
    // then cleared.
    if (marks.joystickChanged || XmlReadBool(gpio0, "connected", false) != v.joyK3 ||
        XmlReadBool(gpio1, "connected", false) != v.joyK4) {
        XmlWriteBool(gpio0, "connected", v.joyK3);
        XmlWriteBool(gpio1, "connected", v.joyK4);
        s.Add({ScJoystick});
        marks.joystickChanged = false;
    }
}

void StoreStorages(Storer& s, StorageValues& v, StoreMarks& marks) {
    const pugi::xml_node storages = s.Section("Storages");

    const pugi::xml_node raom = Storer::Child(storages, "RaomModule");
    const bool insertedDiffers = XmlReadBool(raom, "inserted", false) != v.raomInserted;
    // The version differs only when the stored word is "qern" or "molv" and the other is selected.
    // A missing or unknown word is no difference, but it is rewritten whenever the block below
    // runs.
    const bool versionDiffers = (XmlAttrEquals(raom, "hw-version", "qern") && v.raomVersion == 1) ||
                                (XmlAttrEquals(raom, "hw-version", "molv") && v.raomVersion == 0);
    if (insertedDiffers || marks.raomPackagePicked || versionDiffers) {
        // Without a package the module is taken out and its name cleared, in the values as well as
        // in the document.
        if (v.raomPackage < 0) {
            v.raomInserted = false;
            XmlWriteBool(raom, "inserted", false);
            XmlWriteString(raom, "name", "");
        } else {
            // ScRaomPackage is added only when the module is newly inserted or its version
            // changed.
            if ((insertedDiffers && v.raomInserted) || versionDiffers) s.Add({ScRaomPackage});
            XmlWriteBool(raom, "inserted", v.raomInserted);
            XmlWriteString(raom, "name", v.raomPackageName);
        }
        // raomVersion 1 stores "molv"; 0 and -1 both store "qern".
        XmlWriteString(raom, "hw-version", v.raomVersion == 1 ? "molv" : "qern");
        s.Add({ScRaom});
        marks.raomPackagePicked = false;
    }
    // The image path is written every time and reported under ScRaom only when it changed.
    s.StoreText(raom, v.raomImage, {ScRaom});

    const pugi::xml_node kzd = Storer::Child(storages, "KZD-1");
    // Connection and port are compared and written together: "gpio0" when kzdOnK3 is set,
    // otherwise "gpio1".
    if (XmlReadBool(kzd, "connected", false) != v.kzdConnected || XmlAttrEquals(kzd, "port", "gpio0") != v.kzdOnK3) {
        XmlWriteBool(kzd, "connected", v.kzdConnected);
        XmlWriteString(kzd, "port", v.kzdOnK3 ? "gpio0" : "gpio1");
        s.Add({ScKzd});
    }
    s.CompareBool(kzd, "write-protect", v.kzdWriteProtect, false, {ScKzdWriteProtect});
    s.StoreText(kzd, v.kzdImage, {ScKzdImage});

    const pugi::xml_node p30 = Storer::Child(storages, "PMD-30");
    s.CompareBool(p30, "connected", v.pmd30Connected, false, {ScPmd30});
    s.CompareBool(p30, "write-protect", v.pmd30WriteProtect, false, {ScPmd30WriteProtect});
    s.StoreText(p30, v.pmd30Image, {ScPmd30Image});

    const pugi::xml_node p32 = Storer::Child(storages, "PMD-32");
    s.CompareBool(p32, "connected", v.pmd32Connected, false, {ScPmd32});
    s.CompareBool(p32, "extra-commands", v.pmd32Sd, false, {ScPmd32});
    for (int d = 0; d < 4; ++d) {
        const pugi::xml_node drive = Storer::Child(p32, kDrives[d]);
        // Codes step by 2 per drive from drive A's write-protect and image codes, so drive B uses
        // ScDriveAWriteProtect + 2 and ScDriveAImage + 2.
        s.CompareBool(drive, "write-protect", v.driveWriteProtect[d], false, {ScDriveAWriteProtect + 2 * d});
        s.StoreText(drive, v.driveImage[d], {ScDriveAImage + 2 * d});
    }
    // The SD root path is written every time and reports ScPmd32 only when it changed.
    s.StoreText(Storer::Child(p32, "SD-Root"), v.sdRoot, {ScPmd32});
}

void StorePrinter(Storer& s, const PrinterValues& v) {
    const pugi::xml_node printer = s.Section("Printer");
    // Each kind from 1 to 6 whose selected state changes adds ScBt100 + kind - 1, so switching
    // from bt100 to gc01 adds two codes. Kind 0, "none", has no code.
    for (int kind = 1; kind <= 6; ++kind) {
        const bool stored = XmlAttrEquals(printer, "type", kPrinterKinds[kind]);
        const bool shown = v.device == kind;
        if (stored != shown) s.Add({ScBt100 + kind - 1});
    }
    // on-lpt counts only while device 1 is selected.
    if (XmlReadBool(printer, "on-lpt", false) != v.onLpt && v.device == 1) s.Add({ScBt100});

    const char* const ports[] = {"gpio0", "gpio1", "ims2"};
    // A Centronics setting counts as changed only against a stored value that differs; a missing
    // mode or port is no change.
    bool centronics = XmlReadBool(printer, "neg-data", false) != v.invertData ||
                      (XmlAttrEquals(printer, "mode", "normal") && !v.normal) ||
                      (XmlAttrEquals(printer, "mode", "file") && !v.toFile);
    for (int i = 0; i < 3; ++i) centronics = centronics || (XmlAttrEquals(printer, "port", ports[i]) && v.connector != i);
    if (centronics) s.Add({ScCentronics});
    s.StoreText(printer, v.file, {ScCentronics});

    // Every printer attribute is written here, after the comparisons above have read the old
    // values.
    XmlWriteString(printer, "type", Word(kPrinterKinds, v.device, 0));
    XmlWriteBool(printer, "on-lpt", v.onLpt);
    XmlWriteBool(printer, "neg-data", v.invertData);
    XmlWriteString(printer, "mode", v.toFile ? "file" : "normal");
    XmlWriteString(printer, "port", v.connector == 2 ? "ims2" : v.connector == 1 ? "gpio1" : "gpio0");
}

}  // namespace

// values and marks are taken by reference because StoreModel and StoreStorages may clear inserted
// flags and reset the marks.
ChangeList StoreSettings(pugi::xml_node root, SettingsValues& values, StoreMarks& marks) {
    ChangeList out;
    Storer s(root, out);
    StoreModel(s, values.model, marks);
    StoreScreen(s, values.screen);
    StoreSound(s, values.sound);
    StoreControls(s, values.controls, marks);
    StoreStorages(s, values.storages, marks);
    StorePrinter(s, values.printer);

    const pugi::xml_node other = s.Section("Other");
    // Either Other flag also adds ScMachine.
    s.CompareBool(other, "mh102", values.other.mh102, false, {ScMh102, ScMachine});
    s.CompareBool(other, "apu8231", values.other.apu8231, false, {ScApu8231, ScMachine});

    // Only the debugger hint reports a change. The other three General flags are written every
    // time without a code.
    const pugi::xml_node general = s.Section("General");
    s.CompareBool(general, "show-hint-in-debugger", values.general.hintInDebugger, false, {ScHintInDebugger});
    XmlWriteBool(general, "show-place-bar-on-file-dialog", values.general.placeBar);
    XmlWriteBool(general, "show-info-on-enter-full-screen", values.general.infoOnFullScreen);
    XmlWriteBool(general, "show-not-found-message-in-debugger", values.general.notFoundInDebugger);
    return out;
}

// ---------------------------------------------------------------- the shipped document

const std::vector<SettingsEntry>& ShippedSettingsEntries() {
    // Built on the first call and kept from then on; every call returns the same list.
    static const std::vector<SettingsEntry> entries = [] {
        std::vector<SettingsEntry> e;
        // A null attribute gives the element's own text, as for ROM files and image paths.
        auto add = [&e](std::string path, const char* attribute, std::string value) {
            e.push_back({std::move(path), attribute, std::move(value)});
        };
        // Adds x and y, both "0", under the path.
        auto position = [&add](const std::string& path) {
            add(path, "x", "0");
            add(path, "y", "0");
        };

        add("General", "language", "english");
        add("General", "show-hint-in-debugger", "false");
        add("General", "show-place-bar-on-file-dialog", "true");
        add("General", "show-info-on-enter-full-screen", "true");
        add("General", "show-not-found-message-in-debugger", "true");
        add("General", "pause-on-focus-lost", "false");

        add("Model", "current", "Model-C2717");
        add("Model", "no-cpu-breaking", "false");
        // Each model gets only the options ReadModel reads for it, chosen by the same tests;
        // compatibility-mode goes only on Model-3.
        for (int m = 0; m < kModelCount; ++m) {
            const std::string key = std::string("Model/") + kModelKeys[m];
            if (m == kModel3) add(key, "compatibility-mode", "false");
            if (HasRam256k(m)) add(key, "ram256k", "false");
            if (HasSplit8k(m)) add(key, "split8k", "false");
            if (m == kModelMato) add(key, "ram64k", "false");
            if (IsPmd85Model(m)) add(key, "tape-if", "v2");
            // Each model starts with an empty monitor ROM text and a module that is not inserted
            // and has no package.
            add(key + "/RomFile", nullptr, "");
            add(key + "/RomModule", "inserted", "false");
            add(key + "/RomModule", "mega", "false");
            add(key + "/RomModule", "name", "");
        }

        add("Screen", "half-pass", "b50");
        add("Screen", "color-profile", "standard");
        add("Screen", "color-pallette", "defined");
        for (const char* a : {"attr00", "attr01", "attr10", "attr11"}) add("Screen", a, "white");
        add("Screen", "border", "0");
        add("Screen", "full-screen-size", "300");
        add("Screen", "full-screen-fit", "center");
        add("Screen", "video-cpu-interrupt", "false");
        add("Screen", "size", "triple");
        position("Screen");

        add("Sound", "out-type", "dsound");
        add("Sound", "device-index", "-1");
        add("Sound", "volume-speaker", "90");
        add("Sound", "volume-tape", "50");
        add("Sound", "volume-sound-if", "90");
        add("Sound", "mute", "false");
        add("Sound", "sound-if", "none");

        for (const char* a : {"change-zy", "use-numpad", "mato-ctrl", "bs-del"}) add("Controls/Keyboard", a, "false");
        add("Controls/Keyboard", "enter-eol", "right");
        add("Controls/Mouse", "type", "none");
        add("Controls/Mouse", "hide-cursor", "true");
        add("Controls/Mouse", "sensitivity", "1");
        for (const char* gpio : {"Controls/Joystick/Gpio0", "Controls/Joystick/Gpio1"}) {
            add(gpio, "connected", "false");
            add(gpio, "type", "none");
            add(gpio, "guid", "");
            add(gpio, "device-order", "0");
            for (const char* a : {"left", "right", "up", "down", "fire", "pov", "sensitivity"}) add(gpio, a, "-1");
        }

        // The package list starts empty.
        add("RomPackages", nullptr, "");

        add("Storages/RaomModule", "hw-version", "qern");
        add("Storages/RaomModule", "inserted", "false");
        add("Storages/RaomModule", "name", "");
        add("Storages/RaomModule", nullptr, "");
        add("Storages/KZD-1", "connected", "false");
        add("Storages/KZD-1", "port", "gpio1");
        add("Storages/KZD-1", "write-protect", "false");
        add("Storages/KZD-1", nullptr, "");
        add("Storages/PMD-30", "connected", "false");
        add("Storages/PMD-30", "write-protect", "false");
        add("Storages/PMD-30", nullptr, "");
        add("Storages/PMD-32", "connected", "false");
        add("Storages/PMD-32", "extra-commands", "false");
        // Each PMD-32 drive gets write-protect off and an empty image.
        for (const char* d : kDrives) {
            add(std::string("Storages/PMD-32/") + d, "write-protect", "false");
            add(std::string("Storages/PMD-32/") + d, nullptr, "");
        }
        add("Storages/PMD-32/SD-Root", nullptr, "");
        add("Storages/PMD-32/RomFile", nullptr, "");

        add("Printer", "type", "none");
        add("Printer", "on-lpt", "false");
        add("Printer", "neg-data", "false");
        add("Printer", "mode", "normal");
        add("Printer", "port", "gpio0");
        add("Printer", nullptr, "");
        add("Printer", "lpt-port", "1,378");
        position("Printer");
        add("Printer", "width", "0");
        add("Printer", "height", "0");

        add("Other", "mh102", "false");
        add("Other", "apu8231", "false");

        position("Options");
        add("Options", "page", "0");

        add("Recent", nullptr, "");

        add("Snapshot", nullptr, "");
        add("Snapshot", "dont-run-snapshot-on-load", "false");
        add("Snapshot", "save-snapshot-compressed", "true");
        add("Snapshot", "save-snapshot-with-monitor", "false");

        position("ActionRecording");
        position("CoordsVram");
        position("Poke");
        position("Profiler");
        add("Profiler", "width", "0");
        add("Profiler", "height", "0");

        position("TapeBrowser");
        add("TapeBrowser", "height", "0");
        add("TapeBrowser", "monitoring", "false");
        add("TapeBrowser", "flash", "false");
        add("TapeBrowser", "auto-stop", "cursor");
        add("TapeBrowser", nullptr, "");

        add("MemReadWrite", nullptr, "");
        position("MemReadWrite");
        add("MemReadWrite", "start", "0");
        add("MemReadWrite", "length", "1");
        add("MemReadWrite", "runadr", "0");
        add("MemReadWrite", "source", "rom");
        add("MemReadWrite", "radix", "dec");
        add("MemReadWrite", "remapping", "false");

        position("Debugger");
        add("Debugger", "radix", "hex");
        add("Debugger", "uppercase", "false");
        add("Debugger", "notation", "i8080");
        add("Debugger", "highlight-color", "15714740");
        add("Debugger", "list-source", "sp");
        // Three memory views, each with text "0" and type disassembly.
        for (int n = 1; n <= 3; ++n) {
            const std::string mem = "Debugger/Mem" + std::to_string(n);
            add(mem, nullptr, "0");
            add(mem, "type", "disassembly");
        }
        // Six breakpoints, each with text "0" and inactive; the I/O and memory breakpoints below
        // follow the same pattern with five each.
        for (int n = 1; n <= 6; ++n) {
            const std::string bp = "Debugger/BreakPoints/BP" + std::to_string(n);
            add(bp, nullptr, "0");
            add(bp, "active", "false");
        }
        for (int n = 1; n <= 5; ++n) {
            // no "io": a breakpoint read without it watches neither direction
            const std::string bp = "Debugger/BreakPointsIO/BP" + std::to_string(n);
            add(bp, nullptr, "0");
            add(bp, "mask", "255");
            add(bp, "active", "false");
        }
        for (int n = 1; n <= 5; ++n) {
            const std::string bp = "Debugger/BreakPointsMem/BP" + std::to_string(n);
            add(bp, nullptr, "0");
            add(bp, "size", "byte");
            add(bp, "active", "false");
        }
        return e;
    }();
    return entries;
}
