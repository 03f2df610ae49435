/*
 * Maintains the "Recent" list in the settings document. RemoveMissingRecentFiles drops entries
 * whose files are gone. RecentMenuItems turns the remaining entries into menu items, each
 * remembering its element position. TakeRecentFile later uses that position, so both functions
 * must count children the same way, elements only.
 */
#include "RecentFiles.h"

#include <string_view>

#include "FileKinds.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"

namespace {

// Text and comment nodes are skipped, matching how positions are counted.
int ElementCount(pugi::xml_node parent)
{
    int count = 0;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element)
            ++count;
    return count;
}

}  // namespace

void RemoveMissingRecentFiles(pugi::xml_node recent)
{
    // One pass over the children: each entry is looked at once, whatever the list's length.
    for (pugi::xml_node n = recent.first_child(); n;) {
        // The sibling is read before any removal, so the walk carries on after the removed node.
        const pugi::xml_node next = n.next_sibling();
        // A negative size counts as a missing file; children that are not recent-file entries
        // always stay.
        if (IsRecentFile(n) && FileSizeOf(MakeAbsolutePath(n.child_value())) < 0)
            XmlRemoveElement(recent, n);
        n = next;
    }
}

std::vector<RecentMenuItem> RecentMenuItems(pugi::xml_node recent)
{
    std::vector<RecentMenuItem> items;
    // Every element advances the position, entry or not, so each item keeps its true element
    // index.
    int position = 0;
    for (pugi::xml_node n = recent.first_child(); n && int(items.size()) < kRecentMenuItems; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (IsRecentFile(n)) {
            const int shown = int(items.size());
            RecentMenuItem item;
            const std::string text = n.child_value();
            // (shown+1) % 10 gives the tenth item the key 0; from the eleventh on, four spaces
            // stand in place of "&n" so the text stays aligned.
            item.caption = shown < 10 ? "&" + std::to_string((shown + 1) % 10) + "  " + text : "    " + text;
            item.position = position;
            item.image = RecentFileImage(text);
            items.push_back(std::move(item));
        }
        ++position;
    }
    return items;
}

std::string TakeRecentFile(pugi::xml_node recent, int position)
{
    // An out-of-range position or an element that is not an entry returns empty before anything is
    // removed.
    if (!IsRecentFile(XmlChildElementAt(recent, position)))
        return {};
    const std::string text = XmlRemoveChild(recent, position);
    pugi::xml_node entry;
    // The list a,b,c,d with position 3 taken leaves a,b,c, and d is inserted before b, giving
    // a,d,b,c.
    if (ElementCount(recent) >= 2)
        entry = recent.insert_child_before("RecentFile", XmlChildElementAt(recent, 1));
    else
        entry = recent.append_child("RecentFile");
    XmlWriteText(entry, text);
    return text;
}
