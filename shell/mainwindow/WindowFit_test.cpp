// The windows' texts read whole: the table's test, and the rows of the main window itself.

#include "WindowFitTestSupport.h"

#include <QMenu>

namespace {

TEST_P(WindowFit, EveryTextReadsWholeAtTheDefaultFontAndAt11Points)
{
    for (int pointSize : {0, 11}) {
        const std::vector<std::string> cut = CutTextsAt(pointSize);
        for (const std::string& line : cut)
            ADD_FAILURE() << (pointSize ? "11 pt: " : "default font: ") << line;
    }
}

std::vector<WindowFitCase> MainWindowRows()
{
    std::vector<WindowFitCase> rows;
    for (const char* language : {"english", "slovensky"})
        rows.push_back({language == std::string("english") ? "MainWindow_english" : "MainWindow_slovensky", language,
                        [](TFormMain& main) { return std::vector<QWidget*>{&main}; }});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Main, WindowFit, ::testing::ValuesIn(MainWindowRows()), WindowFitCaseName);

}  // namespace
