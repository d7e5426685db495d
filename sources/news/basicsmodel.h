#pragma once

#include <listingid.h>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

class ListingDatastore;

// The basic figures of a tab's listing for its basics view ("basicsModel"):
// the day's high, low, open and volume, the 52-week high, average volume,
// market value, shares, P/E, EPS, float and previous close, whether it is
// halted, and the latest market event with its time.
//
// The twelve figures read as formatted text and are written raw: a write
// stores the value and announces it. Eight of them follow the listing
// store's change batches; the others change only with refreshValues. GUI
// thread only.
class BasicsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString event READ getLatestEvent WRITE setEvent NOTIFY eventChanged)
    Q_PROPERTY(QString eventTime READ getEventTime WRITE setEventTime NOTIFY eventTimeChanged)
    Q_PROPERTY(QVariant high READ getHigh WRITE setHigh NOTIFY highChanged)
    Q_PROPERTY(QVariant low READ getLow WRITE setLow NOTIFY lowChanged)
    Q_PROPERTY(QVariant open READ getOpen WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QVariant volume READ getVolume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QVariant week52H READ get52H WRITE set52H NOTIFY week52Changed)
    Q_PROPERTY(QVariant avgVolume READ getAvgVolume WRITE setAvgVolume NOTIFY avgVolumeChanged)
    Q_PROPERTY(QVariant mktCap READ getMktCap WRITE setMktCap NOTIFY mktCapChanged)
    Q_PROPERTY(QVariant shares READ getShares WRITE setShares NOTIFY sharesChanged)
    Q_PROPERTY(QVariant pe READ getPe WRITE setPe NOTIFY peChanged)
    Q_PROPERTY(QVariant eps READ getEps WRITE setEps NOTIFY epsChanged)
    Q_PROPERTY(QVariant float READ getFloat WRITE setFloat NOTIFY floatChanged)
    Q_PROPERTY(QVariant close READ getClose WRITE setClose NOTIFY closeChanged)
    Q_PROPERTY(bool halted READ halted WRITE setHalted NOTIFY haltedChanged)
public:
    BasicsModel(ListingDatastore *store, ListingId id);
    ~BasicsModel() override;

    void setListingId(ListingId id);
    ListingId listingId() const { return m_listing; }
    void refreshValues();
    void datastoreValuesChanged(const ListingId &id, const QList<int> &fields, const QList<QVariant> &values);
    // A new latest event: its text, and its local time shown in New York time.
    void eventReceived(const QDateTime &time, const QString &text);

    QString getLatestEvent() const { return m_event; }
    void setEvent(const QString &event);
    QString getEventTime() const { return m_eventTime; }
    void setEventTime(const QString &eventTime);

    QVariant getHigh() const;
    void setHigh(const QVariant &value);
    QVariant getLow() const;
    void setLow(const QVariant &value);
    QVariant getOpen() const;
    void setOpen(const QVariant &value);
    QVariant getVolume() const;
    void setVolume(const QVariant &value);
    QVariant get52H() const;
    void set52H(const QVariant &value);
    QVariant getAvgVolume() const;
    void setAvgVolume(const QVariant &value);
    QVariant getMktCap() const;
    void setMktCap(const QVariant &value);
    QVariant getShares() const;
    void setShares(const QVariant &value);
    QVariant getPe() const;
    void setPe(const QVariant &value);
    QVariant getEps() const;
    void setEps(const QVariant &value);
    QVariant getFloat() const;
    void setFloat(const QVariant &value);
    QVariant getClose() const;
    void setClose(const QVariant &value);
    bool halted() const { return m_halted; }
    void setHalted(bool halted);

    // The two formats of the figures: prices with two to four decimals,
    // quantities shortened above a thousand.
    static QString priceText(const QVariant &value);
    static QString quantityText(const QVariant &value);

signals:
    void eventChanged();
    void eventTimeChanged();
    void highChanged();
    void lowChanged();
    void openChanged();
    void volumeChanged();
    void week52Changed();
    void avgVolumeChanged();
    void mktCapChanged();
    void sharesChanged();
    void peChanged();
    void epsChanged();
    void floatChanged();
    void closeChanged();
    void haltedChanged();

private:
    QVariant read(int field) const;
    bool readHalted() const;
    // Stores the value and notifies, unless it is the value held.
    void assign(QVariant &member, const QVariant &value, void (BasicsModel::*changed)());

    ListingDatastore *m_store = nullptr;
    ListingId m_listing;
    QVariant m_high;
    QVariant m_low;
    QVariant m_open;
    QVariant m_volume;
    QVariant m_week52High;
    QVariant m_avgVolume;
    QVariant m_mktCap;
    QVariant m_shares;
    QVariant m_pe;
    QVariant m_eps;
    QVariant m_float;
    QVariant m_close;
    QString m_event;
    QString m_eventTime;
    bool m_halted = false;
    // Listing field -> the setter of the figure that follows it, in
    // ascending field order.
    std::map<int, std::function<void(const QVariant &)>> m_liveSetters;
};
