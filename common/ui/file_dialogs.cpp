/*
 * Builds and runs the program's open, save and snapshot file dialogs. Each entry point turns the
 * caller's path into a DialogStart, fills a FileDialogRequest and passes it to Run. Run calls the
 * installed runner if there is one, or else builds and executes a QtFileDialog. On a save, Run
 * then gives an extensionless name the chosen filter's extension, unless SavedNameTakenAsTyped
 * holds for it. The runner is one function-local static shared by every call. The snapshot dialogs
 * read their check boxes' first states from the settings node "Snapshot" and write the final
 * states back to it, but only after OK.
 */
#include "common/ui/file_dialogs.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include <QCheckBox>
#include <QGridLayout>
#include <QSettings>

#include "common/app_paths.h"
#include "common/command_guard.h"
#include "common/file_filter.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/output_files.h"
#include "common/settings_xml.h"

namespace {

// The settings window shows "..." in a path field that holds no file.
constexpr std::string_view kNoPath = "...";

// Reads exactly size() bytes as UTF-8, so a view that has no terminating zero is still read
// correctly.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Index 0 gives "CheckOption1". BuildFileDialog names each box this way and RunQtFileDialog finds
// it again by the same name, so both must go through this function.
QString OptionName(size_t index) { return QStringLiteral("CheckOption%1").arg(index + 1); }

// Qt's own dialog writes its places bar into the user's Qt settings when it goes, and every Qt
// program of that user shows its bar from there. A dialog shown without the bar puts back what
// it found; as the dialog's child it goes after the dialog has written them.
class PlacesSettingsKeeper final : public QObject {
public:
    explicit PlacesSettingsKeeper(QObject* dialog) : QObject(dialog) {
        const QSettings settings = QtUserSettings();
        // Presence is kept apart from the value so that a key that was missing is removed
        // afterwards instead of coming back as an empty value.
        for (const char* key : kKeys) saved_.push_back({key, settings.contains(key), settings.value(key)});
    }
    // Runs when Qt deletes the dialog's children. Each saved key gets its old value back, or is
    // removed if it did not exist before.
    ~PlacesSettingsKeeper() override {
        QSettings settings = QtUserSettings();
        for (const Saved& entry : saved_) {
            if (entry.present)
                settings.setValue(entry.key, entry.value);
            else
                settings.remove(entry.key);
        }
    }

private:
    // Only these two keys are saved and put back.
    static constexpr const char* kKeys[] = {"FileDialog/shortcuts", "FileDialog/sidebarWidth"};
    struct Saved {
        QString key;
        bool present;
        QVariant value;
    };
    // The user-scope store under the organisation name "QtProject", where the keys above are kept.
    static QSettings QtUserSettings() { return QSettings(QSettings::UserScope, QStringLiteral("QtProject")); }
    std::vector<Saved> saved_;
};

// The extension a saved name without one gets under a filter in Qt's form: the default
// extension when the filter lists it or names no extension (every file), else the filter's first.
QString SaveSuffix(const QString& nameFilter, const QString& defaultSuffix) {
    // The last parenthesised group holds the patterns. Example: "PNG (*.png)" with default "bmp"
    // gives the pattern "*.png" and suffix "png". That differs from "bmp", so first becomes "png"
    // and "png" is returned. For "All files (*)", the pattern "*" lacks "*.", so first stays empty
    // and the default comes back.
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = nameFilter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) return defaultSuffix;
    QString first;
    for (const QString& pattern : nameFilter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!pattern.startsWith(QLatin1String("*."))) continue;
        const QString suffix = pattern.mid(2);
        // Patterns such as "*.p*" or "*.[ab]" name no single extension, so they cannot supply one.
        if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ||
            suffix.contains(QLatin1Char('[')))
            continue;
        // The default is returned in its own spelling: a default of "ROM" under "*.rom" gives
        // "ROM".
        if (suffix.compare(defaultSuffix, Qt::CaseInsensitive) == 0) return defaultSuffix;
        if (first.isEmpty()) first = suffix;
    }
    return first.isEmpty() ? defaultSuffix : first;
}

// The dialog's chosen filter as it reports it, which with the patterns hidden may be the
// description alone, back in full.
QString FullNameFilter(const QStringList& filters, const QString& reported) {
    // An exact match wins first. Otherwise the first filter that starts with the description and "
    // (" is used, so a reported "PNG" gives back "PNG (*.png)". A name that matches nothing is
    // returned as it was reported.
    for (const QString& filter : filters)
        if (filter == reported) return filter;
    for (const QString& filter : filters)
        if (filter.startsWith(reported + QLatin1String(" ("))) return filter;
    return reported;
}

