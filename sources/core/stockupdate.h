#pragma once

#include <QList>
#include <QVariant>

#include <array>

// The live changes of one listing in one batch of the change timer: the
// newest value of every field written since the previous batch.
//
// The two lists are exactly what ListingDatastore::valuesChanged carries, so
// the batch is emitted without copying anything. The real-time processor
// refills a batch's lists in place for the next one when the same fields
// changed again (a receiver that kept a list keeps its own copy).
class StockUpdate
{
public:
    // Listing fields 0..169; the real-time processor writes nothing else.
    static constexpr int FieldCount = 170;

    StockUpdate() { m_position.fill(0); }

    // Ignores ids outside 0..169.
    void insert(int fieldId, const QVariant &value);
    void insert(int fieldId, QVariant &&value);
    // Makes the lists hold exactly these fields (distinct, 0..169), in this
    // order, with values still to be set by replaceValueAt. Keeps the
    // storage of the values it already has, so a listing that changed other
    // fields than last time is refilled without an allocation per value.
    void resetFields(const int *fieldIds, int count);
    // Replaces the value at a position of the lists, keeping its field.
    void replaceValueAt(int index, QVariant &&value) { m_values[index] = std::move(value); }
    void clear() { *this = StockUpdate(); }

    bool contains(int fieldId) const { return position(fieldId) >= 0; }
    // The newest value of the field; invalid when it did not change.
    QVariant value(int fieldId) const;
    int size() const { return m_fieldIds.size(); }
    bool isEmpty() const { return m_fieldIds.isEmpty(); }

    // Pair up by position; in the order the fields first changed.
    const QList<int> &fieldIds() const { return m_fieldIds; }
    const QList<QVariant> &values() const { return m_values; }

private:
    int position(int fieldId) const
    {
        if (fieldId < 0 || fieldId >= FieldCount)
            return -1;
        return int(m_position[size_t(fieldId)]) - 1;
    }

    QList<int> m_fieldIds;
    QList<QVariant> m_values;
    // Index into the lists plus one; 0 for a field with no pending value.
    std::array<quint8, FieldCount> m_position;
};
