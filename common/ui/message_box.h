#pragma once
// Message boxes whose title and text come from a pair of language keys of the caller's
// section ("err.OpenRaom.Title" / "err.OpenRaom.Message"). Errors with files show the error
// icon, refused input the warning icon, questions the question icon with Yes, No (and
// Cancel). What is shown goes through a replaceable runner, so windows can be tested with
// scripted answers.

#include <functional>
#include <string>
#include <string_view>

class QWidget;

enum class BoxIcon { None, Error, Warning, Information, Question };
// YesNo and YesNoCancel have Yes as the default button; YesNoDefaultNo, for a question whose Yes
// cannot be undone, has No.
enum class BoxButtons { Ok, YesNo, YesNoCancel, YesNoDefaultNo };
enum class BoxResult { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    std::string title;
    std::string text;
    // Kept above other windows: a box of a program that shows no window of its own, which would
    // otherwise come up behind the window it speaks of as that window comes to the front.
    bool aboveOthers = false;
};

// Shows the box and returns the button pressed; a box closed without a button gives Cancel
// (No for Yes/No boxes, Ok for Ok boxes).
using MessageBoxRunner = std::function<BoxResult(QWidget* owner, const MessageBoxRequest& request)>;

// Installs the runner (an empty one restores the Qt message box) and returns the one it
// replaces.
MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner);

BoxResult ShowMessageBox(QWidget* owner, const MessageBoxRequest& request);

// The title from titleKey; the text from textKey with its first "%1" replaced by arg1 and
// then the first "%2" by arg2 (arguments are inserted after the line breaks are expanded).
BoxResult ShowLangMessage(QWidget* owner, std::string_view section, std::string_view titleKey,
                          std::string_view textKey, BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                          std::string_view arg1 = {}, std::string_view arg2 = {});

// A name that the box's line breaking keeps whole on one line (a model's name, "Didaktik Alfa
// 2"): its spaces made non-breaking.
std::string UnbrokenName(std::string_view name);

// Makes the messages of the Qt-free helpers (ReportMessage) appear as message boxes with an
// OK button. A message raised off the GUI thread is shown later on the GUI thread, without
// waiting for it.
void InstallMessageBoxReporter();
