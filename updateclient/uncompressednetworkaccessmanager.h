#pragma once

#include <QNetworkAccessManager>

// A network access manager whose replies hold the body as it was sent. Left
// to itself, Qt asks every server for "gzip, deflate" and inflates the body
// before anyone reads it, all that one read of the socket brings at once: a
// reader's size cap then counts only what came over the wire, and a few
// megabytes that inflate to gigabytes are in memory before the cap is seen.
// Every request made here asks for no content coding ("Accept-Encoding:
// identity"), and Qt inflates nothing: a server that codes its answer all
// the same delivers the coded bytes, within the reader's cap, which its
// reader cannot use and fails as any unreadable body; the manager says so
// in one log line per such answer. Every reader with a
// size cap, in both programs, goes through such a manager; it lives with
// the update client because the Updater's downloads need it as well.
class UncompressedNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit UncompressedNetworkAccessManager(QObject *parent = nullptr);

    // The content coding a reply says its body is in, lower-cased; empty for
    // none ("identity" included).
    static QByteArray contentCoding(const QNetworkReply *reply);

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;
};
