// The cookie jar's folder (one "N.dat" file per cookie), as
// NetworkCookieJar::readCookies reads it when a sign-in back end starts.
//
// The input is up to eight files: for each, a control byte (whether it is
// one of the jar's own files or a leftover of another name) and a two-byte
// length, then its bytes; the last takes the rest.
//
// Whatever the files: no crash; a file that is not one of the jar's adds
// nothing; and what was read comes back whole: saved into a folder of its
// own (one owner-only file per cookie) and read again, the jar holds the
// same cookies.

#include "fuzzsupport.h"

#include <networkcookiejar.h>

#include <QDir>
#include <QFile>
#include <QNetworkCookie>

#include <algorithm>

namespace {

QString folder(const QString &name)
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/quorvane-fuzz-cookies-XXXXXX"));
    const QString path = root.path() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

class Jar : public NetworkCookieJar
{
public:
    using NetworkCookieJar::allCookies;
};

// The cookies as the jar writes them, in one order: the jar keeps them in the
// order they came, and a folder is read in name order ("10.dat" before
// "2.dat").
QList<QByteArray> rawForms(const Jar &jar)
{
    QList<QByteArray> forms;
    const QList<QNetworkCookie> cookies = jar.allCookies();
    for (const QNetworkCookie &cookie : cookies)
        forms << cookie.toRawForm(QNetworkCookie::Full);
    std::sort(forms.begin(), forms.end());
    return forms;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const QString stored = folder(QStringLiteral("stored"));
    const QString ownOnly = folder(QStringLiteral("own"));
    const int count = input.byte() % 8 + 1;
    for (int i = 0; i < count && !input.atEnd(); ++i) {
        const uint8_t kind = input.byte();
        const size_t length = i + 1 == count ? size : size_t(input.byte()) | size_t(input.byte()) << 8;
        const QByteArray bytes = input.bytes(length);
        // The jar's own names, or what a save cut short leaves beside them.
        const bool own = kind % 4 != 0;
        const QString name = own ? QString::number(kind % 16) + QStringLiteral(".dat")
                                 : QString::number(kind) + QStringLiteral(".dat.") + QString::number(i);
        writeFile(stored + QLatin1Char('/') + name, bytes);
        if (own)
            writeFile(ownOnly + QLatin1Char('/') + name, bytes);
    }

    Jar jar;
    QDir storedDir(stored);
    jar.readCookies(storedDir);
    Jar own;
    QDir ownDir(ownOnly);
    own.readCookies(ownDir);
    FUZZ_CHECK(rawForms(jar) == rawForms(own));

    const QString saved = folder(QStringLiteral("saved"));
    QDir savedDir(saved);
    jar.saveCookies(savedDir);
    const QFileInfoList files = savedDir.entryInfoList(QDir::Files | QDir::Hidden);
    FUZZ_CHECK(files.size() == jar.allCookies().size());
    for (const QFileInfo &file : files)
        FUZZ_CHECK(file.permissions() == (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                          | QFileDevice::WriteUser));
    Jar again;
    again.readCookies(savedDir);
    FUZZ_CHECK(rawForms(again) == rawForms(jar));
    return 0;
}
