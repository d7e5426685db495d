#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The news cache's answer: parallel lists, entry i of every list belonging to
// the i-th "newsitem" of the reply, in document order.
struct NewsData2
{
    QStringList sourceNames;
    QStringList headlines;
    QList<qint64> newsIds;      // the vendor's id of the story
    QList<QDateTime> dateTimes; // invalid when the item gave none
    QList<qint64> cacheNewsIds; // the news cache's own id ("qrvNewsId")
    QList<QStringList> symbols;
};

Q_DECLARE_METATYPE(NewsData2)
