// SubWindow: the frame of one sub-window in a tab's MDI area. The title bar
// moves it, the edges and corners resize it (never below its minimum), a
// press raises it, and the close button asks the tab to close the kind
// through widgetData. The view it shows is created inside "contentArea".
import QtQuick 2.15
import QtQuick.Window 2.15
import Style 1.0
import "KeyForwarding.js" as KeyForwarding

Item {
    id: frame

    property string kind: ""
    property real minimumWidth: 100
    property real minimumHeight: 60
    property Item content: null
    readonly property alias contentArea: contentArea
    readonly property int titleHeight: 20
    readonly property int edge: 5

    width: 300
    height: 220

    // The frame starts at the size its view asks for. That is taken once,
    // not bound: the tab sizes the frame right after (a restored layout,
    // the Full View), and a binding would take that size back whenever the
    // view's own size hint changed.
    function setContent(item) {
        content = item
        item.anchors.fill = contentArea
        // A view that says the least height its parts need (leastHeight)
        // keeps the frame at least that high, also as that changes.
        if (item.leastHeight !== undefined) {
            var given = minimumHeight
            minimumHeight = Qt.binding(function() {
                return Math.max(given, frame.titleHeight + 2 + Math.ceil(item.leastHeight))
            })
        }
        width = Math.max(minimumWidth, item.implicitWidth > 0 ? item.implicitWidth : 300)
        height = Math.max(minimumHeight, titleHeight + (item.implicitHeight > 0 ? item.implicitHeight : 200))
    }

    function bringToFront() {
        widgetData.zIndex = widgetData.zIndex + 1
        frame.z = widgetData.zIndex
    }

    // Goes at once, without asking the tab.
    function destroyWindow() {
        frame.destroy()
    }

    function commitGeometry() {
        widgetData.setPosition(frame.kind, frame.x, frame.y, frame.width, frame.height)
        widgetData.refreshState()
    }

    onWidthChanged: if (width < minimumWidth) width = minimumWidth
    onHeightChanged: if (height < minimumHeight) height = minimumHeight
    // A view's least height follows its layout: the frame grows on the next
    // turn, outside the layout pass that changed it.
    onMinimumHeightChanged: Qt.callLater(frame.keepMinimumHeight)
    function keepMinimumHeight() {
        if (height < minimumHeight)
            height = minimumHeight
    }

    Rectangle {
        anchors.fill: parent
        color: MyStyle.props.color("subWindowBackground")
        border.color: MyStyle.props.color("subWindowBorder")
        border.width: 1
    }

    // A press anywhere raises the frame; the press goes on to the view.
    // The keys come here too: a field of another frame, which this one may
    // now cover, would otherwise go on taking them (a symbol typed for the
    // search sent as a chat message). A field pressed here takes them next.
    MouseArea {
        anchors.fill: parent
        z: 100
        propagateComposedEvents: true
        onPressed: {
            frame.bringToFront()
            if (!KeyForwarding.within(frame.Window.activeFocusItem, frame))
                frame.forceActiveFocus()
            mouse.accepted = false
        }
    }

    Rectangle {
        id: titleBar
        objectName: "subWindowTitleBar"
        x: 1
        y: 1
        width: parent ? parent.width - 2 : 0
        height: frame.titleHeight
        color: MyStyle.props.color("subWindowTitleBackground")

        MouseArea {
            id: moveArea
            objectName: "subWindowMoveArea"
            anchors.fill: parent
            anchors.rightMargin: closeButton.width + 4
            drag.target: frame
            drag.axis: Drag.XAndYAxis
            drag.minimumX: 0
            drag.minimumY: 0
            drag.threshold: 0
            // The frame follows the pointer exactly.
            drag.smoothed: false
            onPressed: frame.bringToFront()
            onReleased: frame.commitGeometry()
        }

        Text {
            anchors.left: parent ? parent.left : undefined
            anchors.leftMargin: 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: frame.kind
            textFormat: Text.PlainText
            color: MyStyle.props.color("subWindowTitleText")
            font.pixelSize: 11
            font.bold: true
        }

        Rectangle {
            id: closeButton
            objectName: "subWindowCloseButton"
            anchors.right: parent ? parent.right : undefined
            anchors.rightMargin: 3
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: 14
            height: 14
            radius: 2
            color: closeMouse.containsMouse ? MyStyle.props.color("subWindowButtonHover") : "transparent"

            Canvas {
                anchors.fill: parent
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = MyStyle.props.color("subWindowButton")
                    ctx.lineWidth = 1.6
                    ctx.beginPath()
                    ctx.moveTo(4, 4); ctx.lineTo(10, 10)
                    ctx.moveTo(10, 4); ctx.lineTo(4, 10)
                    ctx.stroke()
                }
            }

            MouseArea {
                id: closeMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: widgetData.closeWidget(frame.kind)
            }
        }
    }

    Item {
        id: contentArea
        objectName: "subWindowContent"
        x: 1
        y: frame.titleHeight + 1
        width: parent ? parent.width - 2 : 0
        height: parent ? parent.height - frame.titleHeight - 2 : 0
        clip: true
    }

    // Edges and corners: each drags its sides and keeps the opposite ones.
    Repeater {
        model: [
            { name: "top", left: false, right: false, top: true, bottom: false },
            { name: "bottom", left: false, right: false, top: false, bottom: true },
            { name: "left", left: true, right: false, top: false, bottom: false },
            { name: "right", left: false, right: true, top: false, bottom: false },
            { name: "top_left", left: true, right: false, top: true, bottom: false },
            { name: "top_right", left: false, right: true, top: true, bottom: false },
            { name: "bottom_left", left: true, right: false, top: false, bottom: true },
            { name: "bottom_right", left: false, right: true, top: false, bottom: true }
        ]
        delegate: MouseArea {
            readonly property var side: modelData
            readonly property bool corner: (side.left || side.right) && (side.top || side.bottom)
            objectName: "resize_" + side.name
            z: corner ? 102 : 101
            x: side.right ? frame.width - frame.edge : 0
            y: side.bottom ? frame.height - frame.edge : 0
            width: (side.left || side.right) ? frame.edge : frame.width
            height: (side.top || side.bottom) ? frame.edge : frame.height

            property point pressAt
            property rect startGeometry

            onPressed: {
                frame.bringToFront()
                widgetData.enterResizing(side.name)
                pressAt = mapToItem(frame.parent, mouse.x, mouse.y)
                startGeometry = Qt.rect(frame.x, frame.y, frame.width, frame.height)
            }
            onPositionChanged: {
                var at = mapToItem(frame.parent, mouse.x, mouse.y)
                var dx = at.x - pressAt.x
                var dy = at.y - pressAt.y
                var g = startGeometry
                if (side.right)
                    frame.width = Math.max(frame.minimumWidth, g.width + dx)
                if (side.bottom)
                    frame.height = Math.max(frame.minimumHeight, g.height + dy)
                if (side.left) {
                    var w = Math.max(frame.minimumWidth, g.width - dx)
                    w = Math.min(w, g.x + g.width)
                    frame.x = g.x + g.width - w
                    frame.width = w
                }
                if (side.top) {
                    var h = Math.max(frame.minimumHeight, g.height - dy)
                    h = Math.min(h, g.y + g.height)
                    frame.y = g.y + g.height - h
                    frame.height = h
                }
            }
            onReleased: {
                widgetData.exitResizing()
                frame.commitGeometry()
            }
        }
    }
}
