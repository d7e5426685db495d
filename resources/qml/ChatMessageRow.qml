// One row of a chat message list (ChatWidget.qml): a day separator, a
// notice of the chat service or a user's message. Names and notices are
// plain text; a message is the client's escaped text with its links.
import QtQuick 2.15

Item {
    id: row
    // The chat view, for its colours and link handling.
    property var chat
    property var viewModel
    property bool showServerRows: true
    property string userName: ""
    property string message: ""
    property string time: ""
    property string date: ""
    property bool remote: true
    property string messageColor: "gray"
    property bool serverMessage: false

    // The chat view's colours. The view can go before its rows when a chat
    // window closes; the rows then read these until they go too.
    readonly property var colors: chat ? chat.colors
                                       : ({"border": "transparent", "panel": "transparent", "muted": "transparent",
                                           "ownBubble": "transparent", "remoteName": "transparent",
                                           "ownName": "transparent", "text": "transparent"})

    // Sizes follow the text size the chat view shows.
    function px(size) { return chat ? chat.px(size) : size }

    readonly property bool isSeparator: message === "97f977237241632b698c1549968f050e"
    readonly property bool hidden: serverMessage && !showServerRows

    width: ListView.view ? ListView.view.width : 0
    height: hidden ? 0 : content.height + 6
    visible: !hidden

    Item {
        id: content
        x: 8
        y: 3
        width: parent ? parent.width - 16 : 0
        height: row.isSeparator ? separator.height
                                : row.serverMessage ? notice.implicitHeight
                                                    : messageColumn.implicitHeight

        // A day separator: a line with the day in the middle.
        Item {
            id: separator
            objectName: "dateSeparator"
            visible: row.isSeparator
            width: parent ? parent.width : 0
            height: row.px(22)
            property alias text: dayLabel.text
            Rectangle {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: parent ? parent.width : 0
                height: 1
                color: row.colors.border
            }
            Rectangle {
                anchors.centerIn: parent
                width: dayLabel.implicitWidth + 16
                height: parent ? parent.height : 0
                radius: height / 2
                color: row.colors.panel
                border.color: row.colors.border
            }
            Text {
                id: dayLabel
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: row.isSeparator && chat ? chat.dayText(row.date) : ""
                color: row.colors.muted
                font.pixelSize: row.px(11)
            }
        }

        // A notice of the chat service (join, leave, rename).
        Text {
            id: notice
            objectName: "serverRow"
            visible: row.serverMessage && !row.isSeparator
            width: parent ? parent.width : 0
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: visible ? row.time.substring(0, 5) + "  " + row.message : ""
            color: row.messageColor
            font.pixelSize: row.px(12)
            font.italic: true
        }

        // A user's message.
        Rectangle {
            anchors.fill: messageColumn
            anchors.margins: -3
            visible: messageColumn.visible && !row.remote
            color: row.colors.ownBubble
            radius: 4
        }
        Column {
            id: messageColumn
            visible: !row.serverMessage && !row.isSeparator
            width: parent ? parent.width : 0
            spacing: 1
            Row {
                spacing: 8
                Text {
                    objectName: "userName"
                    textFormat: Text.PlainText
                    text: row.userName
                    color: row.remote ? row.colors.remoteName : row.colors.ownName
                    font.pixelSize: row.px(12)
                    font.bold: true
                }
                Text {
                    textFormat: Text.PlainText
                    text: row.time.substring(0, 5)
                    color: row.colors.muted
                    font.pixelSize: row.px(11)
                }
            }
            Text {
                id: messageText
                objectName: "messageText"
                width: parent ? parent.width : 0
                // Escaped by the client; the only tags are its links.
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                text: messageColumn.visible ? row.message : ""
                color: row.colors.text
                linkColor: "#4773AF"
                font.pixelSize: row.px(13)

                property bool cursorPushed: false
                function activate(link) {
                    return chat ? chat.activateLink(link, row.viewModel) : false
                }
                onLinkActivated: activate(link)
                onHoveredLinkChanged: {
                    if (hoveredLink !== "" && !cursorPushed) {
                        cursorPushed = true
                        row.viewModel.changeCursor("PointingHandCursor")
                    } else if (hoveredLink === "" && cursorPushed) {
                        cursorPushed = false
                        row.viewModel.changeCursor("ArrowCursor")
                    }
                }
                Component.onDestruction: {
                    if (cursorPushed && row.viewModel)
                        row.viewModel.changeCursor("ArrowCursor")
                }
            }
        }
    }
}
