// HaltSSRWidget: the halts and short-sale-restriction monitor, every listing
// that is halted or under a short-sale restriction today, over "hsModel"
// (HaltSSRModel). The left panel shows it as its halts section, and the
// undocked halts window loads the same file.
//
// A LiveTable with the model's own "Time" and "Event" columns beside the
// listing fields (Time, Event, Symbol, Last, Volume by default). Halted rows
// are marked in the halted colour, restricted ones in the restriction
// colour. The table sorts through the model (its Time and Event columns are
// its own), so a new halt takes its place at once. The columns and the
// widths the user dragged them to, the sort, the alerts switch, the height
// and the undocked flag are the model's per-user settings, restored here and
// stored on every change.
//
// In the left panel the bar's button moves the monitor into a window of its
// own (the panel's "controller" takes the section out and opens the
// window); in that window, whose context names its "title", the button
// docks it back into the panel.
//
// Embedding view sets:
//   showTitle        whether the bar shows the title (a panel section has
//                    its own)
//   resizable        whether the view shows the grip at its bottom, which
//                    changes the height it asks for and stores it (off in an
//                    undocked window and in a panel section, which size the
//                    view themselves: the section has its own grip)
//   panelTitle       the title of the panel section that shows the monitor
// Signals:
//   detachRequested(bool detached)   the undock or dock button was used;
//                    the model's "detached" flag is already stored
import QtQuick 2.15
import QtQuick.Controls 2.15
import Style 1.0

