#pragma once
// The table test of what a user reads in the windows: each row shows one page, editor or list of
// a window in one language, and every text there must read whole, at the desktop's default font
// and at 11 pt. Rows are added with INSTANTIATE_TEST_SUITE_P(<Group>, WindowFit, ...) in any
// source file of the test program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowTestSupport.h"
#include "common/ui/form_translation.h"
#include "common/ui/message_box.h"
#include "common/ui/test_app.h"
#include "common/ui/text_fit_test_support.h"

struct WindowFitCase {
    const char* name;       // the row's name: letters, digits and underscores
    const char* language;   // the language file's name: "english", "slovensky"
    // Shows the page, editor or list in the started main window's tool windows; returns the
    // windows whose texts are checked.
    std::function<std::vector<QWidget*>(TFormMain&)> show;
};

inline void PrintTo(const WindowFitCase& c, std::ostream* os) { *os << c.name; }

inline std::string WindowFitCaseName(const ::testing::TestParamInfo<WindowFitCase>& info) { return info.param.name; }

class WindowFit : public ::testing::TestWithParam<WindowFitCase> {
protected:
    void SetUp() override
    {
        TestApp();
        previousBoxes_ = SetMessageBoxRunner([](QWidget*, const MessageBoxRequest&) { return BoxResult::Ok; });
        defaultFont_ = QApplication::font();
    }
    void TearDown() override
    {
        QApplication::setFont(defaultFont_);
        SetMessageBoxRunner(previousBoxes_);
        LoadLanguage("english");
    }

    // The row at one font size (0: the desktop's default): the main window started in the row's
    // language, the row's windows shown, their cut texts.
    std::vector<std::string> CutTextsAt(int pointSize)
    {
        const WindowFitCase& c = GetParam();
        QFont font = defaultFont_;
        if (pointSize > 0)
            font.setPointSize(pointSize);
        QApplication::setFont(font);
        ProgramFolder folder([&](pugi::xml_node root) { root.child("General").attribute("language") = c.language; });
        auto window = std::make_unique<TFormMain>(TestOptions(folder));
        window->CreateToolWindows();
        window->show();
        QApplication::processEvents();
        std::vector<std::string> cut;
        for (QWidget* shown : c.show(*window)) {
            QApplication::processEvents();
            for (const std::string& line : textfit::CutTexts(shown))
                cut.push_back(line);
        }
        window.reset();
        return cut;
    }

private:
    MessageBoxRunner previousBoxes_;
    QFont defaultFont_;
};
