#include "stockupdate.h"

void StockUpdate::insert(int fieldId, const QVariant &value)
{
    insert(fieldId, QVariant(value));
}

void StockUpdate::insert(int fieldId, QVariant &&value)
{
    if (fieldId < 0 || fieldId >= FieldCount)
        return;
    quint8 &slot = m_position[size_t(fieldId)];
    if (slot) {
        m_values[slot - 1] = std::move(value);
        return;
    }
    if (m_fieldIds.isEmpty()) {
        // A trade changes some sixty fields; growing once avoids a cascade of
        // reallocations on the processor's hot path.
        m_fieldIds.reserve(64);
        m_values.reserve(64);
    }
    m_fieldIds.append(fieldId);
    m_values.append(std::move(value));
    slot = quint8(m_fieldIds.size());
}

QVariant StockUpdate::value(int fieldId) const
{
    const int at = position(fieldId);
    return at < 0 ? QVariant() : m_values.at(at);
}
