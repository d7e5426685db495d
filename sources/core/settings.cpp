#include "settings.h"

#include "utilities.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

#include <atomic>

namespace {

// What a look at the file tells without reading it. QSettings itself goes by
// the size and the modification time; the change time and the inode also
// catch a file replaced within the same instant.
struct FileStatus
{
    bool exists = false;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;
    quint64 inode = 0;
    quint64 device = 0;

    bool operator==(const FileStatus &other) const
    {
        return exists == other.exists && size == other.size && modified == other.modified
            && changed == other.changed && inode == other.inode && device == other.device;
    }
};

FileStatus fileStatus(const QString &fileName)
{
    FileStatus status;
    struct stat info;
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return status;
    status.exists = true;
    status.size = qint64(info.st_size);
#ifdef Q_OS_DARWIN
    const timespec &modified = info.st_mtimespec;
    const timespec &changed = info.st_ctimespec;
#else
    const timespec &modified = info.st_mtim;
    const timespec &changed = info.st_ctim;
#endif
    status.modified = qint64(modified.tv_sec) * 1000000000 + modified.tv_nsec;
    status.changed = qint64(changed.tv_sec) * 1000000000 + changed.tv_nsec;
    status.inode = quint64(info.st_ino);
    status.device = quint64(info.st_dev);
    return status;
}

struct CachedValue
{
    bool present = false;
    QVariant value;
};

struct CachedFile
{
    FileStatus status;
    quint64 generation = 0;
    QHash<QString, CachedValue> values;
};

// Bumped by every write through a Settings: the values it held may be stale
// even though the file on disk has not changed yet (QSettings writes later).
std::atomic<quint64> s_generation{0};

struct ValueCache
{
    QMutex mutex;
    QHash<QString, CachedFile> files;
};

ValueCache &valueCache()
{
    static ValueCache cache;
    return cache;
}

void invalidateCachedValues()
{
    ++s_generation;
}

} // namespace

Settings::Settings(const QString &fileName, QObject *parent)
    : QSettings(fileName, QSettings::IniFormat, parent)
{
    // The file holds the remembered password: it is created owner-only, and
    // QSettings' atomic rewrite keeps the mode of the file it replaces.
    Utilities::createPrivateFile(fileName);
}

Settings::~Settings()
{
    sync();
}

QVariant Settings::value(const QString &key, const QVariant &defaultValue) const
{
    return QSettings::value(key, defaultValue);
}

QVariant Settings::value(const QString &key) const
{
    return QSettings::value(key);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    QSettings::setValue(key, value);
    invalidateCachedValues();
}

void Settings::remove(const QString &key)
{
    QSettings::remove(key);
    invalidateCachedValues();
}

void Settings::clear()
{
    QSettings::clear();
    invalidateCachedValues();
}

QVariant Settings::cachedValue(const QString &fileName, const QString &key, const QVariant &defaultValue)
{
    // Generation and status are taken before the read: a change made while
    // reading leaves an entry that the next call finds stale.
    const quint64 generation = s_generation.load();
    const FileStatus status = fileStatus(fileName);
    ValueCache &cache = valueCache();
    {
        QMutexLocker locker(&cache.mutex);
        auto file = cache.files.find(fileName);
        if (file != cache.files.end() && file->generation == generation && file->status == status) {
            const auto found = file->values.constFind(key);
            if (found != file->values.constEnd())
                return found->present ? found->value : defaultValue;
        }
    }

    CachedValue read;
    {
        const Settings settings(fileName);
        read.present = settings.contains(key);
        if (read.present)
            read.value = settings.value(key);
    }

    QMutexLocker locker(&cache.mutex);
    CachedFile &file = cache.files[fileName];
    if (file.generation != generation || !(file.status == status)) {
        file.values.clear();
        file.generation = generation;
        file.status = status;
    }
    file.values.insert(key, read);
    return read.present ? read.value : defaultValue;
}
