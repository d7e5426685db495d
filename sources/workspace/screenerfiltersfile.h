#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class FilterBuilderModel;

// The saved screener filters, "filters.xml" in the save folder, shared by
// every tab and every user of the installation; and the single-filter files
// a builder exports and imports.
//
// The file's root "filters" carries version "1" and holds one "filter"
// element per saved filter: the filter's own XML with the attribute "title",
// its name. Older files have no version and carry each filter as a legacy
// condition text in the attribute "condition"; they are read (with every
// market, sector and stock type selected, which the legacy text does not
// name) and take the current form at the next save.
//
// A builder hands its saved filters over as entries "name|filter XML".
// GUI thread only.
class ScreenerFiltersFile
{
public:
    ScreenerFiltersFile() = delete;

    struct Entry
    {
        QString title;
        QString xml;
        bool operator==(const Entry &other) const { return title == other.title && xml == other.xml; }
    };

    // "filters.xml" in the save folder.
    static QString path();

    // The filters of the file at path, in file order. A missing or unreadable
    // file gives none; a file that does not parse is set aside (kept under
    // another name) and gives none. `allMarkets`, `allSectors` and
    // `allStockTypes` are the full selections a legacy filter gets.
    static QList<Entry> load(const QString &path, const QSet<int> &allMarkets, const QSet<int> &allSectors,
                             const QSet<int> &allStockTypes);
    // load() with the full selections the builder offers.
    static QList<Entry> load(const QString &path, const FilterBuilderModel &builder);

    // The file's text for a builder's entries. An entry is split at the
    // first "|" that opens the XML (followed by "<", blanks allowed), so a
    // watchlist name holding "|" in the XML stays whole; an entry without
    // one is left out with a warning. XML that breaks off is written up to the fault, with
    // its open elements closed.
    static QByteArray build(const QStringList &entries);
    // Replaces the file at path with build(entries) in one step; on failure
    // the previous file stays and a critical line is logged.
    static bool save(const QString &path, const QStringList &entries);
    // Saves what one builder changed since it was handed `shown`, onto what
    // the file holds now: every tab's builder saves to the same file, so a
    // filter another builder saved meanwhile stays. A name the builder no
    // longer lists goes; a filter it added or changed takes the place of the
    // file's filter of that name, or comes last; every other filter of the
    // file stays as it is. A file that cannot be read now gets the builder's
    // entries as they are (one that does not parse is set aside first).
    // `written` gets the filters saved, in file order.
    static bool saveChanges(const QString &path, const QStringList &shown, const QStringList &entries,
                            const FilterBuilderModel &builder, QList<Entry> *written);

    // Export and import of one filter's XML (UTF-8, nothing around it). Each
    // first stores the folder of `filePath` under "exportImportPath", also
    // when the file then fails to open (a critical line is logged). Import
    // reads up to the first NUL byte through BoundedXmlReader and refuses a
    // file it does not read whole, one whose elements nest deeper than
    // BoundedXmlReader::MAX_DEPTH among them (a critical line and a box
    // saying why); `xml` gets the filter the reader read, written out again.
    static bool exportFilter(const QString &filePath, const QString &xml);
    static bool importFilter(const QString &filePath, QString *xml);
    // The box of a refused import: why is the reader's reason.
    static QString importRefusedTitle();
    static QString importRefusedText(const QString &filePath, const QString &why);

private:
    static void storeExportImportFolder(const QString &filePath);
};
