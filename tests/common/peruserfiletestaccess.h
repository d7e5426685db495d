#pragma once

#include <peruserfile.h>

#include <QString>

#include <csignal>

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

    // Ends the process the moment a save would put its file in place, as a
    // kill or a power loss may.
    static void endProcessAtNextReplace()
    {
        PerUserFile::s_replace = [](const QString &, const QString &) {
            ::raise(SIGKILL);
            return false;
        };
    }
    // Ends the process the moment a save has put the file at `path` in
    // place, as a kill or a power loss may right after it: the file is whole
    // and new, and nothing the program would do next happens.
    static void endProcessAfterReplacing(const QString &path)
    {
        static bool (*const replace)(const QString &, const QString &) = PerUserFile::s_replace;
        static QString target;
        target = path;
        PerUserFile::s_replace = [](const QString &from, const QString &to) {
            const bool replaced = replace(from, to);
            if (replaced && to == target)
                ::raise(SIGKILL);
            return replaced;
        };
    }
    PerUserFileTestAccess(const PerUserFileTestAccess &) = delete;
    PerUserFileTestAccess &operator=(const PerUserFileTestAccess &) = delete;

private:
    bool (*m_saved)(const QString &, const QString &);
};
