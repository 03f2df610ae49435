#pragma once
// What the tests of a tool window set up around it: the program's settings document opened
// from a file of the test's own, and message boxes that are not shown but counted by title.

#include <string>
#include <string_view>
#include <vector>

#include "common/settings_xml.h"
#include "common/test_support.h"
#include "common/ui/message_box.h"

class ToolWindowTestSettings {
public:
    // Writes the document into the folder as "Zoravex.xml" (its root "version" "1") and opens
    // it as the program's settings; Opened() tells whether that worked.
    ToolWindowTestSettings(const TempDir& dir, std::string_view elements)
    {
        WriteWholeFile(dir / "Zoravex.xml",
                       "<?xml version=\"1.0\"?>\n<Zoravex version=\"1\">\n" + std::string(elements) + "</Zoravex>\n");
        opened_ = SettingsDoc.Open(dir / "Zoravex.xml", "1") == kSettingsOk;
        SettingsNodes = SettingsDoc.Root();
        previous_ = SetMessageBoxRunner([this](QWidget*, const MessageBoxRequest& request) {
            boxes.push_back(request.title);
            return BoxResult::Ok;
        });
    }
    ~ToolWindowTestSettings()
    {
        SetMessageBoxRunner(previous_);
        SettingsNodes = pugi::xml_node();
        SettingsDoc.Close();
    }
    ToolWindowTestSettings(const ToolWindowTestSettings&) = delete;
    ToolWindowTestSettings& operator=(const ToolWindowTestSettings&) = delete;

    bool Opened() const { return opened_; }

    std::vector<std::string> boxes;   // the titles of the boxes the window showed

private:
    bool opened_ = false;
    MessageBoxRunner previous_;
};