// Uses the reported filter, else the first of the list, else an empty string. SaveSuffix turns an
// empty filter into the default suffix.
QString ChosenFilter(const FileDialogRequest& request) {
    if (!request.chosenNameFilter.isEmpty()) return request.chosenNameFilter;
    return request.nameFilters.isEmpty() ? QString() : request.nameFilters.first();
}

// A name as the user typed it, without an extension, completed as Qt's dialog completes it.
QString CompleteSavedName(const QString& chosen, const FileDialogRequest& request) {
    // Example: "/d/out" under "PNG (*.png)" has its last slash at index 2 and no dot after it. It
    // does not end in '/' and is not taken as typed, so it becomes "/d/out.png". A dot in a folder
    // name does not count, because the search starts after the last slash. A trailing slash or an
    // empty name is returned unchanged.
    const qsizetype slash = chosen.lastIndexOf(QLatin1Char('/'));
    if (chosen.indexOf(QLatin1Char('.'), slash + 1) >= 0 || slash + 1 == chosen.size() || SavedNameTakenAsTyped(chosen))
        return chosen;
    const QString suffix = SaveSuffix(ChosenFilter(request), request.defaultSuffix);
    return suffix.isEmpty() ? chosen : chosen + QLatin1Char('.') + suffix;
}

// Qt adds the default suffix to every name without a dot but a folder's, and asks before
// replacing under the completed name; a save decides both when the user accepts, from what the
// name stands for then.
class QtFileDialog final : public QFileDialog {
public:
    // fallbackSuffix_ keeps the request's default, because setDefaultSuffix overwrites the
    // dialog's copy whenever FollowFilter or accept runs.
    QtFileDialog(QWidget* owner, const FileDialogRequest& request)
        : QFileDialog(owner, request.title, request.directory), fallbackSuffix_(request.defaultSuffix) {}

    // The suffix follows the chosen filter.
    void FollowFilter() {
        // With HideNameFilterDetails set, selectedNameFilter may give only the description.
        // FullNameFilter restores the patterns before SaveSuffix reads them.
        setDefaultSuffix(SaveSuffix(FullNameFilter(nameFilters(), selectedNameFilter()), fallbackSuffix_));
    }

    void accept() override {
        if (acceptMode() != AcceptSave) {
            QFileDialog::accept();
            return;
        }
        // Clearing the suffix makes selectedFiles return the name as typed, so the pipe or device
        // test looks at what the user actually entered.
        setDefaultSuffix({});  // the selection as typed
        const QStringList typed = selectedFiles();
        const bool asTyped = !typed.isEmpty() && SavedNameTakenAsTyped(typed.first());
        // A name taken as typed keeps the empty suffix, so Qt appends nothing to it.
        if (!asTyped) FollowFilter();
        // Nothing of a name taken as typed is replaced: the write goes into it.
        const bool ask = !testOption(DontConfirmOverwrite);
        if (asTyped) setOption(DontConfirmOverwrite, true);
        QFileDialog::accept();
        // Puts DontConfirmOverwrite back to its state from before this call, so the override
        // applies to this accept alone.
        setOption(DontConfirmOverwrite, !ask);
    }

private:
    QString fallbackSuffix_;
};

bool RunQtFileDialog(QWidget* owner, FileDialogRequest& request, QString& chosen) {
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(owner, request);
    if (dialog->exec() != QDialog::Accepted) return false;
    // The filter is recorded before the selection is checked. Boxes that cannot be found by name
    // keep the state the request gave them.
    request.chosenNameFilter = FullNameFilter(dialog->nameFilters(), dialog->selectedNameFilter());
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return false;
    chosen = files.first();
    for (size_t i = 0; i < request.options.size(); ++i)
        if (auto* box = dialog->findChild<QCheckBox*>(OptionName(i))) request.options[i].checked = box->isChecked();
    return true;
}

FileDialogRunner& Runner() {
    // Empty until SetFileDialogRunner installs a runner; while empty, Run shows Qt's dialog.
    static FileDialogRunner runner;
    return runner;
}

