/*
 * Serves the event counts of a date from records held in memory, or else from a calendar request,
 * and keeps the XML document those records are stored in. Both paths end in m_currentItem and its
 * change signals, and m_askedDate decides whether a late reply still counts. Lookups use
 * m_records, which loadCalendarRecords() fills, so it has to run before stored dates can be found.
 * Saving takes two steps: saveCalendarRecords() extends the document in memory and saveToFile()
 * writes it out, both going to disk through m_fileGuard.
 */
#include "leftpanelcalendarcontroller.h"

#include <calendarrequest.h>
#include <peruserfile.h>
#include <storedxml.h>
#include <timezone.h>
#include <utilities.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextStream>
#include <QXmlStreamWriter>

const QString LeftPanelCalendarController::RECORDS_FILE_NAME = QStringLiteral("CalendarRecords.xml");

namespace {
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// The document as the file's bytes: UTF-8, under a declaration that says so.
// The declaration read with the file is not written back: one that named
// another encoding would make the next read decode these bytes wrongly, and
// every save would garble the text further. The tree writes what XML cannot
// hold as it stands: replaced here, so the file reads back.
QByteArray fileBytes(const QDomDocument &document)
{
    if (document.documentElement().isNull())
        return StoredXml::writable(document.toString(1)).toUtf8();
    QString text;
    QTextStream stream(&text);
    // The stream writes into a QString, so the codec set here decides only the encoding named in
    // the declaration; toUtf8() below does the actual encoding, and the two must agree.
    stream.setCodec("UTF-8");
    document.save(stream, 1, QDomNode::EncodingFromTextStream);
    stream.flush();
    return StoredXml::writable(text).toUtf8();
}

// Gives a declaration and a childless records root, enough for a file that does not exist yet to
// parse as XML.
QByteArray emptyRecords()
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeEmptyElement(QStringLiteral("records"));
    writer.writeEndDocument();
    return bytes;
}
} // namespace

