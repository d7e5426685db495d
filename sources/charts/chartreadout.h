#pragma once

#include <listingid.h>

#include <QDateTime>
#include <QString>
#include <QVariant>

struct ChartBarSeries;
class RequestDispatcher;
class Timeline;

// The texts a chart view shows to QML about its listing: the bar under the
// mouse (time, open, close, high, low, volume), or the previous trading day
// while no bar is hovered, and the live bid, ask and halted state. GUI
// thread only.
class ChartReadout
{
public:
    // Which of the live values a change touched.
    enum Change { NoChange, AskChanged, BidChanged };

    // The previous day's values of a listing, from the listing store (open
    // and close of today's record, the rest of the previous day's); false,
    // with nothing changed, without a store.
    static bool prevDay(const RequestDispatcher *provider, const ListingId &id, float &open, float &close,
                        float &high, float &low, float &volume, float &bid, float &ask);

    // The bar at model x, when 0 <= x < bars; none otherwise.
    void hover(float x, size_t bars, int offset, const ChartBarSeries &shown, const Timeline &timeline);
    bool hovering() const;
    // No bar under the mouse: the previous day shows until it moves again.
    void clearHover() { m_hoverTime = QDateTime(); }

    // Reads bid, ask and the halted state of the listing from the store.
    void loadQuote(const RequestDispatcher *provider, const ListingId &id);
    // Applies one live value of the listing; other fields change nothing.
    Change applyValue(int field, const QVariant &value);
    bool halted() const;

    QString timeText(int resolutionId, const RequestDispatcher *provider) const;
    QString openText(const RequestDispatcher *provider, const ListingId &id) const;
    QString closeText(const RequestDispatcher *provider, const ListingId &id) const;
    QString highText(const RequestDispatcher *provider, const ListingId &id) const;
    QString lowText(const RequestDispatcher *provider, const ListingId &id) const;
    QString volumeText(const RequestDispatcher *provider, const ListingId &id) const;
    QString askText() const;
    QString bidText() const;

private:
    enum PrevValue { PrevOpen, PrevClose, PrevHigh, PrevLow, PrevVolume };
    QString prevText(PrevValue which, float hoverValue, const RequestDispatcher *provider,
                     const ListingId &id) const;

    QDateTime m_hoverTime;
    float m_hoverOpen = 0;
    float m_hoverClose = 0;
    float m_hoverHigh = 0;
    float m_hoverLow = 0;
    float m_hoverVolume = 0;
    float m_bid = 0;
    float m_ask = 0;
    bool m_bidValid = false;
    bool m_askValid = false;
    bool m_halted = false;
};
