#pragma once

#include <QByteArray>
#include <QTemporaryDir>

// Keeps a benchmark's settings and save folder out of the user's: HOME and
// XDG_CONFIG_HOME point into a temporary folder for as long as this lives.
// Made before the application object, which reads them.
class BenchHome
{
public:
    BenchHome()
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    }

private:
    QTemporaryDir m_dir;
};
