#include "common/ui/file_dialogs.h"

#include <filesystem>
#include <utility>

#include <QCheckBox>
#include <QGridLayout>
#include <QSettings>

#include "common/app_paths.h"
#include "common/file_filter.h"
#include "common/file_helpers.h"
#include "common/lang_text.h"
#include "common/settings_xml.h"

namespace {

// The settings window shows "..." in a path field that holds no file.
constexpr std::string_view kNoPath = "...";

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString OptionName(size_t index) { return QStringLiteral("CheckOption%1").arg(index + 1); }

// Qt's own dialog writes its places bar into the user's Qt settings when it goes, and every Qt
// program of that user shows its bar from there. A dialog shown without the bar puts back what
// it found; as the dialog's child it goes after the dialog has written them.
class PlacesSettingsKeeper final : public QObject {
public:
    explicit PlacesSettingsKeeper(QObject* dialog) : QObject(dialog) {
        const QSettings settings = QtUserSettings();
        for (const char* key : kKeys) saved_.push_back({key, settings.contains(key), settings.value(key)});
    }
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
    static constexpr const char* kKeys[] = {"FileDialog/shortcuts", "FileDialog/sidebarWidth"};
    struct Saved {
        QString key;
        bool present;
        QVariant value;
    };
    static QSettings QtUserSettings() { return QSettings(QSettings::UserScope, QStringLiteral("QtProject")); }
    std::vector<Saved> saved_;
};

bool RunQtFileDialog(QWidget* owner, FileDialogRequest& request, QString& chosen) {
    std::unique_ptr<QFileDialog> dialog = BuildFileDialog(owner, request);
    if (dialog->exec() != QDialog::Accepted) return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return false;
    chosen = files.first();
    for (size_t i = 0; i < request.options.size(); ++i)
        if (auto* box = dialog->findChild<QCheckBox*>(OptionName(i))) request.options[i].checked = box->isChecked();
    return true;
}

FileDialogRunner& Runner() {
    static FileDialogRunner runner;
    return runner;
}

bool Run(QWidget* owner, FileDialogRequest& request, QString& chosen) {
    const bool ok = Runner() ? Runner()(owner, request, chosen) : RunQtFileDialog(owner, request, chosen);
    return ok && !chosen.isEmpty();
}

bool PlacesBarShown() {
    return XmlReadBool(XmlFindNode(SettingsNodes, "General"), "show-place-bar-on-file-dialog", true);
}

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

FileDialogRunner SetFileDialogRunner(FileDialogRunner runner) { return std::exchange(Runner(), std::move(runner)); }

QStringList ConvertFileFilter(std::string_view filter) {
    QStringList result;
    for (const std::string& entry : DialogNameFilters(filter)) result << QString::fromStdString(entry);
    return result;
}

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
    if (std::filesystem::is_directory(folder, ec)) {
        start.folder = folder;
        start.fileName = name;
    }
    return start;
}

std::unique_ptr<QFileDialog> BuildFileDialog(QWidget* owner, const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(owner, request.title, request.directory);
    // Only Qt's own dialog can hide the side bar or carry the option boxes.
    const bool native = request.nativeAllowed && request.showSidebar && request.options.empty();
    dialog->setOption(QFileDialog::DontUseNativeDialog, !native);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->setDirectory(request.directory);
    if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
    if (!native && !request.showSidebar) {
        new PlacesSettingsKeeper(dialog.get());
        if (auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"))) sidebar->hide();
    }
    if (!request.options.empty()) {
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
    return ExecuteFileDialog(owner, false, title, filter, defaultExt, path, false);
}

bool ExecuteSaveDialog(QWidget* owner, std::string_view title, std::string_view filter,
                       std::string_view defaultExt, std::string& path, bool askOverwrite) {
    return ExecuteFileDialog(owner, true, title, filter, defaultExt, path, askOverwrite);
}

namespace {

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
    request.fileName = Q(start.snapName);
    request.confirmOverwrite = save;
    request.nativeAllowed = false;
    for (const SnapOption& option : options)
        request.options.push_back({Q(LangText(section, option.captionKey)), XmlReadBool(snapshot, option.attribute, option.def)});
    QString chosen;
    if (!Run(owner, request, chosen)) return false;
    path = chosen.toStdString();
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
