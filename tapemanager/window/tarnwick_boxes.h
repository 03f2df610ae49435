#pragma once
// Tarnwick's message boxes and file dialogs. What is shown goes through replaceable runners,
// so the window is tested with scripted answers.

#include <functional>
#include <string>

#include "tape_manager.h"

class QWidget;

struct TarnwickBox {
    TapeManagerUi::Icon icon = TapeManagerUi::Icon::kNone;
    std::string title;
    std::string text;
    bool question = false;   // Yes, No and Cancel; else OK
};

// Shows the box; the answer (kYes for OK). A question closed without a button is Cancel.
using BoxRunner = std::function<TapeManagerUi::Answer(QWidget* owner, const TarnwickBox& box)>;
// Installs the runner (an empty one restores Qt's box) and returns the one it replaces.
BoxRunner SetBoxRunner(BoxRunner runner);
TapeManagerUi::Answer ShowBox(QWidget* owner, const TarnwickBox& box);

// Shows the dialog; true with the chosen file's absolute path on OK.
using FileDialogRunner =
    std::function<bool(QWidget* owner, const TapeManagerUi::FileDialog& dialog, std::string& chosen)>;
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner);
bool ShowFileDialog(QWidget* owner, const TapeManagerUi::FileDialog& dialog, std::string& chosen);

// While the program stops: every box and dialog answers at once, as if closed (a question
// Cancel, a file dialog cancelled), and a box's report goes to standard error.
void AnswerBoxesAtOnce();
