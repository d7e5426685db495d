/*
 * Fetches a list of posts in two network steps and presents them as rows of a list model.
 * sendTwitterAuthenticationRequest posts the credentials; onFinished hands the token reply to
 * twitterAuthenticationResponse, which sends the timeline request, and later hands that reply to
 * twitterUserTimelineResponse, which builds the rows. Both replies go through watch(), which adds
 * two timers and a size limit and records them in m_pending. A reply leaves that list through
 * takePending, so its end is handled once. The free functions turn a post's JSON into escaped rich
 * text and a short date.
 */
#include "twittersourcemodel.h"

#include <accountapi.h>
#include <profile.h>
#include <settings.h>
#include <uncompressednetworkaccessmanager.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcSocialFeed, "quorvane.socialfeed")

const QString entityColour = QStringLiteral("#2F8CCA");

struct Configuration {
    QString apiAddress;
    QString consumerKey;
    QString consumerSecret;

    bool isComplete() const
    {
        return !apiAddress.isEmpty() && !consumerKey.isEmpty() && !consumerSecret.isEmpty();
    }
};

Configuration readConfiguration()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    Configuration configuration;
    configuration.apiAddress =
        settings.value(QLatin1String(TwitterSourceModel::apiAddressKey), QString()).toString().trimmed();
    // The paths appended later begin with a slash, so an address ending in "/api//" is cut to
    // "/api" to keep a single slash at the join.
    while (configuration.apiAddress.endsWith(QLatin1Char('/')))
        configuration.apiAddress.chop(1);
    configuration.consumerKey =
        settings.value(QLatin1String(TwitterSourceModel::consumerKeyKey), QString()).toString().trimmed();
    configuration.consumerSecret =
        settings.value(QLatin1String(TwitterSourceModel::consumerSecretKey), QString()).toString().trimmed();
    return configuration;
}

QString httpStatus(QNetworkReply *reply)
{
    // The attribute is missing when no HTTP answer came, as with a refused connection, and the log
    // line then gets no suffix. A 401 gives " (HTTP 401)".
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? QStringLiteral(" (HTTP %1)").arg(status.toInt()) : QString();
}

// The post text reaches a rich-text view: everything the network sent is
// escaped, the apostrophe too, since the markup below quotes with it.
QString escaped(const QString &text)
{
    QString result = text.toHtmlEscaped();
    result.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return result;
}

