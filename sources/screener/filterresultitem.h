#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

class QXmlStreamReader;
class QXmlStreamWriter;

// One condition of a screener filter as the builder edits it: a listing field
// or an indicator compared with a constant, or with another field or
// indicator, optionally shifted by an offset. The compiler turns it into a
// condition object; the filter XML and the legacy text store it.
class FilterResultItem
{
public:
    enum CompareType : int { Analytic = 0, Value = 1 };
    enum Earnings : int { Earnings24Hours = 0, Earnings72Hours = 1, NoEarnings = 2 };

    FilterResultItem() = default;
    explicit FilterResultItem(const QString &name);

    QString getConditionName() const { return m_name; }
    void setConditionName(const QString &name) { m_name = name; }

    // Parameters of the left operand when it is an indicator ("interval" and
    // the indicator's keys), values as texts.
    const QMap<QString, QVariant> &getPropertiesMapStep1() const { return m_step1; }
    void addPropertyStep1(const QString &key, const QVariant &value) { m_step1.insert(key, value); }

    // A FilterCondition::Operator value.
    int getOperator() const { return m_operator; }
    void setOperator(int op) { m_operator = op; }

    // 0 against another field or indicator, 1 against the constant.
    int getCompareType() const { return m_compareType; }
    void setCompareType(int type) { m_compareType = type; }

    float getValue() const { return m_value; }
    void setValue(float value) { m_value = value; }

    QString getComparativeAnalyticName() const { return m_comparativeAnalytic; }
    void setComparativeAnalyticName(const QString &name) { m_comparativeAnalytic = name; }

    // Parameters of the right operand when it is an indicator.
    const QMap<QString, QVariant> &getPropertiesMapStep3() const { return m_step3; }
    void addPropertyStep3(const QString &key, const QVariant &value) { m_step3.insert(key, value); }
    void clearComparativeAnalyticProperties() { m_step3.clear(); }

    bool getByValueOfEnabled() const { return m_byValueEnabled; }
    void setByValueOfEnabled(bool enabled) { m_byValueEnabled = enabled; }
    float getByValueOf() const { return m_byValue; }
    void setByValueOf(float value) { m_byValue = value; }
    // "$", "%" or "times".
    QString getMultiplier() const { return m_multiplier; }
    void setMultiplier(const QString &multiplier) { m_multiplier = multiplier; }
    // "more" or "less".
    QString getMoreLess() const { return m_moreLess; }
    void setMoreLess(const QString &moreLess) { m_moreLess = moreLess; }

    // How this condition joins the next one: 0 AND, 1 OR.
    int getNextOperation() const { return m_nextOperation; }
    void setNextOperation(int operation) { m_nextOperation = operation; }
    int getGroup() const { return m_group; }
    void setGroup(int group) { m_group = group; }

    // Only the legacy reader makes earnings conditions.
    int getEarnings() const { return m_earnings; }

    // One "condition" element of the filter XML.
    void toXML(QXmlStreamWriter &writer) const;
    // Reads one "condition" element; the reader stands on its start tag.
    void fromXML(QXmlStreamReader &reader);
    void writeMapToXML(QXmlStreamWriter &writer, const QString &elementName,
                       const QMap<QString, QVariant> &map) const;
    void readMapFromXML(QXmlStreamReader &reader, QMap<QString, QVariant> &map);

    // Fills the item from one piece of the legacy condition text, such as
    // "(Last >= 5)(3)". A piece of no known form leaves the defaults. GUI
    // thread only: the patterns keep their match state.
    void fromConditionString_v0(const QString &piece);

    // "(Last >= 5)", "(% Chg > Close 3 Days Ago by 5 % and more)".
    QString toUIString() const;

    // The symbol of an operator value; empty for a value outside 0 to 4.
    static QString operatorSymbol(int op);
    // "<", "<=", "=", ">=" read 0 to 3; any other text 4.
    static int operatorFromSymbol(const QString &symbol);

    bool operator==(const FilterResultItem &other) const;
    bool operator!=(const FilterResultItem &other) const { return !(*this == other); }

private:
    QString m_name;
    QMap<QString, QVariant> m_step1;
    int m_operator = 2;
    int m_compareType = Value;
    float m_value = 0.0f;
    QString m_comparativeAnalytic;
    QMap<QString, QVariant> m_step3;
    bool m_byValueEnabled = true;
    float m_byValue = 0.0f;
    QString m_multiplier = QStringLiteral("$");
    QString m_moreLess = QStringLiteral("more");
    int m_nextOperation = 0;
    int m_group = 0;
    int m_earnings = NoEarnings;
};
