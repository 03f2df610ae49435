// The rows of the tool windows in the table of what a user reads: the debugger with each of its
// editors and prompts open, the profiler with rows of long names and long cycle texts, the tape
// browser with a tape of long names and big lengths.

#include "WindowFitTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <deque>
#include <fstream>

#include "TFormDebugger.h"
#include "TFormProfiler.h"
#include "TFormTapeBrowser.h"
#include "common/app_paths.h"
#include "debugger_edit.h"
#include "tape_record.h"

namespace {

// The rows' names live as long as the table.
const char* RowName(const std::string& name)
{
    static std::deque<std::string> names;
    return names.emplace_back(name).c_str();
}

// Opens one editor or prompt of the debugger, shown stopped.
struct DebuggerState {
    const char* name;
    std::function<void(TFormDebugger&)> open;
};

// The value editor's prompts of copy or fill: Ctrl+C or Ctrl+V (with Shift an end address in
// place of a count), then Enter on each prompt before the one wanted.
std::function<void(TFormDebugger&)> Prompt(int key, bool endAddress, int enters)
{
    return [=](TFormDebugger& d) {
        d.FormShortCut(key, endAddress ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
        for (int n = 0; n < enters; ++n)
            d.MeEditValueKeyPress(13);
    };
}

std::vector<DebuggerState> DebuggerStates()
{
    return {
        {"Register", [](TFormDebugger& d) { d.RegsDblClick(d.RegAF); }},
        {"StackWord", [](TFormDebugger& d) { d.RegsDblClick(d.SPval[4]); }},
        {"Breakpoint",
         [](TFormDebugger& d) {
             d.ClbBreakPoints->setCurrentRow(5);
             d.ClbBreakPointsDblClick();
         }},
        {"CopyStart", Prompt(Qt::Key_C, false, 0)},
        {"CopyCount", Prompt(Qt::Key_C, false, 1)},
        {"CopyEnd", Prompt(Qt::Key_C, true, 1)},
        {"CopyTo", Prompt(Qt::Key_C, false, 2)},
        {"FillStart", Prompt(Qt::Key_V, false, 0)},
        {"FillCount", Prompt(Qt::Key_V, false, 1)},
        {"FillEnd", Prompt(Qt::Key_V, true, 1)},
        {"FillWith", Prompt(Qt::Key_V, false, 2)},
        {"DumpEditor", [](TFormDebugger& d) { d.OpenDumpEditor(0x8000, 3, d.dump[0]); }},
        {"TextEditor", [](TFormDebugger& d) { d.OpenAsciiEditor(0x8000, 2, d.dump[0], 8); }},
        {"Assembler", [](TFormDebugger& d) { d.OpenInlineAssembler(0x8000, true); }},
    };
}

// A tape of names of eight wide letters, starts and lengths of five digits, and a headless
// block, in the program's folder.
std::string WriteLongNamesTape()
{
    std::vector<uint8_t> tape;
    struct Block {
        uint8_t number;
        const char* name;
        uint16_t start;
        size_t size;
    };
    for (const Block& b : {Block{1, "MMMMMMMM", 0x3000, 12289}, Block{42, "WWWWWWWW", 0xFFFF, 40000},
                           Block{99, "SCRNLOAD", 0xC000, 16384}}) {
        std::vector<uint8_t> body(b.size, 0xE5);
        AppendHeaderRecord(tape, MakePtpHeader(b.number, '?', b.start, uint16_t(b.size - 1), b.name));
        body.push_back(ByteSum(body.data(), body.size()));
        AppendPtpRecord(tape, body.data(), body.size());
    }
    const std::vector<uint8_t> headless(65535, 0x55);
    AppendPtpRecord(tape, headless.data(), headless.size());
    const std::string path = AppDir + "long-names.ptp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tape.data()), std::streamsize(tape.size()));
    return path;
}

std::vector<WindowFitCase> ToolRows()
{
    std::vector<WindowFitCase> rows;
    for (const char* language : {"english", "slovensky"}) {
        const std::string suffix = std::string("_") + language;
        for (const DebuggerState& state : DebuggerStates())
            rows.push_back({RowName("Debugger" + std::string(state.name) + suffix), language,
                            [open = state.open](TFormMain& main) {
                                main.MiDebuggerClick();
                                open(*main.DebuggerWindow());
                                return std::vector<QWidget*>{main.DebuggerWindow()};
                            }});
        rows.push_back({RowName("Profiler" + suffix), language, [](TFormMain& main) {
                            main.MiProfilerClick();
                            TFormProfiler* p = main.ProfilerWindow();
                            p->CheckEnableProfiling->setChecked(true);
                            for (const char* name : {"CLEAR_SCREEN_ALL", "WAIT_FOR_VBLANK1", "PRINT_CHARACTER2"}) {
                                p->EditName->setText(QString::fromLatin1(name));
                                p->BtnAddClick();
                            }
                            // One pass of each row, entered at 0 with its return address on the stack.
                            p->Core().ProfileInstruction(0, 0x1234, 1000);
                            p->Core().ProfileInstruction(0x1234, 0, 1000 + 825093);
                            p->RefreshRows();
                            return std::vector<QWidget*>{p};
                        }});
        rows.push_back({RowName("TapeBrowser" + suffix), language, [](TFormMain& main) {
                            main.OpenFilePath(WriteLongNamesTape());
                            return std::vector<QWidget*>{FormTapeBrowser};
                        }});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Tools, WindowFit, ::testing::ValuesIn(ToolRows()), WindowFitCaseName);

}  // namespace
