#pragma once

#include <QString>
#include <QVariant>

// One post of the social feed, as display data: the author's picture
// address, full name and screen name, the post text as rich text and the
// day it was written ("dd MMM").
class TwitterItem
{
public:
    TwitterItem() = default;
    TwitterItem(const QString &fullName, const QString &screenName, const QString &profilePictureUrl,
                const QString &tweetText, const QString &createdAt);

    QVariant getFullName() const { return m_fullName; }
    QVariant getScreenName() const { return m_screenName; }
    QVariant getProfilePictureUrl() const { return m_profilePictureUrl; }
    QVariant getTweetText() const { return m_tweetText; }
    QVariant getCreatedAt() const { return m_createdAt; }

private:
    QString m_profilePictureUrl;
    QString m_fullName;
    QString m_screenName;
    QString m_tweetText;
    QString m_createdAt;
};
