// LiveTable: the live quote table every view of listings embeds (watchlists,
// the halts monitor, screener results, news scans, related stocks).
//
// It puts its own LiveDataSortFilterProxyModel over a live table model and
// shows one row per listing: field-name headers (an indicator column shows
// its title), click a header to sort and again to reverse (unless the table
// keeps its source's order, see sortable), drag a header's
// right edge to resize, the column chooser (header menu, or the button at
// the header's right end) adds and removes fields and the 23 indicators.
// Cells show their text without the table's colour letter, coloured by it
// (percentages by their sign); rows are shaded by the model's getRowColor.
// Click a row to show the listing in the tabs linked by the list's colour
// (openView), double-click to open it in a tab (createFullView); Delete
// removes the selected row unless the list is predefined.
//
// Embedding view sets:
//   source           the LiveDataModel (or a subclass) whose rows to show
//   columns          array of column keys: a field role as text ("419" the
//                    symbol, "258" last, "260" % change, ...) or an
//                    indicator column specification, e.g.
//                    "Relative Strength Index|interval=5m|period=14"
//   columnWidths     array of widths in pixels, parallel to columns;
//                    missing entries take a width by column kind
//   sortRole         role text of the sort column, "" for the model's order
//   sortOrder        Qt.AscendingOrder or Qt.DescendingOrder
//   sortable         whether the header sorts (click, header menu) and marks
//                    the sort column; off for a table that keeps its
//                    source's order (a top list ranks its own rows), which
//                    then shows no sort whatever sortRole says
//   editableColumns  whether the user may add, remove and resize columns
//   listColor        link colour handed to openView (the model's by default)
//   emptyText        shown while the table has no rows
//   secondaryFilter  a condition in the screener's legacy text form, e.g.
//                    "(Last >= 1) AND (Volume >= 100000)": rows it rejects
//                    are hidden in this view only. Until it is first set to
//                    a non-empty text no condition applies; after that an
//                    empty text still hides listings of unknown market,
//                    stock type or sector.
//   ownColumns       the source's own columns (roles from 500 up) as
//                    [{key: "501", name: "Time"}, ...]: their titles, and
//                    entries of the column chooser
//   indicatorColumns whether the column chooser offers the indicators
//   sortsInModel     sort through the source's resortModel, with this
//                    table's proxy unsorted (for a model with columns of its
//                    own, which the proxy cannot compare); the sort is
//                    applied again after the source rebuilds its rows. A
//                    view that changes sortRole or sortOrder itself
//                    afterwards calls applySort(). Off by default.
//   coloring         whether cells take their up and down colours (a view
//                    turns it off while a table fills)
//   inSight          false while the embedding view has scrolled the table
//                    out of sight; it then makes no rows, as in a hidden
//                    window (true by default)
//   rowTone          optional function(row) giving a tone letter ("h", "s",
//                    "g", "r" or "") for a row: a stripe of its colour marks
//                    the row, and the own columns' texts take it
//   shortText        optional function(key, text, room) giving what a cell
//                    of the column `key` shows of `text` in `room` pixels:
//                    a shorter form that keeps what matters when the whole
//                    text does not fit (the tool tip shows it whole)
// Read-only:
//   proxy            the proxy the view reads (its count is the model's rows)
//   selectedSymbol   the symbol of the selected row; follows its listing
//                    when the table re-sorts
//   rowCount         rows shown
// Signals, for the owner to persist what the user changed:
//   columnsEdited(var columns, var widths)
//   sortEdited(string role, int order)  role "" once the sort column is
//                                       removed
//   rowRemoved(string symbol)        after Delete removed the selected row
//   symbolSelected(string symbol)     after a click (and openView)
//   symbolActivated(string symbol)    after a double click (and createFullView)
//
// Every visible cell is read once per change: a row asks the proxy for all
// its cells in one call (displayRow), and the rows re-read only when the
// proxy announces changes, at most once per pass of the event loop (the
// proxy itself announces a live batch once). Row delegates are reused while
// scrolling.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import LiveData 1.0
import Style 1.0
import "KeyForwarding.js" as KeyForwarding

