/*
 * Routes every message box and file dialog through a process-wide replaceable runner. When no
 * runner is set, it falls back to a Qt QMessageBox or a QFileDialog. The Set functions swap in a
 * new runner and return the old one, so callers can restore it. Both Show functions hold a
 * CommandUnderWay while the box or dialog is up. AnswerBoxesAtOnce installs runners that cancel
 * every question and every file dialog, and print each other box to stderr, answered Yes.
 */
#include "tarnwick_boxes.h"

#include <cstdio>
#include <utility>

#include <QMessageBox>

#include "common/command_guard.h"
#include "common/file_filter.h"
#include "common/ui/qt_file_dialog.h"

namespace {

using Answer = TapeManagerUi::Answer;
using Icon = TapeManagerUi::Icon;

// A function-local static is built on first use. While it is empty, ShowBox uses the Qt box.
BoxRunner& CurrentBoxRunner()
{
    static BoxRunner runner;
    return runner;
}

FileDialogRunner& CurrentFileDialogRunner()
{
    static FileDialogRunner runner;
    return runner;
}

QMessageBox::Icon QtIcon(Icon icon)
{
    switch (icon) {
    case Icon::kError:
        return QMessageBox::Critical;
    case Icon::kWarning:
        return QMessageBox::Warning;
    case Icon::kQuestion:
        return QMessageBox::Question;
    case Icon::kInformation:
        return QMessageBox::Information;
    case Icon::kNone:
        break;
    }
    return QMessageBox::NoIcon;
}

// A question offers Yes, No and Cancel, and anything else offers Ok. Ok counts as Yes, and every
// other result, such as Escape, counts as Cancel.
Answer RunQtBox(QWidget* owner, const TarnwickBox& box)
{
    QMessageBox message(QtIcon(box.icon), QString::fromStdString(box.title), QString::fromStdString(box.text),
                        box.question ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel : QMessageBox::Ok,
                        owner);
    // A file name is shown as it stands, never read as markup.
    message.setTextFormat(Qt::PlainText);
    switch (message.exec()) {
    case QMessageBox::Yes:
    case QMessageBox::Ok:
        return Answer::kYes;
    case QMessageBox::No:
        return Answer::kNo;
    default:
        return Answer::kCancel;
    }
}

// Copies the request into a FileDialogRequest, splitting the filter into Qt name filters. A
// rejected dialog, no selection or an empty path all return false.
bool RunQtFileDialog(QWidget* owner, const TapeManagerUi::FileDialog& request, std::string& chosen)
{
    FileDialogRequest shown;
    shown.save = request.save;
    shown.title = QString::fromStdString(request.title);
    for (const std::string& filter : DialogNameFilters(request.filter))
        shown.nameFilters << QString::fromStdString(filter);
    shown.defaultSuffix = QString::fromStdString(request.defaultExt);
    shown.directory = QString::fromStdString(request.folder);
    shown.fileName = QString::fromStdString(request.fileName);
    shown.confirmOverwrite = request.overwritePrompt;
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(owner, shown);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    chosen = dialog->selectedFiles().first().toStdString();
    return !chosen.empty();
}

}  // namespace

// std::exchange returns the runner that was in place.
BoxRunner SetBoxRunner(BoxRunner runner)
{
    return std::exchange(CurrentBoxRunner(), std::move(runner));
}

Answer ShowBox(QWidget* owner, const TarnwickBox& box)
{
    // The guard spans the whole runner call, including a modal Qt box.
    const CommandUnderWay underWay;
    return CurrentBoxRunner() ? CurrentBoxRunner()(owner, box) : RunQtBox(owner, box);
}

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner)
{
    return std::exchange(CurrentFileDialogRunner(), std::move(runner));
}

bool ShowFileDialog(QWidget* owner, const TapeManagerUi::FileDialog& dialog, std::string& chosen)
{
    const CommandUnderWay underWay;
    return CurrentFileDialogRunner() ? CurrentFileDialogRunner()(owner, dialog, chosen)
                                     : RunQtFileDialog(owner, dialog, chosen);
}

void AnswerBoxesAtOnce()
{
    SetBoxRunner([](QWidget*, const TarnwickBox& box) {
        if (box.question)
            return Answer::kCancel;
        std::fprintf(stderr, "%s: %s\n", box.title.c_str(), box.text.c_str());
        return Answer::kYes;
    });
    SetFileDialogRunner([](QWidget*, const TapeManagerUi::FileDialog&, std::string&) { return false; });
}
