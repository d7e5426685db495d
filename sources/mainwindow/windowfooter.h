#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class MarketDataProvider;
class QLabel;
class QMenu;
class QQuickWidget;
class QWidget;
class Settings;

// The status footer of the main window: the connection indicator, the
// market status, the date and session times in the user's date format with
// the date-format menu on the date label, and the footer bar view's texts.
// The widgets are the window's form; this fills them. GUI thread only.
class WindowFooter : public QObject
{
    Q_OBJECT
public:
    // The form's footer widgets this works on.
    struct Widgets
    {
        QLabel *connectedImage = nullptr;
        QLabel *connectedText = nullptr;
        QLabel *marketClose = nullptr;
        QLabel *intradayText = nullptr;
        QLabel *intradayDate = nullptr;
        QLabel *startTime = nullptr;
        QLabel *closeTime = nullptr;
        QQuickWidget *bottomBar = nullptr;
    };

    WindowFooter(MarketDataProvider *provider, const Widgets &widgets, QWidget *window);

    // The footer bar view with its session bounds; its signals reach the
    // window by name.
    void loadBottomBar(QObject *window);
    // The indicator for the data layer's state now.
    void setConnectionIndicator();
    // Which of "MARKET CLOSED" and the intraday text shows today.
    void setMarketStatus();
    // The session text now, without waiting for the bar's first tick: the
    // window takes its first size with the footer as wide as it will be.
    void showSessionText();
    // The date-format menu on the date label, and the labels set once.
    void createDateTimeMenu();
    QMenu *dateTimeMenu() const { return m_dateTimeMenu; }
    // A right press inside the date label opens the date-format menu.
    void popUpDateTimeMenu();
    bool dateLabelUnderCursor() const;

    // The texts and styles of the connection indicator for the data layer's
    // state.
    struct ConnectionIndicator {
        QString imageStyle;
        QString textStyle;
        QString text;
        QString toolTip;
    };
    static ConnectionIndicator connectionIndicator(bool allServersAvailable, bool holidayDataAvailable);

    // New York's wall clock at the program clock's instant, by New York's
    // own offset at that instant (never the one fixed at start-up, which is
    // an hour off once either zone has changed its clock since): "year",
    // "month", "day", "hours", "minutes", "seconds", and "time" (the time
    // of day to format). The footer bar reads it every second.
    Q_INVOKABLE QVariantMap marketWallClock() const;

public slots:
    // The date label, the session times and the bar's time format in the
    // stored format.
    void setDayTimeFormat();
    void updateLabelFooter(const QString &text);

signals:
    // A date format was chosen and stored.
    void dayTimeFormatChanged();

private:
    MarketDataProvider *m_provider;
    Widgets m_widgets;
    QWidget *m_window;
    Settings *m_dateTimeSettings = nullptr;
    QMenu *m_dateTimeMenu = nullptr;
    // The local date the date label shows.
    QDate m_shownDate;
    // Every text the bar can send the session label, in its current time
    // format: each session text at a morning and an afternoon time.
    QStringList possibleSessionLabels() const;

    // What the session label adds around its text (margins, frame), taken
    // before it was given a minimum width of its own.
    int m_intradayTextExtra = -1;
    // The room of the widest of those texts in the label's font, and what it
    // was measured for (the font and the texts).
    int m_widestLabel = 0;
    QString m_widestLabelFor;
};