Rectangle {
    id: table
    objectName: "liveTable"

    property QtObject source: null
    property var columns: ["419", "258", "259", "260", "416"]
    property var columnWidths: []
    property string sortRole: ""
    property int sortOrder: Qt.AscendingOrder
    property bool editableColumns: true
    property string listColor: source ? source.listColor : "unlinked"
    property string emptyText: ""
    property string secondaryFilter: ""
    property var ownColumns: []
    property bool indicatorColumns: true
    property bool sortsInModel: false
    property bool sortable: true
    property var rowTone: null
    property var shortText: null
    property bool coloring: true
    property bool inSight: true

    readonly property QtObject proxy: proxyModel
    property string selectedSymbol: ""
    readonly property int rowCount: rowsHeld ? heldRowCount : rows.count

    signal columnsEdited(var columns, var widths)
    signal sortEdited(string role, int order)
    signal rowRemoved(string symbol)
    signal symbolSelected(string symbol)
    signal symbolActivated(string symbol)

    // Resolved columns: roles, titles, widths and alignment, parallel arrays.
    property var columnRoles: []
    property var columnTitles: []
    property var effectiveWidths: []
    property var alignRight: []
    property var ownColumn: []
    readonly property int columnCount: columnRoles.length
    readonly property int totalWidth: {
        var sum = 0
        for (var i = 0; i < effectiveWidths.length; ++i)
            sum += effectiveWidths[i]
        return sum
    }
    // Bumped once per pass of the event loop in which the proxy changed.
    property int revision: 0

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int fontPixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11
    readonly property int rowHeight: Math.round(Number(MyStyle.props.string("rowHeight")) * fontFactor) || 22
    readonly property int headerHeight: Math.round(Number(MyStyle.props.string("headerHeight")) * fontFactor) || 26
    readonly property color backgroundColor: MyStyle.props.color("tableBackground")
    readonly property color textColor: MyStyle.props.color("tableText")
    readonly property color upColor: MyStyle.props.color("upColor")
    readonly property color downColor: MyStyle.props.color("downColor")
    readonly property color haltedColor: MyStyle.props.color("haltedColor")
    readonly property color restrictedColor: MyStyle.props.color("shortSaleRestrictedColor")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color selectedRowColor: MyStyle.props.color("tableSelectedRow")
    readonly property color selectedTextColor: MyStyle.props.color("tableSelectedText")
    readonly property color hoverRowColor: MyStyle.props.color("tableHoverRow")
    // The model shades a row by whether its number is even or odd: the two
    // shades are asked once, not by every row at every shift.
    readonly property var rowShades: source ? [source.getRowColor(0, backgroundColor), source.getRowColor(1, backgroundColor)]
                                            : [backgroundColor, backgroundColor]

    color: backgroundColor
    clip: true

    function toneColor(tone, selected) {
        if (!coloring)
            return selected ? selectedTextColor : textColor
        if (tone === "g")
            return upColor
        if (tone === "r")
            return downColor
        if (tone === "h")
            return haltedColor
        if (tone === "s")
            return restrictedColor
        return selected ? selectedTextColor : textColor
    }

    function isFieldKey(key) {
        return /^[0-9]+$/.test(String(key))
    }

    function ownColumnName(key) {
        for (var i = 0; ownColumns && i < ownColumns.length; ++i) {
            if (String(ownColumns[i].key) === String(key))
                return ownColumns[i].name
        }
        return undefined
    }

    function defaultWidth(role, key) {
        if (ownColumnName(key) !== undefined)
            return 130
        if (!isFieldKey(key))
            return 170
        if (role === 419)
            return 72
        if (role === 420 || role >= 423 && role <= 425)
            return 150
        return 82
    }

    // The indicator columns subscribed in the source: specification -> role.
    property var indicatorRoles: ({})
    property QtObject subscribedSource: null

    // Turns the column keys into roles (subscribing new indicator columns in
    // the model), titles and widths.
    function resolveColumns() {
        if (subscribedSource !== source) {
            indicatorRoles = {}
            subscribedSource = source
        }
        var roles = [], titles = [], widths = [], right = [], own = []
        for (var i = 0; i < columns.length; ++i) {
            var key = String(columns[i])
            var role = 0
            var ownName = ownColumnName(key)
            if (isFieldKey(key)) {
                role = parseInt(key)
            } else if (source) {
                if (indicatorRoles[key] === undefined)
                    indicatorRoles[key] = source.createSubscription(key)
                role = indicatorRoles[key]
            }
            roles.push(role)
            titles.push(ownName !== undefined ? ownName : proxyModel.columnTitle(key))
            var stored = columnWidths && i < columnWidths.length ? Number(columnWidths[i]) : 0
            widths.push(stored > 0 ? stored : defaultWidth(role, key))
            right.push(ownName === undefined && !(role >= 419 && role <= 425 && role !== 422))
            own.push(ownName !== undefined)
        }
        columnRoles = roles
        columnTitles = titles
        effectiveWidths = widths
        alignRight = right
        ownColumn = own
        refresh()
    }

    function refresh() {
        revision = revision + 1
    }

    function scheduleRefresh() {
        Qt.callLater(refresh)
    }

    // Rows are named by their number ("row_3", "cell_3_0"), for tools and
    // tests that find them. A top list shifts its rows many times in one
    // period, one insert or removal at a time: the rows that moved are
    // renamed once, after the period's changes, not at every shift.
    property bool namingScheduled: false
    function scheduleNaming() {
        if (!namingScheduled) {
            namingScheduled = true
            Qt.callLater(nameRows)
        }
    }

    function nameRows() {
        namingScheduled = false
        var items = rows.contentItem.children
        for (var i = 0; i < items.length; ++i) {
            if (items[i].nameItems)
                items[i].nameItems()
        }
    }

    // The role text of the column with that key ("" when the table has no
    // such column): a field's key is its role, an indicator's the role its
    // column was given in this run. Read in a binding, it follows the
    // columns as they are resolved.
    function roleOfColumn(key) {
        var at = indexOfColumn(key)
        return at >= 0 && at < columnRoles.length && columnRoles[at] > 0 ? String(columnRoles[at]) : ""
    }

    // The key of the column whose role text is `role`, or "".
    function columnOfRole(role) {
        for (var i = 0; i < columnRoles.length && i < columns.length; ++i) {
            if (String(columnRoles[i]) === String(role))
                return String(columns[i])
        }
        return ""
    }

    function sortBy(column, order) {
        if (!sortable)
            return
        var role = String(columnRoles[column])
        if (order === undefined)
            order = (sortRole === role && sortOrder === Qt.AscendingOrder) ? Qt.DescendingOrder : Qt.AscendingOrder
        sortRole = role
        sortOrder = order
        if (sortsInModel) {
            // The model's own sort, of the current values also when repeated.
            if (source)
                source.resortModel(role, order === Qt.DescendingOrder ? 1 : 0)
        } else {
            // Assigned again so a repeated choice sorts the current values.
            proxyModel.sortOrder = order
        }
        sortEdited(sortRole, sortOrder)
    }

    // A plain JS copy of a list that may come from C++.
    function copyOf(list) {
        var copy = []
        for (var i = 0; list && i < list.length; ++i)
            copy.push(list[i])
        return copy
    }

    function indexOfColumn(key) {
        for (var i = 0; i < columns.length; ++i) {
            if (String(columns[i]) === String(key))
                return i
        }
        return -1
    }

    function hasColumn(key) {
        return indexOfColumn(key) >= 0
    }

    function addColumn(key) {
        key = String(key)
        if (hasColumn(key))
            return
        var keys = copyOf(columns)
        var widths = copyOf(effectiveWidths)
        keys.push(key)
        widths.push(0)
        columnWidths = widths
        columns = keys
        columnsEdited(columns, effectiveWidths)
    }

    function removeColumn(column) {
        var key = String(columns[column])
        if (!isFieldKey(key) && source) {
            source.removeSubscription(source.getColumnNameTI(key))
            delete indicatorRoles[key]
        }
        // The sort goes with its column: an owner that kept it would sort
        // the next view of the table by a column it no longer shows.
        var sortRemoved = sortable && sortRole !== "" && String(columnRoles[column]) === sortRole
        if (String(columnRoles[column]) === sortRole)
            sortRole = ""
        if (sortRemoved)
            sortEdited(sortRole, sortOrder)
        var keys = copyOf(columns)
        var widths = copyOf(effectiveWidths)
        keys.splice(column, 1)
        widths.splice(column, 1)
        columnWidths = widths
        columns = keys
        columnsEdited(columns, effectiveWidths)
    }

    function selectRow(row) {
        if (row < 0 || row >= rows.count)
            return
        selectedSymbol = proxyModel.symbolOf(row)
        rows.positionViewAtIndex(row, ListView.Contain)
    }

    function openRow(row) {
        var symbol = proxyModel.symbolOf(row)
        if (symbol === "")
            return
        selectedSymbol = symbol
        if (source)
            source.openView(symbol, listColor)
        symbolSelected(symbol)
    }

    function activateRow(row) {
        var symbol = proxyModel.symbolOf(row)
        if (symbol === "")
            return
        if (source)
            source.createFullView(symbol)
        symbolActivated(symbol)
    }

    onColumnsChanged: resolveColumns()
    // A view whose widths follow its own size (the halts) gives them anew.
    onColumnWidthsChanged: resolveColumns()
    onSourceChanged: {
        resolveColumns()
        // The proxy follows the source through its binding; the condition
        // is built for the new table once that has happened.
        Qt.callLater(applySecondaryFilter)
    }
    Component.onCompleted: {
        resolveColumns()
        applySort()
        completed = true
        applySecondaryFilter()
    }

    property bool completed: false
    property bool secondaryFilterApplied: false
    onSecondaryFilterChanged: applySecondaryFilter()

    function applySecondaryFilter() {
        if (!completed || !source)
            return
        if (secondaryFilter === "" && !secondaryFilterApplied)
            return
        proxyModel.setSecondaryFilterCondition(secondaryFilter)
        secondaryFilterApplied = true
    }

    // The role first, then the order: assigning the order sorts. An empty
    // role leaves the model's own order.
    function applySort() {
        if (!sortable) {
            proxyModel.sortRole = ""
            return
        }
        if (sortsInModel) {
            proxyModel.sortRole = ""
            if (sortRole !== "" && source)
                source.resortModel(sortRole, sortOrder === Qt.DescendingOrder ? 1 : 0)
            return
        }
        proxyModel.sortRole = sortRole
        if (sortRole !== "")
            proxyModel.sortOrder = sortOrder
    }

    LiveDataSortFilterProxyModel {
        id: proxyModel
        source: table.source
    }
    onSortRoleChanged: if (!sortsInModel) Qt.callLater(applySort)
    onSortOrderChanged: if (!sortsInModel) Qt.callLater(applySort)

    // A model that sorts itself rebuilds its rows unsorted.
    Connections {
        target: table.sortsInModel ? table.source : null
        function onModelReset() {
            Qt.callLater(table.applySort)
        }
    }

    // A table whose window is hidden (its tab not the current one, its window
    // not shown) makes no rows: when the proxy starts a reset there (another
    // listing, a day switch), the rows let go of it and are made once, for
    // what the proxy holds then, when the window shows again. Rows kept from
    // before stay as they are, scrolled where they were.
    readonly property bool shown: inSight && (!Window.window || Window.visibility !== Window.Hidden)
    property bool rowsHeld: false
    // The mouse area of the row under the mouse, for the rows' tool tip.
    property Item hoveredRow: null
    property int heldRowCount: 0
    onShownChanged: if (shown) rowsHeld = false
    function countHeldRows() {
        if (rowsHeld)
            heldRowCount = proxyModel.rowCount()
    }
    Connections {
        target: proxyModel
        function onModelAboutToBeReset() {
            if (!table.shown && !table.rowsHeld) {
                table.heldRowCount = rows.count
                table.rowsHeld = true
            }
        }
        function onRowsInserted() { table.countHeldRows() }
        function onRowsRemoved() { table.countHeldRows() }
    }

    Connections {
        target: proxyModel
        function onDataChanged() { table.scheduleRefresh() }
        function onLayoutChanged() { table.scheduleRefresh() }
        function onModelReset() {
            table.countHeldRows()
            table.scheduleRefresh()
        }
    }

    // --- Header ------------------------------------------------------------
    Rectangle {
        id: header
        objectName: "liveTableHeader"
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        height: table.headerHeight
        color: MyStyle.props.color("tableHeaderBackground")
        clip: true
        z: 2

        // Follows the rows sideways; a flickable, so that what it cuts is
        // known to scroll into sight with the rows.
        Flickable {
            id: headerScroller
            anchors.fill: parent
            interactive: false
            contentWidth: rows.contentWidth
            contentHeight: height
            contentX: rows.contentX

        Row {
            id: headerRow
            height: parent ? parent.height : 0

            Repeater {
                model: table.columnCount
                delegate: Item {
                    id: headerCell
                    objectName: "header_" + index
                    readonly property string role: String(table.columnRoles[index])
                    readonly property bool sorted: table.sortable && table.sortRole !== "" && role === table.sortRole
                    width: table.effectiveWidths[index] || 0
                    height: header.height
                    // How much of the cell the column chooser, at the
                    // header's right end, covers: the title keeps clear of it.
                    readonly property real underChooser: table.editableColumns
                        ? Math.max(0, Math.min(width, x + width - headerScroller.contentX
                                                          - (headerScroller.width - table.headerHeight)))
                        : 0

                    Rectangle {
                        anchors.fill: parent
                        color: headerMouse.containsMouse ? MyStyle.props.color("hoverBackground") : "transparent"
                    }
                    Text {
                        id: headerText
                        objectName: "headerText_" + index
                        // A narrow column shows its title whole on hover.
                        readonly property string toolTipText: text
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        anchors.rightMargin: (headerCell.sorted ? 16 : 6) + headerCell.underChooser
                        text: table.columnTitles[index] || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: table.alignRight[index] ? Text.AlignRight : Text.AlignLeft
                        color: MyStyle.props.color("tableHeaderText")
                        font.family: table.fontFamily
                        font.pixelSize: table.fontPixelSize
                        font.bold: headerCell.sorted
                    }
                    Text {
                        visible: headerCell.sorted
                        anchors.right: parent ? parent.right : undefined
                        anchors.rightMargin: 4 + headerCell.underChooser
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: table.sortOrder === Qt.AscendingOrder ? "\u25B2" : "\u25BC"
                        color: MyStyle.props.color("tableSortIndicator")
                        font.pixelSize: Math.max(7, table.fontPixelSize - 3)
                    }
                    Rectangle {
                        anchors.right: parent ? parent.right : undefined
                        width: 1
                        height: parent ? parent.height : 0
                        color: table.gridColor
                    }
                    MouseArea {
                        id: headerMouse
                        anchors.fill: parent
                        anchors.rightMargin: 5
                        hoverEnabled: true
                        PlainToolTip {
                            visible: headerMouse.containsMouse && headerText.truncated
                            delay: 500
                            text: headerText.text
                        }
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: {
                            if (mouse.button === Qt.RightButton) {
                                headerMenu.column = index
                                headerMenu.popup()
                            } else {
                                table.sortBy(index)
                            }
                        }
                    }
                    // Drag the right edge to resize the column.
                    MouseArea {
                        objectName: "resizeHandle_" + index
                        enabled: table.editableColumns
                        anchors.right: parent ? parent.right : undefined
                        width: 6
                        height: parent ? parent.height : 0
                        cursorShape: Qt.SplitHCursor
                        property real pressX: 0
                        property int pressWidth: 0
                        onPressed: {
                            pressX = mapToItem(table, mouse.x, 0).x
                            pressWidth = headerCell.width
                        }
                        onPositionChanged: {
                            if (!pressed)
                                return
                            var widths = table.copyOf(table.effectiveWidths)
                            widths[index] = Math.max(32, Math.round(pressWidth + mapToItem(table, mouse.x, 0).x - pressX))
                            table.effectiveWidths = widths
                        }
                        onReleased: {
                            table.columnWidths = table.copyOf(table.effectiveWidths)
                            table.columnsEdited(table.columns, table.effectiveWidths)
                        }
                    }
                }
            }
        }
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: MyStyle.props.color("borderStrong")
        }

        // Opens the column chooser; stays at the header's right end.
        Rectangle {
            objectName: "columnChooserButton"
            visible: table.editableColumns
            anchors.right: parent ? parent.right : undefined
            width: table.headerHeight
            height: parent ? parent.height : 0
            color: chooserMouse.containsMouse ? MyStyle.props.color("hoverBackground")
                                              : MyStyle.props.color("tableHeaderBackground")
            Text {
                anchors.centerIn: parent
                text: "\u2630"
                color: MyStyle.props.color("tableHeaderText")
                font.pixelSize: table.fontPixelSize
            }
            MouseArea {
                id: chooserMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: columnChooser.open()
            }
        }
    }

    Menu {
        id: headerMenu
        property int column: -1
        // A table that keeps its source's order offers no sort.
        MenuItem {
            objectName: "sortAscendingItem"
            text: qsTr("Sort ascending")
            visible: table.sortable
            height: visible ? implicitHeight : 0
            onTriggered: table.sortBy(headerMenu.column, Qt.AscendingOrder)
        }
        MenuItem {
            objectName: "sortDescendingItem"
            text: qsTr("Sort descending")
            visible: table.sortable
            height: visible ? implicitHeight : 0
            onTriggered: table.sortBy(headerMenu.column, Qt.DescendingOrder)
        }
        MenuSeparator {
            visible: table.sortable
            height: visible ? implicitHeight : 0
        }
        MenuItem {
            text: qsTr("Remove column")
            enabled: table.editableColumns && table.columnCount > 1
            onTriggered: table.removeColumn(headerMenu.column)
        }
        MenuItem {
            objectName: "headerMenuColumns"
            text: qsTr("Columns\u2026")
            enabled: table.editableColumns
            onTriggered: columnChooser.open()
        }
    }

    // --- Rows --------------------------------------------------------------
    ListView {
        id: rows
        objectName: "liveTableRows"
        anchors.top: header.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        clip: true
        focus: true
        model: table.rowsHeld ? null : proxyModel
        reuseItems: true
        // Only the rows in sight are made: every reset of the rows (another
        // listing) makes them anew, and rows scrolled into sight take the
        // delegates of those that left.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        contentWidth: Math.max(width, table.totalWidth)
        pixelAligned: true

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
        ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Rectangle {
            id: rowItem
            readonly property int row: index
            // What the row shows is read when the row is made or reused and
            // when the table refreshes, not when rows inserted or removed
            // above it shift it: it still shows the same listing then. A top
            // list replaces most of its rows every period, one at a time,
            // and each would otherwise have every row below it read again.
            // Read by these bindings when the row is made, which let go of
            // them once it is complete.
            property var cells: proxyModel.displayRow(index, table.columnRoles)
            property string symbol: proxyModel.symbolOf(index)
            property string tone: table.rowTone ? table.rowTone(index) : ""
            readonly property bool selected: symbol !== "" && symbol === table.selectedSymbol
            function read() {
                cells = proxyModel.displayRow(row, table.columnRoles)
                symbol = proxyModel.symbolOf(row)
                tone = table.rowTone ? table.rowTone(row) : ""
            }
            Component.onCompleted: {
                cells = cells
                symbol = symbol
                tone = tone
                nameItems()
            }
            ListView.onReused: read()
            // The row number the names carry (see scheduleNaming).
            property int namedRow: -1
            onRowChanged: if (!table.namingScheduled) table.scheduleNaming()
            function nameItems() {
                if (namedRow === row)
                    return
                namedRow = row
                objectName = "row_" + row
                for (var i = 0; i < cellRepeater.count; ++i) {
                    var cell = cellRepeater.itemAt(i)
                    if (cell)
                        cell.objectName = "cell_" + row + "_" + i
                }
                rowMarker.objectName = "rowMarker_" + row
            }
            Connections {
                target: table
                // A change of columns ends with refresh(): the revision covers it.
                function onRevisionChanged() { rowItem.read() }
                function onRowToneChanged() { rowItem.read() }
            }

            width: rows.contentWidth
            height: table.rowHeight
            color: "transparent"

            // The shade and the grid line under the row in one node: a
            // border one pixel out on the other sides, where its top edge
            // lies on the grid line of the row above, in the same colour,
            // and the list clips the rest.
            Rectangle {
                x: -1
                y: -1
                width: parent.width + 2
                height: parent.height + 1
                border.width: 1
                border.color: table.gridColor
                color: rowItem.selected ? table.selectedRowColor
                                        : rowMouse.containsMouse ? table.hoverRowColor
                                                                 : table.rowShades[rowItem.row & 1]
            }

            Row {
                height: parent ? parent.height : 0
                Repeater {
                    id: cellRepeater
                    model: table.columnCount
                    delegate: Text {
                        // Cells made anew with the columns take the row's
                        // number at once.
                        Component.onCompleted: objectName = "cell_" + rowItem.row + "_" + index
                        // Shown whole by the row's tool tip when cut short.
                        readonly property string toolTipText: rowItem.cells[2 * index] || ""
                        // Shortened in the view's own way, or cut short.
                        readonly property bool shortened: truncated || text !== toolTipText
                        width: table.effectiveWidths[index] || 0
                        height: rowItem.height
                        leftPadding: 6
                        rightPadding: 6
                        text: table.shortText ? table.shortText(String(table.columns[index]), toolTipText,
                                                                width - leftPadding - rightPadding)
                                              : toolTipText
                        color: table.toneColor(table.ownColumn[index] && rowItem.tone !== "" ? rowItem.tone
                                                                                           : rowItem.cells[2 * index + 1],
                                               rowItem.selected)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: table.alignRight[index] ? Text.AlignRight : Text.AlignLeft
                        font.family: table.fontFamily
                        font.pixelSize: table.fontPixelSize
                        font.bold: index === 0 && rowItem.selected
                    }
                }
            }
            // The row's mark, when the view gives rows a tone; transparent,
            // it has nothing to paint.
            Rectangle {
                id: rowMarker
                x: rows.contentX
                width: 3
                height: parent ? parent.height - 1 : 0
                color: rowItem.tone !== "" ? table.toneColor(rowItem.tone, false) : "transparent"
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                // The cell under the mouse, when it shows its text cut short.
                readonly property var shortCell: {
                    if (!containsMouse)
                        return null
                    var x = mouseX
                    for (var i = 0; i < table.columnCount; ++i) {
                        var w = table.effectiveWidths[i] || 0
                        if (x < w) {
                            var cell = cellRepeater.itemAt(i)
                            return cell && cell.shortened ? cell : null
                        }
                        x -= w
                    }
                    return null
                }
                onContainsMouseChanged: {
                    if (containsMouse)
                        table.hoveredRow = rowMouse
                    else if (table.hoveredRow === rowMouse)
                        table.hoveredRow = null
                }
                onClicked: {
                    rows.forceActiveFocus()
                    table.openRow(rowItem.row)
                }
                onDoubleClicked: table.activateRow(rowItem.row)
            }
        }

        // One tool tip for all rows, over the row under the mouse: one per
        // row would be made with every row, and cost more than its cells.
        PlainToolTip {
            parent: table.hoveredRow ? table.hoveredRow : rows
            visible: table.hoveredRow !== null && table.hoveredRow.shortCell !== null
            delay: 500
            text: table.hoveredRow && table.hoveredRow.shortCell ? table.hoveredRow.shortCell.toolTipText : ""
        }

        Keys.onPressed: {
            var current = proxyModel.rowOfSymbol(table.selectedSymbol)
            var page = Math.max(1, Math.floor(rows.height / table.rowHeight) - 1)
            if (event.key === Qt.Key_Down) {
                table.selectRow(Math.min(rows.count - 1, current + 1))
            } else if (event.key === Qt.Key_Up) {
                table.selectRow(current < 0 ? 0 : Math.max(0, current - 1))
            } else if (event.key === Qt.Key_PageDown) {
                table.selectRow(Math.min(rows.count - 1, Math.max(0, current) + page))
            } else if (event.key === Qt.Key_PageUp) {
                table.selectRow(Math.max(0, current - page))
            } else if (event.key === Qt.Key_Home) {
                table.selectRow(0)
            } else if (event.key === Qt.Key_End) {
                table.selectRow(rows.count - 1)
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                if (current >= 0)
                    table.activateRow(current)
            } else if (event.key === Qt.Key_Delete) {
                if (current >= 0 && table.source && !table.source.predefined) {
                    var removed = table.selectedSymbol
                    proxyModel.removeRow(current)
                    table.selectRow(Math.min(current, rows.count - 1))
                    table.rowRemoved(removed)
                }
            } else {
                return
            }
            event.accepted = true
        }
    }

    Text {
        anchors.centerIn: rows
        visible: table.rowCount === 0 && table.emptyText !== ""
        text: table.emptyText
        textFormat: Text.PlainText
        color: MyStyle.props.color("textSecondary")
        font.family: table.fontFamily
        font.pixelSize: table.fontPixelSize
    }

    // --- Column chooser ----------------------------------------------------
    Popup {
        id: columnChooser
        objectName: "columnChooser"
        x: Math.max(0, table.width - width - 4)
        y: header.height
        width: Math.min(340, table.width)
        height: Math.min(480, Math.max(200, table.height - header.height))
        modal: false
        focus: true
        padding: 8
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        // Fields with a display name, then the 23 indicators.
        property var entries: []
        property string pendingIndicator: ""
        onAboutToShow: {
            var list = []
            for (var k = 0; table.ownColumns && k < table.ownColumns.length; ++k) {
                list.push({ key: String(table.ownColumns[k].key), name: table.ownColumns[k].name,
                            indicator: false, heading: false })
            }
            var fields = proxyModel.columnCatalogue()
            for (var i = 0; i < fields.length; ++i)
                list.push({ key: String(fields[i].role), name: fields[i].name, indicator: false, heading: false })
            var indicators = table.indicatorColumns ? proxyModel.indicatorNames() : []
            for (var j = 0; j < indicators.length; ++j)
                list.push({ key: indicators[j], name: indicators[j], indicator: true, heading: false })
            entries = list
            filterField.text = ""
            pendingIndicator = ""
        }

        background: Rectangle {
            color: MyStyle.props.color("menuBackground")
            border.color: MyStyle.props.color("menuBorder")
            radius: Number(MyStyle.props.string("borderRadius")) || 3
        }

        contentItem: ColumnLayout {
            spacing: 6

            TextField {
                id: filterField
                objectName: "chooserFilter"
                Layout.fillWidth: true
                placeholderText: qsTr("Search fields and indicators")
                font.family: table.fontFamily
                font.pixelSize: table.fontPixelSize
                selectByMouse: true
            }

            ListView {
                id: chooserList
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: columnChooser.pendingIndicator === ""
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                // The matching entries under a heading per group.
                model: {
                    var needle = filterField.text.toLowerCase()
                    var shown = []
                    var group = ""
                    for (var i = 0; i < columnChooser.entries.length; ++i) {
                        var entry = columnChooser.entries[i]
                        if (needle !== "" && entry.name.toLowerCase().indexOf(needle) < 0)
                            continue
                        var entryGroup = entry.indicator ? qsTr("INDICATORS") : qsTr("FIELDS")
                        if (entryGroup !== group) {
                            group = entryGroup
                            shown.push({ key: "", name: group, indicator: false, heading: true })
                        }
                        shown.push(entry)
                    }
                    return shown
                }
                delegate: Rectangle {
                    objectName: modelData.heading ? "" : "chooserEntry_" + modelData.key
                    width: chooserList.width
                    height: table.rowHeight
                    readonly property bool shown: !modelData.heading && !modelData.indicator
                                                  && table.columns && table.hasColumn(modelData.key)
                    color: entryMouse.containsMouse && !modelData.heading ? MyStyle.props.color("menuHighlight")
                                                                          : "transparent"
                    Text {
                        visible: modelData.heading
                        anchors.fill: parent
                        anchors.leftMargin: 2
                        text: modelData.name
                        verticalAlignment: Text.AlignVCenter
                        color: MyStyle.props.color("textSecondary")
                        font.family: table.fontFamily
                        font.pixelSize: Math.max(8, table.fontPixelSize - 1)
                        font.bold: true
                    }
                    Text {
                        visible: !modelData.heading
                        anchors.fill: parent
                        anchors.leftMargin: 6
                        text: (parent && parent.shown ? "\u2713  " : "     ") + modelData.name
                              + (modelData.indicator ? "  \u2026" : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: entryMouse.containsMouse ? MyStyle.props.color("menuHighlightText")
                                                        : MyStyle.props.color("menuText")
                        font.family: table.fontFamily
                        font.pixelSize: table.fontPixelSize
                    }
                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            if (modelData.heading)
                                return
                            if (modelData.indicator) {
                                columnChooser.pendingIndicator = modelData.key
                                return
                            }
                            var at = table.indexOfColumn(modelData.key)
                            if (at >= 0) {
                                if (table.columnCount > 1)
                                    table.removeColumn(at)
                            } else {
                                table.addColumn(modelData.key)
                            }
                        }
                    }
                }
            }

            // Parameters of the indicator about to be added.
            ColumnLayout {
                id: indicatorForm
                visible: columnChooser.pendingIndicator !== ""
                Layout.fillWidth: true
                spacing: 4

                readonly property var intervals: ["1m", "5m", "15m", "30m", "Hourly", "Daily"]
                readonly property var maTexts: ["Sma", "Ema", "Wma", "Dema", "Tema", "Trima", "Kama", "Mama", "T3"]
                property var keys: columnChooser.pendingIndicator === ""
                                   ? [] : proxyModel.indicatorParameters(columnChooser.pendingIndicator)

                function defaultValue(key) {
                    var defaults = {
                        "period": "14", "fastPERIOD": "12", "slowPERIOD": "26", "signalPERIOD": "9",
                        "fastMA": "Ema", "slowMA": "Ema", "signalMA": "Ema",
                        "fastKPERIOD": "14", "slowKPERIOD": "3", "slowDPERIOD": "3", "fastDPERIOD": "3",
                        "slowKMA": "Sma", "slowDMA": "Sma", "fastDMA": "Sma",
                        "devUP": "2", "devDOWN": "2", "maTYPE": "Sma",
                        "accelerationF": "0.02", "afMAX": "0.2"
                    }
                    if (columnChooser.pendingIndicator === "Accumulation Distribution Oscillator")
                        return key === "fastPERIOD" ? "3" : "10"
                    if (key === "period" && columnChooser.pendingIndicator.indexOf("Bollinger") === 0)
                        return "20"
                    return defaults[key] || ""
                }
                function isMA(key) {
                    return key === "fastMA" || key === "slowMA" || key === "signalMA" || key === "slowKMA"
                        || key === "slowDMA" || key === "fastDMA" || key === "maTYPE"
                }

                Text {
                    Layout.fillWidth: true
                    text: columnChooser.pendingIndicator
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: MyStyle.props.color("menuText")
                    font.family: table.fontFamily
                    font.pixelSize: table.fontPixelSize
                    font.bold: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.preferredWidth: 110
                        text: "interval"
                        color: MyStyle.props.color("menuText")
                        font.family: table.fontFamily
                        font.pixelSize: table.fontPixelSize
                    }
                    ComboBox {
                        id: intervalBox
                        objectName: "indicatorIntervalBox"
                        // The chooser is a popup: its boxes look for the
                        // view from the table.
                        Keys.onPressed: KeyForwarding.passToSearch(event, intervalBox, table)
                        Layout.fillWidth: true
                        model: indicatorForm.intervals
                        currentIndex: 1
                        font.pixelSize: table.fontPixelSize
                        // The list in the box's text size: a popup takes
                        // its window's font, not the box's.
                        popup.font: intervalBox.font
                    }
                }
                Repeater {
                    id: parameterRows
                    model: indicatorForm.keys
                    delegate: RowLayout {
                        Layout.fillWidth: true
                        readonly property string key: modelData
                        readonly property string value: indicatorForm.isMA(modelData) ? maBox.currentText : valueField.text
                        Text {
                            Layout.preferredWidth: 110
                            text: modelData
                            color: MyStyle.props.color("menuText")
                            font.family: table.fontFamily
                            font.pixelSize: table.fontPixelSize
                        }
                        TextField {
                            id: valueField
                            objectName: "indicatorValue_" + modelData
                            visible: !indicatorForm.isMA(modelData)
                            Layout.fillWidth: true
                            text: indicatorForm.defaultValue(modelData)
                            selectByMouse: true
                            font.pixelSize: table.fontPixelSize
                        }
                        ComboBox {
                            id: maBox
                            objectName: "indicatorAverageBox_" + modelData
                            Keys.onPressed: KeyForwarding.passToSearch(event, maBox, table)
                            visible: indicatorForm.isMA(modelData)
                            Layout.fillWidth: true
                            model: indicatorForm.maTexts
                            currentIndex: Math.max(0, indicatorForm.maTexts.indexOf(indicatorForm.defaultValue(modelData)))
                            font.pixelSize: table.fontPixelSize
                            popup.font: maBox.font
                        }
                    }
                }
                // Why the column asked for cannot be added (it would keep
                // too many bars); the form stays for a shorter period.
                Text {
                    id: refusalText
                    objectName: "indicatorRefusal"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: MyStyle.props.color("warningColor")
                    font.family: table.fontFamily
                    font.pixelSize: table.fontPixelSize
                    Connections {
                        target: columnChooser
                        function onPendingIndicatorChanged() { refusalText.text = "" }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        text: qsTr("Back")
                        font.pixelSize: table.fontPixelSize
                        onClicked: columnChooser.pendingIndicator = ""
                    }
                    Button {
                        objectName: "addIndicatorButton"
                        text: qsTr("Add column")
                        font.pixelSize: table.fontPixelSize
                        highlighted: true
                        onClicked: {
                            var spec = columnChooser.pendingIndicator + "|interval=" + intervalBox.currentText
                            for (var i = 0; i < parameterRows.count; ++i) {
                                var item = parameterRows.itemAt(i)
                                spec += "|" + item.key + "=" + item.value
                            }
                            var refusal = proxyModel.indicatorRefusal(spec)
                            if (refusal !== "") {
                                refusalText.text = refusal
                                return
                            }
                            table.addColumn(spec)
                            columnChooser.pendingIndicator = ""
                        }
                    }
                }
            }

            // Keeps the form at the top.
            Item {
                visible: columnChooser.pendingIndicator !== ""
                Layout.fillHeight: true
            }
        }
    }
}
