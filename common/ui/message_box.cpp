/*
 * Shows message boxes through a runner that can be replaced, or else through a QMessageBox that
 * shows plain text. ShowMessageBox holds a CommandUnderWay while the box is up and gives the
 * request to the runner set by SetMessageBoxRunner when one is set. ShowLangMessage makes the
 * title and the text from language keys. InstallMessageBoxReporter sends the reporter's messages
 * to boxes: to stderr before a Qt application exists, and queued onto the application thread from
 * any other thread.
 */
#include "common/ui/message_box.h"

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "common/command_guard.h"
#include "common/lang_text.h"
#include "common/messages.h"

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

BoxResult RunQtMessageBox(QWidget* owner, const MessageBoxRequest& request) {
    // Made with no buttons; the switch below sets them and the default button.
    QMessageBox box(QtIcon(request.icon), QString::fromStdString(request.title), QString::fromStdString(request.text),
                    QMessageBox::NoButton, owner);
    // Texts carry file names and other outside input: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    if (request.aboveOthers)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (request.buttons) {
    case BoxButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case BoxButtons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        break;
    case BoxButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return BoxResult::Ok;
    case QMessageBox::Yes: return BoxResult::Yes;
    case QMessageBox::No: return BoxResult::No;
    default: break;
    }
    // A box closed by no listed button, such as by Escape, gives Ok for an Ok box, Cancel for a
    // YesNoCancel box and No otherwise.
    if (request.buttons == BoxButtons::Ok) return BoxResult::Ok;
    return request.buttons == BoxButtons::YesNoCancel ? BoxResult::Cancel : BoxResult::No;
}

MessageBoxRunner& Runner() {
    // Built on first use; while it is empty the Qt box is used.
    static MessageBoxRunner runner;
    return runner;
}

BoxIcon IconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error: return BoxIcon::Error;
    case MessageIcon::Warning: return BoxIcon::Warning;
    case MessageIcon::Information: return BoxIcon::Information;
    }
    return BoxIcon::None;
}

}  // namespace

// Returns the runner it replaces, so a caller can put it back.
MessageBoxRunner SetMessageBoxRunner(MessageBoxRunner runner) { return std::exchange(Runner(), std::move(runner)); }

BoxResult ShowMessageBox(QWidget* owner, const MessageBoxRequest& request) {
    const CommandUnderWay underWay;
    // The CommandUnderWay lasts until the box returns, whichever way it is shown.
    return Runner() ? Runner()(owner, request) : RunQtMessageBox(owner, request);
}

BoxResult ShowLangMessage(QWidget* owner, std::string_view section, std::string_view titleKey,
                          std::string_view textKey, BoxIcon icon, BoxButtons buttons, std::string_view arg1,
                          std::string_view arg2) {
    MessageBoxRequest request;
    request.icon = icon;
    request.buttons = buttons;
    request.title = LangText(section, titleKey);
    request.text = LangTextArgs(section, textKey, arg1, arg2);
    return ShowMessageBox(owner, request);
}

void InstallMessageBoxReporter() {
    SetMessageReporter([](MessageIcon icon, const std::string& title, const std::string& text) {
        // A report has an Ok button only.
        MessageBoxRequest request{IconOf(icon), BoxButtons::Ok, title, text};
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            return;
        }
        // Widgets belong to the application's thread: from another thread the request is copied
        // into a queued call and shown later, and the reporter returns at once.
        if (QThread::currentThread() == app->thread()) {
            ShowMessageBox(QApplication::activeWindow(), request);
            return;
        }
        QMetaObject::invokeMethod(
            app, [request] { ShowMessageBox(QApplication::activeWindow(), request); }, Qt::QueuedConnection);
    });
}

// Replaces each space with a no-break space, so the name does not wrap at its spaces; e.g. "my
// file" becomes "my", a no-break space, then "file"; every other byte is copied as it is.
std::string UnbrokenName(std::string_view name) {
    std::string unbroken;
    for (const char c : name) {
        if (c == ' ')
            unbroken += "\u00A0";
        else
            unbroken += c;
    }
    return unbroken;
}
