#include "updatexmlhandler.h"

#include <QBuffer>
#include <QObject>
#include <QStringList>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

UpdateXMLHandler::UpdateXMLHandler() = default;
UpdateXMLHandler::~UpdateXMLHandler() = default;

bool UpdateXMLHandler::startElement(const QString &, const QString &, const QString &qName,
                                    const QXmlAttributes &atts)
{
    if (!m_rootSeen && qName != QLatin1String("files")) {
        m_errorString = QObject::tr("The file is not an Update file.");
        return false;
    }
    if (qName == QLatin1String("files")) {
        const QString version = atts.value(QStringLiteral("version"));
        if (version.isEmpty()) {
            m_errorString = QObject::tr("The file is does not contain version attribute.");
            return false;
        }
        m_version = version;
        m_rootSeen = true;
    } else if (qName == QLatin1String("file")) {
        const QString path = atts.value(QStringLiteral("path"));
        const QString checksum = atts.value(QStringLiteral("checksum"));
        const QString linkTarget = atts.value(QStringLiteral("linktarget"));
        if (!linkTarget.isEmpty()) {
            m_links.insert(path, linkTarget);
        } else {
            m_filesInfo.insert(path, checksum);
            if (atts.value(QStringLiteral("executable")) == QLatin1String("1"))
                m_executables.insert(path);
            else
                m_executables.remove(path);
        }
    }
    m_currentText.clear();
    return true;
}

bool UpdateXMLHandler::endElement(const QString &, const QString &, const QString &)
{
    return true;
}

bool UpdateXMLHandler::characters(const QString &text)
{
    m_currentText += text;
    return true;
}

bool UpdateXMLHandler::fatalError(const QXmlParseException &exception)
{
    m_errorString = exception.message();
    return false;
}

QString UpdateXMLHandler::errorString() const
{
    return m_errorString;
}

int UpdateXMLHandler::versionPart(int index) const
{
    const QStringList parts = m_version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const int value = parts.at(index).toInt(&ok, 10);
    return ok ? value : 0;
}

int UpdateXMLHandler::majorVersion() const
{
    return versionPart(0);
}

int UpdateXMLHandler::minorVersion() const
{
    return versionPart(1);
}

int UpdateXMLHandler::patchVersion() const
{
    return versionPart(2);
}

QString UpdateXMLHandler::versionText() const
{
    return m_version;
}

QMap<QString, QString> &UpdateXMLHandler::getFilesInfo()
{
    return m_filesInfo;
}

const QMap<QString, QString> &UpdateXMLHandler::getFilesInfo() const
{
    return m_filesInfo;
}

QMap<QString, QString> UpdateXMLHandler::getLinks() const
{
    return m_links;
}

QSet<QString> UpdateXMLHandler::getExecutables() const
{
    return m_executables;
}

bool UpdateXMLHandler::isNewerVersion(int major, int minor, int patch, int oldMajor, int oldMinor, int oldPatch)
{
    if (major != oldMajor)
        return major > oldMajor;
    if (minor != oldMinor)
        return minor > oldMinor;
    return patch > oldPatch;
}

bool UpdateXMLHandler::isNewerThan(const UpdateXMLHandler &installed) const
{
    return isNewerVersion(majorVersion(), minorVersion(), patchVersion(), installed.majorVersion(),
                          installed.minorVersion(), installed.patchVersion());
}

bool UpdateXMLHandler::parse(const QByteArray &data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return parse(&buffer);
}

bool UpdateXMLHandler::parse(QIODevice *device)
{
    QXmlSimpleReader reader;
    reader.setContentHandler(this);
    reader.setErrorHandler(this);
    QXmlInputSource source(device);
    return reader.parse(&source);
}

QT_WARNING_POP
