// The left panel: one section per row of "controller" (LeftPanelController),
// in row order. A section shows its title in a header bar; click the header
// to collapse or open it, drag the header onto another section to swap the
// two, drag the grip under the body to change its height, and the cross
// closes it (removeWidget). The fold and the dragged height are the row's
// (setCollapsed, setSectionHeight): a section keeps them when it moves and
// finds them again at the next start. The "+" menu adds hidden watchlists,
// a new watchlist and the lists that are not in the panel.
//
// A news scan section's body is a NewsScanWidget over the scan of that
// title; "New News Scan" creates one under a free name.
//
// A watchlist section's body is a WatchlistSection over the list its row
// shows (the row keeps the list: a user list may be titled like a top list):
// its bar renames the list (double-click), sets the link colour and removes
// a user list; typed symbols go out through appendModel; columns, sort and
// the list's height are saved with the watchlists file. An alert
// section's body is an AlertList over the alert box of that title; the box
// keeps the height the panel gives it. The "+" menu also reopens closed
// alert boxes and makes new ones.
//
// The window gives: "controller", "watchlistController", "hsModel",
// "TweetsModel", "newsController", "alertController", the calendar's
// "calendarController", "calendarListModel" and "calendarWidget", and
// "Field". A
// controller this build lacks is null, and its sections stay empty.
//
// Root signals: appendModel(title, symbols) adds typed symbols to a
// watchlist; saveState() after every change of the panel; keyPressed(key)
// for letters and digits typed where no text field has the focus.
//
// The controller calls hideWidget, deleteWidget and changeWidgetTitle when an
// undocked window of a list was closed, hidden, deleted or renamed.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Style 1.0
import "KeyForwarding.js" as KeyForwarding

