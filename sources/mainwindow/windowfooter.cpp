#include "windowfooter.h"

#include <marketdata.h>
#include <marketdataprovider.h>
#include <settings.h>
#include <technicalconstants.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPair>
#include <QQuickItem>
#include <QQuickWidget>
#include <QVector>

namespace {
const QString DATE_MENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200);}"
    "QMenu::item {color: black; background-color: transparent;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::item:disabled {color: rgb(100,100,100);}");
const QString DATE_SUBMENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200);}"
    "QMenu::item {height: 22px; padding: 0px 50px 0px 10px;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::indicator {width: 15px; height: 15px;}");
}

WindowFooter::WindowFooter(MarketDataProvider *provider, const Widgets &widgets, QWidget *window)
    : QObject(window)
    , m_provider(provider)
    , m_widgets(widgets)
    , m_window(window)
{
}

void WindowFooter::loadBottomBar(QObject *window)
{
    QQuickWidget *bar = m_widgets.bottomBar;
    bar->setResizeMode(QQuickWidget::SizeRootObjectToView);
    bar->setSource(QUrl(QStringLiteral("Resources/qml/BottomProgressBar.qml")));
    QQuickItem *root = bar->rootObject();
    if (!root)
        return;
    // Local minus New York time, in minutes.
    root->setProperty("timeZoneDiff", TimeZone::getOffset() / -60);
    // Before the session bounds: the bar's first tick already reads it.
    root->setProperty("marketClock", QVariant::fromValue<QObject *>(this));
    root->setProperty("preMarketStartMinute", PRE_MARKET_START_TIME.msecsSinceStartOfDay() / 60000);
    root->setProperty("regularStartMinute", TRADING_HOURS_START_TIME.msecsSinceStartOfDay() / 60000);
    root->setProperty("afterHoursStartMinute", AFTER_HOURS_START_TIME.msecsSinceStartOfDay() / 60000);
    root->setProperty("afterHoursEndMinute", AFTER_HOURS_END_TIME.msecsSinceStartOfDay() / 60000);
    connect(root, SIGNAL(notifyLabelFooter(QString)), window, SLOT(updateLabelFooter(QString)));
    connect(root, SIGNAL(dayChange()), window, SLOT(dayChange()));
}

QVariantMap WindowFooter::marketWallClock() const
{
    const QDateTime wall = MarketData::marketDateTime(TimeZone::currentMSecsSinceEpoch());
    const QDate date = wall.date();
    const QTime time = wall.time();
    return {{QStringLiteral("year"), date.year()},     {QStringLiteral("month"), date.month()},
            {QStringLiteral("day"), date.day()},       {QStringLiteral("hours"), time.hour()},
            {QStringLiteral("minutes"), time.minute()}, {QStringLiteral("seconds"), time.second()},
            {QStringLiteral("time"), time}};
}

// Colours are written rgb(): rgba() without an alpha value draws the same
// colour, but Qt logs a warning each time the sheet is applied.
WindowFooter::ConnectionIndicator WindowFooter::connectionIndicator(bool allServersAvailable, bool holidayDataAvailable)
{
    if (allServersAvailable && holidayDataAvailable) {
        return {QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/ok_icon.png); background-repeat:none; }"),
                QStringLiteral("#labelConnectedText{ color: rgb(88, 185, 87);  font: bold 12px; }"),
                QStringLiteral("CONNECTED"), QString()};
    }
    return {QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/warning_icon.png); background-repeat:none; }"),
            QStringLiteral("#labelConnectedText{ color: rgb(221, 202, 90);  font: bold 12px; }"),
            QStringLiteral("LIMITED CONNECTIVITY"),
            holidayDataAvailable
                ? QStringLiteral("Not all servers could be reached. Some of the listings might be missing. Restart to try to reconnect.")
                : QStringLiteral("Holiday calendar couldn't be pulled from server. Restart to try to reconnect.")};
}

