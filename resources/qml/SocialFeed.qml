// The left panel's social feed: the latest posts of the account kept in the
// user's profile, newest first. The window gives it "TweetsModel"
// (TwitterSourceModel). It refreshes when shown, on its button and every two
// minutes while shown. Post texts arrive as escaped rich text; only web
// links are opened, and pictures are only fetched from web addresses.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "socialFeed"

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property color textColor: MyStyle.props.color("chatMessageText")
    readonly property color authorColor: MyStyle.props.color("chatAuthorText")
    readonly property color mutedColor: MyStyle.props.color("chatTimeText")
    readonly property color separatorColor: MyStyle.props.color("separator")
    readonly property int refreshInterval: 120000

    // The model's account name has no change signal: it is read again after
    // every change made here and on every refresh.
    property string accountName: ""

    implicitWidth: 280
    implicitHeight: 420
    color: MyStyle.props.color("leftPanelBackground")
    clip: true

    function readAccount() {
        accountName = TweetsModel.twitterName
    }

    function refresh() {
        readAccount()
        TweetsModel.sendTwitterAuthenticationRequest()
    }

    function follow(name) {
        var trimmed = name.trim()
        if (trimmed.charAt(0) === "@")
            trimmed = trimmed.substring(1)
        if (trimmed.length === 0)
            return
        TweetsModel.setNewTwitterName(trimmed)
        readAccount()
        accountField.text = ""
    }

    function isWebAddress(address) {
        return /^https?:\/\/[^\s]+$/i.test(String(address))
    }

    function openLink(link) {
        if (isWebAddress(link))
            Qt.openUrlExternally(link)
    }

    onVisibleChanged: {
        if (visible)
            refresh()
    }
    Component.onCompleted: {
        readAccount()
        if (visible)
            refresh()
    }

    Timer {
        objectName: "refreshTimer"
        interval: root.refreshInterval
        repeat: true
        running: root.visible
        onTriggered: root.refresh()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "account"
                Layout.fillWidth: true
                text: root.accountName.length > 0 ? "@" + root.accountName : qsTr("No account chosen")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.accountName.length > 0 ? root.authorColor : root.mutedColor
                font.family: root.fontFamily
                font.pixelSize: root.normalFont
                font.bold: true
            }
            Button {
                objectName: "refreshButton"
                implicitHeight: Math.round(26 * root.fontFactor)
                implicitWidth: contentItem.implicitWidth + 24
                text: qsTr("Refresh")
                font.pixelSize: root.smallFont
                onClicked: root.refresh()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            TextField {
                id: accountField
                objectName: "accountField"
                Layout.fillWidth: true
                placeholderText: qsTr("Account to follow")
                implicitHeight: Math.round(26 * root.fontFactor)
                topPadding: 4
                bottomPadding: 4
                font.pixelSize: root.smallFont
                selectByMouse: true
                onAccepted: root.follow(text)
            }
            Button {
                objectName: "followButton"
                implicitHeight: Math.round(26 * root.fontFactor)
                implicitWidth: contentItem.implicitWidth + 24
                text: qsTr("Follow")
                font.pixelSize: root.smallFont
                enabled: accountField.text.trim().length > 0
                onClicked: root.follow(accountField.text)
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: root.separatorColor
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "notConfigured"
                anchors.centerIn: parent
                width: parent ? parent.width - 12 : 0
                visible: !TweetsModel.configured
                text: qsTr("Social feed is not configured")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: root.mutedColor
                font.family: root.fontFamily
                font.pixelSize: root.normalFont
            }

            Text {
                objectName: "noPosts"
                anchors.centerIn: parent
                visible: TweetsModel.configured && posts.count === 0
                text: qsTr("No posts to show")
                textFormat: Text.PlainText
                color: root.mutedColor
                font.family: root.fontFamily
                font.pixelSize: root.normalFont
            }

            ListView {
                id: posts
                objectName: "posts"
                anchors.fill: parent
                visible: TweetsModel.configured
                clip: true
                spacing: 0
                boundsBehavior: Flickable.StopAtBounds
                model: TweetsModel
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: Item {
                    objectName: "post"
                    width: ListView.view.width
                    height: Math.max(picture.height, body.implicitHeight) + 12

                    Rectangle {
                        id: pictureFrame
                        x: 2
                        y: 6
                        width: picture.width
                        height: picture.height
                        radius: 4
                        color: root.separatorColor

                        Image {
                            id: picture
                            objectName: "picture"
                            width: Math.round(40 * root.fontFactor)
                            height: width
                            sourceSize.width: width * 2
                            sourceSize.height: height * 2
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            cache: true
                            source: root.isWebAddress(profile_picture_url) ? profile_picture_url : ""
                        }
                    }

                    Column {
                        id: body
                        x: pictureFrame.x + pictureFrame.width + 8
                        y: 6
                        width: parent ? parent.width - x - 4 : 0
                        spacing: 2

                        Item {
                            width: parent ? parent.width : 0
                            height: nameText.implicitHeight

                            Text {
                                id: nameText
                                objectName: "name"
                                width: parent ? Math.min(implicitWidth, parent.width - dateText.implicitWidth - 6) : 0
                                text: name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: root.textColor
                                font.family: root.fontFamily
                                font.pixelSize: root.smallFont
                                font.bold: true
                            }
                            Text {
                                objectName: "screenName"
                                anchors.left: nameText.right
                                anchors.leftMargin: 4
                                anchors.right: dateText.left
                                anchors.rightMargin: 4
                                text: "@" + screen_name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: root.mutedColor
                                font.family: root.fontFamily
                                font.pixelSize: root.smallFont
                            }
                            Text {
                                id: dateText
                                objectName: "date"
                                anchors.right: parent ? parent.right : undefined
                                text: created_at
                                textFormat: Text.PlainText
                                color: root.mutedColor
                                font.family: root.fontFamily
                                font.pixelSize: root.smallFont
                            }
                        }

                        Text {
                            objectName: "text"
                            width: parent ? parent.width : 0
                            text: tweet_text
                            textFormat: Text.RichText
                            wrapMode: Text.Wrap
                            color: root.textColor
                            font.family: root.fontFamily
                            font.pixelSize: root.smallFont
                            onLinkActivated: root.openLink(link)

                            HoverHandler {
                                cursorShape: parent && parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                            }
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent ? parent.bottom : undefined
                        width: parent ? parent.width : 0
                        height: 1
                        color: root.separatorColor
                    }
                }
            }
        }
    }
}
