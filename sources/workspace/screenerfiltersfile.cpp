#include "screenerfiltersfile.h"

#include "workspaceconstants.h"

#include <boundedxmlreader.h>
#include <filterbuildermodel.h>
#include <filterlist.h>
#include <messagepresenter.h>
#include <peruserfile.h>
#include <peruserfileguard.h>
#include <settings.h>
#include <storedxml.h>
#include <utilities.h>

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>
#include <utility>

namespace {
const QString FILTERS_FILE_NAME = QStringLiteral("filters.xml");
const QString ROOT_ELEMENT = QStringLiteral("filters");
const QString FILTER_ELEMENT = QStringLiteral("filter");
const QString VERSION_ATTRIBUTE = QStringLiteral("version");
const QString TITLE_ATTRIBUTE = QStringLiteral("title");
const QString CONDITION_ATTRIBUTE = QStringLiteral("condition");
// The "|" between a name and the XML: the first one that opens the XML.
const QRegularExpression SEPARATOR(QStringLiteral("\\|\\s*<"));

// Copies one filter's XML into the file as the element of the entry,
// titled `title` whatever title the XML carried. What XML cannot hold is
// replaced first: the text is the builder's, and one such character would
// empty the rest of the file.
void writeEntry(QXmlStreamWriter &writer, const QString &title, const QString &xml)
{
    QXmlStreamReader reader(StoredXml::writable(xml));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.tokenType() != QXmlStreamReader::StartElement) {
        qWarning().noquote() << QStringLiteral("The saved filter \"%1\" holds no filter; it is not written").arg(title);
        return;
    }
    writer.writeStartElement(reader.qualifiedName().toString());
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() != TITLE_ATTRIBUTE)
            writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
    }
    writer.writeAttribute(TITLE_ATTRIBUTE, StoredXml::writable(title));
    int open = 1;
    // Blank text right after a start tag: the element's value if its end
    // tag comes next, indentation otherwise.
    QString blank;
    bool afterStart = true;
    while (open > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (reader.hasError())
            break;
        QString pending;
        std::swap(pending, blank);
        const bool startBefore = std::exchange(afterStart, token == QXmlStreamReader::StartElement);
        switch (token) {
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
        case QXmlStreamReader::Invalid:
        case QXmlStreamReader::NoToken:
            break;
        case QXmlStreamReader::Characters:
            // The writer indents on its own: the indentation of the source
            // would only pile up. Text goes as the program's own texts go, a
            // carriage return (read from a character reference) included.
            if (reader.isCDATA())
                writer.writeCurrentToken(reader);
            else if (!reader.isWhitespace())
                StoredXml::writeCharacters(writer, reader.text().toString());
            else if (startBefore)
                blank = reader.text().toString();
            break;
        case QXmlStreamReader::StartElement:
            ++open;
            writer.writeCurrentToken(reader);
            break;
        case QXmlStreamReader::EndElement:
            --open;
            // A blank value is kept, in a CDATA section: the document tree
            // would drop it as blank text when the file is read.
            if (!pending.isEmpty())
                writer.writeCDATA(pending);
            writer.writeCurrentToken(reader);
            break;
        default:
            writer.writeCurrentToken(reader);
            break;
        }
    }
    if (reader.hasError()) {
        qWarning().noquote() << QStringLiteral("The saved filter \"%1\" breaks off (%2); it is written up to there")
                                    .arg(title, reader.errorString());
    }
    // What broke off is closed here, so the next entry does not land inside it.
    for (; open > 0; --open)
        writer.writeEndElement();
}

QString filterXmlOfLegacy(const QString &condition, const QSet<int> &markets, const QSet<int> &sectors,
                          const QSet<int> &stockTypes)
{
    FilterList list = getFilterListFromString_v0(condition);
    list.markets = markets;
    list.sectors = sectors;
    list.stocks = stockTypes;
    return getXMLFromFilterList(list);
}

// How the file started in this run decides what its saves may do; the
// file is shared by every tab, so one guard per path (GUI thread only).
PerUserFileGuard &guardOf(const QString &path)
{
    static QHash<QString, std::shared_ptr<PerUserFileGuard>> guards;
    std::shared_ptr<PerUserFileGuard> &guard = guards[path];
    if (!guard)
        guard = std::make_shared<PerUserFileGuard>(QStringLiteral("Screener filters"));
    return *guard;
}

bool insideFilter(const QDomElement &element, const QDomElement &root)
{
    for (QDomNode up = element.parentNode(); !up.isNull() && up != root; up = up.parentNode()) {
        if (up.isElement() && up.toElement().tagName() == FILTER_ELEMENT)
            return true;
    }
    return false;
}

QSet<int> setOf(const QList<int> &list)
{
    return QSet<int>(list.cbegin(), list.cend());
}

