// The footer's trading-day bar: how far the New York session has run from
// 7:00 to 20:00, the session label for the footer, and the day change.
// The main window sets "timeZoneDiff" (local minus New York, minutes),
// "marketClock", "marketClosed", "timeFormat" and the session bounds
// (minutes after New York midnight, from the program's market hours).
import QtQuick 2.15
import Style 1.0

// The view fills its whole strip of the footer: painted like the footer
// around it, or it would show its own white.
Rectangle {
    id: root
    objectName: "bottomProgressBar"
    color: MyStyle.props.color("windowBackground")

    property int timeZoneDiff: 0
    // The window's market clock (marketWallClock()), set before the bounds.
    property QtObject marketClock: null
    property bool marketClosed: false
    property string timeFormat: "hh:mm:ss AP"
    property int preMarketStartMinute: 0
    property int regularStartMinute: 0
    property int afterHoursStartMinute: 0
    property int afterHoursEndMinute: 0

    // Emitted with the session text the footer shows beside the date.
    signal notifyLabelFooter(string text)
    // Emitted once when New York time passes 04:00 of a new day: the
    // previous-day data belongs to the day before from then on.
    signal dayChange()

    readonly property int barStartMinute: 7 * 60
    readonly property int barEndMinute: afterHoursEndMinute
    property real dayFraction: 0
    property var sessionDay: null
    property bool dayChangeSent: false

    implicitWidth: 400
    implicitHeight: 30

    // New York's wall clock now: year, month, day, hours, minutes, seconds,
    // and the time of day to format.
    // The window's clock gives each instant New York's own offset; without
    // it the bar falls back on the offset the window handed over.
    function newYorkNow() {
        if (root.marketClock)
            return root.marketClock.marketWallClock()
        var shifted = new Date(Date.now() - root.timeZoneDiff * 60000)
        return { year: shifted.getFullYear(), month: shifted.getMonth() + 1, day: shifted.getDate(),
                 hours: shifted.getHours(), minutes: shifted.getMinutes(), seconds: shifted.getSeconds(),
                 time: shifted }
    }

    // The trading day a New York time belongs to: it begins with the
    // pre-market. Read from the wall clock's fields, with the calendar
    // arithmetic in UTC, so that no local clock change moves the turn.
    function sessionDayOfWall(wall) {
        var minute = wall.hours * 60 + wall.minutes
        var date = new Date(Date.UTC(wall.year, wall.month - 1,
                                     wall.day - (minute < root.preMarketStartMinute ? 1 : 0)))
        return date.getUTCFullYear() * 10000 + (date.getUTCMonth() + 1) * 100 + date.getUTCDate()
    }

    // The same for a date whose fields read New York time.
    function sessionDayOf(newYork) {
        return sessionDayOfWall({ year: newYork.getFullYear(), month: newYork.getMonth() + 1,
                                  day: newYork.getDate(), hours: newYork.getHours(),
                                  minutes: newYork.getMinutes() })
    }

    readonly property string closedText: qsTr("MARKET CLOSED")
    readonly property string preMarketText: qsTr("PRE-MARKET")
    readonly property string regularText: qsTr("MARKET OPEN")
    readonly property string afterHoursText: qsTr("AFTER HOURS")
    // Every session text the footer can be sent: the window keeps room for
    // the widest of them, so that its least width does not change as the
    // sessions turn.
    readonly property var sessionTexts: [preMarketText, regularText, afterHoursText, closedText]

    function sessionText(minute) {
        if (root.marketClosed)
            return root.closedText
        if (minute >= root.preMarketStartMinute && minute < root.regularStartMinute)
            return root.preMarketText
        if (minute >= root.regularStartMinute && minute < root.afterHoursStartMinute)
            return root.regularText
        if (minute >= root.afterHoursStartMinute && minute < root.afterHoursEndMinute)
            return root.afterHoursText
        return root.closedText
    }

    // The footer's text for a session at a New York time of day, in the
    // current time format.
    function labelText(session, time) {
        return session + "  " + Qt.formatTime(time, root.timeFormat)
    }

    function tick() {
        var wall = newYorkNow()
        var minute = wall.hours * 60 + wall.minutes
        root.dayFraction = Math.max(0, Math.min(1, (minute + wall.seconds / 60 - barStartMinute)
                                                    / (barEndMinute - barStartMinute)))
        root.notifyLabelFooter(labelText(sessionText(minute), wall.time))

        var day = sessionDayOfWall(wall)
        if (root.sessionDay === null)
            root.sessionDay = day
        else if (day !== root.sessionDay && !root.dayChangeSent) {
            root.dayChangeSent = true
            root.dayChange()
        }
    }

    // Runs once the window has handed over the session bounds (the last
    // property it sets), so the first tick already reads the right day.
    Timer {
        interval: 1000
        running: root.afterHoursEndMinute > 0
        repeat: true
        triggeredOnStart: true
        onTriggered: root.tick()
    }

    Rectangle {
        objectName: "track"
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: parent ? parent.width : 0
        height: 6
        radius: 3
        color: "#e4e7eb"

        Rectangle {
            objectName: "elapsed"
            height: parent ? parent.height : 0
            radius: 3
            width: parent ? parent.width * root.dayFraction : 0
            color: root.marketClosed ? "#a0a0a0" : "#58b957"
        }

        // Regular-session boundaries, 9:30 and 16:00.
        Repeater {
            model: [9 * 60 + 30, 16 * 60]
            Rectangle {
                x: parent ? parent.width * (modelData - root.barStartMinute) / (root.barEndMinute - root.barStartMinute) - 1 : 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 2
                height: 12
                color: "#8799ad"
            }
        }
    }
}
