#pragma once
// The recent-files list of the File menu and the open button's drop-down, built from the
// "RecentFile" children of "Recent" each time the menu opens. Positions count child elements
// only (settings_xml.h), and a menu item keeps its entry's position.

#include <string>
#include <vector>

#include <pugixml.hpp>

constexpr int kRecentMenuItems = 20;

struct RecentMenuItem {
    std::string caption;   // "&1  path" for the first ten (access keys 1-9, 0), "    path" after
    int position = 0;      // the entry's element position in "Recent"
    int image = 0;         // RecentFileImage of the path
};

// Removes every "RecentFile" whose file (its text made absolute) does not exist, with the
// indentation before it, in one pass; the others keep their order.
void RemoveMissingRecentFiles(pugi::xml_node recent);

// The items to show, at most kRecentMenuItems, in the order of the entries.
std::vector<RecentMenuItem> RecentMenuItems(pugi::xml_node recent);

// The entry at that position is taken out and put back as the second entry when at least two
// remain, else at the end; returns its text (empty when there is no such entry, and nothing
// changes then).
std::string TakeRecentFile(pugi::xml_node recent, int position);
