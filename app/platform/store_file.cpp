/*
 * Reads, replaces and sets aside files of application state, turning system errors into a reason
 * string on reads and into StoreFileError on writes and moves. A caller that gets a reason from a
 * read moves the file away or saves bytes under a free aside name, then files a report. Reports go
 * to the log at once and into a process-wide queue, which drains in order when a hook is installed
 * or delivery is asked for. The queue has no lock, while the file operations share no state.
 */
#include "platform/store_file.h"

#include "platform/clock.h"
#include "util/logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace solvane::platform {
namespace {

const QString kAsideSuffix = QStringLiteral(".unreadable-");
constexpr QFile::Permissions kStoreFileOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr mode_t kStoreFileOwnerOnlyMode = 0600;
constexpr std::size_t kStoreFileReadChunk = 64 * 1024;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool pathTaken(const QString &path)
{
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still counts as taken.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// A name beside path that nothing holds yet.
QString freeAsidePath(const QString &path)
{
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + kAsideSuffix + stamp;
    // With two files already set aside in the same second, the plain stamp and "-2" are taken and
    // the result ends in "-3".
    for (int number = 2; pathTaken(target); ++number)
        target = path + kAsideSuffix + stamp + QLatin1Char('-') + QString::number(number);
    return target;
}

// Reports of files set aside, kept until a hook takes them: a store may be
// opened before start-up has installed one.
struct UnreadableReports {
    std::deque<QString> pending;
    StoreFile::UnreadableFileHook hook;
};

UnreadableReports &unreadableReports()
{
    static UnreadableReports reports;
    return reports;
}

} // namespace

StoreFile::Contents StoreFile::read(const QString &path, qint64 maxBytes)
{
    // Qt opens files in blocking mode and would wait forever on a FIFO, so
    // the type is checked first and the contents read here without blocking.
    const QByteArray native = QFile::encodeName(path);
    // stat follows links, so a link to a regular file is read, and a link whose target is gone
    // counts as absent, with neither field set.
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT ? Contents{} : Contents{std::nullopt, systemError(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, QStringLiteral("not a regular file")};

    // O_NONBLOCK keeps open from waiting if a FIFO has taken the path since the check, O_NOCTTY
    // keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the descriptor out
    // of programs started later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, systemError(errno)};
    Contents contents;
    QByteArray bytes;
    // Checked again on the open file: the path may have been replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        contents.unreadable = QStringLiteral("not a regular file");
    else if (info.st_size > maxBytes)
        contents.unreadable = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    else
        bytes.reserve(qsizetype(info.st_size));
    // A failed check above skips the loop but still reaches close. An interrupted read (EINTR)
    // matches no branch and is simply tried again.
    while (!contents.unreadable) {
        char chunk[kStoreFileReadChunk];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count == 0)
            break;
        // The file may grow after fstat. With maxBytes 100000 and a size of 80000 at the check, a
        // first chunk of 65536 is kept, but a second of 40000 would make 105536 and ends the read
        // as too large.
        if (count > 0 && bytes.size() + count > maxBytes)
            contents.unreadable = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        else if (count > 0)
            bytes.append(chunk, count);
        else if (errno != EINTR)
            contents.unreadable = systemError(errno);
    }
    ::close(fd);
    // Bytes are handed over only after a complete read, so a partial file never gets out. An empty
    // regular file gives an empty array, which differs from the unset value of an absent one.
    if (!contents.unreadable)
        contents.bytes = std::move(bytes);
    return contents;
}

void StoreFile::writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Permissions are narrowed before the first byte is written, so the contents are never in a
    // more widely readable temporary file. Any failing step skips commit, and QSaveFile then
    // discards the temporary file and leaves the old one in place.
    const bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(kStoreFileOwnerOnly) &&
                         file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        throw StoreFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

QString StoreFile::setAside(const QString &path)
{
    const QString target = freeAsidePath(path);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        // errno is copied first because building the message may change it.
        const int error = errno;
        throw StoreFileError("cannot set aside unreadable file " + path.toStdString() + ": " + std::strerror(error));
    }
    ::chmod(QFile::encodeName(target).constData(), kStoreFileOwnerOnlyMode);
    return target;
}

QString StoreFile::keepAside(const QString &path, const QByteArray &bytes)
{
    const QString target = freeAsidePath(path);
    writeAtomically(target, bytes);
    return target;
}

void StoreFile::reportSetAside(const QString &tag, const QString &description, const QString &reason,
                               const QString &asidePath)
{
    util::logLine(tag, QStringLiteral("Unreadable %1 (%2) set aside as %3; starting empty")
                           .arg(description, reason, asidePath));
    QString report = QStringLiteral("%1 could not be read (%2); set aside as %3")
                         .arg(description, reason, QFileInfo(asidePath).fileName());
    // The description sits mid-sentence in the log but opens the report: "connection history"
    // becomes "Connection history could not be read".
    report[0] = report[0].toUpper();
    unreadableReports().pending.push_back(report);
}

void StoreFile::reportLeftInPlace(const QString &tag, const QString &description, const QString &reason,
                                  const QString &error)
{
    util::logLine(tag, QStringLiteral("Unreadable %1 (%2) could not be set aside (%3); it is left as it is")
                           .arg(description, reason, error));
    QString report = QStringLiteral("%1 could not be read (%2) nor set aside (%3); it is left as it is")
                         .arg(description, reason, error);
    report[0] = report[0].toUpper();
    unreadableReports().pending.push_back(report);
}

void StoreFile::setUnreadableFileHook(UnreadableFileHook hook)
{
    unreadableReports().hook = std::move(hook);
    deliverReports();
}

void StoreFile::deliverReports()
{
    auto &reports = unreadableReports();
    while (reports.hook && !reports.pending.empty()) {
        const QString report = reports.pending.front();
        // The report leaves the queue before the hook runs, so a hook that calls deliverReports
        // again gets the next report and not this one twice.
        reports.pending.pop_front();
        const auto hook = reports.hook; // the hook may replace itself
        hook(report);
    }
}

} // namespace solvane::platform
