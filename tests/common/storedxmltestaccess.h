#pragma once

#include <storedxml.h>

// While it lives, StoredXml::writable hands text back as it stands: the
// writers then meet the characters XML cannot hold, as they would if a text
// field were not cleaned, and their own error handling is what shows.
class StoredXmlTestAccess
{
public:
    StoredXmlTestAccess() : m_saved(StoredXml::s_writable)
    {
        StoredXml::s_writable = [](const QString &text) { return text; };
    }
    ~StoredXmlTestAccess() { StoredXml::s_writable = m_saved; }
    StoredXmlTestAccess(const StoredXmlTestAccess &) = delete;
    StoredXmlTestAccess &operator=(const StoredXmlTestAccess &) = delete;

private:
    QString (*m_saved)(const QString &);
};
