/*
 * Reads an update manifest into maps and compares release versions. parse pulls tokens from the
 * bounded reader and replays them as SAX callbacks; startElement does the collecting, and when it
 * returns false the reading stops with the error text already set. Parsing adds to the maps
 * without clearing them, so each manifest needs a handler of its own. Paths are stored as they
 * come; judging them is left to UpdateManifest.
 */
#include "updatexmlhandler.h"

#include "boundedxmlreader.h"

#include <QObject>
#include <QStringList>

#include <algorithm>

// The header ends its own suppression with a pop, so the definitions here need it again.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

UpdateXMLHandler::UpdateXMLHandler() = default;
UpdateXMLHandler::~UpdateXMLHandler() = default;

bool UpdateXMLHandler::startElement(const QString &, const QString &, const QString &qName,
                                    const QXmlAttributes &atts)
{
    // The first element decides: any root other than "files" is refused before an entry is taken.
    if (!m_rootSeen && qName != QLatin1String("files")) {
        m_errorString = QObject::tr("The file is not an Update file.");
        return false;
    }
    if (qName == QLatin1String("files")) {
        // value gives an empty string for a missing attribute, so a missing and an empty version
        // are refused alike.
        const QString version = atts.value(QStringLiteral("version"));
        if (version.isEmpty()) {
            m_errorString = QObject::tr("The file is does not contain version attribute.");
            return false;
        }
        m_version = version;
        m_rootSeen = true;
        // index is -1 for a missing attribute, which value alone could not tell from an empty one;
        // UpdateManifest::checkChannel needs the difference.
        m_hasBranch = atts.index(QStringLiteral("branch")) >= 0;
        m_branch = m_hasBranch ? atts.value(QStringLiteral("branch")) : QString();
        m_hasPlatform = atts.index(QStringLiteral("platform")) >= 0;
        m_platform = m_hasPlatform ? atts.value(QStringLiteral("platform")) : QString();
    } else if (qName == QLatin1String("file")) {
        // A missing path becomes an empty key, which UpdateManifest::checkPaths refuses.
        const QString path = atts.value(QStringLiteral("path"));
        const QString checksum = atts.value(QStringLiteral("checksum"));
        const QString linkTarget = atts.value(QStringLiteral("linktarget"));
        // A non-empty target alone makes the entry a link; its checksum, size and executable mark
        // are then ignored.
        if (!linkTarget.isEmpty()) {
            m_links.insert(path, linkTarget);
        } else {
            // Of two file entries for one path the later wins. The removals below belong to that:
            // without them, the earlier entry's mark or size would stay beside the later checksum.
            m_filesInfo.insert(path, checksum);
            if (atts.value(QStringLiteral("executable")) == QLatin1String("1"))
                m_executables.insert(path);
            else
                m_executables.remove(path);
            if (atts.index(QStringLiteral("size")) >= 0) {
                const QString text = atts.value(QStringLiteral("size"));
                bool ok = false;
                const qint64 size = text.toLongLong(&ok, 10);
                // Digits only: no sign, no blanks.
                const bool digits = !text.isEmpty()
                    && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
                // Both tests must hold: ok catches a number too large for qint64, digits a text
                // such as "+5" that toLongLong accepts. The -1 is stored so that checkPaths
                // refuses a bad size instead of taking it for an absent one.
                m_sizes.insert(path, ok && digits ? size : -1);
            } else {
                m_sizes.remove(path);
            }
        }
    }
    m_currentText.clear();
    return true;
}

bool UpdateXMLHandler::endElement(const QString &, const QString &, const QString &)
{
    // An entry is complete with its attributes, so an end tag has nothing to finish; true lets the
    // reading go on.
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
    return versionPartOf(m_version, index);
}

