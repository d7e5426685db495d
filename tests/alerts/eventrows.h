#pragma once

#include <QStringList>

#include <eventsitem.h>
#include <eventsmodel.h>

// The model's rows, newest first, as "type|message".
inline QStringList eventRows(const EventsModel &model)
{
    QStringList out;
    for (const EventsItem &item : model.getData())
        out << QString::number(item.getType()) + QLatin1Char('|') + item.getEvent();
    return out;
}
