// The settings window's rows of the window table: every page in both languages, the ROM
// packages page with a package of files shown.

#include "WindowFitTestSupport.h"

#include <QComboBox>
#include <QRadioButton>

#include <deque>
#include <filesystem>

#include "common/app_paths.h"
#include "common/file_helpers.h"
#include "common/settings_xml.h"
#include "settings/logic/model_index.h"
#include "settings/window/TFormSettings.h"

namespace {

// A package whose list fills every column: addresses, sizes and "ROM x" pairs on both sides
// of the slash, a placeholder among them.
void ShowPackageWithFiles(TFormSettings& settings)
{
    std::filesystem::create_directories(AppDir + "roms");
    pugi::xml_node package = XmlFindNode(SettingsNodes, "RomPackages").append_child("RomPackage");
    package.append_attribute("name") = "BASIC-G and tools";
    const std::pair<const char*, int> files[] = {
        {"roms/basic-g.rmm", 8}, {"-", 1}, {"roms/tools.rmm", 1}, {"roms/monitor-ext.rmm", 16}, {"roms/games-1.mrm", 16}};
    for (const auto& [name, kilobytes] : files) {
        if (std::string(name) != "-")
            CreateMediumFile(AppDir + name, kilobytes * 1024, 0xFF);
        package.append_child("RomFile").text() = name;
    }
    settings.FillRomPackageCombo(settings.CbRomPackage, "BASIC-G and tools", true);
    settings.CbRomPackageSelect();
}

std::vector<WindowFitCase> SettingsRows()
{
    static const char* const kPageNames[TFormSettings::kPageCount] = {
        "General", "Model", "Display", "Sound", "Controls", "RomPackages", "Storages1", "Storages2", "Printers", "Others"};
    static std::deque<std::string> names;  // the rows keep pointers into it
    std::vector<WindowFitCase> rows;
    for (const char* language : {"english", "slovensky"}) {
        for (int page = 0; page < TFormSettings::kPageCount; ++page) {
            names.push_back(std::string("Settings_") + kPageNames[page] + "_" + language);
            rows.push_back({names.back().c_str(), language, [page](TFormMain& main) {
                                TFormSettings* settings = main.SettingsWindow();
                                settings->ShowPage(page);
                                settings->show();
                                if (page == TFormSettings::kPageRomPackages)
                                    ShowPackageWithFiles(*settings);
                                return std::vector<QWidget*>{settings};
                            }});
        }
    }
    // The Model page's option boxes come and go with the model: the PMD 85-3's and the Maťo's.
    for (const char* language : {"english", "slovensky"}) {
        for (const std::pair<int, const char*>& shown : {std::pair<int, const char*>(kModel3, "Model3"),
                                                         std::pair<int, const char*>(kModelMato, "Mato")}) {
            const int model = shown.first;
            names.push_back(std::string("Settings_Model_") + shown.second + "_" + language);
            rows.push_back({names.back().c_str(), language, [model](TFormMain& main) {
                                TFormSettings* settings = main.SettingsWindow();
                                settings->ShowPage(TFormSettings::kPageModel);
                                settings->show();
                                settings->modelRadios[model]->setChecked(true);
                                return std::vector<QWidget*>{settings};
                            }});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Settings, WindowFit, ::testing::ValuesIn(SettingsRows()), WindowFitCaseName);

}  // namespace
