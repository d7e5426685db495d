// One news scan (component "newsscan"): the headlines of the scan named by
// `scanTitle`, the latest first, in up to six columns: time, symbol, a custom
// price column, kind, headline and source. The scan comes from
// "newsController" (NewsController.getModelByName).
//
// Shown in a left-panel section (AccordionList sets scanTitle) and in an
// undocked window, whose context gives "title". The bar above the table
// searches the headlines, picks the kinds (news, SEC filings or both),
// attaches watchlists, opens the quick filter ("secondaryFilterData") and
// detaches the scan into a window of its own. A right click on the column
// header chooses the columns and the custom column; drag a column's right
// edge to size it (the headline takes the room the others leave).
// Double-click a row to open its story. Columns, their widths and the
// height are kept with the scan; every change is saved (saveAll).
//
// Vendor texts are plain text.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "newsScan"

    // The scan's name; an undocked window gives it as "title".
    property string scanTitle: typeof title !== "undefined" ? title : ""
    readonly property QtObject scan: typeof newsController !== "undefined" && newsController && scanTitle !== ""
                                     ? newsController.getModelByName(scanTitle) : null
    readonly property bool undocked: typeof title !== "undefined"

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property int barHeight: Math.round(26 * fontFactor)
    readonly property int rowHeight: Math.round(22 * fontFactor)
    readonly property color textColor: MyStyle.props.color("newsHeadlineText")
    readonly property color mutedText: MyStyle.props.color("newsTimeText")
    readonly property color sourceColor: MyStyle.props.color("newsSourceText")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color headerText: MyStyle.props.color("tableHeaderText")
    readonly property color upColor: MyStyle.props.color("upColor")
    readonly property color downColor: MyStyle.props.color("downColor")
    readonly property color secColor: MyStyle.props.color("warningColor")

    // Every column the table can show, in display order.
    readonly property var allColumns: [
        { role: "time", label: qsTr("Time"), width: 74, tip: qsTr("Time of the headline, New York time") },
        { role: "symbol", label: qsTr("Symbol"), width: 62, tip: qsTr("The headline's symbol; + for several") },
        { role: "custom", label: "", width: 70, tip: "" },
        { role: "type", label: qsTr("Type"), width: 46, tip: qsTr("News or SEC filing") },
        { role: "headline", label: qsTr("Headline"), width: 0, tip: qsTr("Double-click to open the story") },
        { role: "source", label: qsTr("Source"), width: 110, tip: qsTr("Where the headline comes from") }
    ]
    readonly property var defaultColumns: ["time", "symbol", "headline", "source"]
    readonly property var customLabels: [qsTr("None"), qsTr("Last"), qsTr("% Chg"), qsTr("Net Chg")]
    readonly property var customTips: ["", qsTr("Last price"), qsTr("Percent change"), qsTr("Net change")]

    // The shown columns' roles, kept with the scan.
    property var columnRoles: defaultColumns
    // The widths the user dragged the columns to, parallel to columnRoles
    // (0: the column's own width), kept with the scan.
    property var columnWidths: []
    readonly property int leastColumnWidth: 32
    property int customColumn: scan ? scan.customColumn : 0
    readonly property var shownColumns: {
        var shown = []
        for (var i = 0; i < allColumns.length; ++i) {
            var column = allColumns[i]
            if (columnRoles.indexOf(column.role) < 0)
                continue
            if (column.role === "custom" && customColumn === 0)
                continue
            shown.push(column)
        }
        return shown
    }

    implicitWidth: 520
    implicitHeight: scan && scan.getSavedHeight() > 0 ? scan.getSavedHeight() : 260
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    onScanChanged: {
        if (!scan)
            return
        var stored = scan.getColumnRoles()
        columnRoles = stored.length > 0 ? stored : defaultColumns
        columnWidths = stored.length > 0 ? scan.getColumnWidths() : []
        searchField.text = scan.searchString
    }

    onHeightChanged: if (scan && height > 0) scan.saveHeight(Math.round(height))

    function save() {
        if (newsController)
            newsController.saveAll()
    }

    function setColumnShown(role, shown) {
        var roles = columnRoles.slice()
        var widths = paddedWidths()
        var at = roles.indexOf(role)
        if (shown && at < 0) {
            roles.push(role)
            widths.push(0)
        } else if (!shown && at >= 0) {
            roles.splice(at, 1)
            widths.splice(at, 1)
        }
        if (roles.length === 0)
            return
        columnRoles = roles
        columnWidths = widths
        scan.setColumnRoles(roles)
        scan.setColumnWidths(widths)
        save()
    }

    // The kept widths, one per shown column's role.
    function paddedWidths() {
        var widths = []
        for (var i = 0; i < columnRoles.length; ++i)
            widths.push(i < columnWidths.length ? Number(columnWidths[i]) || 0 : 0)
        return widths
    }

    // A column's width: the one the user gave it, else its own; the
    // headline takes what the others leave.
    function columnWidth(column) {
        if (column.width <= 0)
            return Math.max(80, header.width - fixedWidth())
        var at = columnRoles.indexOf(column.role)
        var kept = at >= 0 && at < columnWidths.length ? Number(columnWidths[at]) : 0
        return kept > 0 ? kept : column.width
    }

    function setColumnWidth(role, width) {
        var at = columnRoles.indexOf(role)
        if (at < 0)
            return
        var widths = paddedWidths()
        widths[at] = Math.max(leastColumnWidth, Math.round(width))
        columnWidths = widths
    }

    // The columns as shown, with their widths, for the next start.
    function keepColumnWidths() {
        if (!scan)
            return
        scan.setColumnRoles(columnRoles)
        scan.setColumnWidths(paddedWidths())
        save()
    }

    function chooseCustomColumn(column) {
        scan.customColumn = column
        if (column !== 0 && columnRoles.indexOf("custom") < 0)
            setColumnShown("custom", true)
        else
            save()
    }

    function search(text) {
        if (!scan || scan.searchString === text)
            return
        scan.searchString = text
        save()
    }

    function showKinds(kinds) {
        if (kinds === 1)
            scan.showNewsOnly()
        else if (kinds === 2)
            scan.showSECFilingsOnly()
        else
            scan.showAll()
        kindsShown = kinds
    }
    property int kindsShown: scan ? scan.shownKinds() : 0

    // The list the user picked, whatever other list shares its title.
    function toggleWatchlist(list) {
        if (scan.hasList(list))
            scan.removeList(list)
        else
            scan.addList(list)
        save()
    }

    // Every list, the top lists first, as objects: titles may repeat.
    function watchlistObjects() {
        var found = []
        if (typeof watchlistController === "undefined" || !watchlistController)
            return found
        var lists = watchlistController.getModel()
        for (var i = 0; i < lists.rowCount(); ++i) {
            var list = lists.getModelAt(i)
            if (list)
                found.push(list)
        }
        return found
    }

    function applyQuickFilter() {
        if (!scan || typeof secondaryFilterData === "undefined" || !secondaryFilterData)
            return
        scan.setSecondaryFilterCondition(secondaryFilterData.createFilterString())
        scan.reRunFilter()
        save()
        filterPopup.close()
    }

    function detach() {
        if (typeof controller === "undefined" || !controller)
            return
        newsController.setModelDetached(scanTitle, true)
        save()
        if (controller.widgetExists(scanTitle, 4))
            controller.removeWidget(scanTitle, 4)
        controller.detachWidget(scanTitle, 4)
    }

    function deleteScan() {
        var name = scanTitle
        if (typeof controller !== "undefined" && controller && controller.widgetExists(name, 4))
            controller.removeWidget(name, 4)
        newsController.remove(name)
        save()
    }

    function cellText(role, value) {
        if (value === undefined || value === null)
            return ""
        var text = String(value)
        // Price texts lead with their colour letter.
        if (role === "custom" && /^[grb]/.test(text))
            return text.substring(1)
        return text
    }

    function cellColor(role, value, filing) {
        if (role === "custom") {
            var tone = String(value).charAt(0)
            if (tone === "g")
                return upColor
            if (tone === "r")
                return downColor
            return textColor
        }
        if (role === "type" && filing)
            return secColor
        if (role === "time")
            return mutedText
        if (role === "source")
            return sourceColor
        return textColor
    }

    // --- The bar -----------------------------------------------------------

    Rectangle {
        id: bar
        objectName: "scanBar"
        width: parent ? parent.width : 0
        height: root.barHeight
        color: root.headerBackground

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 4

            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.preferredHeight: root.barHeight - 4
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
                placeholderText: qsTr("Search headlines")
                selectByMouse: true
                onAccepted: root.search(text)
                onEditingFinished: root.search(text)
            }

            Repeater {
                model: [qsTr("All"), qsTr("News"), qsTr("SEC")]
                delegate: Rectangle {
                    objectName: ["allKinds", "newsOnly", "secOnly"][index]
                    Layout.preferredWidth: kindText.implicitWidth + 12
                    Layout.preferredHeight: root.barHeight - 6
                    radius: 3
                    color: root.kindsShown === index ? MyStyle.props.color("tabActiveBackground") : "transparent"
                    border.color: root.kindsShown === index ? root.gridColor : "transparent"
                    Text {
                        id: kindText
                        anchors.centerIn: parent
                        text: modelData
                        color: root.kindsShown === index ? MyStyle.props.color("tabActiveText") : MyStyle.props.color("tabText")
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: root.kindsShown === index
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.showKinds(index)
                    }
                }
            }

            ToolButton {
                id: menuButton
                objectName: "scanMenuButton"
                Layout.preferredHeight: root.barHeight - 2
                Layout.preferredWidth: Layout.preferredHeight
                text: "\u2630"
                font.pixelSize: root.smallFont
                onClicked: scanMenu.open()

                Menu {
                    id: scanMenu
                    objectName: "scanMenu"
                    y: menuButton.height

                    Menu {
                        id: watchlistMenu
                        objectName: "watchlistMenu"
                        title: qsTr("Watchlists")
                        property var lists: []
                        onAboutToShow: lists = root.watchlistObjects()
                        Repeater {
                            model: watchlistMenu.lists
                            delegate: MenuItem {
                                readonly property QtObject list: modelData
                                text: list ? list.title : ""
                                checkable: true
                                checked: root.scan && list ? root.scan.hasList(list) : false
                                onTriggered: root.toggleWatchlist(list)
                            }
                        }
                    }
                    MenuItem {
                        objectName: "quickFilterItem"
                        text: qsTr("Quick filter…")
                        enabled: typeof secondaryFilterData !== "undefined" && secondaryFilterData !== null
                        onTriggered: filterPopup.open()
                    }
                    MenuItem {
                        objectName: "detachItem"
                        text: qsTr("Open in a window")
                        visible: !root.undocked
                        height: visible ? implicitHeight : 0
                        onTriggered: root.detach()
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "deleteScanItem"
                        text: qsTr("Delete this scan")
                        onTriggered: root.deleteScan()
                    }
                }
            }
        }
    }

    // --- The column header -------------------------------------------------

    Rectangle {
        id: header
        objectName: "columnHeader"
        anchors.top: bar.bottom
        width: parent ? parent.width : 0
        height: root.rowHeight
        color: root.headerBackground

        Row {
            anchors.fill: parent
            Repeater {
                model: root.shownColumns
                delegate: Item {
                    id: headerCell
                    objectName: "header_" + modelData.role
                    width: root.columnWidth(modelData)
                    height: header.height
                    Text {
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        verticalAlignment: Text.AlignVCenter
                        text: modelData.role === "custom" ? root.customLabels[root.customColumn] : modelData.label
                        color: root.headerText
                        elide: Text.ElideRight
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: true
                    }
                    MouseArea {
                        id: headerHover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.RightButton
                        onClicked: columnMenu.popup()
                    }
                    ToolTip.visible: headerHover.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: modelData.role === "custom" ? root.customTips[root.customColumn] : modelData.tip
                    // Drag the right edge to size the column.
                    MouseArea {
                        objectName: "resizeHandle_" + modelData.role
                        visible: modelData.width > 0
                        anchors.right: parent ? parent.right : undefined
                        width: 6
                        height: parent ? parent.height : 0
                        cursorShape: Qt.SplitHCursor
                        property real pressX: 0
                        property int pressWidth: 0
                        onPressed: {
                            pressX = mapToItem(root, mouse.x, 0).x
                            pressWidth = headerCell.width
                        }
                        onPositionChanged: {
                            if (pressed)
                                root.setColumnWidth(modelData.role, pressWidth + mapToItem(root, mouse.x, 0).x - pressX)
                        }
                        onReleased: root.keepColumnWidths()
                    }
                }
            }
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: root.gridColor
        }

        Menu {
            id: columnMenu
            objectName: "columnMenu"
            Repeater {
                model: root.allColumns
                delegate: MenuItem {
                    visible: modelData.role !== "custom"
                    height: visible ? implicitHeight : 0
                    text: modelData.label
                    checkable: true
                    checked: root.columnRoles.indexOf(modelData.role) >= 0
                    onTriggered: root.setColumnShown(modelData.role, checked)
                }
            }
            MenuSeparator {}
            Menu {
                title: qsTr("Custom column")
                Repeater {
                    model: root.customLabels
                    delegate: MenuItem {
                        text: modelData
                        checkable: true
                        checked: root.customColumn === index
                        onTriggered: root.chooseCustomColumn(index)
                    }
                }
            }
        }
    }

    function fixedWidth() {
        var sum = 0
        for (var i = 0; i < shownColumns.length; ++i) {
            if (shownColumns[i].width > 0)
                sum += columnWidth(shownColumns[i])
        }
        return sum
    }

    // --- The rows ----------------------------------------------------------

    ListView {
        id: rows
        objectName: "scanRows"
        anchors.top: header.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        clip: true
        model: root.scan
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Rectangle {
            id: scanRow
            objectName: "scanRow"
            width: ListView.view.width
            height: root.rowHeight
            readonly property bool filing: model.type === "SEC"
            readonly property var values: ({ "time": model.time, "symbol": model.symbol, "custom": model.custom,
                                             "type": model.type, "headline": model.headline, "source": model.source })
            color: rowArea.containsMouse ? MyStyle.props.color("tableHoverRow")
                                         : (index % 2 ? MyStyle.props.color("tableAltRowBackground") : "transparent")

            // A filing is marked by a stripe down its left edge.
            Rectangle {
                objectName: "secMark"
                visible: scanRow.filing
                width: 3
                height: parent ? parent.height : 0
                color: root.secColor
            }

            Row {
                anchors.fill: parent
                Repeater {
                    model: root.shownColumns
                    delegate: Text {
                        objectName: "cell_" + modelData.role
                        width: root.columnWidth(modelData)
                        height: scanRow.height
                        leftPadding: 6
                        rightPadding: 4
                        verticalAlignment: Text.AlignVCenter
                        text: root.cellText(modelData.role, scanRow.values[modelData.role])
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.cellColor(modelData.role, scanRow.values[modelData.role], scanRow.filing)
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: modelData.role === "symbol" || (modelData.role === "type" && scanRow.filing)
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }

            MouseArea {
                id: rowArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onDoubleClicked: root.scan.openNewsAt(index)
                property string hoveredRole: {
                    var x = mouseX
                    for (var i = 0; i < root.shownColumns.length; ++i) {
                        var column = root.shownColumns[i]
                        var w = root.columnWidth(column)
                        if (x < w)
                            return column.role
                        x -= w
                    }
                    return ""
                }
            }
            readonly property string tipText: {
                if (!rowArea.containsMouse || !root.scan)
                    return ""
                var role = rowArea.hoveredRole
                if (role === "symbol" || role === "headline")
                    return root.scan.tooltipForItem(index, role)
                return ""
            }
            // The vendor's headline and names as they stand: never markup.
            PlainToolTip {
                objectName: "rowTip"
                visible: rowArea.containsMouse && scanRow.tipText.length > 0
                delay: 700
                text: scanRow.tipText
            }
        }

        Text {
            objectName: "scanStatus"
            anchors.centerIn: parent
            visible: rows.count === 0
            width: parent ? parent.width - 24 : 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: !root.scan ? qsTr("No news scan.")
                             : root.scan.checkForMore ? qsTr("Waiting for the news…") : qsTr("No headlines match this scan.")
            color: root.mutedText
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
        }
    }

    // --- The quick filter --------------------------------------------------

    Popup {
        id: filterPopup
        objectName: "filterPopup"
        parent: Overlay.overlay
        x: parent ? Math.max(0, (parent.width - width) / 2) : 0
        y: parent ? Math.max(0, (parent.height - height) / 2) : 0
        modal: true
        padding: 0
        contentItem: SecondaryFilter {
            objectName: "scanQuickFilter"
            onApplied: root.applyQuickFilter()
        }
    }
}
