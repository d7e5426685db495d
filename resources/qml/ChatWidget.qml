// The chat sub-window of a tab: the room's conversation with its users and
// an input line, and beside it the news chat, which keeps the room's messages
// about the tab's listing. The tab publishes the two view models as
// "controller" (symbol chat) and "newsChatController" (news chat), and its
// settings object as "settings".
//
// While the room is not joined ("online" of the controller is false) the bar
// "chatOffline" says so above both chats: the users listed are those of the
// last time it was (dimmed), and what is sent waits for the room.
//
// Names and notices of the chat service are plain text. Messages arrive as
// escaped text whose links the client made: a cashtag asks the tab to open
// that symbol, a web link opens in the browser only for http and https.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "chatWidget"

    implicitWidth: 670
    implicitHeight: 400
    anchors.fill: parent ? parent : undefined
    color: colors.background

    // The colours the rows read.
    property alias colors: colors

    // The text size the user chose; the rows read it too.
    readonly property real fontFactor: MyStyle.props.fontFactor()
    function px(size) { return Math.round(size * fontFactor) }

    // The text every day-separator row carries as its message.
    readonly property string dateSeparatorMark: "97f977237241632b698c1549968f050e"

    QtObject {
        id: colors
        readonly property color background: "#0f1722"
        readonly property color panel: "#141f2d"
        readonly property color border: "#23344a"
        readonly property color text: "#dce6f0"
        readonly property color muted: "#7f93a8"
        readonly property color ownName: "#e0b34a"
        readonly property color remoteName: "#5fb7f5"
        readonly property color ownBubble: "#1a2a3d"
        readonly property color input: "#0b121b"
        readonly property color offline: "#3a1d22"
        readonly property color offlineBorder: "#a8474f"
        readonly property color offlineText: "#ffd6d9"
    }

    // What a click on a link in a message does; returns what it did, for
    // the view's tests.
    function activateLink(link, viewModel) {
        // The client escaped the message text, and the href with it.
        var text = String(link).replace(/&quot;/g, "\"").replace(/&lt;/g, "<")
                               .replace(/&gt;/g, ">").replace(/&amp;/g, "&")
        var schemeEnd = text.indexOf("://")
        if (schemeEnd > 0) {
            var scheme = text.substring(0, schemeEnd).toLowerCase()
            if (scheme === "http" || scheme === "https") {
                Qt.openUrlExternally(text)
                return "opened"
            }
            return "ignored"
        }
        if (/^[A-Za-z]{1,5}$/.test(text)) {
            viewModel.messageSymbolClicked(text)
            return "symbol"
        }
        return "ignored"
    }

    function sendFrom(field, viewModel) {
        var text = field.text.trim()
        if (text.length === 0)
            return
        viewModel.sendChatMessage(text)
        field.clear()
    }

    function storeServerMessages(show) {
        if (typeof settings !== "undefined" && settings)
            settings.setValue("displayServerChatMessages", show)
        controller.showServerMessages = show
        controller.displayServerMessagesChanged()
    }

    function dayText(date) {
        // "MM/dd/yyyy" from the model.
        var parts = String(date).split("/")
        if (parts.length !== 3)
            return String(date)
        var day = new Date(Number(parts[2]), Number(parts[0]) - 1, Number(parts[1]))
        return Qt.formatDate(day, "dddd, MMMM d, yyyy")
    }

    Rectangle {
        id: offlineBar
        objectName: "chatOffline"
        visible: !controller.online
        anchors.top: parent ? parent.top : undefined
        anchors.topMargin: visible ? 6 : 0
        x: 6
        width: parent ? parent.width - 12 : 0
        height: visible ? offlineText.implicitHeight + 10 : 0
        radius: 3
        color: colors.offline
        border.color: colors.offlineBorder

        ElidedText {
            id: offlineText
            objectName: "chatOfflineText"
            x: 8
            width: parent ? parent.width - 16 : 0
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: qsTr("Offline — messages will be sent when the connection is back")
            color: colors.offlineText
            font.pixelSize: root.px(12)
            font.bold: true
        }
    }

    RowLayout {
        anchors.top: offlineBar.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.margins: 6
        spacing: 6

        // --- The room ---------------------------------------------------------
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 3
            color: colors.panel
            border.color: colors.border
            radius: 3

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 6
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        text: qsTr("Chat")
                        color: colors.text
                        font.pixelSize: root.px(13)
                        font.bold: true
                    }
                    Label {
                        objectName: "userCount"
                        text: controller.online ? qsTr("%n online", "", controller.numberOfUsers)
                                                : qsTr("offline")
                        color: colors.muted
                        font.pixelSize: root.px(11)
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        text: qsTr("Server messages")
                        color: colors.muted
                        font.pixelSize: root.px(11)
                    }
                    Switch {
                        id: serverMessagesSwitch
                        objectName: "serverMessagesSwitch"
                        checked: controller.showServerMessages
                        onToggled: root.storeServerMessages(checked)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 6

                    ListView {
                        id: messageList
                        objectName: "messageList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        // Row 0 is the newest: it stands at the bottom.
                        verticalLayoutDirection: ListView.BottomToTop
                        model: controller.messageModel()
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}

                        delegate: ChatMessageRow {
                            chat: root
                            viewModel: controller
                            showServerRows: controller.showServerMessages
                            userName: model.userName
                            message: model.message
                            time: model.time
                            date: model.date
                            remote: model.remote
                            messageColor: model.messageColor
                            serverMessage: model.serverMessage
                        }

                        // Older pages load while the oldest rows are in view.
                        property bool historyPending: false
                        function loadOlder() {
                            if (historyPending || !controller.thereIsMoreHistory || !atYBeginning)
                                return
                            historyPending = true
                            historyRetry.restart()
                            controller.requestHistory()
                        }
                        onAtYBeginningChanged: loadOlder()
                        onCountChanged: {
                            historyPending = false
                            Qt.callLater(loadOlder)
                        }
                        Component.onCompleted: loadOlder()
                        Timer {
                            id: historyRetry
                            interval: 10000
                            onTriggered: {
                                messageList.historyPending = false
                                messageList.loadOlder()
                            }
                        }

                        // With the rows bottom to top, the footer stands above the oldest.
                        footer: Label {
                            objectName: "historyState"
                            width: messageList.width
                            horizontalAlignment: Text.AlignHCenter
                            topPadding: 4
                            bottomPadding: 4
                            text: controller.thereIsMoreHistory ? qsTr("Loading older messages…")
                                                                : qsTr("Start of the conversation")
                            color: colors.muted
                            font.pixelSize: root.px(11)
                        }
                    }

                    Rectangle {
                        Layout.preferredWidth: root.px(130)
                        Layout.fillHeight: true
                        color: colors.input
                        border.color: colors.border
                        radius: 3

                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 4
                            spacing: 2
                            // The last list the room sent, not who is there now.
                            opacity: controller.online ? 1 : 0.45
                            Label {
                                objectName: "userHeader"
                                text: qsTr("Users (%1)").arg(controller.numberOfUsers)
                                color: colors.muted
                                font.pixelSize: root.px(11)
                            }
                            ListView {
                                id: userList
                                objectName: "userList"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                clip: true
                                model: controller.contactModel()
                                delegate: Text {
                                    width: userList.width
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    text: model.userName
                                    color: colors.text
                                    font.pixelSize: root.px(12)
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: messageInput
                        objectName: "messageInput"
                        Layout.fillWidth: true
                        // Short enough for the narrowest room at the largest
                        // font; how to link a listing is told on hover.
                        placeholderText: qsTr("Message the room")
                        font.pixelSize: root.px(12)
                        maximumLength: 2000
                        selectByMouse: true
                        color: colors.text
                        placeholderTextColor: colors.muted
                        background: Rectangle {
                            color: colors.input
                            border.color: messageInput.activeFocus ? "#3d6a99" : colors.border
                            radius: 3
                        }
                        onAccepted: root.sendFrom(messageInput, controller)
                        PlainToolTip {
                            objectName: "messageInputTip"
                            visible: messageInput.hovered && messageInput.text === ""
                            delay: 600
                            text: qsTr("$SYMBOL in a message links the listing")
                        }
                    }
                    Button {
                        id: sendButton
                        objectName: "sendButton"
                        contentItem: Text {
                            text: sendButton.text
                            color: sendButton.enabled ? "#ffffff" : colors.muted
                            font.pixelSize: root.px(13)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: root.px(64)
                            implicitHeight: root.px(30)
                            radius: 3
                            color: !sendButton.enabled ? colors.panel : sendButton.down ? "#285a8c" : "#2f6fb0"
                            border.color: colors.border
                        }
                        text: qsTr("Send")
                        enabled: messageInput.text.trim().length > 0
                        onClicked: root.sendFrom(messageInput, controller)
                    }
                }
            }
        }

        // --- The news chat ------------------------------------------------------
        Rectangle {
            objectName: "newsChat"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 2
            color: colors.panel
            border.color: colors.border
            radius: 3

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 6
                spacing: 4

                Label {
                    text: qsTr("News chat")
                    color: colors.text
                    font.pixelSize: root.px(13)
                    font.bold: true
                }

                ListView {
                    id: newsList
                    objectName: "newsMessageList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    verticalLayoutDirection: ListView.BottomToTop
                    model: newsChatController.messageModel()
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ChatMessageRow {
                        chat: root
                        viewModel: newsChatController
                        userName: model.userName
                        message: model.message
                        time: model.time
                        date: model.date
                        remote: model.remote
                        messageColor: model.messageColor
                        serverMessage: model.serverMessage
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        id: newsInput
                        objectName: "newsMessageInput"
                        Layout.fillWidth: true
                        enabled: newsChatController.joinedRoom
                        placeholderText: newsChatController.joinedRoom ? qsTr("About this listing")
                                                                       : qsTr("No listing open")
                        maximumLength: 1990
                        font.pixelSize: root.px(12)
                        selectByMouse: true
                        color: colors.text
                        placeholderTextColor: colors.muted
                        background: Rectangle {
                            color: colors.input
                            border.color: newsInput.activeFocus ? "#3d6a99" : colors.border
                            radius: 3
                            opacity: newsInput.enabled ? 1 : 0.6
                        }
                        onAccepted: root.sendFrom(newsInput, newsChatController)
                    }
                    Button {
                        id: newsSendButton
                        objectName: "newsSendButton"
                        contentItem: Text {
                            text: newsSendButton.text
                            color: newsSendButton.enabled ? "#ffffff" : colors.muted
                            font.pixelSize: root.px(13)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: root.px(64)
                            implicitHeight: root.px(30)
                            radius: 3
                            color: !newsSendButton.enabled ? colors.panel : newsSendButton.down ? "#285a8c" : "#2f6fb0"
                            border.color: colors.border
                        }
                        text: qsTr("Send")
                        enabled: newsChatController.joinedRoom && newsInput.text.trim().length > 0
                        onClicked: root.sendFrom(newsInput, newsChatController)
                    }
                }
            }
        }
    }
}
