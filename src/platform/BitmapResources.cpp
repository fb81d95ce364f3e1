/*
 * Finds carried bitmaps by listing the resource directory and comparing each file's complete base
 * name with the asked name, so every lookup scans the directory again.
 */
#include "platform/BitmapResources.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Path of the carried file whose base name equals Name (case-insensitively), or empty.
QString BitmapResourcePath(const std::string &Name) {
    // An empty name is refused before the scan, so it is never compared with any entry.
    if (Name.empty())
        return {};
    const QString wanted = QString::fromStdString(Name);
    const QDir dir(QString::fromLatin1(BitmapResourceDir));
    // completeBaseName drops only the last suffix, so "a.b.png" is found as "a.b"; when x.png and
    // x.jpg both exist, the first in name order is returned.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name))
        if (entry.completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.filePath();
    return {};
}

} // namespace

QImage LoadBitmapResource(const std::string &Name) {
    const QString path = BitmapResourcePath(Name);
    return path.isEmpty() ? QImage() : QImage(path);
}

bool BitmapResourceExists(const std::string &Name) {
    return !BitmapResourcePath(Name).isEmpty();
}

std::vector<std::string> BitmapResourceNames() {
    std::vector<std::string> names;
    const QDir dir(QString::fromLatin1(BitmapResourceDir));
    // Names are kept as their files spell them; a base name carried with two extensions appears
    // twice.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        names.push_back(entry.completeBaseName().toStdString());
    return names;
}
