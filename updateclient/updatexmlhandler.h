#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>

// The SAX handler is deprecated in Qt 5.15, yet it is the handler both
// programs share for the manifest; keep its warnings out of every includer.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QXmlDefaultHandler>

class QIODevice;

// Reads an "update.xml" manifest: the release version, path -> checksum of
// every file, and path -> target of every symbolic link.
class UpdateXMLHandler : public QXmlDefaultHandler
{
public:
    UpdateXMLHandler();
    ~UpdateXMLHandler() override;

    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &text) override;
    bool fatalError(const QXmlParseException &exception) override;
    QString errorString() const override;

    int majorVersion() const;
    int minorVersion() const;
    int patchVersion() const;
    QString versionText() const;

    QMap<QString, QString> &getFilesInfo();
    const QMap<QString, QString> &getFilesInfo() const;
    QMap<QString, QString> getLinks() const;
    // Paths of files marked executable="1": a file that is new to the
    // installation gets the executable bits from this mark.
    QSet<QString> getExecutables() const;
    // path -> the file's size in bytes, for files whose entry gives one
    // ("size"); -1 for a size that is not a whole number of bytes.
    QMap<QString, qint64> getSizes() const;
    // The release channel the root element names ("branch" and "platform");
    // has...() tells a missing attribute from an empty one.
    QString branch() const;
    bool hasBranch() const;
    QString platform() const;
    bool hasPlatform() const;

    // True when this manifest's version is newer than the other's: the parts
    // compare as numbers, major first; equal versions are not newer.
    bool isNewerThan(const UpdateXMLHandler &installed) const;
    static bool isNewerVersion(int major, int minor, int patch, int oldMajor, int oldMinor, int oldPatch);
    // The same rule for two version texts, read part by part as the root's
    // version attribute is.
    static bool isNewerVersionText(const QString &version, const QString &than);

    // Reads the bytes (or what is left of the opened device) with
    // BoundedXmlReader and hands each element, end tag and text to this
    // handler, its faults (a manifest nested too deep among them) to
    // fatalError; the maps count only on true.
    bool parse(const QByteArray &data);
    bool parse(QIODevice *device);

private:
    static int versionPartOf(const QString &version, int index);
    int versionPart(int index) const;

    QString m_currentText;
    QString m_errorString;
    bool m_rootSeen = false;
    QMap<QString, QString> m_filesInfo;
    QString m_version;
    QMap<QString, QString> m_links;
    QSet<QString> m_executables;
    QMap<QString, qint64> m_sizes;
    QString m_branch;
    QString m_platform;
    bool m_hasBranch = false;
    bool m_hasPlatform = false;
};

QT_WARNING_POP
