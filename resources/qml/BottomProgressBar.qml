// The footer's trading-day bar: how far the New York session has run from
// 7:00 to 20:00, the session label for the footer, and the day change.
// The main window sets "timeZoneDiff" (local minus New York, minutes),
// "marketClosed", "timeFormat" and the session bounds (minutes after New York
// midnight, from the program's market hours).
import QtQuick 2.15

Item {
    id: root
    objectName: "bottomProgressBar"

    property int timeZoneDiff: 0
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

    function newYorkNow() {
        return new Date(Date.now() - root.timeZoneDiff * 60000)
    }

    // The trading day a New York time belongs to: it begins with the pre-market.
    function sessionDayOf(newYork) {
        var shifted = new Date(newYork.getTime() - root.preMarketStartMinute * 60000)
        return shifted.getFullYear() * 10000 + (shifted.getMonth() + 1) * 100 + shifted.getDate()
    }

    function sessionText(minute) {
        if (root.marketClosed)
            return qsTr("MARKET CLOSED")
        if (minute >= root.preMarketStartMinute && minute < root.regularStartMinute)
            return qsTr("PRE-MARKET")
        if (minute >= root.regularStartMinute && minute < root.afterHoursStartMinute)
            return qsTr("MARKET OPEN")
        if (minute >= root.afterHoursStartMinute && minute < root.afterHoursEndMinute)
            return qsTr("AFTER HOURS")
        return qsTr("MARKET CLOSED")
    }

    function tick() {
        var newYork = newYorkNow()
        var minute = newYork.getHours() * 60 + newYork.getMinutes()
        root.dayFraction = Math.max(0, Math.min(1, (minute + newYork.getSeconds() / 60 - barStartMinute)
                                                    / (barEndMinute - barStartMinute)))
        root.notifyLabelFooter(sessionText(minute) + "  " + Qt.formatTime(newYork, root.timeFormat))

        var day = sessionDayOf(newYork)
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
