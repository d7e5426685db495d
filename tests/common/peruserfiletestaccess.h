#pragma once

#include <peruserfile.h>

// Makes every set-aside rename fail while it lives, as a read-only or
// immutable folder would (root renames in any folder it may enter).
class PerUserFileTestAccess
{
public:
    PerUserFileTestAccess() : m_saved(PerUserFile::s_rename)
    {
        PerUserFile::s_rename = [](const QString &, const QString &) { return false; };
    }
    ~PerUserFileTestAccess() { PerUserFile::s_rename = m_saved; }
    PerUserFileTestAccess(const PerUserFileTestAccess &) = delete;
    PerUserFileTestAccess &operator=(const PerUserFileTestAccess &) = delete;

private:
    bool (*m_saved)(const QString &, const QString &);
};
