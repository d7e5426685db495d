// The Level II book of the tab's listing: the arrival strip ("plot", with its
// caption "header" and the "level2Display" chart) above the bid and ask
// ladders side by side. The tab gives it "bidSummary" and "askSummary", the
// two BookSummaryModel sides; each row is painted in the colour of its price
// level, re-read whenever a commit flips the model's colorUpdate.
//
// While the data layer has no Level II session ("live" of the models is
// false) the book is not live: the ladders are dimmed and "level2Offline"
// says so over them, until a new session has asked for the book again; it
// also says when that will be: soon by itself, or, lost while the market is
// closed, at the pre-market's opening.
//
// The tab sizes "plot" itself (the Level II entry-bar preference): 41 px with
// the arrival chart, or only its caption with the chart hidden. The frame
// sets `maximized` when it maximizes or restores the window; the change is
// announced with level2Maximized() so the tab applies the preference again.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Level2DisplayWidget 1.0
import Style 1.0

Rectangle {
    id: root

    signal level2Maximized()

    property bool maximized: false
    onMaximizedChanged: root.level2Maximized()

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property color mutedText: MyStyle.props.color("textSecondary")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    // Without the tab's models there is no feed to speak of.
    readonly property bool bookLive: typeof bidSummary === "undefined" || !bidSummary || bidSummary.live
    // Lost while the market is closed, the server is asked again only when
    // the pre-market opens; otherwise the data layer keeps asking by itself.
    readonly property bool backAtTheOpen: !bookLive && !!bidSummary && bidSummary.waitsForTheOpen

    // A price as the ladders show it: two to four decimals.
    function priceText(value) {
        var text = Number(value).toLocaleString(Qt.locale(), "f", 4)
        var point = text.indexOf(Qt.locale().decimalPoint)
        while (point >= 0 && text.length - point - 1 > 2 && text.charAt(text.length - 1) === "0")
            text = text.slice(0, -1)
        return text
    }

    implicitWidth: 600
    implicitHeight: 400
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    Column {
        anchors.fill: parent

        // The entry bar: its caption with the inside market, and the arrival
        // chart under it.
        Rectangle {
            id: plot
            objectName: "plot"
            width: parent ? parent.width : 0
            height: 41
            color: root.headerBackground
            clip: true

            Rectangle {
                id: header
                objectName: "header"
                width: parent ? parent.width : 0
                height: 15
                color: root.headerBackground

                // The inside market takes the room the legend leaves; the
                // legend gives way first, then the texts end in an ellipsis
                // (whole in their tool tips).
                Row {
                    id: inside
                    anchors.left: parent ? parent.left : undefined
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    spacing: 10
                    readonly property real room: header.width - 12 - (legend.visible ? legend.width + 12 : 0)
                    // What the texts take whole.
                    readonly property real natural: (insideBid.visible ? insideBid.implicitWidth + spacing : 0)
                                                    + (insideAsk.visible ? insideAsk.implicitWidth + spacing : 0)
                                                    + (spreadText.visible ? spreadText.implicitWidth : 0)

                    ElidedText {
                        id: insideBid
                        objectName: "insideBid"
                        text: qsTr("Bid %1 × %2").arg(bidLadder.bestPrice).arg(bidLadder.bestSize)
                        visible: bidLadder.count > 0
                        width: Math.max(0, Math.min(implicitWidth, inside.room - x))
                        color: MyStyle.props.color("level2BidText")
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: true
                    }
                    ElidedText {
                        id: insideAsk
                        objectName: "insideAsk"
                        text: qsTr("Ask %1 × %2").arg(askLadder.bestPrice).arg(askLadder.bestSize)
                        visible: askLadder.count > 0
                        width: Math.max(0, Math.min(implicitWidth, inside.room - x))
                        color: MyStyle.props.color("level2AskText")
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: true
                    }
                    ElidedText {
                        id: spreadText
                        objectName: "spread"
                        readonly property real spread: askLadder.bestPriceValue - bidLadder.bestPriceValue
                        text: qsTr("Spread %1").arg(root.priceText(spread))
                        visible: bidLadder.count > 0 && askLadder.count > 0 && isFinite(spread)
                        width: Math.max(0, Math.min(implicitWidth, inside.room - x))
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                }

                // The legend, where the inside market leaves room for it.
                Row {
                    id: legend
                    objectName: "legend"
                    visible: inside.natural + 12 + implicitWidth + 12 <= header.width
                    anchors.right: parent ? parent.right : undefined
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    spacing: 4

                    Rectangle { width: 7; height: 7; color: "#ff0000"; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
                    Text {
                        text: qsTr("Bid")
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    Item { width: 4; height: 1 }
                    Rectangle { width: 7; height: 7; color: "#008000"; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
                    Text {
                        text: qsTr("Ask")
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                }
            }

            Level2Display {
                id: level2Display
                objectName: "level2Display"
                anchors.top: header.bottom
                anchors.left: parent ? parent.left : undefined
                anchors.right: parent ? parent.right : undefined
                anchors.bottom: parent ? parent.bottom : undefined
            }

            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }
        }

        Row {
            id: ladders
            width: parent ? parent.width : 0
            height: parent ? parent.height - plot.height : 0
            // A lost session's quotes are dropped (a stale book is worse
            // than none); whatever stays is not live either.
            opacity: root.bookLive ? 1 : 0.35

            BookSideLadder {
                id: bidLadder
                objectName: "bidLadder"
                width: parent ? Math.floor(parent.width / 2) : 0
                height: parent ? parent.height : 0
                sideModel: typeof bidSummary === "undefined" ? null : bidSummary
                title: qsTr("BID")
                titleColor: MyStyle.props.color("level2BidText")
            }

            Rectangle {
                width: 1
                height: parent ? parent.height : 0
                color: root.gridColor
            }

            BookSideLadder {
                id: askLadder
                objectName: "askLadder"
                width: parent ? parent.width - bidLadder.width - 1 : 0
                height: parent ? parent.height : 0
                sideModel: typeof askSummary === "undefined" ? null : askSummary
                title: qsTr("ASK")
                titleColor: MyStyle.props.color("level2AskText")
            }
        }
    }

    // Below the ladders' column titles, in the middle of the rows.
    Rectangle {
        id: offline
        objectName: "level2Offline"
        visible: !root.bookLive
        x: Math.round((root.width - width) / 2)
        y: plot.height + Math.max(Math.round(24 * root.fontFactor), Math.round((ladders.height - height) / 2))
        width: Math.max(0, Math.min(root.width - 24, Math.round(330 * root.fontFactor)))
        height: offlineText.implicitHeight + 16
        radius: 3
        color: MyStyle.props.color("panelBackground")
        border.color: MyStyle.props.color("disconnectedColor")

        Column {
            id: offlineText
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 3

            Text {
                objectName: "level2OfflineTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Level II disconnected")
                textFormat: Text.PlainText
                color: MyStyle.props.color("disconnectedColor")
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
                font.bold: true
            }
            Text {
                objectName: "level2OfflineDetail"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.backAtTheOpen
                      ? qsTr("The market is closed: Level II connects again when the pre-market opens at 04:00 New York time, and the book fills then.")
                      : qsTr("The book is not live. It fills again by itself once the server is back.")
                textFormat: Text.PlainText
                color: root.mutedText
                font.family: root.fontFamily
                font.pixelSize: root.tinyFont
            }
        }
    }
}
