#pragma once

#include "twitteritem.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The left panel's social feed: the latest posts of the account named in the
// user's profile, fetched from the social network's API with an
// application-only bearer token and offered to QML as rows of display data.
// A refresh clears the rows, asks for a token, then for the account's
// timeline, and fills the rows when the timeline arrives. Only the latest
// refresh counts: starting one (or changing the account) drops the replies
// of the one before. The model does nothing on its own; the view asks.
//
// The API's address and the application's consumer key and secret come from
// the main settings file; the credentials and the token travel only to an
// https address or to http on this machine. GUI thread only.
class TwitterSourceModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowCountChanged)
    // The profile's account name; it has no change signal, so a view reads it
    // again after setNewTwitterName.
    Q_PROPERTY(QString twitterName READ twitterName)
    // True when the address and both consumer values are set.
    Q_PROPERTY(bool configured READ isConfigured NOTIFY configuredChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        ScreenNameRole,
        ProfilePictureUrlRole,
        TweetTextRole,
        CreatedAtRole,
    };

    // Main settings keys; no built-in values.
    static constexpr const char *apiAddressKey = "socialFeed/apiAddress";
    static constexpr const char *consumerKeyKey = "socialFeed/consumerKey";
    static constexpr const char *consumerSecretKey = "socialFeed/consumerSecret";

    static constexpr const char *tokenPath = "/oauth2/token";
    static constexpr const char *timelinePath = "/1.1/statuses/user_timeline.json";
    static constexpr const char *tokenContentType = "application/x-www-form-urlencoded;charset=UTF-8";

    // Bounds of every reply: no byte for this long aborts it, and so does a
    // reply still running at the deadline or a body over the cap.
    static constexpr int transferTimeoutMs = 15000;
    static constexpr int deadlineMs = 30000;
    static constexpr qint64 bodyCap = 1024 * 1024;

    explicit TwitterSourceModel(QObject *parent = nullptr);
    ~TwitterSourceModel() override;

    Q_INVOKABLE void sendTwitterAuthenticationRequest();
    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Q_INVOKABLE void setNewTwitterName(const QString &name);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString twitterName() const;
    bool isConfigured() const;

    // Removes and deletes every row.
    void clearModel();
    // Takes ownership of the item and appends it as the last row.
    void addTweet(TwitterItem *item);

signals:
    void rowCountChanged();
    void configuredChanged();

private:
    enum class Stage { Token, Timeline };

    // One reply still out, with its bounds (children of the reply, so they go
    // with it) and the body read so far.
    struct Pending {
        Stage stage = Stage::Token;
        QPointer<QNetworkReply> reply;
        QByteArray body;
        QTimer *idle = nullptr;
        QTimer *deadline = nullptr;
        QString apiAddress; // where the token came from, and the timeline goes
    };

    void watch(QNetworkReply *reply, Stage stage, const QString &apiAddress);
    std::unique_ptr<Pending> takePending(Pending *pending);
    void readAvailable(Pending *pending);
    void fail(Pending *pending, const QString &why);
    void abortAll();
    void onFinished(Pending *pending);
    void twitterAuthenticationResponse(QNetworkReply *reply, const QByteArray &body, const QString &apiAddress);
    void twitterUserTimelineResponse(QNetworkReply *reply, const QByteArray &body);
    void noteConfigured(bool configured);

    QList<TwitterItem *> m_items;
    QNetworkAccessManager *m_network = nullptr;
    std::vector<std::unique_ptr<Pending>> m_pending;
    bool m_configured = false;
    int m_transferTimeoutMs = transferTimeoutMs;
    int m_deadlineMs = deadlineMs;

    // Test hooks.
public:
    void setTimeoutsForTest(int transferTimeout, int deadline);
};
