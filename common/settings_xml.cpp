#include "common/settings_xml.h"

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/messages.h"
#include "common/number_text.h"
#include "common/output_files.h"

SettingsDocument SettingsDoc;
pugi::xml_node SettingsNodes;

namespace {

// Comments and the declaration are kept so that a saved file loses nothing; indentation is
// not kept but written anew on every save, so removed entries leave no blank lines.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration;

bool IsBlankText(pugi::xml_node node) {
    if (node.type() != pugi::node_pcdata) return false;
    for (const char* p = node.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

// Whether elements nest deeper than kMaxSettingsDepth, walked in a loop: a recursive walk
// would run out of stack on the very files it is to refuse.
bool NestsTooDeep(const pugi::xml_document& doc) {
    int open = 0;   // the elements around node
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (open + 1 > kMaxSettingsDepth) return true;
            if (node.first_child()) {
                ++open;
                node = node.first_child();
                continue;
            }
        }
        while (!node.next_sibling()) {
            node = node.parent();
            if (node == doc) return false;
            --open;
        }
        node = node.next_sibling();
    }
    return false;
}

}  // namespace

int SettingsDocument::Open(const std::string& path, std::string_view version) {
    Close();
    // Read by the one reader that never waits: a named pipe in the program's folder must not
    // keep the program from starting.
    std::string bytes;
    if (!ReadRegularFile(path, bytes, kMaxSettingsFileSize) ||
        !doc_.load_buffer(bytes.data(), bytes.size(), kParseFlags, pugi::encoding_auto))
        return kSettingsUnreadable;
    pugi::xml_node root = doc_.document_element();
    if (root.empty() || NestsTooDeep(doc_)) {
        doc_.reset();
        return kSettingsUnreadable;
    }
    const pugi::xml_attribute attr = root.attribute("version");
    if (attr.empty() || version != attr.value()) {
        doc_.reset();
        return kSettingsVersionMismatch;
    }
    root_ = root;
    path_ = path;
    return kSettingsOk;
}

namespace {

struct StringWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

std::string SavedBytes(const pugi::xml_document& doc, unsigned flags) {
    StringWriter writer;
    doc.save(writer, "  ", flags, pugi::encoding_utf8);
    return std::move(writer.bytes);
}

}  // namespace

SettingsDocument::Saved SettingsDocument::Write() const {
    if (!IsOpen()) return Saved::kFailed;
    // Made in memory first, as the open reads only kMaxSettingsFileSize bytes: indentation by
    // depth can make a document several times the size of the file it was read from. One above
    // that is written without indentation (nor a declaration the document lacks), and one still
    // above it is not written at all, so that the old file, which the program starts with, stays.
    std::string bytes = SavedBytes(doc_, pugi::format_indent);
    if (static_cast<int64_t>(bytes.size()) > kMaxSettingsFileSize)
        bytes = SavedBytes(doc_, pugi::format_raw | pugi::format_no_declaration);
    if (static_cast<int64_t>(bytes.size()) > kMaxSettingsFileSize) return Saved::kTooLarge;
    // Never written in place: the program does not make this file, and one cut short by a
    // crash would keep it from starting at all.
    return WriteReplacingFile(path_, bytes, OutputOptions{.inPlaceFallback = false}) ? Saved::kSaved : Saved::kFailed;
}

void SettingsDocument::Close() {
    doc_.reset();
    root_ = pugi::xml_node();
    path_.clear();
}

int OpenSettings() {
    SettingsNodes = pugi::xml_node();
    const int status = SettingsDoc.Open(AppDir + "Zoravex.xml", AppVersion);
    SettingsNodes = SettingsDoc.Root();
    CutRecentFiles(XmlFindNode(SettingsNodes, "Recent"));
    return status;
}

// The old file stays whole when a save fails or is refused, but the user's new settings are not
// in it: say so, and which of the two it was.
bool SaveSettings() {
    const SettingsDocument::Saved saved = SettingsDoc.Write();
    if (saved == SettingsDocument::Saved::kSaved) return true;
    if (saved == SettingsDocument::Saved::kTooLarge)
        ReportMessage(MessageIcon::Warning, LangText("FormMain", "err.SaveSettings.Title"),
                      LangTextArgs("FormMain", "err.SaveSettingsTooLarge.Message", SettingsDoc.Path(),
                                   std::to_string(kMaxSettingsFileSize)));
    else if (SettingsDoc.IsOpen())
        ReportMessage(MessageIcon::Error, LangText("FormMain", "err.SaveSettings.Title"),
                      LangTextArg("FormMain", "err.SaveSettings.Message", SettingsDoc.Path()));
    return false;
}

void CloseSettings() {
    SettingsDoc.Close();
    SettingsNodes = pugi::xml_node();
}

pugi::xml_node XmlFindNode(pugi::xml_node parent, std::string_view name) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && name == n.name()) return n;
    return {};
}

