#include "RecentFiles.h"

#include <string_view>

#include "FileKinds.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"

namespace {

bool IsRecentFile(pugi::xml_node node)
{
    return node.type() == pugi::node_element && std::string_view(node.name()) == "RecentFile";
}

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
    for (int position = ElementCount(recent) - 1; position >= 0; --position) {
        const pugi::xml_node entry = XmlChildElementAt(recent, position);
        if (IsRecentFile(entry) && FileSizeOf(MakeAbsolutePath(entry.child_value())) < 0)
            XmlRemoveChild(recent, position);
    }
}

std::vector<RecentMenuItem> RecentMenuItems(pugi::xml_node recent)
{
    std::vector<RecentMenuItem> items;
    int position = 0;
    for (pugi::xml_node n = recent.first_child(); n && int(items.size()) < kRecentMenuItems; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (IsRecentFile(n)) {
            const int shown = int(items.size());
            RecentMenuItem item;
            const std::string text = n.child_value();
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
    if (!IsRecentFile(XmlChildElementAt(recent, position)))
        return {};
    const std::string text = XmlRemoveChild(recent, position);
    pugi::xml_node entry;
    if (ElementCount(recent) >= 2)
        entry = recent.insert_child_before("RecentFile", XmlChildElementAt(recent, 1));
    else
        entry = recent.append_child("RecentFile");
    XmlWriteText(entry, text);
    return text;
}
