// The social network's timeline as TwitterSourceModel fetches and shows it:
// a token from the API's token address, then the timeline (the input), both
// from a server on loopback that the main settings name as the API.
//
// Whatever the timeline: no crash or hang; one row per post of a JSON array
// and none for anything else; and a post's text is mark-up only through the
// colouring and the links the model makes (the poster's text is escaped: no
// tag of theirs survives), each link to an http or https address.

#include "fuzzsupport.h"

#include <settings.h>
#include <twittersourcemodel.h>
#include <utilities.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>

namespace {

FuzzSupport::LoopbackHttp &server()
{
    static FuzzSupport::LoopbackHttp instance;
    return instance;
}

bool onlyOwnMarkup(const QString &text)
{
    static const QRegularExpression link(QStringLiteral("<a href='([^'<>]*)'>"));
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString href = it.next().captured(1);
        if (!href.startsWith(QLatin1String("http://")) && !href.startsWith(QLatin1String("https://")))
            return false;
    }
    static const QRegularExpression own(QStringLiteral("<a href='[^'<>]*'>|<font color='[^'<>]*'>|</font>|</a>|<br>"));
    QString rest = text;
    rest.remove(own);
    return !rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    Utilities::checkSaveLocation();
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QLatin1String(TwitterSourceModel::apiAddressKey), server().address());
    settings.setValue(QLatin1String(TwitterSourceModel::consumerKeyKey), QStringLiteral("key"));
    settings.setValue(QLatin1String(TwitterSourceModel::consumerSecretKey), QStringLiteral("secret"));
    server().serve(TwitterSourceModel::tokenPath, R"({"token_type":"bearer","access_token":"fuzz"})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray timeline(reinterpret_cast<const char *>(data), int(size));
    server().serve(TwitterSourceModel::timelinePath, timeline);
    TwitterSourceModel model;
    auto *network = model.findChild<QNetworkAccessManager *>();
    FUZZ_CHECK(network);
    int replies = 0;
    QObject::connect(network, &QNetworkAccessManager::finished, [&replies] { ++replies; });
    model.sendTwitterAuthenticationRequest();
    // The token, then the timeline; each reply's own handlers have run when
    // the manager reports it.
    FUZZ_CHECK(FuzzSupport::spinUntil([&replies] { return replies == 2; }));
    const QJsonDocument document = QJsonDocument::fromJson(timeline);
    FUZZ_CHECK(model.rowCount() == (document.isArray() ? document.array().size() : 0));
    for (int row = 0; row < model.rowCount(); ++row)
        FUZZ_CHECK(onlyOwnMarkup(model.data(model.index(row), TwitterSourceModel::TweetTextRole).toString()));
    return 0;
}
