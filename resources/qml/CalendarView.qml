// The market calendar ("calendar", also the left panel's calendar section):
// a heading with the date shown, a strip of the weekdays around it (previous
// and next week at its ends), and the selected day's counts of earnings,
// dividends, guidance, revisions and splits. It reads the window's
// "calendarController" (LeftPanelCalendarController), "calendarListModel"
// (CalendarListModel) and "calendarWidget" (CalendarWidget).
//
// A count that is not known (not yet answered, or its request failed) shows
// as a dash.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Style 1.0

Rectangle {
    id: root

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int largeFont: Math.round(Number(MyStyle.props.string("fontSizeLarge")) * fontFactor)
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property color textColor: MyStyle.props.color("textPrimary")
    readonly property color mutedText: MyStyle.props.color("textSecondary")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property string dash: "–"

    // The selected day as plain numbers: dates cross into C++ as local noon,
    // so no time zone can move them to another day.
    property int year: 0
    property int month: 0 // 1..12
    property int day: 0

    implicitWidth: 500
    implicitHeight: 400
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    function noonOf(y, m, d) {
        return new Date(y, m - 1, d, 12, 0, 0)
    }

    function today() {
        var now = new Date()
        return noonOf(now.getFullYear(), now.getMonth() + 1, now.getDate())
    }

    // A weekend date moves as the strip moves it: Saturday back to Friday,
    // Sunday on to Monday.
    function weekday(date) {
        var moved = new Date(date.getTime())
        if (moved.getDay() === 6)
            moved.setDate(moved.getDate() - 1)
        else if (moved.getDay() === 0)
            moved.setDate(moved.getDate() + 1)
        return moved
    }

    function selected() {
        return noonOf(root.year, root.month, root.day)
    }

    function pad(number) {
        return (number < 10 ? "0" : "") + number
    }

    function countText(value) {
        if (value === undefined || value === null || value === "" || isNaN(Number(value)) || Number(value) < 0)
            return root.dash
        return String(Number(value))
    }

    // The date of a strip row: the weekdays on either side of the selected
    // row, in order.
    function rowDate(row) {
        var selectedRow = -1
        for (var i = 0; i < dayRepeater.count; ++i) {
            if (calendarListModel.isSelected(i))
                selectedRow = i
        }
        var date = selected()
        var steps = row - selectedRow
        while (steps !== 0) {
            date.setDate(date.getDate() + (steps > 0 ? 1 : -1))
            if (date.getDay() !== 0 && date.getDay() !== 6)
                steps += steps > 0 ? -1 : 1
        }
        return date
    }

    // Shows a date: the heading, the counts, and the strip unless it is
    // already built around it.
    function show(date, rebuildStrip) {
        var moved = weekday(date)
        root.year = moved.getFullYear()
        root.month = moved.getMonth() + 1
        root.day = moved.getDate()
        var now = today()
        var isToday = moved.getFullYear() === now.getFullYear() && moved.getMonth() === now.getMonth()
                      && moved.getDate() === now.getDate()
        calendarWidget.eventString = isToday ? qsTr("Today's Economic Events") : qsTr("Economic Events")
        calendarWidget.eventDate = pad(root.month) + "/" + pad(root.day) + "/" + root.year
        calendarWidget.selectedDate = moved
        if (rebuildStrip)
            calendarListModel.selectedDate(moved)
        calendarController.sendCalendarRequest(moved)
    }

    function nextWeek() {
        // The new strip starts on the old one's last Friday, selected.
        var friday = rowDate(dayRepeater.count - 1)
        calendarListModel.nextWeek()
        show(friday, false)
    }

    function previousWeek() {
        // The Thursday before the old strip's first Friday.
        var thursday = rowDate(0)
        thursday.setDate(thursday.getDate() - 1)
        calendarListModel.prevWeek()
        show(thursday, false)
    }

    Component.onCompleted: {
        // The heading's date (MM/dd/yyyy) is the day the calendar opens on.
        var parts = String(calendarWidget.eventDate).split("/")
        var start = parts.length === 3 ? noonOf(Number(parts[2]), Number(parts[0]), Number(parts[1])) : today()
        show(isNaN(start.getTime()) ? today() : start, true)
    }

    Column {
        anchors.fill: parent
        spacing: 0

        // The heading.
        Rectangle {
            objectName: "heading"
            width: parent ? parent.width : 0
            height: headingColumn.implicitHeight + 12
            color: root.headerBackground

            Column {
                id: headingColumn
                x: 10
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                spacing: 2

                Text {
                    objectName: "eventString"
                    text: calendarWidget.eventString
                    color: root.textColor
                    font.family: root.fontFamily
                    font.pixelSize: root.normalFont
                    font.bold: true
                }
                Text {
                    objectName: "eventDate"
                    text: calendarWidget.eventDate
                    color: root.mutedText
                    font.family: root.fontFamily
                    font.pixelSize: root.smallFont
                }
            }
        }

        // The week strip between its arrows.
        Item {
            objectName: "weekStrip"
            width: parent ? parent.width : 0
            height: Math.round(64 * root.fontFactor)

            Text {
                id: previous
                objectName: "prevWeek"
                width: 24
                height: parent ? parent.height : 0
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "‹"
                color: root.textColor
                font.pixelSize: root.largeFont * 1.5
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.previousWeek()
                }
            }

            Row {
                id: days
                x: previous.width
                width: parent ? parent.width - previous.width - next.width : 0
                height: parent ? parent.height : 0

                Repeater {
                    id: dayRepeater
                    model: calendarListModel
                    delegate: Rectangle {
                        id: dayCell
                        objectName: "dayCell"
                        width: days.width / Math.max(1, dayRepeater.count)
                        height: days.height
                        color: model.selected ? MyStyle.props.color("calendarTodayBackground")
                                              : (cellArea.containsMouse ? MyStyle.props.color("hoverBackground") : "transparent")
                        border.color: model.selected ? MyStyle.props.color("focusFrame") : "transparent"
                        readonly property bool isSelected: model.selected

                        Column {
                            anchors.centerIn: parent
                            spacing: 1

                            Text {
                                objectName: "dayName"
                                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                                text: String(model.day).substring(0, 3)
                                color: root.mutedText
                                font.family: root.fontFamily
                                font.pixelSize: root.tinyFont
                            }
                            Text {
                                objectName: "dayDate"
                                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                                text: model.date
                                color: root.textColor
                                font.family: root.fontFamily
                                font.pixelSize: root.largeFont
                                font.bold: model.selected
                            }
                            Text {
                                objectName: "dayEarnings"
                                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                                text: qsTr("%1 earn.").arg(root.countText(model.earnings))
                                color: MyStyle.props.color("calendarEarningsMarker")
                                font.family: root.fontFamily
                                font.pixelSize: root.tinyFont
                            }
                        }
                        MouseArea {
                            id: cellArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.show(root.rowDate(index), true)
                        }
                    }
                }
            }

            Text {
                id: next
                objectName: "nextWeek"
                anchors.right: parent ? parent.right : undefined
                width: 24
                height: parent ? parent.height : 0
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "›"
                color: root.textColor
                font.pixelSize: root.largeFont * 1.5
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.nextWeek()
                }
            }

            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }
        }

        // The selected day's counts.
        Column {
            objectName: "counts"
            width: parent ? parent.width : 0
            topPadding: 6

            Repeater {
                model: [
                    {"name": "earnings", "label": qsTr("Earnings")},
                    {"name": "dividends", "label": qsTr("Dividends")},
                    {"name": "guidance", "label": qsTr("Guidance")},
                    {"name": "revisions", "label": qsTr("Revisions")},
                    {"name": "splits", "label": qsTr("Splits")}
                ]
                delegate: Rectangle {
                    objectName: "count_" + modelData.name
                    width: parent ? parent.width : 0
                    height: Math.round(24 * root.fontFactor)
                    color: index % 2 ? MyStyle.props.color("tableAltRowBackground") : "transparent"
                    readonly property string value: root.countText(calendarController[modelData.name])

                    Text {
                        objectName: "countLabel"
                        x: 12
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: modelData.label
                        color: root.textColor
                        font.family: root.fontFamily
                        font.pixelSize: root.smallFont
                    }
                    Text {
                        objectName: "countValue"
                        anchors.right: parent ? parent.right : undefined
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: parent ? parent.value : ""
                        color: root.textColor
                        font.family: root.fontFamily
                        font.pixelSize: root.smallFont
                        font.bold: true
                    }
                }
            }
        }
    }
}
