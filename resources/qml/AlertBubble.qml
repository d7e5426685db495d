// AlertBubble: the pop-up of one fired price alert (or a halt or short-sale
// notice), stacked by AlertBubbleController at the main window's bottom-right
// corner. The controller sets "symbol" (empty for halt notices) and
// "message", and takes the bubble away when closeBubble() is emitted: by the
// close button, or after ten seconds. The bubble's size is the root's.
import QtQuick 2.15
import Style 1.0

Rectangle {
    id: bubble
    objectName: "alertBubble"

    property string symbol: ""
    property string message: ""
    // How long the bubble stays unless closed earlier.
    property int lifetime: 10000

    signal closeBubble()

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int largeFont: Math.round(Number(MyStyle.props.string("fontSizeLarge")) * fontFactor)

    width: 300
    height: 100
    radius: 6
    color: MyStyle.props.color("tooltipBackground")
    border.color: MyStyle.props.color("alertTriggeredBackground")
    border.width: 2

    // The stripe on the left marks the bubble as an alert.
    Rectangle {
        anchors.left: parent ? parent.left : undefined
        anchors.top: parent ? parent.top : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.margins: 2
        width: 6
        radius: 3
        color: MyStyle.props.color("alertTriggeredBackground")
    }

    Text {
        id: symbolText
        objectName: "bubbleSymbol"
        anchors.left: parent ? parent.left : undefined
        anchors.leftMargin: 16
        anchors.right: closeButton.left
        anchors.top: parent ? parent.top : undefined
        anchors.topMargin: 10
        text: bubble.symbol.length > 0 ? bubble.symbol : "Alert"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: bubble.fontFamily
        font.pixelSize: bubble.largeFont
        font.bold: true
        color: MyStyle.props.color("tooltipText")
    }

    Text {
        objectName: "bubbleMessage"
        anchors.left: symbolText.left
        anchors.right: parent ? parent.right : undefined
        anchors.rightMargin: 12
        anchors.top: symbolText.bottom
        anchors.topMargin: 6
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.bottomMargin: 8
        text: bubble.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 3
        font.family: bubble.fontFamily
        font.pixelSize: bubble.normalFont
        color: MyStyle.props.color("tooltipText")
    }

    Rectangle {
        id: closeButton
        objectName: "bubbleCloseButton"
        anchors.right: parent ? parent.right : undefined
        anchors.top: parent ? parent.top : undefined
        anchors.margins: 6
        width: 20
        height: 20
        radius: 10
        color: closeArea.containsMouse ? MyStyle.props.color("hoverBackground") : "transparent"

        Text {
            anchors.centerIn: parent
            text: "\u2715"
            font.pixelSize: bubble.normalFont
            color: MyStyle.props.color("tooltipText")
        }

        MouseArea {
            id: closeArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: bubble.closeBubble()
        }
    }

    Timer {
        objectName: "bubbleTimer"
        interval: bubble.lifetime
        running: true
        onTriggered: bubble.closeBubble()
    }
}