bool isWebAddress(const QString &address)
{
    // A relative address has no scheme and fails here, and so does one with another scheme such as
    // "file" or "javascript", so neither becomes a link.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The text as pieces of escaped post text and of markup already put in. A
// replacement only looks at the post text, so an entity that occurs twice,
// or one that happens to match inside earlier markup ("#2F8CCA"), cannot
// break the markup.
class RichTextBuilder
{
public:
    // Escaping comes before any search, so a needle must be passed in escaped form too or it will
    // not match text that holds an ampersand, a quote or an angle bracket.
    explicit RichTextBuilder(const QString &plainText) { m_pieces.append({escaped(plainText), false}); }

    void replaceAll(const QString &needle, const QString &markup)
    {
        // Splitting at an empty needle would cut between all characters and put markup there.
        if (needle.isEmpty())
            return;
        QList<Piece> result;
        for (const Piece &piece : qAsConst(m_pieces)) {
            if (piece.isMarkup) {
                result.append(piece);
                continue;
            }
            // Each gap between two parts is one occurrence. "a #b c" split at "#b" gives "a " and
            // " c", so the result is text, markup, text. "#b" alone gives two empty parts, which
            // are left out, and one markup piece.
            const QStringList parts = piece.text.split(needle, Qt::KeepEmptyParts, Qt::CaseSensitive);
            for (int i = 0; i < parts.size(); ++i) {
                if (!parts.at(i).isEmpty())
                    result.append({parts.at(i), false});
                if (i + 1 < parts.size())
                    result.append({markup, true});
            }
        }
        m_pieces = result;
    }

    QString text() const
    {
        QString result;
        for (const Piece &piece : m_pieces)
            result += piece.text;
        // The pair goes first, so "\r\n" becomes one line break and not two.
        result.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
        result.replace(QLatin1Char('\n'), QLatin1String("<br>"));
        result.replace(QLatin1Char('\r'), QLatin1String("<br>"));
        return result;
    }

private:
    struct Piece {
        QString text;
        bool isMarkup;
    };
    QList<Piece> m_pieces;
};

// Puts the text into the markup as it is, so the caller must have escaped it.
QString colouredEntity(const QString &escapedText)
{
    return QStringLiteral("<font color='") + entityColour + QStringLiteral("'>") + escapedText
        + QStringLiteral("</font>");
}

void linkEntities(RichTextBuilder &builder, const QJsonArray &entities)
{
    for (const QJsonValue &value : entities) {
        const QJsonObject entity = value.toObject();
        const QString url = entity.value(QLatin1String("url")).toString();
        // Anything but a web address stays the text it was.
        if (!isWebAddress(url))
            continue;
        // The address is searched for in escaped form because the pieces are escaped: "x=1&y=2"
        // stands there with its ampersand written as an entity. The same form is fit for the
        // quoted attribute.
        const QString href = escaped(url);
        builder.replaceAll(href, QStringLiteral("<a href='") + href + QStringLiteral("'>")
                                     + colouredEntity(escaped(entity.value(QLatin1String("display_url")).toString()))
                                     + QStringLiteral("</a>"));
    }
}

QString tweetText(const QJsonObject &post)
{
    // A post without entities gives an empty object here; the loops then do nothing and the text
    // comes out escaped, with just its line breaks converted.
    const QJsonObject entities = post.value(QLatin1String("entities")).toObject();
    RichTextBuilder builder(post.value(QLatin1String("text")).toString());
    for (const QJsonValue &value : entities.value(QLatin1String("hashtags")).toArray()) {
        const QString tag = QLatin1Char('#') + escaped(value.toObject().value(QLatin1String("text")).toString());
        builder.replaceAll(tag, colouredEntity(tag));
    }
    for (const QJsonValue &value : entities.value(QLatin1String("user_mentions")).toArray()) {
        const QString mention =
            QLatin1Char('@') + escaped(value.toObject().value(QLatin1String("screen_name")).toString());
        builder.replaceAll(mention, colouredEntity(mention));
    }
    linkEntities(builder, entities.value(QLatin1String("urls")).toArray());
    linkEntities(builder, entities.value(QLatin1String("media")).toArray());
    return builder.text();
}

// "Tue Mar 15 14:05:09 +0000 2016", with English names whatever the user's
// locale, shown as "15 Mar"; anything else gives no date.
QString createdAtText(const QString &createdAt)
{
    const QLocale english = QLocale::c();
    // The offset is matched as fixed text and not applied, so the day shown is the one written in
    // the reply, in UTC, whatever the user's time zone. A time ending in "+0100 2016" does not
    // match and gives no date.
    const QDateTime time = english.toDateTime(createdAt, QStringLiteral("ddd MMM dd hh:mm:ss +0000 yyyy"));
    return time.isValid() ? english.toString(time.date(), QStringLiteral("dd MMM")) : QString();
}

// Trusts the extra authority, and lets no redirect carry the credentials or
// the token on. The model bounds the reply itself, with its own log lines.
QNetworkRequest boundedRequest(const QUrl &url)
{
    QNetworkRequest request = AccountApi::request(url, false);
    // Zero turns Qt's own transfer time-out off; the idle timer set in watch() takes its place.
    request.setTransferTimeout(0);
    return request;
}

// The caller owns the new item. Fields that are missing or not strings become empty strings, so an
// odd entry still makes a row.
TwitterItem *itemFromPost(const QJsonValue &value)
{
    const QJsonObject post = value.toObject();
    const QJsonObject user = post.value(QLatin1String("user")).toObject();
    return new TwitterItem(user.value(QLatin1String("name")).toString(),
                           user.value(QLatin1String("screen_name")).toString(),
                           user.value(QLatin1String("profile_image_url")).toString(), tweetText(post),
                           createdAtText(post.value(QLatin1String("created_at")).toString()));
}

} // namespace

