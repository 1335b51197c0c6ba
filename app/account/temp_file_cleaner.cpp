#include "account/temp_file_cleaner.h"

#include "platform/clock.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace solvane::account {
namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;

// The entry itself, not what a link points at.
bool isRegularFile(const QByteArray &path, struct stat &info)
{
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// One pass over the whole file: random bytes, or zeros.
bool overwrite(int fd, qint64 length, bool random)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    QByteArray chunk(kChunkBytes, '\0');
    for (qint64 left = length; left > 0;) {
        const qsizetype size = qsizetype(std::min<qint64>(left, kChunkBytes));
        chunk.resize(size);
        if (random && RAND_bytes(reinterpret_cast<unsigned char *>(chunk.data()), int(size)) != 1)
            return false;
        if (!random)
            chunk.fill('\0');
        if (!writeAll(fd, chunk))
            return false;
        left -= size;
    }
    return ::fsync(fd) == 0;
}

// Overwrites the file the entry seen by lstat names, and only that one.
bool overwriteFile(const QByteArray &path, const struct stat &entry)
{
    // O_NOFOLLOW: a symbolic link put in the file's place is not followed.
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    // Another file put in its place since the lstat, or one that another
    // name (a hard link) shares, is not overwritten.
    bool done = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == entry.st_dev
                && info.st_ino == entry.st_ino && info.st_nlink == 1;
    if (done && info.st_size > 0)
        done = overwrite(fd, info.st_size, true) && overwrite(fd, info.st_size, false);
    ::close(fd);
    return done;
}

} // namespace

TempFileCleaner &TempFileCleaner::instance()
{
    static TempFileCleaner cleaner;
    return cleaner;
}

QCoro::Task<> TempFileCleaner::cleanupTempFiles() { co_await cleanupTempFiles(platform::Paths::appTempDir()); }

QCoro::Task<> TempFileCleaner::cleanupTempFiles(QString directory)
{
    try {
        const qint64 oldestKeptMs = platform::Clock::instance().nowMs()
                                    - std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count();
        const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!name.contains(QLatin1Char('_')) || !name.endsWith(QLatin1String(".tmp")))
                continue;
            const QString path = directory + QLatin1Char('/') + name;
            struct stat info {};
            if (!isRegularFile(QFile::encodeName(path), info))
                continue;
            const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
            if (modifiedMs >= oldestKeptMs)
                continue;
            co_await secureDeleteFile(path);
        }
    } catch (...) {
        // The clean-up ends quietly; the files wait for the next start.
    }
}

QCoro::Task<> TempFileCleaner::secureDeleteFile(QString path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (!isRegularFile(native, info))
        co_return;
    // A file with more than one name may be another program's file that a
    // hard link in this folder points at: only this name goes.
    if (info.st_nlink == 1)
        overwriteFile(native, info);
    // unlink removes the entry itself, a link included, never its target.
    ::unlink(native.constData());
}

} // namespace solvane::account
