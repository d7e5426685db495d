#include "applicationstatefile.h"

#include <settings.h>
#include <storedxml.h>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace {
const QString LEGACY_GEOMETRY_KEY = QStringLiteral("/geometry");
}

ApplicationStateFile::ApplicationStateFile(const QString &folder, const QString &fileName)
    : m_path(folder + QLatin1Char('/') + fileName)
    , m_legacyPath(folder + QStringLiteral("/.xml"))
{
}

bool ApplicationStateFile::exists() const
{
    return QFileInfo::exists(m_path) || QFileInfo::exists(m_legacyPath);
}

bool ApplicationStateFile::write(const QDomDocument &document) const
{
    return PerUserFile::write(m_path, bytesOf(document));
}

bool ApplicationStateFile::write(const QDomDocument &document, PerUserFileGuard *guard) const
{
    return guard->write(m_path, bytesOf(document));
}

QByteArray ApplicationStateFile::bytesOf(const QDomDocument &document)
{
    // The tree writes what XML cannot hold (a lone surrogate, a control
    // character in a tab's title) as it stands: replaced, so the file reads
    // back.
    return StoredXml::writable(document.toString(1)).toUtf8();
}

PerUserFile::ReadStatus ApplicationStateFile::read(QDomDocument *document, QString *keptAs) const
{
    PerUserFile::adoptLegacy(m_legacyPath, m_path);
    QFile file(m_path);
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        // Left under its name it would hold the window empty for the whole
        // run: it is kept aside whole, as a file that does not parse is, and
        // the start goes on as a first one.
        const QString kept = PerUserFile::setAside(m_path, file.errorString());
        if (kept.isEmpty())
            return PerUserFile::ReadStatus::Unreadable;
        if (keptAs)
            *keptAs = kept;
        return PerUserFile::ReadStatus::SetAside;
    }
    file.close();
    return PerUserFile::readXml(m_path, document, keptAs);
}

QString ApplicationStateFile::geometryKey(const QString &userPrefix)
{
    return userPrefix + QStringLiteral("/geometry");
}

void ApplicationStateFile::moveLegacyGeometry(Settings &settings, const QString &userPrefix)
{
    // Without a prefix both keys are one and the same.
    if (userPrefix.isEmpty() || !settings.contains(LEGACY_GEOMETRY_KEY))
        return;
    settings.setValue(geometryKey(userPrefix), settings.value(LEGACY_GEOMETRY_KEY));
    settings.remove(LEGACY_GEOMETRY_KEY);
}
