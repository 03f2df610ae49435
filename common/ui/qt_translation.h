#pragma once
// Qt's own texts (the buttons of message boxes and dialogs, the labels of the file dialog) in
// the user's language: Qt's translation of its base module, from the folder where Qt keeps its
// translations. Without one for the locale Qt's English stays.

#include <QString>

// Replaces the Qt translation in use by the one for the locale ("sk"); an empty locale goes
// back to Qt's English. True when a translation for the locale is in use.
bool UseQtTranslation(const QString& locale);
