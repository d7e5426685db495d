#pragma once

#include <QString>

class QXmlStreamReader;
class QXmlStreamWriter;

// One news catalyst of a screener filter: the listing field it names must be
// above 0. The logic operation (0 AND, 1 OR) says how it joins the filter.
class NewsOperatorFilterHelper
{
public:
    NewsOperatorFilterHelper() = default;
    NewsOperatorFilterHelper(QString name, int logicOperation);
    virtual ~NewsOperatorFilterHelper() = default;

    NewsOperatorFilterHelper(const NewsOperatorFilterHelper &) = default;
    NewsOperatorFilterHelper &operator=(const NewsOperatorFilterHelper &) = default;

    QString getName() const { return m_name; }
    int getLogicOperation() const { return m_logicOperation; }
    void setLogicOperation(int logicOperation) { m_logicOperation = logicOperation; }

    // A "condition" element with the attribute "logicOperation" and the name
    // as its text.
    void toXML(QXmlStreamWriter &writer) const;
    // Reads one child element of "news"; the reader stands on its start tag.
    // An element not named "condition" is skipped and leaves the defaults.
    void fromXML(QXmlStreamReader &reader);

    bool operator==(const NewsOperatorFilterHelper &other) const
    {
        return m_name == other.m_name && m_logicOperation == other.m_logicOperation;
    }
    bool operator!=(const NewsOperatorFilterHelper &other) const { return !(*this == other); }

private:
    QString m_name;
    int m_logicOperation = 0;
};