bool Run(QWidget* owner, FileDialogRequest& request, QString& chosen) {
    const CommandUnderWay underWay;
    const bool ok = Runner() ? Runner()(owner, request, chosen) : RunQtFileDialog(owner, request, chosen);
    // Completion also runs on a name returned by an installed runner, so it gets the same
    // extension Qt's dialog would have added. A name that is empty afterwards counts as Cancel.
    if (ok && request.save) chosen = CompleteSavedName(chosen, request);
    return ok && !chosen.isEmpty();
}

bool PlacesBarShown() {
    // Passes true as the value to use when the General node or the attribute gives none.
    return XmlReadBool(XmlFindNode(SettingsNodes, "General"), "show-place-bar-on-file-dialog", true);
}

// Fills only the fields shared by both kinds of dialog. Callers set fileName themselves, because
// the general dialogs preset DialogStart::fileName and the snapshot dialogs preset snapName.
FileDialogRequest GeneralRequest(bool save, std::string_view title, std::string_view filter,
                                 std::string_view defaultExt, const DialogStart& start) {
    FileDialogRequest request;
    request.save = save;
    request.title = Q(title);
    request.nameFilters = ConvertFileFilter(filter);
    request.defaultSuffix = Q(defaultExt);
    request.directory = Q(start.folder);
    request.showSidebar = PlacesBarShown();
    return request;
}

bool ExecuteFileDialog(QWidget* owner, bool save, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path, bool askOverwrite) {
    // This may rewrite path to an absolute one before the dialog is shown, so the caller sees the
    // change even after Cancel.
    const DialogStart start = ResolveDialogStart(path);
    FileDialogRequest request = GeneralRequest(save, title, filter, defaultExt, start);
    request.fileName = Q(start.fileName);
    request.confirmOverwrite = save && askOverwrite;
    QString chosen;
    if (!Run(owner, request, chosen)) return false;
    path = chosen.toStdString();
    return true;
}

}  // namespace

// std::exchange returns the previous runner, so a caller can put it back later.
FileDialogRunner SetFileDialogRunner(FileDialogRunner runner) { return std::exchange(Runner(), std::move(runner)); }

QStringList ConvertFileFilter(std::string_view filter) {
    QStringList result;
    for (const std::string& entry : DialogNameFilters(filter)) result << QString::fromStdString(entry);
    return result;
}

// Example: "snap/a.psn" becomes "<AppDir>snap/a.psn", with folder "<AppDir>snap/" and name
// "a.psn". If that folder is not a directory, the start stays at AppDir with no fileName, but
// snapName is still "a.psn". An empty path or "..." is left as it is and becomes snapName itself.
DialogStart ResolveDialogStart(std::string& path) {
    DialogStart start;
    start.folder = AppDir;
    if (path.empty() || path == kNoPath) {
        start.snapName = path;
        return start;
    }
    path = MakeAbsolutePath(path);
    const size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    start.snapName = name;
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable folder instead of
    // throwing.
    if (std::filesystem::is_directory(folder, ec)) {
        start.folder = folder;
        start.fileName = name;
    }
    return start;
}

bool SavedNameTakenAsTyped(const QString& path) {
    const std::string name = path.toStdString();
    struct stat st;
    // True for a descriptor the program holds, or for an existing entry that is neither a regular
    // file nor a folder, such as a FIFO or /dev/null. stat follows links, so a link to a FIFO also
    // counts. A missing name or a regular file gives false.
    return HeldDescriptorOf(name) >= 0 ||
           (::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode));
}