TwitterSourceModel::TwitterSourceModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_network(new UncompressedNetworkAccessManager(this))
    , m_configured(readConfiguration().isComplete())
{
}

TwitterSourceModel::~TwitterSourceModel()
{
    abortAll();
    clearModel();
}

int TwitterSourceModel::rowCount(const QModelIndex &parent) const
{
    // A list: its rows have no rows of their own.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant TwitterSourceModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1 and ends here as well.
    if (row < 0 || row >= m_items.size())
        return QVariant();
    const TwitterItem *item = m_items.at(row);
    switch (role) {
    case NameRole:
        return item->getFullName();
    case ScreenNameRole:
        return item->getScreenName();
    case ProfilePictureUrlRole:
        return item->getProfilePictureUrl();
    case TweetTextRole:
        return item->getTweetText();
    case CreatedAtRole:
        return item->getCreatedAt();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TwitterSourceModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {ScreenNameRole, "screen_name"},
        {ProfilePictureUrlRole, "profile_picture_url"},
        {TweetTextRole, "tweet_text"},
        {CreatedAtRole, "created_at"},
    };
}

QString TwitterSourceModel::twitterName() const
{
    return Profile::instance()->getTwitterName();
}

bool TwitterSourceModel::isConfigured() const
{
    return readConfiguration().isComplete();
}

void TwitterSourceModel::noteConfigured(bool configured)
{
    // m_configured holds the value last announced, while isConfigured() reads the settings anew. A
    // change in the settings is therefore signalled at the next refresh, not when it is made.
    if (configured == m_configured)
        return;
    m_configured = configured;
    emit configuredChanged();
}

void TwitterSourceModel::clearModel()
{
    // With no rows the range below would run from 0 to -1, which beginRemoveRows does not accept.
    if (m_items.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    while (!m_items.isEmpty()) {
        delete m_items.takeFirst();
        // Emitted once for each row: clearing three rows signals the counts 2, 1 and 0, all before
        // endRemoveRows.
        emit rowCountChanged();
    }
    endRemoveRows();
}

void TwitterSourceModel::addTweet(TwitterItem *item)
{
    // First and last are both the old size, as one row is added behind the present ones. The item
    // is appended between the begin and end calls, as attached views require.
    beginInsertRows(QModelIndex(), m_items.size(), m_items.size());
    m_items.append(item);
    endInsertRows();
    emit rowCountChanged();
}

void TwitterSourceModel::setNewTwitterName(const QString &name)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The name is set before the refresh starts, because the timeline request takes it from the
    // same profile.
    Profile::instance()->setTwitterName(name);
    Profile::instance()->updateProfileRequest();
    sendTwitterAuthenticationRequest();
}

void TwitterSourceModel::sendTwitterAuthenticationRequest()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Only the latest refresh fills the rows.
    abortAll();
    // Done before the settings are looked at, so a feed that is not configured or has a refused
    // address ends up empty and does not keep old rows.
    clearModel();

    const Configuration configuration = readConfiguration();
    noteConfigured(configuration.isComplete());
    if (!configuration.isComplete()) {
        qCDebug(lcSocialFeed) << "Social feed is not configured; nothing requested";
        return;
    }
    const QUrl url(configuration.apiAddress + QLatin1String(tokenPath));
    // Decided before the Authorization header is built, so a refused address never gets a request
    // holding the key and secret.
    if (!AccountApi::mayCarryCredentials(url)) {
        qCWarning(lcSocialFeed).noquote()
            << "Social feed not refreshed: its address is neither https nor http on this machine:"
            << url.toString(QUrl::RemoveUserInfo);
        return;
    }

    // The header joins key and secret with a colon and encodes them in Base64: key "a" and secret
    // "b" give "Basic YTpi".
    QNetworkRequest request = boundedRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(tokenContentType));
    // Built for this request only; never kept.
    request.setRawHeader(QByteArrayLiteral("Authorization"),
                         "Basic "
                             + (configuration.consumerKey + QLatin1Char(':') + configuration.consumerSecret)
                                   .toUtf8()
                                   .toBase64());
    watch(m_network->post(request, QByteArrayLiteral("grant_type=client_credentials")), Stage::Token,
          configuration.apiAddress);
}

