/*
 * Keeps field ids and values in two parallel lists and finds a field's entry through a byte table
 * instead of a search. insert and resetFields keep that table in step with the lists, and look-ups
 * depend on it.
 */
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
    // The size after appending is the new index plus one. It reaches at most 170, which a quint8
    // holds.
    slot = quint8(m_fieldIds.size());
}

// Old positions must be cleared before the old ids are overwritten. Resetting {5, 9, 12} to {9, 7}
// cuts the lists to two, and field 9 then holds 5's old value until replaceValueAt sets its own.
void StockUpdate::resetFields(const int *fieldIds, int count)
{
    for (int fieldId : qAsConst(m_fieldIds))
        m_position[size_t(fieldId)] = 0;
    if (m_fieldIds.size() > count) {
        m_fieldIds.erase(m_fieldIds.begin() + count, m_fieldIds.end());
        m_values.erase(m_values.begin() + count, m_values.end());
    }
    const int kept = m_fieldIds.size();
    for (int i = 0; i < kept; ++i)
        m_fieldIds[i] = fieldIds[i];
    if (count > kept) {
        m_fieldIds.reserve(count);
        m_values.reserve(count);
        for (int i = kept; i < count; ++i) {
            m_fieldIds.append(fieldIds[i]);
            m_values.append(QVariant());
        }
    }
    for (int i = 0; i < count; ++i)
        m_position[size_t(fieldIds[i])] = quint8(i + 1);
}

QVariant StockUpdate::value(int fieldId) const
{
    const int at = position(fieldId);
    return at < 0 ? QVariant() : m_values.at(at);
}
