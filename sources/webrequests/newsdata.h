#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One topic's headlines: parallel lists, entry i of every list belonging to
// the i-th "newsitem" of the reply, in document order.
struct NewsData
{
    QStringList sourceNames;
    QStringList headlines;
    QStringList storyUrls;
    QList<QDateTime> dateTimes; // invalid when the item gave none
    QList<qint64> newsIds;      // the vendor's id of the story
};

Q_DECLARE_METATYPE(NewsData)
