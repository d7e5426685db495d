#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "livedatamodel.h"

// The halts and short-sale-restriction monitor: a live table of every
// listing that is halted or under a short-sale restriction (SSR) today, with
// two columns of its own, "Time" (role 501, when the halt or the restriction
// began, New York time) and "Event" (role 502, "Halt" or "SSR"). It follows
// the store's change signal itself: a listing that enters either state is
// added (and announced with alert()), one that leaves both is removed (and
// announced). The main window makes the one instance; the left panel's
// halts view and its undocked window show it as "hsModel".
//
// The view's settings (height, columns and their widths, sort, alerts
// switch, undocked flag) are kept per user in the main settings file; every
// save writes them all.
//
// GUI thread only: the change handler, the rebuild, the sort and the
// settings take no lock (no worker reads this table).
class HaltSSRModel : public LiveDataModel
{
    Q_OBJECT
    Q_PROPERTY(bool showAlerts READ showAlerts WRITE setShowAlerts NOTIFY showAlertsChanged)
    Q_PROPERTY(bool detached READ detached WRITE setDetached NOTIFY detachedChanged)
    // Today's date in New York as the time column writes dates: a view that
    // shortens the column keeps the date of every other day. Announced when
    // New York's day turns and when the date format changes.
    Q_PROPERTY(QString todayDateText READ todayDateText NOTIFY todayDateTextChanged)
public:
    static constexpr int TIME_ROLE = 501;
    static constexpr int EVENT_ROLE = 502;

    HaltSSRModel(ListingDatastore *datastore, QObject *parent);

    QVariant data(const QModelIndex &index, int role) const override;
    // By the sort key: "501" by time, "502" by event text, any other key as
    // every table sorts. Announced as a layout change.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;
    // Every listing of the shown day that is halted or restricted today.
    void resetModel() override;
    bool predefined() const override;

    // The "daytimeFormat" setting changed: the times are read again.
    void dayTimeFormatChanged();

    // When the listing's halt (else its restriction) began, as New York wall
    // time; the epoch shifted likewise for neither.
    QDateTime getItemTime(const ListingId &listingId) const;
    // "Halt", "SSR" or "-".
    QString getItemEvent(const ListingId &listingId) const;

    bool showAlerts() const { return m_showAlerts; }
    // Both setters emit and save on every write, changed or not.
    void setShowAlerts(bool showAlerts);
    bool detached() const { return m_detached; }
    void setDetached(bool detached);

    Q_INVOKABLE int getSavedHeight() const { return m_savedHeight; }
    Q_INVOKABLE void saveHeight(int height);
    Q_INVOKABLE QStringList getAddedColumnRoles() const;
    Q_INVOKABLE QStringList getAddedColumnNames() const;
    Q_INVOKABLE QStringList getDefaultColumns() const;
    Q_INVOKABLE QStringList getColumnRoles() const { return m_columnRoles; }
    Q_INVOKABLE void setColumnRoles(const QStringList &colRoles) { m_columnRoles = colRoles; }
    // The widths the user gave the columns, parallel to the column roles
    // (0: the view's width); stored by the next save, like the roles.
    Q_INVOKABLE QVariantList getColumnWidths() const;
    Q_INVOKABLE void setColumnWidths(const QVariantList &widths);
    Q_INVOKABLE int getSortColumn() const { return m_sortColumn; }
    // Stores the index; a column the table knows also becomes the sort key
    // (no signal, no sort, no save).
    Q_INVOKABLE void setSortColumn(int index);
    Q_INVOKABLE int getSortOrder() const { return m_sortOrder; }
    Q_INVOKABLE void setSortOrder(int order) { m_sortOrder = order; }
    // Writes every setting.
    Q_INVOKABLE void save();
    QString todayDateText() const;

    // The column text as stored: display names, own roles as numbers, "|"
    // between entries; roles the table does not know leave their entry out.
    QString columnsText() const;
    // The widths of the columns that text keeps, in its order, "|" between
    // them; empty while no column has a width of its own.
    QString columnWidthsText() const;
    // The column roles of a stored column text.
    static QStringList columnRolesOf(const QString &text);

public slots:
    // The store's change signal: only a change of the halt or SSR flag can
    // add or remove a row; the flags are read from the store.
    void datastoreValuesChanged(const ListingId &listingId, const QList<int> &fieldIds, const QList<QVariant> &values);

signals:
    void showAlertsChanged();
    void alert(const ListingId &listingId, const QString &message);
    void detachedChanged();
    void todayDateTextChanged();

private:
    void load();
    void checkDayTimeFormat();
    // Announces today's date text when it is another than last announced,
    // and waits for New York's next midnight on the program's clock.
    void followToday();
    QString settingsKey(const char *suffix) const;
    bool isHalted(const ListingId &listingId) const;
    bool isRestricted(const ListingId &listingId) const;
    QString symbolOf(const ListingId &listingId) const;
    QString timeText(const ListingId &listingId) const;
    // When the halt (else the restriction) began, in ms since the epoch; 0 for neither.
    qint64 itemMSecs(const ListingId &listingId) const;

    // Exactly the listings that are rows, by id.
    QHash<int, QSharedPointer<LiveDataItem>> m_shownListings;
    bool m_showAlerts = true;
    bool m_detached = false;
    QString m_timeFormat;
    QString m_dateFormat;
    QList<int> m_addedRoles;
    QHash<int, QByteArray> m_addedRoleNames;
    QStringList m_columnRoles;
    QList<int> m_columnWidths;
    int m_sortColumn = -1;
    int m_sortOrder = -1;
    // The date text last announced, and the wait for the day's end.
    QString m_announcedToday;
    QTimer m_dayTimer;
};
