#pragma once
// Messages for the user from code below the windows. The GUI installs a reporter that
// shows a message box; without one the message goes to standard error.

#include <functional>
#include <string>

enum class MessageIcon { Error, Warning, Information };

using MessageReporter =
    std::function<void(MessageIcon icon, const std::string& title, const std::string& text)>;

// Installs the reporter (an empty one restores the standard-error default) and returns the
// one it replaces.
MessageReporter SetMessageReporter(MessageReporter reporter);

void ReportMessage(MessageIcon icon, const std::string& title, const std::string& text);
