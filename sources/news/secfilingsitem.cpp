/*
 * Copies filings field by field, because QObject can be neither copied nor assigned. A copy shares
 * the seven values but no parent or signal connections, which is what lets a list hold filings by
 * value.
 */
#include "secfilingsitem.h"

SecFilingsItem::SecFilingsItem(const QDate &date, const QString &type, const QString &group,
                               const QString &description, const QString &html, const QString &doc,
                               const QString &pdf)
    : QObject(nullptr)
    , m_date(date)
    , m_type(type)
    , m_group(group)
    , m_description(description)
    , m_html(html)
    , m_doc(doc)
    , m_pdf(pdf)
{
}

SecFilingsItem::SecFilingsItem(const SecFilingsItem &other)
    : QObject(nullptr)
    , m_date(other.m_date)
    , m_type(other.m_type)
    , m_group(other.m_group)
    , m_description(other.m_description)
    , m_html(other.m_html)
    , m_doc(other.m_doc)
    , m_pdf(other.m_pdf)
{
}

// The object assigned to keeps its own parent and connections; only the values are replaced.
SecFilingsItem &SecFilingsItem::operator=(const SecFilingsItem &other)
{
    m_date = other.m_date;
    m_type = other.m_type;
    m_group = other.m_group;
    m_description = other.m_description;
    m_html = other.m_html;
    m_doc = other.m_doc;
    m_pdf = other.m_pdf;
    return *this;
}
