#pragma once

#include <QString>
#include <QVariant>

// One row of a key-statistics column: a section title, a subsection title or
// a labelled value. A value row may be bound to a live listing field, whose
// changes replace its value.
class KeyStatisticsViewItem
{
public:
    enum Kind { Section = 0, SubSection = 1, RowData = 2 };
    enum ValueType { Date = 0, Decimal = 1, WholeNumber = 2, NoType = -1 };

    // type: "date", "double" or "long" (case-sensitive); anything else has no
    // type. fieldId -1 is a row bound to no field.
    KeyStatisticsViewItem(const QString &name, const QVariant &value, const QString &decoration, int kind,
                          const QString &type, int fieldId);
    // The same with the date format already read: a reply's rows share one
    // reading of the setting instead of opening the settings file each.
    KeyStatisticsViewItem(const QString &name, const QVariant &value, const QString &decoration, int kind,
                          const QString &type, int fieldId, const QString &dateFormat);

    QString getName() const { return m_name; }
    QString getDecoration() const { return m_decoration; }
    int getFieldId() const { return m_fieldId; }
    int getValueType() const { return m_valueType; }
    bool isSection() const { return m_kind == Section; }
    bool isSubSection() const { return m_kind == SubSection; }
    bool isRowData() const { return m_kind == RowData; }

    void setValue(const QVariant &value) { m_value = value; }
    QVariant rawValue() const { return m_value; }
    // The text the view shows.
    QString getValue() const;
    // Reads the date format from the "daytimeFormat" setting.
    void checkDayTimeFormat();
    QString dateFormat() const { return m_dateFormat; }

private:
    QString m_name;
    QVariant m_value;
    QString m_decoration;
    int m_kind = RowData;
    int m_valueType = NoType;
    int m_fieldId = -1;
    QString m_dateFormat;
};
