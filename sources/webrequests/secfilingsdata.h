#pragma once

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QStringList>

// One symbol's SEC filings: parallel lists, entry i of every list belonging to
// the i-th "filing" of the reply, in document order.
struct SecFilingsData
{
    QList<QDate> dates; // invalid when the filing date was missing or unreadable
    QStringList types;
    QStringList groups;
    QStringList descriptions;
    QStringList htmlLinks;
    QStringList docLinks;
    QStringList pdfLinks;
};

Q_DECLARE_METATYPE(SecFilingsData)