Rectangle {
    id: root
    objectName: "haltSSRWidget"

    // An undocked window's context names the window's title.
    readonly property bool undocked: typeof title !== "undefined"
    readonly property var panelController: typeof controller !== "undefined" ? controller : null
    property string panelTitle: "Halts/SSR"
    readonly property int kindHaltSSR: 5
    property bool showTitle: true
    property bool resizable: !undocked
    readonly property int defaultHeight: 260
    readonly property int minimumHeight: 120
    // The height the view asks of its container: the saved one, else the
    // default; the grip changes it.
    property int panelHeight: hsModel.getSavedHeight() > 0 ? hsModel.getSavedHeight() : defaultHeight
    readonly property int haltedCount: counts.halted
    readonly property int restrictedCount: counts.restricted
    readonly property alias liveTable: table

    signal detachRequested(bool detached)

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int fontPixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11
    readonly property color haltedColor: MyStyle.props.color("haltedColor")
    readonly property color restrictedColor: MyStyle.props.color("shortSaleRestrictedColor")

    implicitWidth: 480
    implicitHeight: panelHeight
    color: MyStyle.props.color("panelBackground")
    clip: true

    // --- The model's settings as the table takes them --------------------------
    function ownColumnList() {
        var keys = hsModel.getAddedColumnRoles()
        var names = hsModel.getAddedColumnNames()
        var list = []
        for (var i = 0; i < keys.length; ++i)
            list.push({ key: String(keys[i]), name: String(names[i]) })
        return list
    }

    // A role the table can show: a listing field or one of the model's own.
    function knownColumn(key) {
        var role = parseInt(key)
        if (isNaN(role) || String(role) !== String(key))
            return false
        if (role >= 256 && role <= 425)
            return true
        var own = hsModel.getAddedColumnRoles()
        for (var i = 0; i < own.length; ++i) {
            if (String(own[i]) === String(key))
                return true
        }
        return false
    }

    // The stored columns (the defaults when none are stored), without the
    // ones the table cannot show.
    function storedColumns() {
        var stored = hsModel.getColumnRoles()
        if (stored.length === 0)
            stored = hsModel.getDefaultColumns()
        var shown = []
        for (var i = 0; i < stored.length; ++i) {
            if (knownColumn(stored[i]))
                shown.push(String(stored[i]))
        }
        return shown.length > 0 ? shown : hsModel.getDefaultColumns()
    }

    // The stored widths of the stored columns the table shows (0: none), or
    // none at all while the defaults are shown.
    function storedWidths() {
        var stored = hsModel.getColumnRoles()
        var widths = hsModel.getColumnWidths()
        var kept = []
        for (var i = 0; i < stored.length; ++i) {
            if (knownColumn(stored[i]))
                kept.push(i < widths.length ? Number(widths[i]) : 0)
        }
        return kept
    }

    // The stored sort column is an index into the stored column roles.
    function storedSortRole() {
        var stored = hsModel.getColumnRoles()
        if (stored.length === 0)
            stored = hsModel.getDefaultColumns()
        var index = hsModel.getSortColumn()
        if (index < 0 || index >= stored.length || !knownColumn(stored[index]))
            return ""
        return String(stored[index])
    }

    // The section leaves the panel for a window of its own.
    function detach() {
        var panel = root.panelController
        var name = root.panelTitle
        hsModel.detached = true
        root.detachRequested(true)
        if (!panel)
            return
        // Removing the row takes this view away with its section: the
        // window is asked for through the locals.
        panel.removeWidget(name, root.kindHaltSSR)
        panel.detachWidget(name, root.kindHaltSSR)
    }

    // The window closes and the section comes back into the panel.
    function dock() {
        var panel = root.panelController
        var name = title
        hsModel.detached = false
        root.detachRequested(false)
        if (panel)
            panel.dockWidget(name, root.kindHaltSSR)
    }

    function storeSort() {
        hsModel.setColumnRoles(table.columns)
        hsModel.setSortColumn(table.sortRole === "" ? -1 : table.indexOfColumn(table.sortRole))
        hsModel.setSortOrder(table.sortRole === "" ? -1 : (table.sortOrder === Qt.DescendingOrder ? 1 : 0))
        hsModel.save()
    }

    // --- Halted and restricted counts -------------------------------------------
    QtObject {
        id: counts
        property int halted: 0
        property int restricted: 0

        function recount() {
            var h = 0, s = 0
            var n = table.proxy ? table.proxy.count : 0
            for (var row = 0; row < n; ++row) {
                var event = table.proxy.displayRow(row, [502])[0]
                if (event === "Halt")
                    ++h
                else if (event === "SSR")
                    ++s
            }
            halted = h
            restricted = s
        }
    }
    Connections {
        target: hsModel
        function onRowsInserted() { Qt.callLater(counts.recount) }
        function onRowsRemoved() { Qt.callLater(counts.recount) }
        function onModelReset() { Qt.callLater(counts.recount) }
    }
    // A halted listing that keeps its restriction only changes its event.
    // Heard from the table's proxy, which announces a live batch once: the
    // model announces each row of it, and a handler here would run (and
    // copy the signal's arguments into the script engine) for every row.
    Connections {
        target: table.proxy
        function onDataChanged() { Qt.callLater(counts.recount) }
    }
    Component.onCompleted: counts.recount()

    // --- Bar -------------------------------------------------------------------
    Rectangle {
        id: bar
        objectName: "haltSSRBar"
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        height: Math.round(30 * root.fontFactor)
        color: MyStyle.props.color("headerBackground")

        Row {
            anchors.left: parent ? parent.left : undefined
            anchors.leftMargin: 8
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 10

            Text {
                objectName: "haltSSRTitle"
                visible: root.showTitle
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: root.undocked ? title : qsTr("Halts / SSR")
                textFormat: Text.PlainText
                color: MyStyle.props.color("headerText")
                font.family: root.fontFamily
                font.pixelSize: root.fontPixelSize + 1
                font.bold: true
            }
            // One count per state, in the state's colour.
            Repeater {
                model: [{ name: "haltedCount", label: qsTr("Halted"), count: root.haltedCount, tint: root.haltedColor },
                        { name: "restrictedCount", label: qsTr("SSR"), count: root.restrictedCount, tint: root.restrictedColor }]
                delegate: Row {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        width: 8
                        height: 8
                        radius: 4
                        color: modelData.tint
                    }
                    Text {
                        objectName: modelData.name
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: modelData.count + " " + modelData.label
                        color: MyStyle.props.color("textSecondary")
                        font.family: root.fontFamily
                        font.pixelSize: root.fontPixelSize
                    }
                }
            }
        }

        Row {
            anchors.right: parent ? parent.right : undefined
            anchors.rightMargin: 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 6

            Text {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: qsTr("Alerts")
                color: MyStyle.props.color("textSecondary")
                font.family: root.fontFamily
                font.pixelSize: root.fontPixelSize
            }
            Switch {
                id: alertsSwitch
                objectName: "showAlertsSwitch"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                checked: hsModel.showAlerts
                onToggled: hsModel.showAlerts = checked
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: checked ? qsTr("Halts and restrictions raise an alert")
                                      : qsTr("Halts and restrictions are only listed")
                // Compact, to sit in the bar.
                indicator: Rectangle {
                    implicitWidth: 30
                    implicitHeight: 16
                    x: alertsSwitch.leftPadding
                    y: parent ? parent.height / 2 - height / 2 : 0
                    radius: 8
                    color: alertsSwitch.checked ? MyStyle.props.color("accent") : MyStyle.props.color("buttonBackgroundPressed")
                    border.color: alertsSwitch.checked ? MyStyle.props.color("accent") : MyStyle.props.color("buttonBorder")
                    Rectangle {
                        x: alertsSwitch.checked && parent ? parent.width - width - 2 : 2
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        width: 12
                        height: 12
                        radius: 6
                        color: MyStyle.props.color("windowBackground")
                    }
                }
            }
            // Undocks the monitor into its own window, or docks it again.
            Rectangle {
                objectName: root.undocked ? "dockButton" : "detachButton"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: 22
                height: 22
                radius: 3
                color: detachMouse.containsMouse ? MyStyle.props.color("hoverBackground") : "transparent"
                Text {
                    anchors.centerIn: parent
                    text: root.undocked ? "\u21B5" : "\u2197"
                    color: MyStyle.props.color("headerText")
                    font.pixelSize: root.fontPixelSize + 2
                }
                MouseArea {
                    id: detachMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    ToolTip.visible: containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: root.undocked ? qsTr("Dock into the left panel") : qsTr("Open in its own window")
                    onClicked: root.undocked ? root.dock() : root.detach()
                }
            }
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: MyStyle.props.color("border")
        }
    }

    // --- Table -----------------------------------------------------------------
    LiveTable {
        id: table
        objectName: "haltSSRTable"
        anchors.top: bar.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: grip.visible ? grip.top : parent ? parent.bottom : undefined
        source: hsModel
        ownColumns: root.ownColumnList()
        indicatorColumns: false
        sortsInModel: true
        columns: root.storedColumns()
        // A column the user sized keeps its width. The others: the time and
        // event columns at their widths, the listing's fields at theirs.
        // Where the panel is narrower the time gives way first, down to the
        // time of day, then those columns share what is left, so the last
        // one stays in sight; cut values show whole in tool tips.
        columnWidths: {
            var kept = root.storedWidths()
            var widths = []
            var sized = []
            var total = 0
            var keptTotal = 0
            var timeColumn = -1
            for (var i = 0; i < columns.length; ++i) {
                var key = String(columns[i])
                var own = i < kept.length && kept[i] > 0
                sized.push(own)
                if (own) {
                    widths.push(kept[i])
                    keptTotal += kept[i]
                    continue
                }
                if (key === "501")
                    timeColumn = i
                var natural = key === "501" ? Math.ceil(timeMetrics.advanceWidth(root.widestTime)) + 14
                                            : Math.round((key === "502" ? 48 : 64) * root.fontFactor)
                widths.push(natural)
                total += natural
            }
            var room = table.width - 2 - keptTotal
            if (table.width <= 2 || total <= room)
                return widths
            var timeLeast = Math.ceil(Math.max(timeMetrics.advanceWidth(root.widestTimeOfDay),
                                               timeMetrics.advanceWidth(root.widestDayAndTime))) + 14
            if (timeColumn >= 0 && total - widths[timeColumn] + timeLeast <= room) {
                widths[timeColumn] = room - (total - widths[timeColumn])
                return widths
            }
            // The time keeps its time of day; the others share what is left.
            var share = room
            if (timeColumn >= 0) {
                total -= widths[timeColumn]
                widths[timeColumn] = timeLeast
                share -= timeLeast
            }
            for (var j = 0; j < widths.length; ++j) {
                if (!sized[j] && j !== timeColumn)
                    widths[j] = Math.max(32, Math.floor(widths[j] * Math.max(0, share) / total))
            }
            return widths
        }
        sortRole: root.storedSortRole()
        sortOrder: hsModel.getSortOrder() === 1 ? Qt.DescendingOrder : Qt.AscendingOrder
        // The time column begins with the date, today's on nearly every
        // row: where both do not fit, today's rows show the time of day.
        // A row of another day keeps its day (the date without its year),
        // and its time of day as far as it fits, without the seconds last.
        shortText: function(key, text, room) {
            if (key !== "501" || timeMetrics.advanceWidth(text) <= room)
                return text
            var blank = text.indexOf(" ")
            if (blank <= 0)
                return text
            var date = text.substring(0, blank)
            var time = text.substring(blank + 1)
            if (date === hsModel.todayDateText)
                return time
            var yearAt = date.lastIndexOf("/")
            var day = yearAt > 0 ? date.substring(0, yearAt) : date
            var withSeconds = day + " " + time
            if (timeMetrics.advanceWidth(withSeconds) <= room)
                return withSeconds
            return day + " " + time.replace(/^(\d+:\d+):\d+/, "$1")
        }
        emptyText: qsTr("No halted or restricted listings")
        rowTone: function(row) {
            var event = table.proxy.displayRow(row, [502])[0]
            return event === "Halt" ? "h" : event === "SSR" ? "s" : ""
        }
        onSortEdited: root.storeSort()
        onColumnsEdited: {
            hsModel.setColumnWidths(widths)
            root.storeSort()
        }
    }

    FontMetrics {
        id: timeMetrics
        font.family: table.fontFamily
        font.pixelSize: table.fontPixelSize
    }
    // The widest texts the time column holds in either date format: the
    // whole, its time of day (today's rows), and the day with the time to
    // the minute (the rows of another day).
    readonly property string widestTime: "00/00/0000 00:00:00 PM"
    readonly property string widestTimeOfDay: "00:00:00 PM"
    readonly property string widestDayAndTime: "00/00 00:00 PM"

    // --- Height grip -------------------------------------------------------------
    Rectangle {
        id: grip
        objectName: "heightGrip"
        visible: root.resizable
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        height: 6
        color: gripMouse.containsMouse || gripMouse.pressed ? MyStyle.props.color("hoverBackground")
                                                            : MyStyle.props.color("panelBackgroundAlt")
        Rectangle {
            anchors.centerIn: parent
            width: 28
            height: 2
            radius: 1
            color: MyStyle.props.color("borderStrong")
        }
        MouseArea {
            id: gripMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.SizeVerCursor
            property real pressY: 0
            property int pressHeight: 0
            onPressed: {
                pressY = mapToItem(null, 0, mouse.y).y
                pressHeight = root.panelHeight
            }
            onPositionChanged: {
                if (pressed)
                    root.panelHeight = Math.max(root.minimumHeight,
                                                Math.round(pressHeight + mapToItem(null, 0, mouse.y).y - pressY))
            }
            onReleased: hsModel.saveHeight(root.panelHeight)
        }
    }
}
