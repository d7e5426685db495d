// The sign-in cookie file ("UserCookie.ck" in the save folder), as
// WebSocketAuth reads it before a remembered sign-in.
//
// Whatever the file: no crash; a file that is a JSON object gives the
// strings its "username" and "token" hold (empty when missing or not
// strings) and stays where it is; any other file gives two empty strings and
// is set aside whole, never left to be read again or overwritten.

#include "peruserfiles.h"

#include <utilities.h>
#include <websocketauth.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    Utilities::checkSaveLocation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QString path = WebSocketAuth::cookieFilePath();
    PerUserFiles::place(path, input);
    const WebSocketAuth auth(QUrl(QStringLiteral("wss://127.0.0.1:1/signin")));
    const QPair<QString, QString> cookie = auth.getCookieData();

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject object = document.object();
        FUZZ_CHECK(cookie.first == object.value(QLatin1String("username")).toString());
        FUZZ_CHECK(cookie.second == object.value(QLatin1String("token")).toString());
        FUZZ_CHECK(PerUserFiles::contents(path) == input);
        FUZZ_CHECK(PerUserFiles::setAsideCopies(path).isEmpty());
    } else {
        FUZZ_CHECK(cookie.first.isEmpty() && cookie.second.isEmpty());
        FUZZ_CHECK(!QFile::exists(path));
        const QStringList copies = PerUserFiles::setAsideCopies(path);
        FUZZ_CHECK(copies.size() == 1);
        FUZZ_CHECK(PerUserFiles::contents(copies.first()) == input);
    }
    PerUserFiles::remove(path);
    return 0;
}
