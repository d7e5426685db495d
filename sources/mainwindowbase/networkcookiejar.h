#pragma once

#include <QNetworkCookieJar>

class QDir;

// A cookie jar that can be kept on disk as a folder with one file per cookie,
// "0.dat", "1.dat", ... by the cookie's position in the jar, each holding the
// cookie's full raw form.
class NetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT
public:
    explicit NetworkCookieJar(QObject *parent = nullptr);

    // Writes every cookie to its position's file, replacing it atomically and
    // owner-only. Files of higher positions from an earlier, larger save stay.
    void saveCookies(QDir &dir) const;
    // Adds the cookies of every "*.dat" file in the folder; a file that cannot
    // be read or holds no cookie adds nothing.
    void readCookies(QDir &dir);
};