int XmlReadInt(pugi::xml_node element, const char* name, int def) {
    const pugi::xml_attribute attr = element.attribute(name);
    int v;
    return !attr.empty() && TextToInt(attr.value(), v, false) ? v : def;
}

void XmlWriteInt(pugi::xml_node element, const char* name, int value) {
    XmlWriteString(element, name, std::to_string(value));
}

bool XmlReadBool(pugi::xml_node element, const char* name, bool def) {
    const pugi::xml_attribute attr = element.attribute(name);
    if (attr.empty()) return def;
    const std::string_view v = attr.value();
    if (v == "true") return true;
    if (v == "false") return false;
    return def;
}

void XmlWriteBool(pugi::xml_node element, const char* name, bool value) {
    XmlWriteString(element, name, value ? "true" : "false");
}

bool XmlAttrEquals(pugi::xml_node element, const char* name, std::string_view text) {
    const pugi::xml_attribute attr = element.attribute(name);
    return !attr.empty() && text == attr.value();
}

bool XmlReadString(pugi::xml_node element, const char* name, std::string& value) {
    const pugi::xml_attribute attr = element.attribute(name);
    if (attr.empty()) return false;
    value = attr.value();
    return true;
}

void XmlWriteString(pugi::xml_node element, const char* name, std::string_view text) {
    if (element.empty()) return;
    pugi::xml_attribute attr = element.attribute(name);
    if (attr.empty()) attr = element.append_attribute(name);
    attr.set_value(std::string(text).c_str());
}

bool XmlReadText(pugi::xml_node element, std::string& value) {
    if (element.empty()) return false;
    value = element.child_value();
    return true;
}

void XmlWriteText(pugi::xml_node element, std::string_view text) {
    if (element.empty()) return;
    element.text().set(std::string(text).c_str());
}

int XmlReadChildInt(pugi::xml_node element, std::string_view childName, int def) {
    const pugi::xml_node child = XmlFindNode(element, childName);
    int v;
    return !child.empty() && TextToInt(child.child_value(), v, false) ? v : def;
}

namespace {
int ClampToScreen(int pos, int size, int screen) {
    if (pos < 0) return 0;
    if (pos > screen - size) pos = screen - size;
    return pos < 0 ? 0 : pos;
}
}  // namespace

void KeepOnScreen(int& x, int& y, PixelSize window, PixelSize screen) {
    x = ClampToScreen(x, window.width, screen.width);
    y = ClampToScreen(y, window.height, screen.height);
}

void RestoreFormPosition(pugi::xml_node element, int& x, int& y, PixelSize window, PixelSize screen) {
    x = XmlReadInt(element, "x", 0);
    y = XmlReadInt(element, "y", 0);
    KeepOnScreen(x, y, window, screen);
}

pugi::xml_node XmlChildElementAt(pugi::xml_node parent, int position) {
    if (position < 0) return {};
    int i = 0;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (i++ == position) return n;
    }
    return {};
}

std::string XmlRemoveChild(pugi::xml_node parent, int position) {
    const pugi::xml_node node = XmlChildElementAt(parent, position);
    if (node.empty()) return {};
    std::string text = node.child_value();
    XmlRemoveElement(parent, node);
    return text;
}

void XmlRemoveElement(pugi::xml_node parent, pugi::xml_node element) {
    const pugi::xml_node before = element.previous_sibling();
    if (IsBlankText(before)) parent.remove_child(before);
    parent.remove_child(element);
}

bool IsRecentFile(pugi::xml_node node) {
    return node.type() == pugi::node_element && std::string_view(node.name()) == "RecentFile";
}

void CutRecentFiles(pugi::xml_node recent) {
    int entries = 0;
    for (pugi::xml_node n = recent.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        if (IsRecentFile(n) && ++entries > kMaxRecentFiles) XmlRemoveElement(recent, n);
        n = next;
    }
}

pugi::xml_node InsertRecentFile(pugi::xml_node recent, std::string_view text) {
    if (recent.empty()) return {};
    const pugi::xml_node first = XmlFindNode(recent, "RecentFile");
    pugi::xml_node entry = first.empty() ? recent.append_child("RecentFile")
                                         : recent.insert_child_before("RecentFile", first);
    XmlWriteText(entry, text);
    return entry;
}

void AddRecentFile(pugi::xml_node recent, std::string_view path) {
    if (recent.empty()) return;
    const std::string rel = MakeRelativePath(path);
    // In one pass: an equal entry goes, and so does every other that would stand past
    // kMaxRecentFiles below the new one.
    int others = 0;
    for (pugi::xml_node n = recent.first_child(); n;) {
        const pugi::xml_node next = n.next_sibling();
        if (IsRecentFile(n) && (rel == n.child_value() || ++others >= kMaxRecentFiles))
            XmlRemoveElement(recent, n);
        n = next;
    }
    InsertRecentFile(recent, rel);
}

void AddRecentFile(std::string_view path) { AddRecentFile(XmlFindNode(SettingsNodes, "Recent"), path); }