Rectangle {
    id: root
    objectName: "accordionList"

    signal appendModel(string title, string symbols)
    signal saveState()
    signal keyPressed(int key)

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property color headerColor: MyStyle.props.color("subWindowTitleBackground")
    readonly property color headerTextColor: MyStyle.props.color("subWindowTitleText")
    readonly property color borderColor: MyStyle.props.color("border")
    readonly property color accentColor: MyStyle.props.color("accent")

    // Kinds, as LeftPanelWidgetType numbers them.
    readonly property int kindWatchlist: 0
    readonly property int kindAlert: 1
    readonly property int kindCalendar: 2
    readonly property int kindSocialFeed: 3
    readonly property int kindNewsScan: 4
    readonly property int kindHaltSSR: 5

    readonly property int headerHeight: 26
    readonly property int defaultBodyHeight: 220
    readonly property int minimumBodyHeight: 60
    readonly property string haltsTitle: "Halts/SSR"
    readonly property string socialFeedTitle: "Social Feed"
    readonly property string calendarTitle: "Calendar"
    readonly property string alertBoxPrefix: "Alert Box "

    // The section being dragged and the one under it.
    property int dragIndex: -1
    property int dropIndex: -1
    // True once the panel's rows are in place (restored or the first start's).
    property bool panelLoaded: false

    implicitWidth: 300
    implicitHeight: 600
    color: MyStyle.props.color("panelBackground")
    focus: true

    // Text fields keep their keys, modifiers included; a letter or digit
    // typed elsewhere goes to the window, which hands it to the symbol search.
    Keys.onPressed: {
        if (KeyForwarding.forwardsToSearch(event, root.Window.activeFocusItem)) {
            event.accepted = true
            root.keyPressed(event.key)
        }
    }

    // What a box of choices below passes on (KeyForwarding.passToSearch).
    function takeSearchKey(key) {
        root.keyPressed(key)
    }

    function openFullView(symbol) {
        controller.createFullView(symbol)
    }

    function sectionCount() {
        return sections.count
    }

    function sectionAt(index) {
        return sections.itemAt(index)
    }

    function hasRow(title, kind) {
        return controller.widgetExists(title, kind)
    }

    function closeSection(title, kind) {
        controller.removeWidget(title, kind)
        root.saveState()
    }

    // The section's own row, whatever other row shares its title.
    function closeSectionAt(index) {
        controller.removeWidgetAt(index)
        root.saveState()
    }

    function addSection(title, kind) {
        controller.addWidget(title, kind)
        root.saveState()
    }

    // The watchlists that are not in the panel (closed top lists too), in
    // the watchlists' order: the lists themselves, and their titles.
    function hiddenWatchlistModels() {
        return watchlistController ? watchlistController.hiddenWatchlists() : []
    }

    function hiddenWatchlists() {
        var lists = hiddenWatchlistModels()
        var names = []
        for (var i = 0; i < lists.length; ++i)
            names.push(lists[i].title)
        return names
    }

    // Watchlists enter the panel through their controller, which asks the
    // window for the row; the row shows the first list of the title that the
    // panel does not show yet.
    function showWatchlist(name) {
        watchlistController.addWidgetToLeftPanel(name)
        root.saveState()
    }

    // The same for a list named by itself.
    function showWatchlistModel(list) {
        if (!list)
            return
        controller.addWatchlist(list, list.title)
        root.saveState()
    }

    // Deletes the first user list of that title and takes its section out
    // of the panel.
    function removeWatchlist(name) {
        if (!watchlistController)
            return
        watchlistController.remove(name)
        watchlistRemoved(null, name)
    }

    // The same for the list a section shows, named by its model: a user list
    // may share a top list's title.
    function removeWatchlistModel(name, list) {
        if (!watchlistController)
            return
        watchlistController.removeModel(list)
        watchlistRemoved(list, name)
    }

    // The window takes a removed list's rows away; where it does not, the
    // panel takes the list's row, or a watchlist row of that title that
    // keeps no list.
    function watchlistRemoved(list, name) {
        watchlistController.saveAll()
        var row = controller.rowOfList(list)
        for (var i = 0; row < 0 && i < sections.count; ++i) {
            var item = sections.itemAt(i)
            if (item && item.sectionKind === kindWatchlist && item.sectionTitle === name && !item.sectionList)
                row = i
        }
        if (row >= 0)
            controller.removeWidgetAt(row)
        root.saveState()
    }

    // A renamed list keeps its place in the panel, and its bar shows the new
    // name.
    function renameWatchlist(oldName, newName, list) {
        if (list && controller.rowOfList(list) >= 0) {
            controller.renameList(list, newName)
            root.saveState()
            return
        }
        changeWidgetTitle(oldName, newName, kindWatchlist)
    }

    // Scans saved but not in the panel, in the scans' order.
    function hiddenNewsScans() {
        var names = []
        if (!newsController)
            return names
        for (var i = 0; i < newsController.count(); ++i) {
            var scan = newsController.getModelAt(i)
            if (scan && !scan.detached && !controller.widgetExists(scan.title, kindNewsScan))
                names.push(scan.title)
        }
        return names
    }

    // The alert boxes that are not in the panel, in the boxes' order.
    function hiddenAlertBoxes() {
        var names = []
        if (!alertController)
            return names
        var boxes = alertController.getModelList()
        for (var i = 0; i < boxes.length; ++i) {
            if (!controller.widgetExists(boxes[i], kindAlert))
                names.push(boxes[i])
        }
        return names
    }

    function addNewNewsScan() {
        if (!newsController)
            return
        var name = newsController.getFreeScanName()
        newsController.createNew(name)
        newsController.saveAll()
        addSection(name, kindNewsScan)
    }

    // "Alert Box 1", "Alert Box 2", ...: the first title that neither a box
    // nor a panel row has.
    function freeAlertBoxName() {
        for (var n = 1; ; ++n) {
            var name = alertBoxPrefix + n
            if (alertController.isUnique(name) && !controller.widgetExists(name, kindAlert))
                return name
        }
    }

    // Makes the box (and writes the alerts file), then its section.
    function addNewAlertBox() {
        if (!alertController)
            return ""
        var name = freeAlertBoxName()
        alertController.getModel(name)
        addSection(name, kindAlert)
        return name
    }

    // The panel's row keeps a renamed box's title without telling its views;
    // announcing the row again shows the new title in the section header.
    function refreshSection(index) {
        controller.swapRows(index, index, true)
        root.saveState()
    }

    function addNewWatchlist() {
        if (!watchlistController)
            return
        var name = watchlistController.getModel().getFreeWatchlistName()
        watchlistController.createNew(name)
        watchlistController.saveAll()
        showWatchlist(name)
    }

    // The row of this title and kind, or -1.
    function sectionIndex(title, kind) {
        for (var i = 0; i < sections.count; ++i) {
            var item = sections.itemAt(i)
            if (item && item.sectionTitle === title && item.sectionKind === kind)
                return i
        }
        return -1
    }

    // A list's window was closed or hidden: the list is out of sight, and
    // its section, should the panel have one, goes too.
    function hideWidget(title, kind) {
        if (kind === kindHaltSSR && hsModel)
            hsModel.detached = false
        if (sectionIndex(title, kind) >= 0)
            closeSection(title, kind)
    }

    // A list was deleted while undocked: nothing of it stays in the panel.
    function deleteWidget(title, kind) {
        if (sectionIndex(title, kind) >= 0)
            closeSection(title, kind)
    }

    // A list was renamed: its section shows the new title. The row is
    // retitled silently, so the section is told by a change of that row.
    function changeWidgetTitle(oldTitle, newTitle, kind) {
        var index = sectionIndex(oldTitle, kind)
        if (index < 0)
            return
        controller.changeTitle(oldTitle, newTitle, kind)
        controller.swapRows(index, index, true)
        root.saveState()
    }

    // Swaps the dragged section with the one it was dropped on.
    function finishDrag() {
        if (dragIndex >= 0 && dropIndex >= 0 && dragIndex !== dropIndex) {
            controller.swapRows(dragIndex, dropIndex, true)
            root.saveState()
        }
        dragIndex = -1
        dropIndex = -1
    }

    // Scrolls the panel, as little as it can, until the section shows whole
    // (or fills the panel).
    function revealSection(index) {
        var item = sections.itemAt(index)
        if (!item)
            return
        // The column places its sections only when the frame is polished.
        column.forceLayout()
        var bottom = Math.max(0, flick.contentHeight - flick.height)
        var needed = Math.min(item.height, flick.height)
        if (item.y < flick.contentY)
            flick.contentY = Math.max(0, item.y)
        else if (item.y + needed > flick.contentY + flick.height)
            flick.contentY = Math.min(item.y + needed - flick.height, bottom)
    }

    Connections {
        target: controller
        function onLoaded() { root.panelLoaded = true }
    }

    function sectionIndexAtY(y) {
        var top = 0
        for (var i = 0; i < sections.count; ++i) {
            var item = sections.itemAt(i)
            if (!item)
                continue
            var point = item.mapToItem(column, 0, 0)
            if (y >= point.y && y < point.y + item.height)
                return i
        }
        return -1
    }

    Rectangle {
        id: toolbar
        objectName: "panelToolbar"
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.top: parent ? parent.top : undefined
        height: 28
        color: MyStyle.props.color("headerBackground")

        Text {
            anchors.left: parent ? parent.left : undefined
            anchors.leftMargin: 10
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: "Lists"
            color: MyStyle.props.color("headerText")
            font.family: root.fontFamily
            font.pixelSize: root.normalFont
            font.bold: true
        }

        ToolButton {
            id: addButton
            objectName: "addSectionButton"
            anchors.right: parent ? parent.right : undefined
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            height: parent ? parent.height : 0
            width: Math.max(height, implicitWidth)
            text: "+"
            font.pixelSize: root.normalFont + 4
            onClicked: addMenu.open()
        }

        Menu {
            id: addMenu
            objectName: "addSectionMenu"
            y: addButton.y + addButton.height
            x: addButton.x + addButton.width - width

            // Rebuilt each time the menu opens: what is hidden changes.
            property var hidden: []
            property var hiddenScans: []
            property var hiddenAlerts: []
            onAboutToShow: {
                hidden = root.hiddenWatchlistModels()
                hiddenScans = root.hiddenNewsScans()
                hiddenAlerts = root.hiddenAlertBoxes()
            }

            Repeater {
                model: addMenu.hidden
                delegate: MenuItem {
                    text: modelData ? modelData.title : ""
                    onTriggered: root.showWatchlistModel(modelData)
                }
            }
            MenuItem {
                objectName: "newWatchlistItem"
                text: "New Watchlist"
                enabled: watchlistController !== null
                onTriggered: root.addNewWatchlist()
            }
            MenuSeparator {}
            Repeater {
                model: addMenu.hiddenScans
                delegate: MenuItem {
                    text: modelData
                    onTriggered: root.addSection(modelData, root.kindNewsScan)
                }
            }
            MenuItem {
                objectName: "newNewsScanItem"
                text: "New News Scan"
                enabled: newsController !== null
                onTriggered: root.addNewNewsScan()
            }
            MenuSeparator {}
            Repeater {
                model: addMenu.hiddenAlerts
                delegate: MenuItem {
                    text: modelData
                    onTriggered: root.addSection(modelData, root.kindAlert)
                }
            }
            MenuItem {
                objectName: "newAlertBoxItem"
                text: "New Alert Box"
                enabled: alertController !== null
                onTriggered: root.addNewAlertBox()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "addHaltsItem"
                text: root.haltsTitle
                // Read again whenever a section comes or goes.
                enabled: sections.count >= 0 && !root.hasRow(root.haltsTitle, root.kindHaltSSR)
                onTriggered: root.addSection(root.haltsTitle, root.kindHaltSSR)
            }
            MenuItem {
                objectName: "addCalendarItem"
                text: root.calendarTitle
                enabled: sections.count >= 0 && calendarController !== null
                         && !root.hasRow(root.calendarTitle, root.kindCalendar)
                onTriggered: root.addSection(root.calendarTitle, root.kindCalendar)
            }
            MenuItem {
                objectName: "addSocialFeedItem"
                text: root.socialFeedTitle
                enabled: sections.count >= 0 && !root.hasRow(root.socialFeedTitle, root.kindSocialFeed)
                onTriggered: root.addSection(root.socialFeedTitle, root.kindSocialFeed)
            }
        }
    }

    Flickable {
        id: flick
        objectName: "panelFlickable"
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.top: toolbar.bottom
        anchors.bottom: parent ? parent.bottom : undefined
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: root.dragIndex < 0
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: flick.width

            Repeater {
                id: sections
                objectName: "sections"
                model: controller
                // A list the user adds from the menu is brought into sight once
                // its body has its height. The box of an alert that fired is
                // not: it comes by itself (at start-up too, when the panel's
                // first titles must stay in sight), its bubble tells the user,
                // and the panel does not move under the mouse.
                onItemAdded: {
                    if (root.panelLoaded && item && item.sectionKind !== root.kindAlert)
                        Qt.callLater(root.revealSection, index)
                }
                // A section that goes takes its focused item with it, and Qt
                // Quick would leave the focus on the bare window, out of
                // reach of the panel's keys.
                onItemRemoved: KeyForwarding.leaveHidden(item, root.Window.activeFocusItem, root)

                delegate: Item {
                    id: section
                    objectName: "section_" + index

                    readonly property string sectionTitle: model.title
                    readonly property int sectionKind: model.type
                    // The list a watchlist row shows; null for other kinds.
                    readonly property QtObject sectionList: model.rowList
                    // The row keeps the fold and the dragged height: they go
                    // where the row goes and come back at the next start.
                    readonly property bool collapsed: model.collapsed
                    readonly property int bodyHeight: model.sectionHeight > 0
                                                      ? Math.max(root.minimumBodyHeight, model.sectionHeight)
                                                      : listHeight
                    // Until the user drags it, the height the list itself
                    // last had, where it keeps one.
                    property int listHeight: root.defaultBodyHeight
                    onCollapsedChanged: {
                        if (collapsed)
                            KeyForwarding.leaveHidden(bodyLoader, root.Window.activeFocusItem, root)
                    }
                    readonly property alias body: bodyLoader.item

                    width: column.width
                    // A kind whose view this build lacks shows its header only.
                    readonly property bool hasBody: bodyLoader.sourceComponent !== null
                    // A watchlist sizes itself: its list has its own grip.
                    readonly property bool selfSized: sectionKind === root.kindWatchlist
                    readonly property int shownBodyHeight: selfSized ? (bodyLoader.item ? bodyLoader.item.implicitHeight : 0)
                                                                     : bodyHeight + grip.height
                    height: root.headerHeight + (collapsed || !hasBody ? 0 : shownBodyHeight)

                    Rectangle {
                        id: header
                        objectName: "sectionHeader"
                        anchors.left: parent ? parent.left : undefined
                        anchors.right: parent ? parent.right : undefined
                        height: root.headerHeight
                        color: root.dropIndex === index && root.dragIndex !== index ? root.accentColor : root.headerColor
                        border.color: root.borderColor

                        Text {
                            objectName: "sectionTitle"
                            anchors.left: parent ? parent.left : undefined
                            anchors.leftMargin: 8
                            anchors.right: closeButton.left
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            text: (section.collapsed ? "\u25B8 " : "\u25BE ") + section.sectionTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: root.headerTextColor
                            font.family: root.fontFamily
                            font.pixelSize: root.normalFont
                            font.bold: true
                        }

                        MouseArea {
                            id: headerArea
                            anchors.fill: parent
                            anchors.rightMargin: closeButton.width
                            property real pressY: 0
                            property bool moved: false
                            onPressed: {
                                pressY = mouse.y
                                moved = false
                            }
                            onPositionChanged: {
                                if (!moved && Math.abs(mouse.y - pressY) < 8)
                                    return
                                moved = true
                                root.dragIndex = index
                                var point = mapToItem(column, mouse.x, mouse.y)
                                root.dropIndex = root.sectionIndexAtY(point.y)
                            }
                            onReleased: {
                                if (moved)
                                    root.finishDrag()
                            }
                            onClicked: {
                                if (!moved) {
                                    controller.setCollapsed(index, !section.collapsed)
                                    root.saveState()
                                }
                            }
                        }

                        ToolButton {
                            id: closeButton
                            objectName: "sectionCloseButton"
                            anchors.right: parent ? parent.right : undefined
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            height: parent ? parent.height : 0
                            width: height
                            text: "\u2715"
                            font.pixelSize: root.normalFont
                            onClicked: root.closeSectionAt(index)
                        }
                    }

                    Loader {
                        id: bodyLoader
                        objectName: "sectionBody"
                        anchors.top: header.bottom
                        anchors.left: parent ? parent.left : undefined
                        anchors.right: parent ? parent.right : undefined
                        height: section.selfSized ? (item ? item.implicitHeight : 0) : section.bodyHeight
                        visible: !section.collapsed && section.hasBody
                        sourceComponent: {
                            switch (section.sectionKind) {
                            case root.kindWatchlist:
                                return watchlistController ? watchlistBody : null
                            case root.kindAlert:
                                return alertController ? alertBody : null
                            case root.kindSocialFeed:
                                return socialFeedBody
                            case root.kindHaltSSR:
                                return hsModel ? haltsBody : null
                            case root.kindNewsScan:
                                return newsController ? newsScanBody : null
                            case root.kindCalendar:
                                return calendarController ? calendarBody : null
                            default:
                                return null
                            }
                        }
                        property string sectionTitle: section.sectionTitle
                        property QtObject sectionList: section.sectionList
                        property int sectionIndex: index
                        // An alert box opens at the height it was given last.
                        onLoaded: {
                            if (section.sectionKind === root.kindAlert && item.preferredHeight > 0)
                                section.listHeight = Math.max(root.minimumBodyHeight, item.preferredHeight)
                        }
                    }

                    Rectangle {
                        id: grip
                        objectName: "sectionGrip"
                        visible: !section.collapsed && section.hasBody && !section.selfSized
                        anchors.top: bodyLoader.bottom
                        anchors.left: parent ? parent.left : undefined
                        anchors.right: parent ? parent.right : undefined
                        height: 5
                        color: root.borderColor

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.SizeVerCursor
                            property real startY: 0
                            property int startHeight: 0
                            onPressed: {
                                startY = mapToItem(column, mouse.x, mouse.y).y
                                startHeight = section.bodyHeight
                            }
                            onPositionChanged: {
                                var y = mapToItem(column, mouse.x, mouse.y).y
                                controller.setSectionHeight(index, Math.max(root.minimumBodyHeight,
                                                                            startHeight + Math.round(y - startY)))
                            }
                            onReleased: root.saveState()
                        }
                    }
                }
            }
        }
    }

    // A watchlist: the list its row shows (a row that keeps none, the list
    // of its title). A rename keeps the same model.
    Component {
        id: watchlistBody
        WatchlistSection {
            embedded: true
            listModel: parent ? (parent.sectionList ? parent.sectionList
                                                    : watchlistController.getModel().getModelByName(parent.sectionTitle))
                              : null
            watchlists: watchlistController.getModel()
            controller: watchlistController
            // Typed symbols go to this list, whatever other list shares its
            // title.
            onAppendModel: {
                if (listModel)
                    watchlistController.appendToWatchlist(listModel, symbol)
                else
                    root.appendModel(name, symbol)
            }
            onRemoveRequested: root.removeWatchlistModel(name, list)
            onRenamed: root.renameWatchlist(oldName, newName, listModel)
        }
    }

    // An alert box: the box of that title, made if there is none. Renaming
    // and deleting it change its panel row from inside the list.
    Component {
        id: alertBody
        AlertList {
            id: alertList
            title: parent ? parent.sectionTitle : ""
            onRenamed: {
                // The row first shows the new title, then the list follows
                // the row again: bound earlier, it would read the old title
                // and make a new, empty box of that name.
                if (alertList.parent)
                    root.refreshSection(alertList.parent.sectionIndex)
                alertList.title = Qt.binding(function() { return alertList.parent ? alertList.parent.sectionTitle : "" })
            }
            onDeleted: root.saveState()
        }
    }

    // The market calendar over the window's "calendarController",
    // "calendarListModel" and "calendarWidget".
    Component {
        id: calendarBody
        CalendarView {}
    }

    Component {
        id: socialFeedBody
        SocialFeed {}
    }

    // A news scan: the scan of the section's title.
    Component {
        id: newsScanBody
        Loader {
            Component.onCompleted: setSource("NewsScanWidget.qml", { "scanTitle": parent ? parent.sectionTitle : "" })
        }
    }

    Component {
        id: haltsBody
        Loader {
            source: "HaltSSRWidget.qml"
            onLoaded: {
                item.panelTitle = Qt.binding(function() { return parent ? parent.sectionTitle : "" })
                // The section's own title names it: the bar has room for its counts.
                item.showTitle = false
                // The section's grip sizes it: the list's own grip would sit
                // under it and move nothing.
                item.resizable = false
            }
            // The list left the panel for a window of its own.
            Connections {
                target: item
                function onDetachRequested() { root.saveState() }
            }
        }
    }
}
