#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace quillbay {

// The application's resources: files in the resource folder beside the executable
// (share/quillbay) and images compiled in through qrc under ":/images/". Screens add their own
// images with qt_add_resources(<their library> ... PREFIX /images FILES ...).
namespace Bundle {

// The path of a file in the resource folder (whether it exists or not).
QString resourcePath(const QString& name);
// The path of the board's "LayoutCoordinates.plist".
QString layoutCoordinates();
// The image of that name: compiled in (":/images/<name>", also with ".png" or ".svg" added),
// else from the resource folder's "images" folder. A null pixmap when there is none.
QPixmap image(const QString& name);
QIcon icon(const QString& name);
// The path (":/images/..." or a file path) of that image, empty when there is none.
QString imagePath(const QString& name);

} // namespace Bundle
} // namespace quillbay
