// FilterResult: the live result of a screener run, over the tab's context
// properties "dataModel" (a FilterResultWidgetModel), "filterLogDataModel"
// (its log) and "secondaryFilterData" (the quick secondary filter).
//
// Top: the result's name and its filter's text, the row count, and the
// buttons: pause (rows still come and go; changed rows are repainted when
// the pause ends), hold removals (a listing that leaves keeps its row until
// the hold ends), re-run, save the columns and sorting as the default,
// factory defaults, restore the default view, and the switches of the
// secondary filter and the log. Below: the live table, the secondary
// filter's bounds and the log, with the two splitters "resizeLine" and
// "resizeLineMA" between them.
//
// The table sorts in the model (the model keeps its rows in order while
// prices move). The log is fed here: a listing that enters the result is
// logged as ENTERED, one that leaves as LEFT, and a new run clears it.
//
// The tab reaches the table's item "liveDataModel" by name:
//   restoreFilterResultColumns(name)  once per shown field, in order
//   setSortingColumn(name)            the display name of the sort field
//   setSortingOrder(ascending)        a bool (true ascending) or an int
//                                     (0 ascending)
//   coloringDisabled(), coloringEnabled()
//   savingAllowed                     column and sort edits reach the model
//                                     only once the tab has set it
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "filterResultView"

    property QtObject resultModel: typeof dataModel !== "undefined" ? dataModel : null
    property QtObject filterData: typeof secondaryFilterData !== "undefined" ? secondaryFilterData : null
    property bool showSecondaryFilter: false
    property bool showLog: true
    property real secondaryFilterHeight: 230
    property real logHeight: 170
    readonly property color textColor: MyStyle.props.color("textPrimary")
    readonly property color mutedText: MyStyle.props.color("textSecondary")
    readonly property color lineColor: MyStyle.props.color("separator")
    // The text size the user chose.
    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor) || 12

    color: MyStyle.props.color("panelBackground")
    implicitWidth: 860
    implicitHeight: 460
    // What the parts shown need at the text size: the name and the buttons,
    // the table's header and three rows, the titles and two rows of the
    // ranges, the log's controls and two rows. The window keeps at least
    // this height (SubWindow), growing when the ranges or the log are
    // switched on.
    readonly property real leastHeight: titleRow.implicitHeight + 8 + buttonRow.implicitHeight + 4
                                        + tableItem.Layout.minimumHeight
                                        + (showSecondaryFilter ? 5 + secondary.twoRowsHeight : 0)
                                        + (showLog ? 5 + log.leastHeight : 0)

    // The log follows the result.
    Connections {
        target: root.resultModel
        ignoreUnknownSignals: true
        function onListingAccepted(listingId) {
            if (log.proxy)
                log.proxy.enteredItem(String(listingId))
        }
        function onListingRejected(listingId) {
            if (log.proxy)
                log.proxy.leftItem(String(listingId))
        }
        function onClearLog() {
            if (log.proxy)
                log.proxy.clearModel()
        }
    }

    component BarButton: Button {
        implicitHeight: Math.round(26 * root.fontFactor)
        font.family: root.fontFamily
        font.pixelSize: root.normalFont
        padding: 4
        leftPadding: 8
        rightPadding: 8
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // --- Name, filter text and buttons -----------------------------------
        RowLayout {
            id: titleRow
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 6
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "resultName"
                    Layout.fillWidth: true
                    text: root.resultModel ? root.resultModel.filterResultName : ""
                    textFormat: Text.PlainText
                    color: root.textColor
                    font.family: root.fontFamily
                    font.bold: true
                    font.pixelSize: root.normalFont + 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "filterString"
                    Layout.fillWidth: true
                    text: root.resultModel ? root.resultModel.fullFilterString.replace(/\n/g, "   ") : ""
                    textFormat: Text.PlainText
                    color: root.mutedText
                    font.family: root.fontFamily
                    font.pixelSize: root.smallFont
                    elide: Text.ElideRight
                    // The filter holds what the user typed: shown as it stands.
                    PlainToolTip {
                        visible: filterTextArea.containsMouse && parent.text !== ""
                        text: root.resultModel ? root.resultModel.fullFilterString : ""
                    }
                    MouseArea {
                        id: filterTextArea
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                }
            }
            Text {
                objectName: "rowCountLabel"
                text: table.rowCount === 1 ? qsTr("1 listing") : qsTr("%1 listings").arg(table.rowCount)
                color: root.mutedText
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
            }
        }
        Flow {
            id: buttonRow
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            Layout.bottomMargin: 4
            spacing: 6
            BarButton {
                objectName: "pauseButton"
                text: checked ? qsTr("Resume") : qsTr("Pause")
                checkable: true
                checked: root.resultModel ? root.resultModel.pausedFilter : false
                onToggled: if (root.resultModel) root.resultModel.setFilterPaused(checked)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Hold back repainting changed rows; listings still enter and leave")
            }
            BarButton {
                objectName: "holdButton"
                text: qsTr("Hold removals")
                checkable: true
                checked: root.resultModel ? root.resultModel.addOrRemoveItemForbidden : false
                onToggled: if (root.resultModel) root.resultModel.setAddOrRemoveItemForbidden(checked)
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Listings that leave the result keep their rows until released")
            }
            BarButton {
                objectName: "reRunButton"
                text: qsTr("Re-run")
                onClicked: if (root.resultModel) root.resultModel.reRunFilter()
            }
            BarButton {
                objectName: "saveDefaultButton"
                text: qsTr("Save as default")
                onClicked: if (root.resultModel) root.resultModel.saveDefaultColumns()
            }
            BarButton {
                objectName: "factoryDefaultsButton"
                text: qsTr("Factory defaults")
                onClicked: if (root.resultModel) root.resultModel.resetToFactoryDefaults()
            }
            BarButton {
                objectName: "restoreViewButton"
                text: qsTr("Restore view")
                onClicked: if (root.resultModel) root.resultModel.restoreDefaultView()
            }
            BarButton {
                objectName: "secondaryFilterButton"
                text: qsTr("Ranges")
                checkable: true
                checked: root.showSecondaryFilter
                onToggled: root.showSecondaryFilter = checked
            }
            BarButton {
                objectName: "logButton"
                text: qsTr("Log")
                checkable: true
                checked: root.showLog
                onToggled: root.showLog = checked
            }
        }

        // --- The table ----------------------------------------------------------
        Item {
            id: tableItem
            objectName: "liveDataModel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The header and three rows.
            Layout.minimumHeight: table.headerHeight + 3 * table.rowHeight

            property bool savingAllowed: false
            // The default columns until the tab restores its own.
            readonly property var defaultKeys: ["408", "419", "259", "256", "257", "258", "260", "416", "261"]
            property var restoring: null
            // A restore is its columns, then its sort. Columns that come
            // after a sort call begin the next restore, which replaces one
            // still pending: the last restore wins.
            property bool restoreSorted: false

            // A field's role from its display name; an indicator column's
            // stored form ("&" for the "|" of its specification) as it is.
            function keyOfName(name) {
                name = String(name)
                var fields = table.proxy.columnCatalogue()
                for (var i = 0; i < fields.length; ++i) {
                    if (fields[i].name === name)
                        return String(fields[i].role)
                }
                return name.indexOf("&") >= 0 ? name.replace(/&/g, "|") : ""
            }
            function nameOfKey(key) {
                key = String(key)
                if (!/^[0-9]+$/.test(key))
                    return key.replace(/\|/g, "&")
                return table.proxy.columnTitle(key)
            }

            function restoreFilterResultColumns(name) {
                var key = keyOfName(name)
                if (key === "")
                    return
                // The calls of one restore come in a row; the columns are
                // set once they are all in.
                if (restoring === null) {
                    restoring = []
                    Qt.callLater(finishRestore)
                } else if (restoreSorted) {
                    restoring = []
                }
                restoreSorted = false
                restoring.push(key)
            }
            function finishRestore() {
                restoreSorted = false
                if (restoring === null)
                    return
                var keys = restoring
                restoring = null
                table.columnWidths = []
                table.columns = keys
            }
            function setSortingColumn(name) {
                restoreSorted = true
                var key = keyOfName(name)
                table.sortRole = key
                table.applySort()
            }
            function setSortingOrder(order) {
                restoreSorted = true
                var ascending = typeof order === "boolean" ? order : Number(order) === 0
                table.sortOrder = ascending ? Qt.AscendingOrder : Qt.DescendingOrder
                table.applySort()
            }
            function coloringDisabled() {
                table.coloring = false
            }
            function coloringEnabled() {
                table.coloring = true
            }

            LiveTable {
                id: table
                objectName: "resultTable"
                anchors.fill: parent
                source: root.resultModel
                columns: tableItem.defaultKeys
                sortsInModel: true
                // The model's own order until the tab (or the user) picks one.
                sortRole: ""
                emptyText: qsTr("No listing passes the filter")
                onColumnsEdited: {
                    if (!tableItem.savingAllowed || !root.resultModel)
                        return
                    root.resultModel.clearAddedColumns()
                    for (var i = 0; i < columns.length; ++i)
                        root.resultModel.columnAdded(tableItem.nameOfKey(columns[i]))
                    root.resultModel.filterResultPropertyChanged()
                }
                onSortEdited: {
                    if (tableItem.savingAllowed && root.resultModel)
                        root.resultModel.filterResultPropertyChanged()
                }
            }
        }

        // --- Secondary filter ---------------------------------------------------
        Rectangle {
            objectName: "resizeLine"
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            visible: root.showSecondaryFilter
            color: filterGrip.containsMouse || filterGrip.pressed ? MyStyle.props.color("accent") : root.lineColor
            MouseArea {
                id: filterGrip
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SizeVerCursor
                property real startY: 0
                onPressed: startY = mouse.y
                onPositionChanged: if (pressed) root.secondaryFilterHeight = Math.max(secondary.twoRowsHeight, root.secondaryFilterHeight - (mouse.y - startY))
            }
        }
        // Where the window is short (a large text size) the ranges give way
        // first: they scroll, while the log keeps its controls whole.
        Flickable {
            objectName: "secondaryFilterPane"
            Layout.fillWidth: true
            // Filled only up to the height chosen for it: it gives way below
            // that where the window is short, down to two whole rows of
            // bounds.
            Layout.fillHeight: true
            Layout.preferredHeight: Math.max(root.secondaryFilterHeight, secondary.twoRowsHeight)
            Layout.maximumHeight: Math.max(root.secondaryFilterHeight, secondary.twoRowsHeight)
            Layout.minimumHeight: secondary.twoRowsHeight
            visible: root.showSecondaryFilter
            clip: true
            contentHeight: secondary.implicitHeight
            ScrollBar.vertical: ScrollBar {}
            SecondaryFilter {
                id: secondary
                width: parent ? parent.width : 0
                filterData: root.filterData
                onApplied: if (root.resultModel && root.filterData) root.resultModel.applySecondaryFilter(root.filterData)
            }
        }

        // --- Log ------------------------------------------------------------------
        Rectangle {
            objectName: "resizeLineMA"
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            visible: root.showLog
            color: logGrip.containsMouse || logGrip.pressed ? MyStyle.props.color("accent") : root.lineColor
            MouseArea {
                id: logGrip
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SizeVerCursor
                property real startY: 0
                onPressed: startY = mouse.y
                onPositionChanged: if (pressed) root.logHeight = Math.max(80, root.logHeight - (mouse.y - startY))
            }
        }
        FilterLog {
            id: log
            objectName: "filterLog"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: Math.max(root.logHeight, leastHeight)
            Layout.maximumHeight: Math.max(root.logHeight, leastHeight)
            Layout.minimumHeight: leastHeight
            visible: root.showLog
        }
    }
}