std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* owner, const FileDialogRequest& request) {
    auto dialog = std::make_unique<QtFileDialog>(owner, request);
    // Only Qt's own dialog can hide the side bar or carry the option boxes.
    const bool native = request.nativeAllowed && request.showSidebar && request.options.empty();
    // The native dialog is used only when allowed, with the side bar wanted and no option boxes.
    dialog->setOption(QFileDialog::DontUseNativeDialog, !native);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // Filters must be set before FollowFilter, which reads them back. The filterSelected
    // connection then keeps the suffix in step with the user's choice.
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    dialog->setDefaultSuffix(request.defaultSuffix);
    if (request.save) {
        QtFileDialog* shown = dialog.get();
        QObject::connect(shown, &QFileDialog::filterSelected, shown, [shown] { shown->FollowFilter(); });
        shown->FollowFilter();
    }
    dialog->setDirectory(request.directory);
    if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
    // The keeper is a child of the dialog and restores Qt's places keys when the dialog is
    // deleted. The bar is found by its object name; if it is not found, nothing is hidden.
    if (!native && !request.showSidebar) {
        new PlacesSettingsKeeper(dialog.get());
        if (auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"))) sidebar->hide();
    }
    if (!request.options.empty()) {
        // The boxes go in rows below the existing grid rows. When the layout is not a grid, the
        // boxes are still created and named, so RunQtFileDialog can read them, but they are not
        // placed.
        auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
        const int firstRow = grid ? grid->rowCount() : 0;
        for (size_t i = 0; i < request.options.size(); ++i) {
            auto* box = new QCheckBox(request.options[i].caption, dialog.get());
            box->setObjectName(OptionName(i));
            box->setChecked(request.options[i].checked);
            if (!grid) continue;
            const int row = firstRow + static_cast<int>(i);
            if (request.showSidebar)
                grid->addWidget(box, row, 1, 1, 1);  // under the file-name box
            else
                grid->addWidget(box, row, 0, 1, 2);  // at the left edge
        }
    }
    return dialog;
}

bool ExecuteOpenDialog(QWidget* owner, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path) {
    // An open dialog never asks before replacing.
    return ExecuteFileDialog(owner, false, title, filter, defaultExt, path, false);
}

bool ExecuteSaveDialog(QWidget* owner, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path, bool askOverwrite) {
    return ExecuteFileDialog(owner, true, title, filter, defaultExt, path, askOverwrite);
}

namespace {

// Holds the language key for the caption, the settings attribute for the state, and the state to
// use when that attribute is missing.
struct SnapOption {
    const char* captionKey;
    const char* attribute;
    bool def;
};

bool ExecuteSnapDialog(QWidget* owner, bool save, std::string_view section, std::string& path,
                       std::initializer_list<SnapOption> options, std::vector<bool>& states) {
    const pugi::xml_node snapshot = XmlFindNode(SettingsNodes, "Snapshot");
    const DialogStart start = ResolveDialogStart(path);
    FileDialogRequest request =
        GeneralRequest(save, LangText(section, save ? "text.SaveSnapDlg.Title" : "text.OpenSnapDlg.Title"),
                       LangText(section, save ? "text.SaveSnapDlg.Filter" : "text.OpenSnapDlg.Filter"), "psn", start);
    // The snapshot dialogs preset the name part even when its folder is gone. Replacing always
    // asks, and the native dialog is refused because it cannot carry the boxes.
    request.fileName = Q(start.snapName);
    request.confirmOverwrite = save;
    request.nativeAllowed = false;
    for (const SnapOption& option : options)
        request.options.push_back({Q(LangText(section, option.captionKey)), XmlReadBool(snapshot, option.attribute, option.def)});
    QString chosen;
    if (!Run(owner, request, chosen)) return false;
    path = chosen.toStdString();
    // The node text gets the path in the form MakeRelativePath gives it. The options are written
    // only after OK.
    XmlWriteText(snapshot, MakeRelativePath(path));
    states.clear();
    size_t i = 0;
    for (const SnapOption& option : options) {
        // the boxes' states are stored whether or not the user touched them
        const bool checked = i < request.options.size() && request.options[i].checked;
        XmlWriteBool(snapshot, option.attribute, checked);
        states.push_back(checked);
        ++i;
    }
    return true;
}

}  // namespace

bool ExecuteSnapOpenDialog(QWidget* owner, std::string_view section, std::string& path, bool& dontRun) {
    std::vector<bool> states;
    if (!ExecuteSnapDialog(owner, false, section, path,
                           {{"check.DontRun.Caption", "dont-run-snapshot-on-load", false}}, states))
        return false;
    // Index 0 is safe here, because ExecuteSnapDialog pushes one state per option whenever it
    // returns true.
    dontRun = states[0];
    return true;
}

bool ExecuteSnapSaveDialog(QWidget* owner, std::string_view section, std::string& path, bool& packed,
                           bool& withMonitor) {
    std::vector<bool> states;
    if (!ExecuteSnapDialog(owner, true, section, path,
                           {{"check.SavePacked.Caption", "save-snapshot-compressed", true},
                            {"check.AlsoMonit.Caption", "save-snapshot-with-monitor", false}},
                           states))
        return false;
    packed = states[0];
    withMonitor = states[1];
    return true;
}