// The filters of a parsed file, in file order.
QList<ScreenerFiltersFile::Entry> entriesOfDocument(const QDomDocument &document, const QSet<int> &allMarkets,
                                                    const QSet<int> &allSectors, const QSet<int> &allStockTypes)
{
    QList<ScreenerFiltersFile::Entry> entries;
    const QDomElement root = document.documentElement();
    bool numeric = false;
    int version = root.attribute(VERSION_ATTRIBUTE).toInt(&numeric, 10);
    if (!numeric)
        version = 0;

    const QDomNodeList filters = root.elementsByTagName(FILTER_ELEMENT);
    for (int i = 0; i < filters.size(); ++i) {
        const QDomElement filter = filters.at(i).toElement();
        // A filter's XML is the element whole: a "filter" inside it already
        // goes with it, and as an entry of its own as well it would come
        // back once more from every save.
        if (version != 0 && insideFilter(filter, root))
            continue;
        ScreenerFiltersFile::Entry entry;
        entry.title = filter.attribute(TITLE_ATTRIBUTE);
        if (version != 0) {
            QTextStream stream(&entry.xml);
            filter.save(stream, 4);
            stream.flush();
            // The element is written at its depth in the file.
            entry.xml = entry.xml.trimmed();
        } else {
            entry.xml = filterXmlOfLegacy(filter.attribute(CONDITION_ATTRIBUTE), allMarkets, allSectors, allStockTypes);
        }
        entries.append(entry);
    }
    return entries;
}

// A builder's entries "name|filter XML" split at the "|" that opens the XML;
// one without it is left out (with a warning when `warn`).
QList<ScreenerFiltersFile::Entry> entriesOf(const QStringList &strings, bool warn)
{
    QList<ScreenerFiltersFile::Entry> entries;
    for (const QString &typed : strings) {
        // Both parts go into the file as XML, which cannot hold every
        // character a name may carry; the pattern search fails outright on
        // a lone surrogate, and the filter would be dropped.
        const QString string = StoredXml::writable(typed);
        const int split = string.indexOf(SEPARATOR);
        if (split < 0) {
            if (warn) {
                qWarning().noquote() << QStringLiteral("A saved filter without a name and XML is not written: \"%1\"")
                                            .arg(string.left(80));
            }
            continue;
        }
        entries.append({string.left(split), string.mid(split + 1)});
    }
    return entries;
}

// error (if given) is set when the writer could not make the text.
QByteArray buildEntries(const QList<ScreenerFiltersFile::Entry> &entries, QString *error = nullptr)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement(ROOT_ELEMENT);
    writer.writeAttribute(VERSION_ATTRIBUTE, QStringLiteral("1"));
    for (const ScreenerFiltersFile::Entry &entry : entries)
        writeEntry(writer, entry.title, entry.xml);
    writer.writeEndElement();
    writer.writeEndDocument();
    StoredXml::finished(writer, error);
    return bytes;
}

// The file's filters with one builder's changes: `before` is what the
// builder was handed, `after` what it holds now. The builder lists a name
// once, so a name it changed or dropped stands for every filter of that
// name in the file.
QList<ScreenerFiltersFile::Entry> mergeChanges(const QList<ScreenerFiltersFile::Entry> &file,
                                               const QList<ScreenerFiltersFile::Entry> &before,
                                               const QList<ScreenerFiltersFile::Entry> &after)
{
    QHash<QString, QString> handed;
    for (const ScreenerFiltersFile::Entry &entry : before)
        handed.insert(entry.title, entry.xml);
    QHash<QString, int> changed;
    QSet<QString> kept;
    for (int i = 0; i < after.size(); ++i) {
        const ScreenerFiltersFile::Entry &entry = after.at(i);
        kept.insert(entry.title);
        const auto was = handed.constFind(entry.title);
        if (was == handed.constEnd() || *was != entry.xml)
            changed.insert(entry.title, i);
    }
    QList<ScreenerFiltersFile::Entry> merged;
    QSet<QString> placed;
    for (const ScreenerFiltersFile::Entry &entry : file) {
        const auto change = changed.constFind(entry.title);
        if (change != changed.constEnd()) {
            if (!placed.contains(entry.title)) {
                merged.append(after.at(*change));
                placed.insert(entry.title);
            }
        } else if (kept.contains(entry.title) || !handed.contains(entry.title)) {
            merged.append(entry);
        }
    }
    for (const ScreenerFiltersFile::Entry &entry : after) {
        if (changed.contains(entry.title) && !placed.contains(entry.title)) {
            merged.append(entry);
            placed.insert(entry.title);
        }
    }
    return merged;
}

