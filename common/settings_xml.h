#pragma once
// The settings document "Zoravex.xml" beside the program, and the helpers every window uses
// on it. An element that a lookup did not find is a null node: reads on it give their
// defaults and writes do nothing. Integers are stored in decimal, booleans as "true" and
// "false", paths below the program folder relative to it.

#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

// Start-up results of OpenSettings.
constexpr int kSettingsOk = 0;
constexpr int kSettingsUnreadable = -1;       // "Config file is incorrect or corrupted!"
constexpr int kSettingsVersionMismatch = -2;  // "Config file version mismatch to application version!"

// The shipped document is about 5 KB and 4 elements deep. One beyond these limits is
// unreadable: a larger file would hold the start for long, and each level of nesting adds
// to the indentation of every line the save writes below it.
constexpr int64_t kMaxSettingsFileSize = 1 << 20;
constexpr int kMaxSettingsDepth = 16;   // the root element is the first level

class SettingsDocument {
public:
    // Reads the file and compares its root element's "version" attribute with version
    // (exact text). On failure the document stays closed; a name that is no regular file,
    // and a file beyond the limits above, is unreadable.
    int Open(const std::string& path, std::string_view version);

    // Writes the document to its file through a temporary file renamed over it, indented, or
    // without indentation where the indented document would be larger than the open reads.
    // kTooLarge when even that is larger (nothing is written), kFailed when it is not open or the
    // file could not be written (the old file then stays as it was).
    enum class Saved { kSaved, kTooLarge, kFailed };
    Saved Write() const;
    bool Save() const { return Write() == Saved::kSaved; }

    void Close();
    bool IsOpen() const { return !root_.empty(); }
    pugi::xml_node Root() const { return root_; }
    const std::string& Path() const { return path_; }

private:
    pugi::xml_document doc_;
    pugi::xml_node root_;
    std::string path_;
};

// The program's settings document and its root element, whose child elements are the
// sections ("General", "Model", ..., one per tool window). SettingsNodes is a null node
// while no document is open.
extern SettingsDocument SettingsDoc;
extern pugi::xml_node SettingsNodes;

// Opens AppDir + "Zoravex.xml" as SettingsDoc, checked against AppVersion, and sets
// SettingsNodes; its recent files are cut to kMaxRecentFiles. Returns kSettingsOk,
// kSettingsUnreadable or kSettingsVersionMismatch.
int OpenSettings();

// The one save of the settings document: every window that changed it calls this.
bool SaveSettings();

void CloseSettings();

// The first child element of parent with exactly that name, or a null node.
pugi::xml_node XmlFindNode(pugi::xml_node parent, std::string_view name);

// The attribute as a whole decimal number (an optional sign and digits, nothing else); the
// default when it is missing or is no such number.
int XmlReadInt(pugi::xml_node element, const char* name, int def);
void XmlWriteInt(pugi::xml_node element, const char* name, int value);

// True for exactly "true", false for exactly "false", the default for anything else.
bool XmlReadBool(pugi::xml_node element, const char* name, bool def);
void XmlWriteBool(pugi::xml_node element, const char* name, bool value);

// True when the attribute exists and its text equals text exactly.
bool XmlAttrEquals(pugi::xml_node element, const char* name, std::string_view text);

// Copies the attribute's text into value; a missing attribute leaves value as it was.
// Returns whether the attribute exists.
bool XmlReadString(pugi::xml_node element, const char* name, std::string& value);
void XmlWriteString(pugi::xml_node element, const char* name, std::string_view text);

// An element's own text ("Snapshot", "RecentFile", "TapeBrowser" hold a path so), read and
// written like an attribute: a missing element leaves value as it was.
bool XmlReadText(pugi::xml_node element, std::string& value);
void XmlWriteText(pugi::xml_node element, std::string_view text);

// The text of the named child element as a whole decimal number; the default when the
// child is missing or its text is no such number.
int XmlReadChildInt(pugi::xml_node element, std::string_view childName, int def);

struct PixelSize {
    int width = 0;
    int height = 0;
};

// Clamps a window's left and top edge so that a window of the given size lies on a screen of
// the given size: a negative value becomes 0, one that would put the right or bottom edge
// beyond the screen becomes the screen's size less the window's (not below 0).
void KeepOnScreen(int& x, int& y, PixelSize window, PixelSize screen);

// Reads "x" and "y" (0 when missing) and keeps them on the screen as KeepOnScreen does.
void RestoreFormPosition(pugi::xml_node element, int& x, int& y, PixelSize window, PixelSize screen);

// Element positions count child elements only, whatever text (indentation) or comments lie
// between them; the recent-files menu keeps these positions in its items.
pugi::xml_node XmlChildElementAt(pugi::xml_node parent, int position);

// Removes the child element at that position together with the indentation before it and
// returns the element's text; empty when there is no such element.
std::string XmlRemoveChild(pugi::xml_node parent, int position);

// Removes the element together with the indentation before it.
void XmlRemoveElement(pugi::xml_node parent, pugi::xml_node element);

constexpr int kMaxRecentFiles = 20;

// Whether the node is a "RecentFile" element.
bool IsRecentFile(pugi::xml_node node);

// Keeps the first kMaxRecentFiles "RecentFile" elements of recent and removes the rest, in one
// pass: a list edited by hand or grown by another program is cut as the settings are read.
void CutRecentFiles(pugi::xml_node recent);

// Inserts a "RecentFile" element with that text before the first "RecentFile" element of
// recent (appends it when there is none) and returns it.
pugi::xml_node InsertRecentFile(pugi::xml_node recent, std::string_view text);

// Puts the path, made relative to the program folder, at the top of the recent files of
// "Recent": an equal entry (letter case counts), and every entry that would stand past the
// 20th, are removed first.
void AddRecentFile(std::string_view path);
void AddRecentFile(pugi::xml_node recent, std::string_view path);
