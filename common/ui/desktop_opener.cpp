/*
 * Opens an address or file with the desktop's opener only after the user's data and settings
 * folders pass CheckDesktopOpenerFolders; otherwise it shows the refusal box and starts nothing. A
 * process-wide replaceable opener, when set, is called in place of QDesktopServices.
 */
#include "common/ui/desktop_opener.h"

#include <utility>

#include <QDesktopServices>
#include <QUrl>

#include "common/lang_text.h"
#include "common/trusted_folder.h"
#include "common/ui/message_box.h"

namespace {

DesktopOpener& Opener() {
    // Made on first use and kept for the process; empty until SetDesktopOpener installs one.
    static DesktopOpener opener;
    return opener;
}

}  // namespace

DesktopOpener SetDesktopOpener(DesktopOpener opener) { return std::exchange(Opener(), std::move(opener)); }

DesktopOpen OpenInDesktop(QWidget* owner, std::string_view section, const QUrl& url) {
    const FolderTrust trust = CheckDesktopOpenerFolders();
    if (!trust.Trusted()) {
        // A local file is shown as its path, anything else as the address text.
        const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toString();
        ShowLangMessage(owner, section, "err.OpenInDesktop.Title", "err.OpenInDesktop.Message", BoxIcon::Error,
                        BoxButtons::Ok, shown.toStdString(),
                        LangTextArgs("Common", "text.UntrustedFolder.Explained", trust.where,
                                     FolderDistrustText(trust.distrust)));
        return DesktopOpen::kRefused;
    }
    // An empty opener falls through to QDesktopServices::openUrl.
    const bool taken = Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
    return taken ? DesktopOpen::kOpened : DesktopOpen::kNotTaken;
}
