#pragma once

#include <QMetaEnum>
#include <QNetworkReply>
#include <QString>

// The enumerator's name ("ConnectionRefusedError"), as the request parsers log
// a failed reply; the number when Qt has no name for it.
inline QString networkErrorName(QNetworkReply::NetworkError code)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return name ? QString::fromLatin1(name) : QString::number(code);
}
