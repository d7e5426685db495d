/*
 * Stores five ready-made display strings as given; both names come before the picture address in
 * the arguments.
 */
#include "twitteritem.h"

TwitterItem::TwitterItem(const QString &fullName, const QString &screenName, const QString &profilePictureUrl,
                         const QString &tweetText, const QString &createdAt)
    : m_profilePictureUrl(profilePictureUrl)
    , m_fullName(fullName)
    , m_screenName(screenName)
    , m_tweetText(tweetText)
    , m_createdAt(createdAt)
{
}