// Registers a reply and sets its limits. The lambdas hold a plain pointer to the Pending, which
// stays valid when m_pending grows because the entry itself lives on the heap. takePending cuts
// these connections before the entry is freed. The idle timer starts again with each sign of
// progress; the deadline timer runs on from here without a restart.
void TwitterSourceModel::watch(QNetworkReply *reply, Stage stage, const QString &apiAddress)
{
    auto owned = std::make_unique<Pending>();
    Pending *pending = owned.get();
    pending->stage = stage;
    pending->reply = reply;
    pending->apiAddress = apiAddress;
    pending->idle = new QTimer(reply);
    pending->idle->setSingleShot(true);
    pending->idle->setInterval(m_transferTimeoutMs);
    pending->deadline = new QTimer(reply);
    pending->deadline->setSingleShot(true);
    pending->deadline->setInterval(m_deadlineMs);
    m_pending.push_back(std::move(owned));

    connect(pending->idle, &QTimer::timeout, this, [this, pending] {
        fail(pending, QStringLiteral("no data for %1 s").arg(m_transferTimeoutMs / 1000.0));
    });
    connect(pending->deadline, &QTimer::timeout, this, [this, pending] {
        fail(pending, QStringLiteral("not finished within %1 s").arg(m_deadlineMs / 1000.0));
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, pending] {
        pending->idle->start();
        const QVariant length = pending->reply->header(QNetworkRequest::ContentLengthHeader);
        // Stops an oversized reply before its body is read. 1048576 bytes are still accepted and
        // 1048577 are not. A reply that states no length is caught by the count in readAvailable.
        if (length.isValid() && length.toLongLong() > bodyCap)
            fail(pending, QStringLiteral("its body of %1 bytes is over %2").arg(length.toLongLong()).arg(bodyCap));
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [pending] { pending->idle->start(); });
    connect(reply, &QNetworkReply::readyRead, this, [this, pending] { readAvailable(pending); });
    connect(reply, &QNetworkReply::finished, this, [this, pending] { onFinished(pending); });
    pending->idle->start();
    pending->deadline->start();
}

// Takes the entry out of the list and hands its ownership to the caller, or returns null when it
// is already gone. The pointer is just compared, not followed, so passing one whose entry has been
// freed is allowed.
std::unique_ptr<TwitterSourceModel::Pending> TwitterSourceModel::takePending(Pending *pending)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [pending](const std::unique_ptr<Pending> &p) { return p.get() == pending; });
    if (it == m_pending.end())
        return nullptr;
    std::unique_ptr<Pending> taken = std::move(*it);
    m_pending.erase(it);
    // When the reply is gone its child timers are gone too, so they may be touched only inside
    // this branch.
    if (taken->reply) {
        taken->idle->stop();
        taken->deadline->stop();
        disconnect(taken->idle, nullptr, this, nullptr);
        disconnect(taken->deadline, nullptr, this, nullptr);
        disconnect(taken->reply, nullptr, this, nullptr);
        // Deferred because this often runs inside a signal of the same reply, and the callers go
        // on using the reply afterwards.
        taken->reply->deleteLater();
    }
    return taken;
}

void TwitterSourceModel::readAvailable(Pending *pending)
{
    pending->idle->start();
    pending->body += pending->reply->readAll();
    // fail() frees the entry, so pending must not be used after this call, here or in a caller.
    if (pending->body.size() > bodyCap)
        fail(pending, QStringLiteral("its body is over %1 bytes").arg(bodyCap));
}

