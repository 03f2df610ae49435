#pragma once
// Translating the windows from the loaded language file. A window's section is named like
// the window's objectName; its keys are "kind.Name.Property", Name the objectName of a
// widget, menu action or tab page of the window (letter case ignored), kind and property
// matched exactly:
//
//   form.<any>.Caption                  window title
//   label|static|button|check|radio|groupBox|tabSheet|radioGroup .Name.Caption
//                                       caption text (a tab page's tab text)
//   menuItem.Name.Caption               menu action text or sub-menu title
//   <any kind>.Name.Hint                tool tip, "\" read as a line break; not on menu items
//   listView.Name.Column<n>             header of column n (from 1)
//   stringGrid.Name.Column<n>           header of column n
//   treeItems.Name.TreeItem<n>          node n of the tree, counted over all nodes in order
//   comboBox.Name.ComboItem<n>          item n of the list; the selection stays
//
// Captions are taken as they stand, but for a button's, where a backslash starts a second
// line. An index that is no number or lies beyond its list ends the work on that window's
// section; the other sections are still translated.
//
// A tab page that sits in no QTabWidget keeps its caption as its windowTitle, where the
// window that shows the page (the settings window's page heading) reads it.

#include <string>
#include <string_view>

class QWidget;

// Frees the current language, reads Lang/<language>.ini (LoadLanguageStore: the file name in
// any letter case), puts Qt's own texts into the language (QtLocaleOfLanguage) and translates
// every window of the application that has a section. Every window then gets a
// QEvent::LanguageChange. A file too large to be read is told in a box naming it, in the
// language loaded before, which stays; the result is then false.
bool LoadLanguage(std::string_view language);

// The locale of Qt's translation for a language file's name, in any letter case: "sk" for
// slovensky; empty, Qt's English, for english and any language Qt is not told of.
std::string QtLocaleOfLanguage(std::string_view language);

// Translates every window of the application from the loaded language file.
void TranslateAllWindows();

// Translates one window from its section of the loaded language file (a window created
// after the language was loaded).
void TranslateWindow(QWidget* window);

// Applies the keys of one section to the window. False when an error ended the section.
bool TranslateSection(QWidget* window, std::string_view section);
