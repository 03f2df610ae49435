#pragma once
// The open, save and snapshot dialogs every window uses. Each takes the caller's path
// variable in and out: a relative path comes back absolute even when the user cancels, and
// on OK it holds the chosen file. The snapshot dialogs add their option boxes below the
// file dialog and keep the options and the last snapshot file in the settings element
// "Snapshot" (in memory; the document is saved with the rest of the settings).
//
// What is shown goes through a replaceable runner, so the rules can be exercised without
// a dialog on screen.

#include <functional>
#include <string>
#include <string_view>

#include <QString>
#include <QStringList>

#include "common/ui/qt_file_dialog.h"

class QWidget;

// Shows the dialog. On OK returns true with the chosen file's absolute path in chosen, the
// final option states in request.options and the chosen filter in request.chosenNameFilter;
// Cancel, or a dialog that cannot be shown, returns false. A saved name the runner hands back
// without an extension gets the one of the chosen filter, unless the name is taken as typed
// (SavedNameTakenAsTyped).
using FileDialogRunner = std::function<bool(QWidget* owner, FileDialogRequest& request, QString& chosen)>;

// Installs the runner (an empty one restores the Qt dialog) and returns the one it replaces.
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner);

// A filter as the language files hold it, "description|pattern|description|pattern",
// patterns separated by ";", in Qt's form. The description is shown as it stands; "*.*"
// matches every file.
QStringList ConvertFileFilter(std::string_view filter);

// Where a dialog starts for the caller's path; path becomes absolute unless it is empty or
// the placeholder "...", which stand for no path. The folder is the path's folder when it
// exists, else the program folder. fileName is what the general dialogs preset (the name
// when the folder exists, otherwise nothing); snapName what the snapshot dialogs preset
// (always the name part).
struct DialogStart {
    std::string folder;
    std::string fileName;
    std::string snapName;
};
DialogStart ResolveDialogStart(std::string& path);

bool ExecuteOpenDialog(QWidget* owner, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path);

bool ExecuteSaveDialog(QWidget* owner, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path, bool askOverwrite);

// Texts "text.OpenSnapDlg.Title", "text.OpenSnapDlg.Filter" and "check.DontRun.Caption" of
// the caller's language section. On OK the chosen file is stored in "Snapshot" and the
// box's state in its "dont-run-snapshot-on-load" and in dontRun; Cancel stores nothing.
bool ExecuteSnapOpenDialog(QWidget* owner, std::string_view section, std::string& path, bool& dontRun);

// Texts "text.SaveSnapDlg.Title", "text.SaveSnapDlg.Filter", "check.SavePacked.Caption" and
// "check.AlsoMonit.Caption"; the states go to "save-snapshot-compressed" and
// "save-snapshot-with-monitor". Always asks before replacing a file.
bool ExecuteSnapSaveDialog(QWidget* owner, std::string_view section, std::string& path, bool& packed,
                           bool& withMonitor);
