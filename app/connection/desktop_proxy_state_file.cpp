/*
 * Keeps a single JSON object on disk. Reading turns a file that holds no usable object into an
 * empty result, so a caller has one case to handle, while a failed write is reported by an
 * exception.
 */
#include "connection/desktop_proxy_state_file.h"

#include "platform/paths.h"

#include <QFile>
#include <QSaveFile>

#include <stdexcept>

namespace solvane::connection {

QString DesktopProxyStateFile::path()
{
    return platform::Paths::appSupportDir() + QLatin1Char('/') + QLatin1String(kFileName);
}

std::optional<util::Json> DesktopProxyStateFile::load()
{
    QFile file(path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return std::nullopt;
    auto json = util::parseJson(bytes.toStdString());
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

void DesktopProxyStateFile::write(const util::Json &state)
{
    const QByteArray bytes = util::dumpJson(state).toUtf8();
    // QSaveFile writes beside the target, syncs it to disk and renames it over the target on commit.
    QSaveFile file(path());
    // The three steps run in this order and stop at the first failure, so a short write never
    // reaches commit() and the target keeps its former content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Cannot write " + std::string(kFileName) + ": " + file.errorString().toStdString());
}

void DesktopProxyStateFile::remove() { QFile::remove(path()); }

} // namespace solvane::connection