bool writeFile(const QString &path, const QList<ScreenerFiltersFile::Entry> &entries)
{
    Utilities::checkSaveLocation();
    QString error;
    const QByteArray bytes = buildEntries(entries, &error);
    // A text the writer could not make is not written: the file stays as it
    // was, and the user is told as for a full disk.
    if (!error.isEmpty())
        guardOf(path).finished(false, error);
    if (!error.isEmpty() || !guardOf(path).write(path, bytes, &error)) {
        qCritical().noquote().nospace() << "Failed to open filters file for saving: " << error;
        return false;
    }
    return true;
}
} // namespace

QString ScreenerFiltersFile::path()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + FILTERS_FILE_NAME;
}

QList<ScreenerFiltersFile::Entry> ScreenerFiltersFile::load(const QString &path, const QSet<int> &allMarkets,
                                                            const QSet<int> &allSectors,
                                                            const QSet<int> &allStockTypes)
{
    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
    // Every tab's builder starts from this file: one guard per path.
    guardOf(path).loaded(status, keptAs, status == PerUserFile::ReadStatus::Unreadable ? build({}) : QByteArray());
    if (status != PerUserFile::ReadStatus::Read)
        return {};
    return entriesOfDocument(document, allMarkets, allSectors, allStockTypes);
}

QList<ScreenerFiltersFile::Entry> ScreenerFiltersFile::load(const QString &path, const FilterBuilderModel &builder)
{
    return load(path, setOf(builder.getAllMarkets()), setOf(builder.getAllSectors()),
                setOf(builder.getAllStockTypes()));
}

QByteArray ScreenerFiltersFile::build(const QStringList &entries)
{
    return buildEntries(entriesOf(entries, true));
}

bool ScreenerFiltersFile::save(const QString &path, const QStringList &entries)
{
    return writeFile(path, entriesOf(entries, true));
}

bool ScreenerFiltersFile::saveChanges(const QString &path, const QStringList &shown, const QStringList &entries,
                                      const FilterBuilderModel &builder, QList<Entry> *written)
{
    const QList<Entry> current = entriesOf(entries, true);
    QList<Entry> merged;
    QDomDocument document;
    QString keptAs;
    // Read for the merge only: what the file started as in this run still
    // decides, through the guard, whether it may be written.
    const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
    if (status == PerUserFile::ReadStatus::Read) {
        merged = mergeChanges(entriesOfDocument(document, setOf(builder.getAllMarkets()),
                                                setOf(builder.getAllSectors()), setOf(builder.getAllStockTypes())),
                              entriesOf(shown, false), current);
    } else {
        if (status == PerUserFile::ReadStatus::SetAside)
            guardOf(path).setAsideByOwner(keptAs);
        merged = current;
    }
    if (!writeFile(path, merged))
        return false;
    if (written)
        *written = merged;
    return true;
}

void ScreenerFiltersFile::storeExportImportFolder(const QString &filePath)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(WorkspaceConstants::EXPORT_IMPORT_PATH_KEY,
                      WorkspaceConstants::EXPORT_IMPORT_PATH_PREFIX + QFileInfo(filePath).absolutePath());
}

bool ScreenerFiltersFile::exportFilter(const QString &filePath, const QString &xml)
{
    storeExportImportFolder(filePath);
    // The user's previous export stays whole until the new one is complete.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCritical().noquote().nospace() << "Failed to open filter condition file for exporting: "
                                        << file.errorString();
        return false;
    }
    const QByteArray bytes = xml.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        qCritical().noquote().nospace() << "Failed to write filter condition file for exporting: "
                                        << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCritical().noquote().nospace() << "Failed to write filter condition file for exporting: "
                                        << file.errorString();
        return false;
    }
    return true;
}

bool ScreenerFiltersFile::importFilter(const QString &filePath, QString *xml)
{
    storeExportImportFolder(filePath);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical().noquote().nospace() << "Failed to open filter condition file for importing: "
                                        << file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    // Read as every outside file is: the builder reads it, saves it into the
    // filters file, and that file is read as a document tree. A file the
    // reader refuses, a filter nested past what any reader of it takes among
    // them, is refused here whole, and the builder stays as it was.
    QDomDocument document;
    QString why;
    if (!BoundedXmlReader::parse(bytes, &document, &why)) {
        qCritical().noquote().nospace() << "Failed to import filter condition file " << filePath << ": " << why;
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, importRefusedTitle(),
                                 importRefusedText(filePath, why));
        return false;
    }
    // What the reader read is what the builder gets: the text as the file's
    // own declaration decodes it.
    *xml = document.toString(-1);
    return true;
}

QString ScreenerFiltersFile::importRefusedTitle()
{
    return QStringLiteral("Import filter");
}

QString ScreenerFiltersFile::importRefusedText(const QString &filePath, const QString &why)
{
    return QStringLiteral("The filter in %1 cannot be imported: %2.").arg(QDir::toNativeSeparators(filePath), why);
}
