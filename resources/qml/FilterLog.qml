// FilterLog: the log of a screener result, over the context property
// "filterLogDataModel" (a FilterLogModel) through a
// FilterLogProxySortFilterModel.
//
// One row per listing that entered or left the result: number, time (New
// York), symbol, last, volume and action, the row in the ENTERED or LEFT
// colour; the newest row of a symbol and action carries a mark (a dot) in
// the Mark column, older ones none. Click a header to sort by it, again to reverse. The filter field
// narrows the rows, in one column or in all, as a regular expression, a
// wildcard or a fixed text. The bottom edge resizes the log (resizeCursor).
//
// The result view feeds it: proxy.enteredItem(id) and proxy.leftItem(id)
// with the listing id as text, proxy.clearModel() for a new run.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import FilterLogData 1.0
import Style 1.0

Rectangle {
    id: root
    objectName: "filterLog"

    property QtObject logModel: typeof filterLogDataModel !== "undefined" ? filterLogDataModel : null
    readonly property QtObject proxy: logProxy
    readonly property int rowCount: rows.count
    property string sortRole: "number"
    property int sortOrder: Qt.DescendingOrder

    // The model's "recurring" role is "OLD" for an older row of its symbol
    // and action and the action with "REC" for the newest; the user sees a
    // dot on the newest row and nothing on the older ones.
    readonly property string newestMark: "\u25CF"
    function markText(recurring) {
        return recurring === undefined || recurring === "" || recurring === "OLD" ? "" : newestMark
    }

    readonly property color textColor: MyStyle.props.color("tableText")
    readonly property color headerColor: MyStyle.props.color("tableHeaderBackground")
    // The text size the user chose, as the live tables take it.
    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property font textFont: Qt.font({ family: MyStyle.props.string("fontFamily"),
                                                pixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11 })
    readonly property int rowHeight: Math.round(22 * fontFactor)
    // The least height that keeps the controls, the header and two rows
    // whole: what an embedding layout may squeeze the log to.
    readonly property real leastHeight: controls.implicitHeight + 8 + root.rowHeight + 2 + 2 * root.rowHeight + 5

    // role, title, width, right-aligned
    readonly property var columns: [
        { role: "number", title: qsTr("#"), width: Math.round(48 * fontFactor), right: true },
        { role: "time", title: qsTr("Time"), width: Math.round(86 * fontFactor), right: false },
        { role: "symbol", title: qsTr("Symbol"), width: Math.round(84 * fontFactor), right: false },
        { role: "last", title: qsTr("Last"), width: Math.round(76 * fontFactor), right: true },
        { role: "volume", title: qsTr("Volume"), width: Math.round(104 * fontFactor), right: true },
        { role: "action", title: qsTr("Action"), width: Math.round(96 * fontFactor), right: false },
        { role: "recurring", title: qsTr("Mark"), width: Math.round(60 * fontFactor), right: false }
    ]

    color: MyStyle.props.color("panelBackground")
    implicitWidth: 620
    implicitHeight: 300

    FilterLogProxySortFilterModel {
        id: logProxy
        source: root.logModel
        sortRole: root.sortRole
        sortOrder: root.sortOrder
        filterRole: roleChoice.currentIndex > 0 ? root.columns[roleChoice.currentIndex - 1].role : ""
        // The box has no current entry while it is being built.
        filterSyntax: Math.max(0, syntaxChoice.currentIndex)
        filterString: filterField.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: controls
            Layout.fillWidth: true
            Layout.margins: 4
            spacing: 6
            TextField {
                id: filterField
                objectName: "logFilter"
                Layout.fillWidth: true
                selectByMouse: true
                placeholderText: qsTr("Filter")
                font: root.textFont
            }
            ChoiceBox {
                id: roleChoice
                objectName: "logFilterRole"
                font: root.textFont
                model: [qsTr("All columns")].concat(root.columns.map(function(c) { return c.title }))
            }
            ChoiceBox {
                id: syntaxChoice
                objectName: "logFilterSyntax"
                font: root.textFont
                model: [qsTr("Regular expression"), qsTr("Wildcard"), qsTr("Fixed text")]
            }
            Button {
                objectName: "logClear"
                text: qsTr("Clear")
                font: root.textFont
                onClicked: logProxy.clearModel()
            }
        }

        // Header
        Rectangle {
            Layout.fillWidth: true
            height: root.rowHeight + 2
            color: root.headerColor
            Row {
                x: -rows.contentX
                height: parent ? parent.height : 0
                Repeater {
                    model: root.columns
                    delegate: Item {
                        width: modelData.width
                        height: parent ? parent.height : 0
                        Text {
                            objectName: "logHeader_" + modelData.role
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            text: modelData.title + (root.sortRole === modelData.role
                                                     ? (root.sortOrder === Qt.AscendingOrder ? " ▲" : " ▼") : "")
                            color: MyStyle.props.color("headerText")
                            font.family: root.textFont.family
                            font.pixelSize: root.textFont.pixelSize
                            font.bold: true
                            horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                if (root.sortRole === modelData.role) {
                                    root.sortOrder = root.sortOrder === Qt.AscendingOrder ? Qt.DescendingOrder
                                                                                          : Qt.AscendingOrder
                                } else {
                                    root.sortRole = modelData.role
                                    root.sortOrder = Qt.AscendingOrder
                                }
                            }
                        }
                    }
                }
            }
        }

        ListView {
            id: rows
            objectName: "logRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: logProxy
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: {
                var sum = 0
                for (var i = 0; i < root.columns.length; ++i)
                    sum += root.columns[i].width
                return sum
            }
            flickableDirection: Flickable.AutoFlickIfNeeded
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: rowItem
                objectName: "logRow_" + index
                width: Math.max(rows.width, rows.contentWidth)
                height: root.rowHeight
                readonly property color tone: logProxy.getColor(index)
                readonly property var values: [model.number, model.time, model.symbol, model.last,
                                               Number(model.volume).toLocaleString(Qt.locale(), "f", 0),
                                               model.action, root.markText(model.recurring)]
                color: Qt.rgba(tone.r, tone.g, tone.b, model.recurring === "OLD" ? 0.10 : 0.22)
                Row {
                    height: parent ? parent.height : 0
                    Repeater {
                        model: root.columns
                        delegate: Text {
                            objectName: "logCell_" + rowItem.objectName + "_" + index
                            width: modelData.width
                            height: parent ? parent.height : 0
                            leftPadding: 6
                            rightPadding: 6
                            text: rowItem.values[index] !== undefined ? String(rowItem.values[index]) : ""
                            textFormat: Text.PlainText
                            color: modelData.role === "action" || modelData.role === "recurring"
                                   ? rowItem.tone : root.textColor
                            font.family: root.textFont.family
                            font.pixelSize: root.textFont.pixelSize
                            font.bold: modelData.role === "action"
                            horizontalAlignment: modelData.right ? Text.AlignRight : Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: rows.count === 0
                text: qsTr("No listing has entered or left the result yet")
                color: MyStyle.props.color("textSecondary")
                font: root.textFont
            }
        }

        // Resize grip: the owner follows `resizeBy` while the cursor shows
        // the vertical resize shape.
        Rectangle {
            objectName: "logResizeGrip"
            Layout.fillWidth: true
            height: 5
            color: gripArea.containsMouse ? MyStyle.props.color("accent") : MyStyle.props.color("separator")
            MouseArea {
                id: gripArea
                anchors.fill: parent
                hoverEnabled: true
                property real startY: 0
                onEntered: logProxy.setItemCursor("VerticalResizeCursor")
                onExited: logProxy.setItemCursor("ArrowCursor")
                onPressed: startY = mouse.y
                onPositionChanged: if (pressed) root.implicitHeight = Math.max(120, root.implicitHeight + mouse.y - startY)
            }
        }
    }
}
