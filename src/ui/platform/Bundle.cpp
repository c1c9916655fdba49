/*
 * Turns resource names into paths, pixmaps and icons; the image loaders go through imagePath() and
 * return a null object when it finds nothing.
 */
#include "ui/platform/Bundle.h"

#include "support/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace quillbay::Bundle {

QString resourcePath(const QString& name) {
    return QDir(QString::fromStdString(resourceDir().string())).filePath(name);
}

QString layoutCoordinates() {
    return resourcePath(QStringLiteral("LayoutCoordinates.plist"));
}

QString imagePath(const QString& name) {
    if (name.isEmpty())
        return {};
    // The outer loop is the place, so a compiled-in image wins whatever its suffix: "logo" tries
    // ":/images/logo", then ".png" and ".svg" there, before the folder.
    const QStringList suffixes{QString(), QStringLiteral(".png"), QStringLiteral(".svg")};
    for (const QString& base :
         {QStringLiteral(":/images/") + name, resourcePath(QStringLiteral("images/") + name)})
        for (const QString& suffix : suffixes)
            if (QFileInfo(base + suffix).isFile())
                return base + suffix;
    return {};
}

QPixmap image(const QString& name) {
    const QString path = imagePath(name);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QIcon icon(const QString& name) {
    const QString path = imagePath(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

} // namespace quillbay::Bundle
