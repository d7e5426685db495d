#include "applicationstatefile.h"

#include <settings.h>

#include <QDomDocument>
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
    return document.toString(1).toUtf8();
}

PerUserFile::ReadStatus ApplicationStateFile::read(QDomDocument *document, QString *keptAs) const
{
    PerUserFile::adoptLegacy(m_legacyPath, m_path);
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
