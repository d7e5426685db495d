#pragma once

#include <QMap>
#include <QString>
#include <QTime>
#include <QVariant>

// One row of a filter log: a listing entering or leaving a screener result,
// with its values at that moment under the keys "number", "time", "symbol",
// "last", "volume" and "action".
class FilterLogItem
{
public:
    FilterLogItem(unsigned long long number, const QTime &time, const QString &symbol, float last, qint64 volume,
                  const QString &action);

    // Invalid for an unknown key.
    QVariant getValue(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) { m_values.insert(key, value); }
    // True while no newer row of the same symbol and action exists.
    bool isRecurring() const { return m_recurring; }
    void setRecurring(bool recurring) { m_recurring = recurring; }

private:
    QMap<QString, QVariant> m_values;
    bool m_recurring = true;
};
