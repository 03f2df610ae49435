#pragma once
// Qt's file dialog as every file choice shows it, the emulator's (file_dialogs.h) and Tarnwick's.
//
// A save dialog gives a name typed without an extension the extension of the chosen filter, but
// takes as typed a name that already stands for something a write goes into where it stands: a
// named pipe, a device, a socket (what the name leads to is neither a regular file nor a folder)
// or a descriptor the program holds (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N).
// Nothing of such a name is replaced, so the dialog does not ask before it either.
//
// Defined in file_dialogs.cpp, beside the emulator's dialogs that run it.

#include <memory>
#include <vector>

#include <QFileDialog>
#include <QString>
#include <QStringList>

class QWidget;

// An option box below the file dialog; checked is the state it starts with and, after an
// OK, the state the user left it in.
struct FileDialogOption {
    QString caption;
    bool checked = false;
};

// Everything a file dialog is set up with.
struct FileDialogRequest {
    bool save = false;              // save dialog: the file need not exist
    QString title;
    QStringList nameFilters;        // Qt form, "description (patterns)"
    QString defaultSuffix;          // a save's name without extension gets the chosen filter's
                                    // extension, this one when the filter names none (or it among others)
    QString directory;              // the folder the dialog starts in
    QString fileName;               // preset in the file-name box
    bool confirmOverwrite = false;  // save dialog: ask before replacing a file
    bool showSidebar = true;        // the places side bar
    bool nativeAllowed = true;      // the desktop's own dialog may be used
    std::vector<FileDialogOption> options;
    QString chosenNameFilter;       // after OK: the filter the user left chosen (empty: the first)
};

// The dialog, ready to run; the option boxes are its children, in request order, under the
// object names "CheckOption1", "CheckOption2", ... Without the side bar the boxes start at the
// dialog's left edge, otherwise they line up with the file-name box. A dialog without the side
// bar leaves the places that the user's Qt settings keep for every Qt program as it found them.
std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* owner, const FileDialogRequest& request);

// Whether a save takes the name as typed, with no extension added (see above). Only looks the
// name up (stat), which never waits for a pipe's other end.
bool SavedNameTakenAsTyped(const QString& path);
