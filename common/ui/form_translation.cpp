/*
 * Applies a loaded language file to live Qt windows. Each section names a window, and each key in
 * it is split into kind, component name and property. The key is then resolved to a child object
 * by its case-folded objectName and routed to a setter for a caption, tool tip, column header,
 * tree node or combo item. WindowComponents indexes a window's descendants once per section, and
 * the keys are then applied in the order the file gives them. LoadLanguage reads the file,
 * switches Qt's own translation, translates every top-level window that has a section and then
 * sends each top-level window a LanguageChange event.
 */
#include "common/ui/form_translation.h"

#include <functional>
#include <string>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTabWidget>
#include <QWidget>

#include "common/ini_store.h"
#include "common/lang_text.h"
#include "common/number_text.h"
#include "common/ui/message_box.h"
#include "common/ui/qt_translation.h"

namespace {

// Builds the QString from the byte count, so the view needs no terminating null and non-ASCII
// letters in UTF-8 texts arrive intact.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Component names are matched as the original form designer did, without regard to case.
QString Fold(const QString& name) { return name.toLower(); }

// Maps the case-folded objectNames of all descendants, including menus and actions, to their
// objects. When two descendants share a folded name, the one findChildren returns first wins,
// since later ones are not inserted. The window itself is not among them; "form" keys reach it
// directly.
class WindowComponents {
public:
    explicit WindowComponents(QWidget* window) {
        for (QObject* child : window->findChildren<QObject*>()) {
            const QString name = child->objectName();
            if (!name.isEmpty() && !byName_.contains(Fold(name))) byName_.insert(Fold(name), child);
        }
    }
    // Gives null for a name that no descendant carries, which ApplyKey treats as nothing to do
    // rather than as an error.
    QObject* Find(const std::string& name) const { return byName_.value(Fold(Q(name)), nullptr); }

private:
    QHash<QString, QObject*> byName_;
};

// The kinds whose Caption goes through SetCaption unchanged; a Caption key of any other kind is
// ignored and still counts as success.
bool IsCaptionKind(std::string_view kind) {
    for (std::string_view k : {"label", "static", "button", "check", "radio", "groupBox", "tabSheet", "radioGroup", "menuItem"})
        if (kind == k) return true;
    return false;
}

// The windowTitle is set in every case. The upward walk then looks for the nearest QTabWidget; a
// page added with addTab sits under that widget's inner stack, so the walk passes through it. The
// walk stops at the first tab widget, whether or not that widget holds the page.
void SetTabPageCaption(QWidget* page, const QString& text) {
    page->setWindowTitle(text);
    for (QWidget* p = page->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            const int index = tabs->indexOf(page);
            if (index >= 0) tabs->setTabText(index, text);
            return;
        }
    }
}

// Order matters. QAction is no QWidget and is tried first. QMenu, QLabel, QAbstractButton (push,
// check and radio buttons alike) and QGroupBox all come before the plain-QWidget case, which
// treats any other widget as a tab page. An object that is neither an action nor a widget is left
// unchanged.
void SetCaption(QObject* target, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(target)) {
        menu->setTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(target)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(target)) {
        group->setTitle(text);
    } else if (auto* page = qobject_cast<QWidget*>(target)) {
        SetTabPageCaption(page, text);
    }
}

// The number after prefix in property, counted from 1, as a 0-based index; -1 when the
// text after the prefix is no number.
int IndexAfter(std::string_view property, std::string_view prefix) {
    // With property "Column3" and prefix "Column", "3" parses to 3 and the result is 2. A failed
    // parse gives -1, which every indexed setter rejects, and so the section ends.
    int n = 0;
    if (!TextToInt(property.substr(prefix.size()), n, true)) return -1;
    return n - 1;
}

// Fails when the target is no item view, when the view has no model, or when the column lies
// outside columnCount, for example "Column4" on a three-column list.
bool SetHeader(QObject* target, int column, const QString& text) {
    auto* view = qobject_cast<QAbstractItemView*>(target);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (model == nullptr || column < 0 || column >= model->columnCount()) return false;
    model->setHeaderData(column, Qt::Horizontal, text, Qt::DisplayRole);
    return true;
}

// Counts nodes in pre-order over column 0, each parent before its children. In a tree A(B, C), D
// the indexes are A 0, B 1, C 2 and D 3. Fails for a negative index or for one at or beyond the
// node count.
bool SetTreeNode(QObject* target, int node, const QString& text) {
    auto* view = qobject_cast<QAbstractItemView*>(target);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (model == nullptr || node < 0) return false;
    int count = 0;
    QModelIndex found;
    // count rises once per node visited. Once found is set, the loop condition ends the loop at
    // every level of the recursion.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (count++ == node) {
                found = index;
                return;
            }
            walk(index);
        }
    };
    walk(QModelIndex());
    if (!found.isValid()) return false;
    model->setData(found, text, Qt::DisplayRole);
    return true;
}

// Fails when the target is no combo box or when item lies outside 0 to count-1.
bool SetComboItem(QObject* target, int item, const QString& text) {
    auto* combo = qobject_cast<QComboBox*>(target);
    if (combo == nullptr || item < 0 || item >= combo->count()) return false;
    combo->setItemText(item, text);  // leaves the current index where it is
    return true;
}