LeftPanelCalendarController::LeftPanelCalendarController(RequestDispatcher *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
    , m_selectedDate(TimeZone::currentLocalDateTime().date())
{
    // Registration by name lets a CalendarItem travel as an argument of queued signal connections.
    qRegisterMetaType<CalendarItem>("CalendarItem");
}

LeftPanelCalendarController::~LeftPanelCalendarController() = default;

QString LeftPanelCalendarController::recordsFilePath()
{
    return QDir::fromNativeSeparators(Utilities::getSaveLocation()) + QLatin1Char('/') + RECORDS_FILE_NAME;
}

// The signal goes out even when the value is the same as before, as it does in the other count
// setters.
void LeftPanelCalendarController::setItemEarnings(const QVariant &value)
{
    m_currentItem.setEarnings(value);
    emit earningsChanged();
}

void LeftPanelCalendarController::setItemDividends(const QVariant &value)
{
    m_currentItem.setDividends(value);
    emit dividendsChanged();
}

void LeftPanelCalendarController::setItemGuidance(const QVariant &value)
{
    m_currentItem.setGuidance(value);
    emit guidanceChanged();
}

void LeftPanelCalendarController::setItemRevisions(const QVariant &value)
{
    m_currentItem.setRevisions(value);
    emit revisionsChanged();
}

void LeftPanelCalendarController::setItemSplits(const QVariant &value)
{
    m_currentItem.setSplits(value);
    emit splitsChanged();
}

void LeftPanelCalendarController::setSelectedDate(const QDate &date)
{
    m_selectedDate = date;
    emit selectedDateChanged();
}

// Needed after m_currentItem is replaced as a whole, because that assignment bypasses the setters
// and their signals.
void LeftPanelCalendarController::calendarItemChanged()
{
    emit earningsChanged();
    emit dividendsChanged();
    emit guidanceChanged();
    emit revisionsChanged();
    emit splitsChanged();
}

// Leaves m_askedDate alone, so a reply still on its way for that date fills the counts again after
// the reset.
void LeftPanelCalendarController::resetCalendarItem()
{
    setItemEarnings(0);
    setItemDividends(0);
    setItemGuidance(0);
    setItemRevisions(0);
    setItemSplits(0);
}

void LeftPanelCalendarController::sendCalendarRequest(QDate date)
{
    // Noted before the lookup, so that a date found in the records also outdates a pending
    // request: ask for A from the service, then for B which is in the records, and A's late reply
    // no longer matches.
    m_askedDate = date;
    const auto record = m_records.constFind(date);
    if (record != m_records.constEnd()) {
        m_currentItem = *record;
        calendarItemChanged();
        return;
    }
    auto *request = new CalendarRequest(date, m_provider, this);
    // Connected before sending, so no reply can come ahead of its handler. The date is captured by
    // value, since m_askedDate may have moved on by then.
    connect(request, &CalendarRequest::calendarDataReceived, this, [this, date](const CalendarItem &item) {
        if (date != m_askedDate) {
            qDebug() << "Calendar counts for a date no longer shown were dropped.";
            return;
        }
        onCalendarDataReceived(item);
    });
    request->sendRequest();
}

void LeftPanelCalendarController::onCalendarDataReceived(const CalendarItem &item)
{
    setItemEarnings(item.getEarnings());
    setItemDividends(item.getDividends());
    setItemGuidance(item.getGuidance());
    setItemRevisions(item.getRevisions());
    setItemSplits(item.getSplits());
}

void LeftPanelCalendarController::loadCalendarRecords()
{
    Utilities::checkSaveLocation();
    Utilities::moveToNewLocation(RECORDS_FILE_NAME);
    const QString path = recordsFilePath();

    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
    // The guard is told of every outcome before the switch returns, because later writes go
    // through it. For an unreadable file it also gets the bytes of the document held in memory;
    // otherwise the array is empty.
    m_fileGuard.loaded(status, keptAs,
                       status == PerUserFile::ReadStatus::Unreadable ? fileBytes(m_recordsDocument)
                                                                    : QByteArray());
    switch (status) {
    case PerUserFile::ReadStatus::Missing:
        return;
    case PerUserFile::ReadStatus::Unreadable: {
        // Opened again only to obtain an error text for the log; the document and records held so
        // far stay as they are.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        qCritical().noquote() << QStringLiteral("Failed to open calendar file for loading with error: ")
                                     + file.errorString();
        return;
    }
    case PerUserFile::ReadStatus::SetAside:
        // Set aside with its own line; the records start empty.
        m_recordsDocument = QDomDocument();
        return;
    case PerUserFile::ReadStatus::Read:
        break;
    }
    m_recordsDocument = document;
    const QDomNodeList records = m_recordsDocument.documentElement().elementsByTagName(QStringLiteral("record"));
    for (int i = 0; i < records.size(); ++i) {
        const QDomElement record = records.at(i).toElement();
        const QDate date = QDate::fromString(record.attribute(QStringLiteral("date")), dateFormat);
        // Inserting replaces an earlier entry, so of several records for one date the last in the
        // document wins.
        m_records.insert(date, CalendarItem(record.attribute(QStringLiteral("serializedString"))));
    }
}

// Extends the document only: the record reaches the disk with saveToFile(), and m_records takes it
// up when the file is next loaded.
void LeftPanelCalendarController::saveCalendarRecords(QDate &date, QString &serializedString)
{
    Utilities::checkSaveLocation();
    // The record is kept first: a file that cannot be made now (a full disk)
    // is a save that failed, and the next save writes the record.
    // A document without its root (none read yet, or a file set aside) gets
    // a new one.
    if (m_recordsDocument.documentElement().isNull()) {
        m_recordsDocument = QDomDocument();
        // Without a root, documentElement() is a null element and appending the record to it would
        // do nothing.
        m_recordsDocument.appendChild(m_recordsDocument.createElement(QStringLiteral("records")));
    }
    QDomElement record = m_recordsDocument.createElement(QStringLiteral("record"));
    // ASCII digits: the file must read the same under any locale.
    record.setAttribute(QStringLiteral("date"), QLocale::c().toString(date, dateFormat));
    record.setAttribute(QStringLiteral("serializedString"), serializedString);
    // Appended without looking for the same date, so a second save adds a second element, which
    // the loader then prefers.
    m_recordsDocument.documentElement().appendChild(record);

    const QString path = recordsFilePath();
    // A newly created file holds just the empty root, not the record added above.
    if (!QFile::exists(path)) {
        QString error;
        if (!m_fileGuard.write(path, emptyRecords(), &error))
            qCritical().noquote() << QStringLiteral("Failed to create the calendar file: ") + error;
    }
}

// Writes the whole document rather than the latest record. A failure is logged and not reported to
// the caller, but the document stays in memory, so a later call can write it.
void LeftPanelCalendarController::saveToFile()
{
    QString error;
    if (!m_fileGuard.write(recordsFilePath(), fileBytes(m_recordsDocument), &error))
        qCritical().noquote() << QStringLiteral("Failed to save the calendar file: ") + error;
}
