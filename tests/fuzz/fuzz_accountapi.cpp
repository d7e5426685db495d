// The account server's replies: the profile as Profile reads and applies it
// (fetched from a server on loopback that the server list names as the
// account server), and any reply as AccountApi reads it for its callers.
//
// Whatever the body: no crash or hang; a profile read ends exactly once, and
// succeeds only for a JSON object that carries its account's numeric id and
// does not say it failed (anything else would blank the profile, and the
// next save the account); and a reply's top-level object is read exactly
// when the body is one.

#include "fuzzsupport.h"

#include <accountapi.h>
#include <profile.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

FuzzSupport::LoopbackHttp &server()
{
    static FuzzSupport::LoopbackHttp instance;
    return instance;
}

bool isProfile(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    return object.value(QLatin1String("success")).toBool(true) && object.value(QLatin1String("id")).isDouble();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Gui);
    Utilities::checkSaveLocation();
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("serverListAddress"), server().address() + QStringLiteral("/servers.json"));
    }
    // The account server is the loopback one: plain http to this machine
    // may carry the credentials.
    server().serve("/servers.json", "{\"subscriptionServer\": \"" + server().address().toUtf8() + "\"}");
    ServerConfiguration::instance()->getServerList();
    FuzzSupport::spinUntil([] { return ServerConfiguration::instance()->isServerListHandled(); });
    FUZZ_CHECK(AccountApi::serverAddress() == server().address());
    Profile::instance()->setEmail(QStringLiteral("pat.trader@example.com"));
    Profile::instance()->setAccessToken(QStringLiteral("token"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), int(size));

    FuzzSupport::FuzzReply reply(QUrl(server().address()), body);
    const AccountApi::Reply read = AccountApi::read(&reply);
    FUZZ_CHECK(read.isObject == QJsonDocument::fromJson(body).isObject());

    server().serve(AccountApi::profilePath, body);
    int finished = 0;
    bool success = false;
    const QMetaObject::Connection connection =
        QObject::connect(Profile::instance(), &Profile::loadFinished, [&finished, &success](bool ok) {
            ++finished;
            success = ok;
        });
    Profile::instance()->loadProfile(QStringLiteral("pat.trader@example.com"));
    FUZZ_CHECK(FuzzSupport::spinUntil([&finished] { return finished > 0; }));
    QCoreApplication::processEvents();
    QObject::disconnect(connection);
    FUZZ_CHECK(finished == 1);
    FUZZ_CHECK(success == isProfile(body));
    return 0;
}