// False on an error that ends the section.
bool ApplyKey(QWidget* window, const WindowComponents& components, const std::string& key, const std::string& value) {
    std::string kind, name, property;
    SplitLangKey(key, kind, name, property);
    // A "form" key addresses the window whatever its name part holds, so its target is never null.
    QObject* target = kind == "form" ? window : components.Find(name);
    if (target == nullptr) return true;
    if (property == "Hint") {
        auto* widget = qobject_cast<QWidget*>(target);
        // Actions are no QWidget and sub-menus are excluded here, so no menu entry gets a tool
        // tip; every other widget does, whatever its kind.
        if (widget != nullptr && qobject_cast<QMenu*>(widget) == nullptr) {
            std::string hint = value;
            ExpandNewlines(hint);
            widget->setToolTip(Q(hint));
        }
        return true;
    }
    if (property == "Caption") {
        if (kind == "form") {
            window->setWindowTitle(Q(value));
        } else if (kind == "button") {
            // a button's caption may run over two lines, as a hint does
            std::string caption = value;
            ExpandNewlines(caption);
            SetCaption(target, Q(caption));
        } else if (IsCaptionKind(kind)) {
            SetCaption(target, Q(value));
        }
        return true;
    }
    // Any other property of these kinds, and any kind not handled above, falls through to success.
    if ((kind == "listView" || kind == "stringGrid") && property.starts_with("Column"))
        return SetHeader(target, IndexAfter(property, "Column"), Q(value));
    if (kind == "treeItems" && property.starts_with("TreeItem"))
        return SetTreeNode(target, IndexAfter(property, "TreeItem"), Q(value));
    if (kind == "comboBox" && property.starts_with("ComboItem"))
        return SetComboItem(target, IndexAfter(property, "ComboItem"), Q(value));
    return true;
}


}  // namespace

// A missing language or a null window counts as success. Components are indexed once, before the
// keys; a missing value reads as empty text.
bool TranslateSection(QWidget* window, std::string_view section) {
    if (!LangFile || window == nullptr) return true;
    const WindowComponents components(window);
    for (const std::string& key : LangFile->ReadSection(section))
        if (!ApplyKey(window, components, key, LangFile->ReadString(section, key, ""))) return false;
    return true;
}

void TranslateWindow(QWidget* window) {
    // Uses the window's objectName as the section name. The result is dropped, so a broken section
    // only leaves the window partly translated.
    if (window != nullptr) TranslateSection(window, window->objectName().toStdString());
}

// Among windows with the same folded name, the first in topLevelWidgets wins. A window without a
// section is left unchanged, a section without a window is skipped, and a failing section does not
// stop the ones after it.
void TranslateAllWindows() {
    if (!LangFile) return;
    QHash<QString, QWidget*> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QString name = Fold(window->objectName());
        if (!windows.contains(name)) windows.insert(name, window);
    }
    // A window's lookups find the later of two sections of its name, so a name written again
    // would only translate the window from that same section once more: each goes once.
    QSet<QString> done;
    for (const std::string& section : LangFile->ReadSections()) {
        const QString name = Fold(Q(section));
        // For example, with "[FormTest]" followed by "[formtest]" the second is skipped, and the
        // first spelling is the one passed on.
        if (done.contains(name)) continue;
        done.insert(name);
        if (QWidget* window = windows.value(name, nullptr)) TranslateSection(window, section);
    }
}

std::string QtLocaleOfLanguage(std::string_view language) {
    // The files are named after their language in that language.
    static constexpr struct {
        std::string_view file;
        const char* locale;
    } kLocales[] = {{"slovensky", "sk"}};
    // The name is lowered before the table is searched, so "Slovensky" gives "sk" and any name not
    // in the table gives an empty string.
    const QString name = Q(language).toLower();
    for (const auto& entry : kLocales)
        if (name == Q(entry.file)) return entry.locale;
    return {};
}

bool LoadLanguage(std::string_view language) {
    // A non-empty result names the refused file; in that case the language in use stays loaded and
    // nothing further here runs.
    const std::string refused = LoadLanguageStore(language);
    if (!refused.empty()) {
        MessageBoxRequest request{BoxIcon::Error, BoxButtons::Ok, LangText("Common", "err.LanguageTooLarge.Title"),
                                  LangTextArg("Common", "err.LanguageTooLarge.Message", refused)};
        // Before any language is loaded (at start) no language file can say it: English does.
        if (request.text.empty()) {
            request.title = "Language not loaded";
            // Shifting right by 20 divides the byte limit by 1,048,576, rounding down; with a 1
            // MiB limit the text reads "larger than 1 MiB".
            request.text = "The language file " + refused + " is larger than " + std::to_string(kMaxIniFileSize >> 20) +
                           " MiB, so it was not read.";
        }
        ShowMessageBox(QApplication::activeWindow(), request);
        return false;
    }
    // An empty locale leaves Qt's built-in English texts.
    UseQtTranslation(QString::fromStdString(QtLocaleOfLanguage(language)));
    TranslateAllWindows();
    // Windows that size themselves to their texts do it again now, not when Qt gets round to it.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QEvent changed(QEvent::LanguageChange);
        // sendEvent delivers the event at once, and only after TranslateAllWindows, so handlers
        // that resize to their texts measure the new ones.
        QCoreApplication::sendEvent(window, &changed);
    }
    return true;
}
