// WatchlistSection: one list of the left panel's watchlists: a header with
// the title (double-click a user list's title to rename it), the link colour,
// and for user lists a remove button; a field that adds typed symbols; and
// the list itself as a LiveTable, whose height is dragged at its bottom edge.
//
// What the user changes is handed to the watchlists model (columns and their
// widths, sort), addressed by the list's model since titles may repeat, or to
// the list model (title, colour, height), and the file is written once per
// change through the controller's saveAll: pasting many symbols is one
// change.
//
// A top list keeps its ranking: its header offers no sort and marks none,
// and its stored sort stays as the file has it.
//
// An indicator column's role is made afresh in every run, so a sort by one
// is kept by the column's specification and found again among the columns
// at the next start.
//
// Set by the owner:
//   listModel    the LiveDataModel of the row (a PredefinedWatchlistModel for
//                the four top lists)
//   watchlists   the WatchlistsModel
//   controller   the WatchlistController
// Signals:
//   appendModel(name, symbol)   typed symbols for the list titled name
//   removeRequested(name, list) the remove button of a user list: its title
//                               and its model, which names the list whatever
//                               its title
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: section
    objectName: "watchlistSection_" + title

    property QtObject listModel: null
    property QtObject watchlists: null
    property QtObject controller: null
    property bool expanded: true
    // Inside a panel section whose own header folds it: the bar keeps the
    // title, colour and remove button but no fold arrow.
    property bool embedded: false

    readonly property string title: listModel ? listModel.title : ""
    readonly property bool predefined: listModel ? listModel.predefined : false
    readonly property var linkColours: ["unlinked", "red", "yellow", "blue", "green", "orange", "brown",
                                        "purple", "gray"]

    signal appendModel(string name, string symbol)
    signal removeRequested(string name, var list)
    signal renamed(string oldName, string newName)

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor) || 12
    readonly property int headerHeight: Math.round(28 * fontFactor)
    readonly property int rowHeight: Math.round(Number(MyStyle.props.string("rowHeight")) * fontFactor) || 22
    readonly property int tableHeaderHeight: Math.round(Number(MyStyle.props.string("headerHeight")) * fontFactor) || 26
    // Room for the fifteen rows of a top list under the table's header.
    readonly property int defaultTableHeight: tableHeaderHeight + 15 * rowHeight + 2
    readonly property int minimumTableHeight: tableHeaderHeight + 2 * rowHeight
    property int tableHeight: storedHeight()

    function storedHeight() {
        var saved = listModel ? listModel.getSavedHeight() : -1
        return saved > 0 ? Math.max(saved, minimumTableHeight) : defaultTableHeight
    }

    // The panel can hand a section another list (its row retitled to that
    // list's name): what the user changed here (columns, widths, sort,
    // height) was the list shown before, and would otherwise be shown with,
    // and saved for, the new one.
    property QtObject shownList: null
    onListModelChanged: {
        if (shownList !== null && listModel !== shownList) {
            tableHeight = Qt.binding(function() { return section.storedHeight() })
            table.selectedSymbol = ""
            // The widths before the columns: the columns are resolved with
            // the widths they find.
            table.columnWidths = Qt.binding(function() { return section.storedWidths() })
            table.columns = Qt.binding(function() { return section.storedColumns() })
            table.resolveColumns()
            table.sortRole = Qt.binding(function() { return section.predefined ? "" : section.storedSortRole() })
            table.sortOrder = Qt.binding(function() { return section.storedSortOrder() })
            symbolField.text = ""
            renameError.text = ""
            titleEditor.visible = false
        }
        shownList = listModel
    }

    implicitHeight: column.implicitHeight
    color: MyStyle.props.color("leftPanelBackground")

    function save() {
        if (controller)
            controller.saveAll()
    }

    // The columns the view starts with when the file keeps none for a list:
    // the ranking field of a top list beside the quote.
    function defaultColumns() {
        if (title === "New Highs")
            return ["419", "258", "278", "416"]
        if (title === "New Lows")
            return ["419", "258", "286", "416"]
        if (predefined)
            return ["419", "258", "260", "416"]
        return ["419", "258", "259", "260", "416"]
    }

    // The widths the user gave the stored columns (0: the column's default);
    // none for the default columns.
    function storedWidths() {
        var widths = watchlists && listModel ? watchlists.columnWidthsOf(listModel) : []
        var list = []
        for (var i = 0; i < widths.length; ++i)
            list.push(Number(widths[i]))
        return list
    }

    function storedColumns() {
        var roles = watchlists && listModel ? watchlists.columnRolesOf(listModel) : []
        var list = []
        for (var i = 0; i < roles.length; ++i)
            list.push(String(roles[i]))
        return list.length > 0 ? list : defaultColumns()
    }

    // The stored sort column as the table's role text: a field by its role,
    // an indicator by the role its column has in this run; "" while the
    // list has no such column (a file may keep the sort of a column removed
    // since), which no header could show.
    function storedSortRole() {
        if (!watchlists || !listModel)
            return ""
        var indicator = watchlists.sortIndicatorOf(listModel)
        if (indicator !== "")
            return table.roleOfColumn(indicator)
        var column = watchlists.sortColumnOf(listModel)
        return column >= 0 ? table.roleOfColumn(String(column)) : ""
    }

    function storedSortOrder() {
        var order = watchlists && listModel ? watchlists.sortOrderOf(listModel) : -1
        return order === 1 ? Qt.DescendingOrder : Qt.AscendingOrder
    }

    // Keeps the sort the user chose: a field column by its role, an
    // indicator column by its specification.
    function storeSort(role, order) {
        if (predefined || !watchlists || !listModel)
            return
        var key = role === "" ? "" : table.columnOfRole(role)
        var field = /^[0-9]+$/.test(key)
        watchlists.setSortOf(listModel, field ? parseInt(key) : -1, field ? "" : key,
                             order === Qt.DescendingOrder ? 1 : 0)
        save()
    }

    // Renames a user list; false (with the reason shown) when the name is
    // empty or another list has it.
    function rename(name) {
        var trimmed = String(name).trim()
        if (trimmed === title) {
            renameError.text = ""
            return true
        }
        if (trimmed.length === 0) {
            renameError.text = qsTr("A watchlist needs a name.")
            return false
        }
        // The watchlists file keeps a list as its title followed by
        // "|"-separated symbols: a title holding "|" would come back cut
        // short at the next start, and the panel would no longer find it.
        // The news-scans file joins the titles of a scan's lists with ";":
        // a title holding ";" would come back as two other lists.
        if (trimmed.indexOf("|") >= 0 || trimmed.indexOf(";") >= 0) {
            renameError.text = qsTr("A watchlist name cannot contain \"|\" or \";\".")
            return false
        }
        if (!watchlists || !watchlists.isUnique(trimmed)) {
            renameError.text = qsTr("Another list is named \"%1\".").arg(trimmed)
            return false
        }
        // The row keeps its columns and sort under the new title.
        var oldName = title
        listModel.title = trimmed
        renameError.text = ""
        save()
        renamed(oldName, trimmed)
        return true
    }

    // One write for the whole paste, however many rows it adds.
    function addSymbols(text) {
        var symbols = String(text).trim().toUpperCase()
        if (symbols.length === 0)
            return
        appendModel(title, symbols)
        save()
    }

    function setLinkColour(colour) {
        listModel.listColor = colour
        save()
    }

    function swatch(colour) {
        return colour === "unlinked" ? "transparent" : colour
    }

    ColumnLayout {
        id: column
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        spacing: 0

        // --- Header ----------------------------------------------------------
        Rectangle {
            objectName: "sectionHeader"
            Layout.fillWidth: true
            height: section.headerHeight
            color: MyStyle.props.color("tableHeaderBackground")

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    if (!section.embedded)
                        section.expanded = !section.expanded
                }
                onDoubleClicked: {
                    if (!section.predefined) {
                        titleEditor.text = section.title
                        titleEditor.visible = true
                        titleEditor.forceActiveFocus()
                        titleEditor.selectAll()
                    }
                }
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 4
                spacing: 6

                Text {
                    visible: !section.embedded
                    text: section.expanded ? "\u25BE" : "\u25B8"
                    color: MyStyle.props.color("tableHeaderText")
                    font.pixelSize: section.normalFont
                }
                Text {
                    objectName: "sectionTitle"
                    Layout.fillWidth: true
                    visible: !titleEditor.visible
                    text: section.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: MyStyle.props.color("tableHeaderText")
                    font.family: section.fontFamily
                    font.pixelSize: section.normalFont
                    font.bold: true
                }
                TextField {
                    id: titleEditor
                    objectName: "titleEditor"
                    Layout.fillWidth: true
                    visible: false
                    implicitHeight: section.headerHeight - 4
                    topPadding: 2
                    bottomPadding: 2
                    font.pixelSize: section.smallFont
                    selectByMouse: true
                    onAccepted: {
                        if (section.rename(text))
                            visible = false
                    }
                    Keys.onEscapePressed: {
                        renameError.text = ""
                        visible = false
                    }
                    // Hidden, it would keep the focus and take the next
                    // name typed, renaming the list again on Return.
                    onVisibleChanged: {
                        if (!visible && activeFocus)
                            section.forceActiveFocus()
                    }
                    onActiveFocusChanged: {
                        if (!activeFocus && visible) {
                            renameError.text = ""
                            visible = false
                        }
                    }
                }
                Text {
                    objectName: "rowCount"
                    text: section.listModel ? String(section.listModel.rowCount) : ""
                    color: MyStyle.props.color("textSecondary")
                    font.pixelSize: section.smallFont
                }
                // The link colour: click to choose the tabs this list drives.
                Rectangle {
                    objectName: "linkButton"
                    width: Math.round(14 * section.fontFactor)
                    height: width
                    radius: width / 2
                    color: section.swatch(section.listModel ? section.listModel.listColor : "unlinked")
                    border.color: MyStyle.props.color("borderStrong")
                    border.width: 1
                    MouseArea {
                        anchors.fill: parent
                        onClicked: colourMenu.popup()
                    }
                    ToolTip.visible: linkHover.containsMouse
                    ToolTip.text: qsTr("Link colour: %1").arg(section.listModel ? section.listModel.listColor : "")
                    MouseArea {
                        id: linkHover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                }
                ToolButton {
                    objectName: "removeButton"
                    visible: !section.predefined
                    implicitWidth: Math.round(20 * section.fontFactor)
                    implicitHeight: implicitWidth
                    text: "\u2715"
                    font.pixelSize: section.smallFont
                    onClicked: section.removeRequested(section.title, section.listModel)
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Remove this watchlist")
                }
            }
        }

        Text {
            id: renameError
            objectName: "renameError"
            Layout.fillWidth: true
            Layout.leftMargin: 6
            visible: text !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: MyStyle.props.color("warningColor")
            font.pixelSize: section.smallFont
        }

        // --- Typed symbols -----------------------------------------------------
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 4
            visible: section.expanded && !section.predefined
            spacing: 4

            TextField {
                id: symbolField
                objectName: "symbolField"
                Layout.fillWidth: true
                placeholderText: qsTr("Add symbols (e.g. AAPL MSFT)")
                implicitHeight: Math.round(24 * section.fontFactor)
                topPadding: 2
                bottomPadding: 2
                font.pixelSize: section.smallFont
                selectByMouse: true
                validator: RegularExpressionValidator { regularExpression: /[A-Za-z0-9.\-\/ ,]*/ }
                onAccepted: {
                    section.addSymbols(text.replace(/,/g, " "))
                    text = ""
                }
            }
            Button {
                objectName: "removeRowButton"
                implicitHeight: Math.round(24 * section.fontFactor)
                implicitWidth: contentItem.implicitWidth + 16
                text: qsTr("Remove %1").arg(table.selectedSymbol)
                font.pixelSize: section.smallFont
                visible: table.selectedSymbol !== ""
                onClicked: {
                    var row = table.proxy.rowOfSymbol(table.selectedSymbol)
                    table.selectedSymbol = ""
                    if (row >= 0) {
                        table.proxy.removeRow(row)
                        section.save()
                    }
                }
            }
        }

        // --- The list ------------------------------------------------------------
        LiveTable {
            id: table
            objectName: "table"
            Layout.fillWidth: true
            Layout.preferredHeight: section.tableHeight
            visible: section.expanded
            source: section.listModel
            columns: section.storedColumns()
            columnWidths: section.storedWidths()
            sortable: !section.predefined
            sortRole: section.predefined ? "" : section.storedSortRole()
            sortOrder: section.storedSortOrder()
            emptyText: section.predefined ? qsTr("No listing qualifies yet") : qsTr("Type symbols above to add them")
            onColumnsEdited: {
                var roles = []
                for (var i = 0; i < columns.length; ++i)
                    roles.push(String(columns[i]))
                section.watchlists.setColumnRolesOf(section.listModel, roles)
                section.watchlists.setColumnWidthsOf(section.listModel, widths)
                section.save()
            }
            onSortEdited: section.storeSort(role, order)
            onRowRemoved: section.save()
        }

        // Drag to give the list more or fewer rows.
        Rectangle {
            objectName: "resizeHandle"
            Layout.fillWidth: true
            height: 5
            visible: section.expanded
            color: resizeArea.pressed ? MyStyle.props.color("focusFrame") : MyStyle.props.color("separator")
            MouseArea {
                id: resizeArea
                anchors.fill: parent
                cursorShape: Qt.SizeVerCursor
                property real pressY: 0
                property int pressHeight: 0
                onPressed: {
                    pressY = mapToItem(null, mouse.x, mouse.y).y
                    pressHeight = section.tableHeight
                }
                onPositionChanged: {
                    var y = mapToItem(null, mouse.x, mouse.y).y
                    section.tableHeight = Math.max(section.minimumTableHeight, Math.round(pressHeight + y - pressY))
                }
                onReleased: {
                    section.listModel.saveHeight(section.tableHeight)
                    section.save()
                }
            }
        }
    }

    Menu {
        id: colourMenu
        objectName: "colourMenu"
        Repeater {
            model: section.linkColours
            MenuItem {
                text: modelData
                checkable: true
                checked: section.listModel && section.listModel.listColor === modelData
                onTriggered: section.setLinkColour(modelData)
            }
        }
    }
}
