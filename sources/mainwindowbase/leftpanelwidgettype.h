#pragma once

#include <QMetaType>
#include <QObject>

// The kinds of view the left panel holds. The numbers are stored in the
// application-state document and shared by the watchlist, alert, news-scan and
// halts code, so they never change.
class LeftPanelWidgetType : public QObject
{
    Q_OBJECT
public:
    enum Type {
        WatchlistWidget = 0,
        AlertWidget = 1,
        CalendarWidget = 2,
        SocialFeedWidget = 3,
        NewsScanWidget = 4,
        HaltSSRWidget = 5,
        InvalidType = 6
    };
    Q_ENUM(Type)

    using QObject::QObject;
};

Q_DECLARE_METATYPE(LeftPanelWidgetType::Type)
