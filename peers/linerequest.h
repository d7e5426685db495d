#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// One request line of the line-command peers (Level I, Level II, prediction
// levels): a command, optionally followed by "?" and "name=value" pairs
// joined by "&". Values are taken as written, without percent-decoding, as
// the clients send them.
class LineRequest
{
public:
    QString command;
    QHash<QString, QString> parameters;

    static LineRequest parse(const QString &line);

    // Takes the first complete line (without its line feed) off the front
    // of buffer; false while no line feed has arrived.
    static bool takeLine(QByteArray &buffer, QString *line);

    QString value(const char *name) const;
    // True when the "key" parameter is the day's token.
    bool carriesDayKey() const;
};
