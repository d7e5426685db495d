#pragma once

#include <QDate>
#include <QObject>
#include <QString>

// One SEC filing of a listing: when it was filed, its form, and links to the
// filing as HTML, DOC and PDF. Held by value in the filings list: a copy is a
// new object without a parent.
class SecFilingsItem : public QObject
{
    Q_OBJECT
public:
    SecFilingsItem(const QDate &date, const QString &type, const QString &group, const QString &description,
                   const QString &html, const QString &doc, const QString &pdf);
    SecFilingsItem(const SecFilingsItem &other);
    SecFilingsItem &operator=(const SecFilingsItem &other);

    QDate getDate() const { return m_date; }
    QString getType() const { return m_type; }
    QString getGroup() const { return m_group; }
    QString getDescription() const { return m_description; }
    QString getHTML() const { return m_html; }
    QString getDOC() const { return m_doc; }
    QString getPDF() const { return m_pdf; }

private:
    QDate m_date;
    QString m_type;
    QString m_group;
    QString m_description;
    QString m_html;
    QString m_doc;
    QString m_pdf;
};
