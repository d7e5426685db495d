// AlertList: one alert box of the left panel. The panel sets "title"; the
// box's alerts come from alertController.getModel(title) (an AlertBoxModel)
// and are shown one row each: symbol, field, compare, target and a fired
// mark, in the columns the user chose (kept with the box through
// setColumnRoles and saveAll). Rows are shaded by the model's getRowColor,
// fired ones marked. The toolbar adds an alert (NewAlertForm); its menu
// chooses columns, renames the box and deletes it. A row's context menu
// removes that alert. The height the panel gives the list is kept with the
// box (saveHeight); preferredHeight is the saved one.
//
// Context properties: "alertController", and "controller" (the left panel)
// when shown in the panel: deleting the box also removes its panel row, and
// renaming retitles it. Signals renamed(oldTitle, newTitle) and
// deleted(title) follow those two changes, so the panel can keep its state.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: list
    objectName: "alertList"

    property string title: ""

    signal renamed(string oldTitle, string newTitle)
    signal deleted(string title)
    readonly property QtObject box: alertController && title.length > 0 ? alertController.getModel(title) : null
    // Column roles as text, in the box's order; every box starts with all.
    readonly property var allColumns: ["260", "257", "258", "259", "261"]
    readonly property var columnNames: ({"260": "Symbol", "257": "Field", "258": "Compare", "259": "Target",
                                         "261": "Fired"})
    readonly property var roleNamesByColumn: ({"260": "symbol", "257": "type", "258": "compare", "259": "target",
                                               "261": "trigger"})
    property var columns: allColumns
    readonly property int preferredHeight: box && box.getSavedHeight() > 0 ? box.getSavedHeight() : 180
    readonly property alias rows: rowView.count

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property color textColor: MyStyle.props.color("tableText")
    readonly property color baseRowColor: MyStyle.props.color("tableBackground")
    readonly property color firedColor: MyStyle.props.color("alertTriggeredBackground")
    readonly property int rowHeight: Math.round(22 * fontFactor)
    readonly property int columnGap: Math.round(6 * fontFactor)

    implicitWidth: 280
    implicitHeight: preferredHeight
    color: baseRowColor
    clip: true

    function readColumns() {
        var stored = box ? alertController.getColumnRoles(title) : []
        var chosen = []
        for (var i = 0; i < stored.length; ++i) {
            if (allColumns.indexOf(stored[i]) >= 0 && chosen.indexOf(stored[i]) < 0)
                chosen.push(stored[i])
        }
        columns = chosen.length > 0 ? chosen : allColumns
    }

    function setColumnShown(column, shown) {
        var chosen = []
        for (var i = 0; i < allColumns.length; ++i) {
            var c = allColumns[i]
            var wasShown = columns.indexOf(c) >= 0
            if (c === column ? shown : wasShown)
                chosen.push(c)
        }
        if (chosen.length === 0)
            return
        columns = chosen
        alertController.setColumnRoles(title, chosen)
        alertController.saveAll()
    }

    function cellText(column, row) {
        if (column === "261")
            return row.trigger ? "\u25CF fired" : ""
        return String(row[roleNamesByColumn[column]])
    }

    // A new title must be non-empty and not taken by another box (titles
    // compare case-sensitively).
    function rename(newTitle) {
        var trimmed = String(newTitle).trim()
        if (!box || trimmed.length === 0 || trimmed === title || !alertController.isUnique(trimmed))
            return false
        var old = title
        var roles = alertController.getColumnRoles(old)
        box.title = trimmed
        alertController.setColumnRoles(trimmed, roles)
        if (typeof controller !== "undefined" && controller)
            controller.changeTitle(old, trimmed, 1)
        title = trimmed
        alertController.saveAll()
        list.renamed(old, trimmed)
        return true
    }

    function deleteBox() {
        if (!box)
            return
        var old = title
        // The panel row goes last: removing it destroys this view.
        alertController.deleteModel(old)
        if (typeof controller !== "undefined" && controller)
            controller.removeWidget(old, 1)
        list.deleted(old)
    }

    onBoxChanged: readColumns()

    // The height the panel gives the list, kept once it settles.
    onHeightChanged: heightSaver.restart()
    Timer {
        id: heightSaver
        interval: 500
        onTriggered: {
            if (list.box && list.height > 0 && Math.round(list.height) !== list.box.getSavedHeight())
                list.box.saveHeight(Math.round(list.height))
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Toolbar: add an alert, and the box menu.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: list.rowHeight + 4
            color: MyStyle.props.color("tableHeaderBackground")

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 0

                Repeater {
                    model: list.columns
                    delegate: ElidedText {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        // A title cut short keeps apart from the next.
                        rightPadding: list.columnGap
                        text: list.columnNames[modelData]
                        font.family: list.fontFamily
                        font.pixelSize: list.smallFont
                        font.bold: true
                        color: MyStyle.props.color("tableHeaderText")
                    }
                }
                ToolButton {
                    objectName: "addAlertButton"
                    padding: 2
                    text: "+"
                    font.pixelSize: list.normalFont
                    Layout.preferredHeight: list.rowHeight
                    Layout.preferredWidth: list.rowHeight
                    onClicked: newAlertPopup.open()
                }
                ToolButton {
                    objectName: "boxMenuButton"
                    padding: 2
                    text: "\u22EE"
                    font.pixelSize: list.normalFont
                    Layout.preferredHeight: list.rowHeight
                    Layout.preferredWidth: list.rowHeight
                    onClicked: boxMenu.popup()
                }
            }
        }

        ListView {
            id: rowView
            objectName: "alertRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: list.box
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: Rectangle {
                id: rowItem
                objectName: "alertRow_" + index
                readonly property var row: model
                width: rowView.width
                height: list.rowHeight
                color: model.trigger ? list.firedColor : list.box.getRowColor(index, list.baseRowColor)

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4 + 2 * list.rowHeight
                    spacing: 0
                    Repeater {
                        model: list.columns
                        delegate: ElidedText {
                            objectName: "cell_" + modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            rightPadding: list.columnGap
                            text: list.cellText(modelData, rowItem.row)
                            font.family: list.fontFamily
                            font.pixelSize: list.normalFont
                            font.bold: modelData === "261" || modelData === "260"
                            color: list.textColor
                        }
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.RightButton
                    onClicked: {
                        rowMenu.row = index
                        rowMenu.popup()
                    }
                }
            }

            Text {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: rowView.count === 0
                text: "No alerts. Add one with +"
                textFormat: Text.PlainText
                font.family: list.fontFamily
                font.pixelSize: list.normalFont
                color: MyStyle.props.color("textSecondary")
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property int row: -1
        MenuItem {
            objectName: "removeAlertItem"
            text: "Remove alert"
            onTriggered: if (list.box) list.box.removeItem(rowMenu.row)
        }
    }

    Menu {
        id: boxMenu
        objectName: "boxMenu"
        Menu {
            title: "Columns"
            Repeater {
                model: list.allColumns
                delegate: MenuItem {
                    text: list.columnNames[modelData]
                    checkable: true
                    checked: list.columns.indexOf(modelData) >= 0
                    onTriggered: list.setColumnShown(modelData, checked)
                }
            }
        }
        MenuItem {
            objectName: "renameBoxItem"
            text: "Rename..."
            onTriggered: renamePopup.open()
        }
        MenuItem {
            objectName: "deleteBoxItem"
            text: "Delete box"
            onTriggered: list.deleteBox()
        }
    }

    Popup {
        id: newAlertPopup
        objectName: "newAlertPopup"
        modal: true
        focus: true
        parent: Overlay.overlay
        x: parent ? Math.max(0, (parent.width - width) / 2) : 0
        y: parent ? Math.max(0, (parent.height - height) / 2) : 0
        // The panel may be narrower than the form would like: the form
        // takes the panel's width.
        width: parent ? Math.min(alertForm.implicitWidth, parent.width - 8) : alertForm.implicitWidth
        padding: 0
        onAboutToShow: alertForm.reset()
        NewAlertForm {
            id: alertForm
            box: list.box
            onAdded: newAlertPopup.close()
            onCancelled: newAlertPopup.close()
        }
    }

    Popup {
        id: renamePopup
        objectName: "renamePopup"
        modal: true
        focus: true
        parent: Overlay.overlay
        x: parent ? Math.max(0, (parent.width - width) / 2) : 0
        y: parent ? Math.max(0, (parent.height - height) / 2) : 0
        onAboutToShow: {
            renameField.text = list.title
            renameError.visible = false
        }
        ColumnLayout {
            TextField {
                id: renameField
                objectName: "renameField"
                Layout.preferredWidth: 220
                font.pixelSize: list.normalFont
            }
            Text {
                id: renameError
                visible: false
                text: "That name is empty or taken"
                color: MyStyle.props.color("errorColor")
                font.pixelSize: list.smallFont
            }
            RowLayout {
                Button {
                    text: "Cancel"
                    onClicked: renamePopup.close()
                }
                Button {
                    text: "Rename"
                    onClicked: {
                        if (list.rename(renameField.text))
                            renamePopup.close()
                        else
                            renameError.visible = true
                    }
                }
            }
        }
    }
}
