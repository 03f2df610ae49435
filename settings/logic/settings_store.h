#pragma once
// Reading the settings document into the pages' values, and the OK handler that brings the
// document in line with them and lists what changed.
//
// Every element and attribute has a default: a damaged or hand-edited document whose
// element or attribute is missing is read as that default, so neither a page nor the OK
// handler stops half way. The reader notes each such fallback, which tells a test that the
// shipped document lacks something.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "settings/logic/settings_values.h"

class SettingsReader {
public:
    // root: the settings document's root element (its children are the sections).
    explicit SettingsReader(pugi::xml_node root) : root_(root) {}

    pugi::xml_node Root() const { return root_; }

    // The element at a path of element names joined by "/" ("Model/Model-3/RomModule"); a
    // null node, noted as missing, when any step is missing.
    pugi::xml_node Node(std::string_view path);

    bool Bool(pugi::xml_node element, const char* name, bool def);
    int Int(pugi::xml_node element, const char* name, int def);
    // The attribute's text; def when it is missing.
    std::string Text(pugi::xml_node element, const char* name, std::string_view def = {});
    // The element's own text; empty when the element is missing.
    std::string ElementText(pugi::xml_node element);

    // Every fallback so far, as "path" for an element or "path@attribute".
    const std::vector<std::string>& Missing() const { return missing_; }

private:
    void NoteMissing(pugi::xml_node element, const char* name);

    pugi::xml_node root_;
    std::vector<std::string> missing_;
};

// The path of an element below the root, "Model/Model-3".
std::string ElementPath(pugi::xml_node element);

GeneralValues ReadGeneral(SettingsReader& reader);
// The model of "Model" "current"; Consul 2717 for any text that names no model.
int ReadCurrentModel(SettingsReader& reader);
// The Model page for the model index: its own options, "compatibility-mode" from "Model-3"
// whatever the model, the monitor ROM text as stored and the ROM module. The package name is
// left in romPackageName; romPackage is for the caller to find.
ModelValues ReadModel(SettingsReader& reader, int model);
// attributes is the user's own palette (attribute row 4), as stored.
ScreenValues ReadScreen(SettingsReader& reader);

// The Sound page; a stored volume outside 0 to 100 reads as that volume's default and is
// marked in fixedVolumes (speaker, tape, sound interface) so the page writes it back.
SoundValues ReadSound(SettingsReader& reader, std::array<bool, 3>* fixedVolumes = nullptr);
constexpr std::array<const char*, 3> kVolumeNames{"volume-speaker", "volume-tape", "volume-sound-if"};
constexpr std::array<int, 3> kVolumeDefaults{90, 50, 90};

ControlsValues ReadControls(SettingsReader& reader);
// The package names are left in raomPackageName; raomPackage is for the caller to find.
StorageValues ReadStorages(SettingsReader& reader);
PrinterValues ReadPrinter(SettingsReader& reader);
OtherValues ReadOther(SettingsReader& reader);

// Every page as the first start fills them, the Model page for the current model.
SettingsValues ReadAllSettings(SettingsReader& reader);

// The OK handler: compares every value with the document, writes what differs (and the
// values stored on every OK) and returns the change codes in the order of the pages.
// A ROM or RAOM module stored without a package comes back unchecked in values. The marks
// are cleared once used. Elements missing from a damaged document are created.
ChangeList StoreSettings(pugi::xml_node root, SettingsValues& values, StoreMarks& marks);

// One element or attribute the program reads, with the value the shipped document holds:
// the default it is read with. attribute is null for the element's own text.
struct SettingsEntry {
    std::string path;
    const char* attribute;
    std::string value;
};
// Everything the emulator reads from its settings document: the settings window's pages,
// the main window's own attributes, the joystick records, the parallel port and the tool
// windows' elements.
const std::vector<SettingsEntry>& ShippedSettingsEntries();