void TwitterSourceModel::fail(Pending *pending, const QString &why)
{
    // Taken out before the abort below, because abort() emits finished at once and would otherwise
    // lead back into onFinished. A second failure of the same entry finds nothing and logs
    // nothing.
    const std::unique_ptr<Pending> taken = takePending(pending);
    if (!taken)
        return;
    if (taken->stage == Stage::Token)
        qCCritical(lcSocialFeed).noquote() << "twitterError OperationCanceledError: token request aborted," << why;
    else
        qCCritical(lcSocialFeed).noquote()
            << "Twitter user timeline error Error OperationCanceledError: timeline request aborted," << why;
    if (taken->reply)
        taken->reply->abort();
}

void TwitterSourceModel::abortAll()
{
    // Each round removes the first entry, so the loop ends. Unlike fail(), it logs nothing: these
    // replies were dropped on purpose.
    while (!m_pending.empty()) {
        const std::unique_ptr<Pending> taken = takePending(m_pending.front().get());
        if (taken && taken->reply)
            taken->reply->abort();
    }
}

void TwitterSourceModel::onFinished(Pending *pending)
{
    // Collects the last bytes before the body is used. If they push it over the cap, fail() has
    // removed the entry, and takePending then returns null and ends the method.
    readAvailable(pending);
    const std::unique_ptr<Pending> taken = takePending(pending);
    if (!taken || !taken->reply)
        return;
    if (taken->stage == Stage::Token)
        twitterAuthenticationResponse(taken->reply, taken->body, taken->apiAddress);
    else
        twitterUserTimelineResponse(taken->reply, taken->body);
}

void TwitterSourceModel::twitterAuthenticationResponse(QNetworkReply *reply, const QByteArray &body,
                                                       const QString &apiAddress)
{
    // The chain stops here on an error; the rows were cleared when the refresh began and stay
    // empty.
    if (reply->error() != QNetworkReply::NoError) {
        qCCritical(lcSocialFeed).noquote()
            << "twitterError " + AccountApi::errorName(reply->error()) + httpStatus(reply);
        return;
    }
    const QString token =
        AccountApi::parseObject(body).value(QLatin1String("access_token")).toString();
    if (token.isEmpty()) {
        qCCritical(lcSocialFeed).noquote()
            << "twitterError NoAccessToken: the token reply holds no access token; no timeline requested";
        return;
    }

    QUrl url(apiAddress + QLatin1String(timelinePath));
    // The name is percent-encoded so that it stays one value: "a&b" is sent as "a%26b" and cannot
    // start a second parameter.
    url.setQuery(QStringLiteral("screen_name=")
                     + QString::fromLatin1(QUrl::toPercentEncoding(Profile::instance()->getTwitterName())),
                 QUrl::StrictMode);
    // The same server the token came from.
    QNetworkRequest request = boundedRequest(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    watch(m_network->get(request), Stage::Timeline, apiAddress);
}

void TwitterSourceModel::twitterUserTimelineResponse(QNetworkReply *reply, const QByteArray &body)
{
    // An error is logged but does not end the method: a body that still parses as an array fills
    // the rows. Any other body then gives no second log line.
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (failed)
        qCCritical(lcSocialFeed).noquote()
            << "Twitter user timeline error Error " + AccountApi::errorName(reply->error()) + httpStatus(reply);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        if (!failed)
            qCWarning(lcSocialFeed) << "Twitter user timeline reply is not a list of posts; no rows";
        return;
    }
    const QJsonArray posts = document.array();
    // Rows keep the order of the reply. An empty array is a valid answer and adds none, without a
    // warning.
    for (const QJsonValue &post : posts)
        addTweet(itemFromPost(post));
}

void TwitterSourceModel::setTimeoutsForTest(int transferTimeout, int deadline)
{
    // Applies to replies watched from now on; timers already running keep their intervals.
    m_transferTimeoutMs = transferTimeout;
    m_deadlineMs = deadline;
}
