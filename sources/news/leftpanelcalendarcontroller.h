#pragma once

#include <calendaritem.h>
#include <peruserfileguard.h>

#include <QDate>
#include <QDomDocument>
#include <QHash>
#include <QObject>
#include <QVariant>

class RequestDispatcher;

// The event counts of the date a calendar view shows: earnings, dividends,
// guidance, revisions and splits. A date kept in the calendar records file
// ("CalendarRecords.xml" in the save folder) is shown from there; any other
// is asked of the web service. The file is read and written only when the
// owner says so. A reply for a date other than the one last asked for is
// dropped. GUI thread only.
class LeftPanelCalendarController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant earnings READ earnings WRITE setItemEarnings NOTIFY earningsChanged)
    Q_PROPERTY(QVariant dividends READ dividends WRITE setItemDividends NOTIFY dividendsChanged)
    Q_PROPERTY(QVariant guidance READ guidance WRITE setItemGuidance NOTIFY guidanceChanged)
    Q_PROPERTY(QVariant revisions READ revisions WRITE setItemRevisions NOTIFY revisionsChanged)
    Q_PROPERTY(QVariant splits READ splits WRITE setItemSplits NOTIFY splitsChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
public:
    static const QString RECORDS_FILE_NAME;

    explicit LeftPanelCalendarController(RequestDispatcher *provider, QObject *parent = nullptr);
    ~LeftPanelCalendarController() override;

    QVariant earnings() const { return m_currentItem.getEarnings(); }
    QVariant dividends() const { return m_currentItem.getDividends(); }
    QVariant guidance() const { return m_currentItem.getGuidance(); }
    QVariant revisions() const { return m_currentItem.getRevisions(); }
    QVariant splits() const { return m_currentItem.getSplits(); }
    void setItemEarnings(const QVariant &value);
    void setItemDividends(const QVariant &value);
    void setItemGuidance(const QVariant &value);
    void setItemRevisions(const QVariant &value);
    void setItemSplits(const QVariant &value);
    QDate selectedDate() const { return m_selectedDate; }
    void setSelectedDate(const QDate &date);

    Q_INVOKABLE void sendCalendarRequest(QDate date);

    void onCalendarDataReceived(const CalendarItem &item);
    void calendarItemChanged();
    void resetCalendarItem();
    void loadCalendarRecords();
    void saveCalendarRecords(QDate &date, QString &serializedString);
    void saveToFile();

    CalendarItem currentItem() const { return m_currentItem; }
    const QHash<QDate, CalendarItem> &records() const { return m_records; }
    const QDomDocument &recordsDocument() const { return m_recordsDocument; }
    static QString recordsFilePath();

signals:
    void earningsChanged();
    void dividendsChanged();
    void guidanceChanged();
    void revisionsChanged();
    void splitsChanged();
    void selectedDateChanged();

private:
    CalendarItem m_currentItem;
    RequestDispatcher *m_provider = nullptr;
    QDate m_selectedDate;
    QHash<QDate, CalendarItem> m_records;
    QDomDocument m_recordsDocument;
    PerUserFileGuard m_fileGuard{QStringLiteral("Calendar notes")};
    // The date last asked for: only its reply is shown.
    QDate m_askedDate;
};
