// Time and sales of the tab's listing: its prints newest first (New York
// time, price, size), each coloured by its tick against the print below it:
// up green, down red, unchanged neutral. The tab gives it "timeSaleModel"
// (STimeSaleModel). Scrolling to the bottom, or the link under the last
// print, fetches the five minutes before the oldest print; with no print yet
// the link fetches the five minutes before now, so the day's earlier trades
// stay reachable while no live trade has come (and "showPreviousTrades" is
// off).
import QtQuick 2.15
import QtQuick.Controls 2.15
import Style 1.0

Rectangle {
    id: root

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property int rowHeight: Math.round(18 * fontFactor)
    // The columns: the time as wide as its text ("hh:mm:ss") in the rows'
    // font, then price and size sharing the rest, with a gap between two
    // columns so that their texts never run together; a text wider than its
    // column ends in an ellipsis.
    readonly property int gap: Math.round(4 * fontFactor)
    readonly property real timeWidth: Math.ceil(timeMetrics.advanceWidth("00:00:00"))
    readonly property real priceX: 6 + timeWidth + gap
    readonly property real priceWidth: Math.round(Math.max(0, width - 6 - priceX - gap) * 0.52)
    readonly property real sizeX: priceX + priceWidth + gap
    readonly property real sizeWidth: Math.max(0, width - 6 - sizeX)

    FontMetrics {
        id: timeMetrics
        font.family: root.fontFamily
        font.pixelSize: root.smallFont
    }
    readonly property color upColor: MyStyle.props.color("upColor")
    readonly property color downColor: MyStyle.props.color("downColor")
    readonly property color unchangedColor: MyStyle.props.color("tableText")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color headerText: MyStyle.props.color("tableHeaderText")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property bool loading: timeSaleModel.historyPending

    implicitWidth: 190
    implicitHeight: 400
    color: MyStyle.props.color("tableBackground")
    clip: true

    function directionColor(direction) {
        if (direction > 0)
            return root.upColor
        if (direction < 0)
            return root.downColor
        return root.unchangedColor
    }

    function loadMore() {
        if (!root.loading)
            timeSaleModel.loadMoreHistoricalData()
    }

    Rectangle {
        id: titles
        objectName: "titles"
        width: parent ? parent.width : 0
        height: root.rowHeight
        color: root.headerBackground

        ElidedText {
            x: 6
            width: root.timeWidth
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: qsTr("TIME")
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.tinyFont
            font.bold: true
        }
        ElidedText {
            x: root.priceX
            width: root.priceWidth
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            horizontalAlignment: Text.AlignRight
            text: qsTr("PRICE")
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.tinyFont
            font.bold: true
        }
        ElidedText {
            x: root.sizeX
            width: root.sizeWidth
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            horizontalAlignment: Text.AlignRight
            text: qsTr("SIZE")
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.tinyFont
            font.bold: true
        }
        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: root.gridColor
        }
    }

    ListView {
        id: prints
        objectName: "prints"
        anchors.top: titles.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: status.top
        clip: true
        model: timeSaleModel
        // A new listing's rows take the rows' items back: a switch makes no
        // new ones.
        reuseItems: true
        // Only the rows in sight are filled: a switch fills every row it
        // holds anew, and rows scrolled into sight take the items of those
        // that left.
        cacheBuffer: 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // Only a list taller than the view can be scrolled to its end.
        onAtYEndChanged: {
            if (atYEnd && contentHeight > height)
                root.loadMore()
        }

        delegate: Rectangle {
            id: printRow
            objectName: "printRow"
            width: ListView.view.width
            height: root.rowHeight
            // The row this item shows. A switch takes every row out, which
            // puts index at -1 on each item in sight until it goes back to
            // the pool: following index would redo the colours of all of
            // them just before they leave. `row` moves only to a real row.
            property int row: -1
            Component.onCompleted: row = index
            Connections {
                target: model
                function onModelIndexChanged() {
                    if (index >= 0)
                        printRow.row = index
                }
            }
            color: row % 2 ? MyStyle.props.color("tableAltRowBackground") : "transparent"
            // Re-read when the row's direction changes.
            readonly property int tick: {
                model.direction
                return timeSaleModel.getDirection(row)
            }
            readonly property color ink: root.directionColor(tick)
            readonly property string printTime: time
            readonly property string printPrice: price
            readonly property string printSize: String(size)

            ElidedText {
                objectName: "timeText"
                x: 6
                width: root.timeWidth
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: printRow.printTime
                color: printRow.ink
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
            }
            ElidedText {
                objectName: "priceText"
                x: root.priceX
                width: root.priceWidth
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                horizontalAlignment: Text.AlignRight
                text: printRow.printPrice
                color: printRow.ink
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
                font.bold: true
            }
            ElidedText {
                objectName: "sizeText"
                x: root.sizeX
                width: root.sizeWidth
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                horizontalAlignment: Text.AlignRight
                text: printRow.printSize === "-" ? printRow.printSize
                                              : Number(printRow.printSize).toLocaleString(Qt.locale(), "f", 0)
                color: printRow.ink
                font.family: root.fontFamily
                font.pixelSize: root.smallFont
            }
        }
    }

    // The number of prints, and the way to older ones.
    Rectangle {
        id: status
        objectName: "status"
        anchors.bottom: parent ? parent.bottom : undefined
        width: parent ? parent.width : 0
        height: root.rowHeight
        color: root.headerBackground

        Rectangle {
            width: parent ? parent.width : 0
            height: 1
            color: root.gridColor
        }
        Text {
            id: countText
            objectName: "countText"
            x: 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: timeSaleModel.count === 1 ? qsTr("1 print") : qsTr("%1 prints").arg(timeSaleModel.count)
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.tinyFont
        }
        Text {
            objectName: "loadMoreText"
            anchors.right: parent ? parent.right : undefined
            anchors.rightMargin: 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: root.loading ? qsTr("Loading…") : qsTr("Earlier ▾")
            color: root.loading ? root.headerText : MyStyle.props.color("linkText")
            font.family: root.fontFamily
            font.pixelSize: root.tinyFont

            MouseArea {
                anchors.fill: parent
                anchors.margins: -4
                enabled: !root.loading
                cursorShape: Qt.PointingHandCursor
                onClicked: root.loadMore()
            }
        }
    }
}