void WindowFooter::setConnectionIndicator()
{
    const ConnectionIndicator indicator =
        connectionIndicator(m_provider->allServersAvailable(), m_provider->holidayDataAvailable());
    m_widgets.connectedImage->setStyleSheet(indicator.imageStyle);
    m_widgets.connectedText->setStyleSheet(indicator.textStyle);
    m_widgets.connectedText->setText(indicator.text);
    m_widgets.connectedText->setToolTip(indicator.toolTip);
}

void WindowFooter::setMarketStatus()
{
    const QDate newYorkToday = TimeZone::currentMarketWallTime().date();
    if (m_provider->isMarketClosed(newYorkToday)) {
        if (QQuickItem *root = m_widgets.bottomBar->rootObject())
            root->setProperty("marketClosed", true);
        m_widgets.intradayText->hide();
        m_widgets.marketClose->show();
    } else {
        m_widgets.intradayText->show();
        m_widgets.marketClose->hide();
    }
}

void WindowFooter::setDayTimeFormat()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const bool dayFirst = settings.value(DAY_TIME_FORMAT_KEY, QString()).toString() == EU_DATE_TIME_FORMAT;
    const QDate today = TimeZone::currentLocalDateTime().date();
    m_shownDate = today;
    m_widgets.intradayDate->setText(
        today.toString(dayFirst ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("MM/dd/yyyy")));
    m_widgets.startTime->setText(dayFirst ? QStringLiteral("7:00") : QStringLiteral("7AM"));
    m_widgets.closeTime->setText(dayFirst ? QStringLiteral("20:00") : QStringLiteral("8PM"));
    if (QQuickItem *root = m_widgets.bottomBar->rootObject())
        root->setProperty("timeFormat", dayFirst ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss AP"));
}

void WindowFooter::showSessionText()
{
    // The bar's timer fires first once the event loop runs, after the window
    // has been laid out; the text's width then did not reach the window's
    // minimum until a later tick, and the window widened a moment after it
    // had taken the size it was given.
    if (QQuickItem *root = m_widgets.bottomBar->rootObject())
        QMetaObject::invokeMethod(root, "tick");
}

