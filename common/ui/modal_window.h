#pragma once
// A modal window shown by a command (the memory window, the settings window, a header editor):
// the command is under way while it is open, as while its message boxes and file dialogs are
// (common/command_guard.h).

#include <QDialog>

#include "common/command_guard.h"

inline int ExecModal(QDialog& dialog)
{
    const CommandUnderWay underWay;
    return dialog.exec();
}
