#include "tarnwick_boxes.h"

#include <cstdio>
#include <utility>

#include <QFileDialog>
#include <QMessageBox>

#include "common/file_filter.h"

namespace {

using Answer = TapeManagerUi::Answer;
using Icon = TapeManagerUi::Icon;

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

bool RunQtFileDialog(QWidget* owner, const TapeManagerUi::FileDialog& request, std::string& chosen)
{
    QFileDialog dialog(owner, QString::fromStdString(request.title), QString::fromStdString(request.folder));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (const std::string& filter : DialogNameFilters(request.filter))
        filters << QString::fromStdString(filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
    if (!request.fileName.empty())
        dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().first().toStdString();
    return !chosen.empty();
}

}  // namespace

BoxRunner SetBoxRunner(BoxRunner runner)
{
    return std::exchange(CurrentBoxRunner(), std::move(runner));
}

Answer ShowBox(QWidget* owner, const TarnwickBox& box)
{
    return CurrentBoxRunner() ? CurrentBoxRunner()(owner, box) : RunQtBox(owner, box);
}

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner)
{
    return std::exchange(CurrentFileDialogRunner(), std::move(runner));
}

bool ShowFileDialog(QWidget* owner, const TapeManagerUi::FileDialog& dialog, std::string& chosen)
{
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
