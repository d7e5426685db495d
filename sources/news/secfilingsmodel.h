#pragma once

#include "secfilingsitem.h"

#include <listingid.h>
#include <marketdatarequest.h>
#include <secfilingsdata.h>

#include <QAbstractListModel>
#include <QList>

class MainWindowBase;
class RequestDispatcher;

// The SEC filings of a tab's listing ("secFilingsModel"), fetched backwards in
// time one date window per request: the newest 5 days first; a window
// without filings is widened threefold until it passes 364 days. The view
// asks for the next, older window with sendRequest() while checkForMore is
// true.
//
// A reply that comes after the listing changed is dropped; a request that
// ends without a reply makes checkForMore true again and emits
// requestFailed().
//
// While no view shows the filings (inSight false) a listing switch clears
// the rows and sends nothing: the listing's first request, or a wider
// window after an empty one, goes out when the filings come into sight.
// GUI thread only.
class SecFilingsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool checkForMore READ checkForMore WRITE setCheckForMore NOTIFY checkForMoreChanged)
    // A request of the current listing is out.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    // A view shows the filings; true unless a view says otherwise.
    Q_PROPERTY(bool inSight READ isInSight WRITE setInSight NOTIFY inSightChanged)
public:
    enum Roles {
        DateRole = 257,
        TypeRole,
        DateTypeRole,
        GroupRole,
        DescriptionRole,
        HtmlRole,
        DocRole,
        PdfRole,
    };

    static constexpr int FIRST_WINDOW_DAYS = 5;
    static constexpr int LONGEST_WINDOW_DAYS = 364;

    SecFilingsModel(RequestDispatcher *provider, MainWindowBase *window, QObject *parent = nullptr);
    ~SecFilingsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void sendRequest();
    Q_INVOKABLE void setItemCursor(QString shape);

    bool checkForMore() const { return m_checkForMore; }
    void setCheckForMore(bool checkForMore);
    bool isLoading() const { return m_pending != nullptr; }
    bool isInSight() const { return m_inSight; }
    void setInSight(bool inSight);

    void setListingId(const ListingId &listingId);
    ListingId listingId() const { return m_listing; }
    void onFilingsDataReceived(const SecFilingsData &data, MarketDataRequest::ErrorCode code);
    void checkDayTimeFormat();
    void dayTimeFormatChanged();
    void addSecFilings(const SecFilingsItem &item);
    void clearData();

    int windowDays() const { return m_windowDays; }

signals:
    void checkForMoreChanged();
    void requestFailed();
    void loadingChanged();
    void inSightChanged();

private:
    void setPending(QObject *request);
    // Sends the next request now, or once the filings come into sight.
    void requestWhenInSight();

    QList<SecFilingsItem> m_rows;
    RequestDispatcher *m_provider = nullptr;
    ListingId m_listing;
    QString m_symbol;
    QString m_dateFormat;
    bool m_checkForMore = true;
    int m_windowDays = FIRST_WINDOW_DAYS;
    MainWindowBase *m_window = nullptr;
    quint64 m_generation = 0;
    // The request of this listing that is out, to know it when it goes.
    QObject *m_pending = nullptr;
    bool m_inSight = true;
    // The listing's next request waits for the filings to come into sight.
    bool m_requestWaiting = false;
};