void WindowFooter::updateLabelFooter(const QString &text)
{
    QLabel *label = m_widgets.intradayText;
    label->setText(text);
    // The label keeps the room of the widest text it can show: every session
    // text at the widest time. The footer, and a window as narrow as its
    // footer, then neither widen nor turn too narrow as the seconds or the
    // sessions turn (a window once widened stays wider).
    label->ensurePolished();
    const QFontMetrics metrics = label->fontMetrics();
    // Measured as the label measures its text.
    const int flags = int(label->alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const auto roomOf = [&metrics, flags](const QString &shown) {
        return metrics.boundingRect(0, 0, 2000, 2000, flags, shown).width();
    };
    // The clock's digits do not all take the same room (a pair of ones is
    // narrower): each text with every digit the same one.
    const auto widestOf = [&roomOf](const QString &shown) {
        int widest = roomOf(shown);
        for (char digit = '0'; digit <= '9'; ++digit) {
            QString same = shown;
            for (QChar &character : same) {
                if (character.isDigit())
                    character = QLatin1Char(digit);
            }
            widest = qMax(widest, roomOf(same));
        }
        return widest;
    };
    // Measured anew only when the font, the time format or the session
    // texts change.
    QString measuredFor = label->font().key();
    if (QQuickItem *root = m_widgets.bottomBar->rootObject()) {
        measuredFor += QLatin1Char('\n') + root->property("timeFormat").toString() + QLatin1Char('\n')
            + root->property("sessionTexts").toStringList().join(QLatin1Char('\n'));
    }
    if (measuredFor != m_widestLabelFor) {
        m_widestLabelFor = measuredFor;
        m_widestLabel = 0;
        for (const QString &possible : possibleSessionLabels())
            m_widestLabel = qMax(m_widestLabel, widestOf(possible));
    }
    // A text the bar did not list still fits.
    const int widest = qMax(m_widestLabel, widestOf(text));
    if (m_intradayTextExtra < 0)
        m_intradayTextExtra = qMax(0, label->minimumSizeHint().width() - roomOf(text));
    const int room = widest + m_intradayTextExtra;
    if (room != label->minimumWidth())
        label->setMinimumWidth(room);
    // On a closed day the fixed "MARKET CLOSED" label stands in the session
    // label's place for the whole run: it keeps the same room, so the footer,
    // and a window as narrow as it, is as wide whatever day the program
    // started on.
    QLabel *closed = m_widgets.marketClose;
    if (closed && room != closed->minimumWidth())
        closed->setMinimumWidth(room);
    // The bar ticks every second. The program turns its day at New York's
    // pre-market, hours away from local midnight, so the local date beside
    // the session time has to turn on its own.
    if (TimeZone::currentLocalDateTime().date() != m_shownDate)
        setDayTimeFormat();
}

QStringList WindowFooter::possibleSessionLabels() const
{
    QStringList texts;
    QQuickItem *root = m_widgets.bottomBar->rootObject();
    if (!root)
        return texts;
    const QStringList sessions = root->property("sessionTexts").toStringList();
    // A morning and an afternoon: a 12-hour clock says AM or PM.
    const QTime times[] = {QTime(1, 0), QTime(13, 0)};
    for (const QString &session : sessions) {
        for (const QTime &time : times) {
            QVariant text;
            if (QMetaObject::invokeMethod(root, "labelText", Q_RETURN_ARG(QVariant, text), Q_ARG(QVariant, session),
                                          Q_ARG(QVariant, time)))
                texts.append(text.toString());
        }
    }
    return texts;
}

void WindowFooter::createDateTimeMenu()
{
    m_dateTimeSettings = new Settings(Utilities::getMainSettingsFilePath(), this);
    m_dateTimeMenu = new QMenu(m_widgets.intradayDate);
    m_dateTimeMenu->setObjectName(QStringLiteral("dateTimeMenu"));
    m_dateTimeMenu->setStyleSheet(DATE_MENU_STYLE_SHEET);
    auto *group = new QActionGroup(m_dateTimeMenu);
    const QVector<QPair<QString, QString>> formats = {
        {QStringLiteral("   Month/Day/Year 12H Time"), US_DATE_TIME_FORMAT},
        {QStringLiteral("   Day/Month/Year 24H Time"), EU_DATE_TIME_FORMAT},
    };
    QVector<QAction *> actions;
    for (const auto &format : formats) {
        auto *action = new QAction(format.first, m_dateTimeMenu);
        action->setCheckable(true);
        group->addAction(action);
        const QString value = format.second;
        connect(action, &QAction::triggered, this, [this, value] {
            m_dateTimeSettings->setValue(DAY_TIME_FORMAT_KEY, value);
            emit dayTimeFormatChanged();
        });
        actions.append(action);
    }
    const bool dayFirst = m_dateTimeSettings->value(DAY_TIME_FORMAT_KEY, QString()).toString() == EU_DATE_TIME_FORMAT;
    actions.at(dayFirst ? 1 : 0)->setChecked(true);
    setDayTimeFormat();

    auto *formatMenu = new QMenu(QStringLiteral("Date Time format"), m_window);
    formatMenu->setStyleSheet(DATE_SUBMENU_STYLE_SHEET);
    formatMenu->addActions({actions.at(0), actions.at(1)});
    m_dateTimeMenu->addMenu(formatMenu);
}

bool WindowFooter::dateLabelUnderCursor() const
{
    QLabel *label = m_widgets.intradayDate;
    return label->rect().contains(label->mapFromGlobal(QCursor::pos()));
}

void WindowFooter::popUpDateTimeMenu()
{
    QLabel *label = m_widgets.intradayDate;
    const QPoint at(label->x() - label->width(), label->y());
    m_dateTimeMenu->popup(label->mapToGlobal(at));
}
