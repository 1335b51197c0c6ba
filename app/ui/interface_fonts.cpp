#include "ui/interface_fonts.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace solvane::ui {

namespace {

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

bool registerInterfaceFonts()
{
#ifdef SOLVANE_INTERFACE_CJK_FACES
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    static const bool registered = registerResourceFace(QStringLiteral(":/fonts/SolvaneSansSC-Regular.otf")) &&
                                   registerResourceFace(QStringLiteral(":/fonts/SolvaneSansSC-Bold.otf"));
    return registered;
#else
    return false;
#endif
}

} // namespace solvane::ui
