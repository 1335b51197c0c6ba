#include "ui/interface_fonts.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace solvane::ui {

namespace {

const QString kInterfaceFontFolder = QStringLiteral(":/fonts");

bool registerResourceFace(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return false;
    // Not copied: FreeType reads the face where the library's data is mapped,
    // so only the pages of the glyphs drawn are ever loaded.
    const QByteArray face = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                                    qsizetype(resource.size()));
    return QFontDatabase::addApplicationFontFromData(face) >= 0;
}

} // namespace

QStringList interfaceFontFamilies()
{
    return {QLatin1String(kInterfaceCjkFamily), QStringLiteral("Solvane Symbols"), QStringLiteral("Solvane Math")};
}

bool registerInterfaceFonts()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    static const bool registered = [] {
        bool any = false;
        for (QDirIterator faces(kInterfaceFontFolder, QDir::Files); faces.hasNext();)
            any = registerResourceFace(faces.next()) || any;
        return any;
    }();
    return registered;
}

} // namespace solvane::ui
