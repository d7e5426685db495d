#include "networkcookiejar.h"

#include <peruserfile.h>

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkCookie>

namespace {

// A cookie is a few kilobytes at most; anything far larger is not one of ours.
constexpr qint64 maxCookieFileSize = 64 * 1024;

} // namespace

NetworkCookieJar::NetworkCookieJar(QObject *parent)
    : QNetworkCookieJar(parent)
{
}

void NetworkCookieJar::saveCookies(QDir &dir) const
{
    const QList<QNetworkCookie> cookies = allCookies();
    for (int i = 0; i < cookies.size(); ++i) {
        const QString path = dir.absolutePath() + QLatin1Char('/') + QString::number(i) + QStringLiteral(".dat");
        PerUserFile::write(path, cookies.at(i).toRawForm(QNetworkCookie::Full));
    }
}

void NetworkCookieJar::readCookies(QDir &dir)
{
    qDebug() << "Started to read cookies";
    // Only the jar's own files: a save interrupted half-way leaves temporary
    // files beside them, and those must not come back as cookies.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.dat")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.size() > maxCookieFileSize) {
            qWarning().noquote() << QStringLiteral("%1 is too large to be a cookie; it is ignored")
                                        .arg(entry.absoluteFilePath());
            continue;
        }
        QByteArray bytes;
        if (PerUserFile::read(entry.absoluteFilePath(), &bytes) != PerUserFile::ReadStatus::Read)
            continue;
        const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(bytes);
        for (const QNetworkCookie &cookie : cookies)
            insertCookie(cookie);
    }
}
