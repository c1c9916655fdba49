/*
 * Claims the data folder through a lock whose lifetime is the claim. A lock held elsewhere gives
 * null, after a modal alert that waits in a local event loop; both other outcomes give the lock
 * object to keep.
 */
#include "ui/shell/InstanceCheck.h"

#include "support/Log.h"
#include "ui/platform/AlertView.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace quillbay {

std::unique_ptr<privatefiles::FolderLock> claimDataFolder(const std::filesystem::path& folder) {
    auto lock = std::make_unique<privatefiles::FolderLock>(folder);
    if (lock->held())
        return lock;
    if (!lock->heldElsewhere()) {
        log().warn("The data folder {} could not be locked ({}); starting without the lock",
                   folder.string(), lock->error());
        // This object holds no lock, yet it is returned, so that null keeps one meaning: another
        // copy has the folder and this one must quit.
        return lock;
    }
    log().error("Another copy of Quillbay is using the data folder {}; this one quits",
                folder.string());
    QEventLoop loop;
    auto* alert = new AlertView(
        QCoreApplication::translate("InstanceCheck", "Quillbay Is Already Running"),
        QCoreApplication::translate("InstanceCheck",
                                    "Another copy of Quillbay is using the survey data in %1. "
                                    "Two copies at once would each miss what the other stores, "
                                    "so this one quits. Use the copy that is open.")
            .arg(QString::fromStdString(folder.string())),
        QCoreApplication::translate("InstanceCheck", "Quit"));
    QObject::connect(alert, &AlertView::didDismiss, &loop, [&](int) { loop.quit(); });
    alert->show();
    // Waits for the answer, so the caller cannot quit before the surveyor has read why.
    loop.exec();
    return nullptr;
}

} // namespace quillbay
