/*
 * Cuts lines off the front of a receive buffer and splits each into a command and named
 * parameters, leaving an unfinished line in place until more bytes arrive.
 */
#include "linerequest.h"

#include <qm.h>

#include <QStringList>

LineRequest LineRequest::parse(const QString &line)
{
    LineRequest request;
    const int question = line.indexOf(QLatin1Char('?'));
    request.command = question < 0 ? line : line.left(question);
    if (question >= 0) {
        const QStringList pairs = line.mid(question + 1).split(QLatin1Char('&'));
        for (const QString &pair : pairs) {
            // Splits at the first "=", so "a=b=c" gives a the value "b=c". Pairs with no "=" or no
            // name are dropped, and a repeated name keeps its last value.
            const int equals = pair.indexOf(QLatin1Char('='));
            if (equals > 0)
                request.parameters.insert(pair.left(equals), pair.mid(equals + 1));
        }
    }
    return request;
}

bool LineRequest::takeLine(QByteArray &buffer, QString *line)
{
    const int newline = buffer.indexOf('\n');
    if (newline < 0)
        return false;
    *line = QString::fromUtf8(buffer.constData(), newline);
    buffer.remove(0, newline + 1);
    return true;
}

QString LineRequest::value(const char *name) const
{
    return parameters.value(QLatin1String(name));
}

bool LineRequest::carriesDayKey() const
{
    return value("key") == QM::generateSecretToken();
}