int UpdateXMLHandler::versionPartOf(const QString &version, int index)
{
    // "2.10" gives 2, 10 and, for the absent third part, 0; "2.x.1" gives 0 in the middle. Only
    // the upper end is checked, so index must not be negative.
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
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

// Hands out the map itself, so a caller's changes alter what the handler holds.
QMap<QString, QString> &UpdateXMLHandler::getFilesInfo()
{
    return m_filesInfo;
}

const QMap<QString, QString> &UpdateXMLHandler::getFilesInfo() const
{
    return m_filesInfo;
}

// Returned by value: keep the result in a variable before iterating, since iterators from two
// calls belong to different maps.
QMap<QString, QString> UpdateXMLHandler::getLinks() const
{
    return m_links;
}

QSet<QString> UpdateXMLHandler::getExecutables() const
{
    return m_executables;
}

QMap<QString, qint64> UpdateXMLHandler::getSizes() const
{
    return m_sizes;
}

QString UpdateXMLHandler::branch() const
{
    return m_branch;
}

bool UpdateXMLHandler::hasBranch() const
{
    return m_hasBranch;
}

QString UpdateXMLHandler::platform() const
{
    return m_platform;
}

bool UpdateXMLHandler::hasPlatform() const
{
    return m_hasPlatform;
}

bool UpdateXMLHandler::isNewerVersion(int major, int minor, int patch, int oldMajor, int oldMinor, int oldPatch)
{
    // The first part that differs decides: 2.10.0 is newer than 2.9.5, since 10 > 9, though as
    // text it would sort lower.
    if (major != oldMajor)
        return major > oldMajor;
    if (minor != oldMinor)
        return minor > oldMinor;
    return patch > oldPatch;
}

bool UpdateXMLHandler::isNewerVersionText(const QString &version, const QString &than)
{
    // Absent parts count as 0, so "2.0" and "2.0.0" are equal and neither is newer.
    return isNewerVersion(versionPartOf(version, 0), versionPartOf(version, 1), versionPartOf(version, 2),
                          versionPartOf(than, 0), versionPartOf(than, 1), versionPartOf(than, 2));
}

bool UpdateXMLHandler::isNewerThan(const UpdateXMLHandler &installed) const
{
    return isNewerVersion(majorVersion(), minorVersion(), patchVersion(), installed.majorVersion(),
                          installed.minorVersion(), installed.patchVersion());
}

bool UpdateXMLHandler::parse(const QByteArray &data)
{
    // The manifest is read as every outside XML is: one reader judges the
    // text and hands this handler what it reads, and a manifest nested too
    // deep is refused like a broken one.
    BoundedXmlReader reader(data);
    const QXmlStreamReader &stream = reader.stream();
    while (!reader.atEnd()) {
        bool goOn = true;
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QXmlAttributes attributes;
            // The texts QXmlStreamReader hands out hold only until the next token is read, hence
            // the toString copies here and below.
            const QXmlStreamAttributes read = stream.attributes();
            for (const QXmlStreamAttribute &attribute : read) {
                // startElement looks attributes up by qualified name, the first argument; the
                // namespace stays empty as nothing here reads it.
                attributes.append(attribute.qualifiedName().toString(), QString(), attribute.name().toString(),
                                  attribute.value().toString());
            }
            goOn = startElement(QString(), stream.name().toString(), stream.qualifiedName().toString(), attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            goOn = endElement(QString(), stream.name().toString(), stream.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            goOn = characters(stream.text().toString());
            break;
        // Comments, the declaration and the like are passed over. An Invalid token lands here too,
        // and hasError accounts for it after the loop.
        default:
            break;
        }
        // A handler that stops the reading has said why.
        if (!goOn)
            return false;
    }
    if (!reader.hasError())
        return true;
    // Goes through fatalError so that the reader's faults end up in errorString like the handler's
    // own. QXmlParseException takes the column before the line.
    fatalError(QXmlParseException(reader.errorText(), int(stream.columnNumber()), int(stream.lineNumber())));
    return false;
}

bool UpdateXMLHandler::parse(QIODevice *device)
{
    // All that is left is loaded into memory, so a bound on its size is the caller's to set.
    return parse(device->readAll());
}

QT_WARNING_POP
