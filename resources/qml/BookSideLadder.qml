// One side of the Level II book in BookSummaryWidget.qml: column titles, then
// one row per market maker (MMID, price, size) painted in the colour of its
// price level. `sideModel` is a BookSummaryModel; the rows' colours and the
// best row are re-read whenever a commit flips its colorUpdate.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Style 1.0

Item {
    id: ladder

    property var sideModel: null
    property string title
    property color titleColor: MyStyle.props.color("tableHeaderText")

    readonly property int count: list.count
    // The best row of the side, for the inside market.
    readonly property string bestPrice: bestRole(258)
    readonly property real bestPriceValue: bestPrice === "" ? NaN : Number.fromLocaleString(Qt.locale(), bestPrice)
    readonly property string bestSize: bestRole(259) === "" ? "" : formatSize(bestRole(259))

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property int rowHeight: Math.round(18 * fontFactor)
    readonly property color background: MyStyle.props.color("tableBackground")

    function bestRole(role) {
        if (!sideModel)
            return ""
        sideModel.colorUpdate // re-read after every commit
        if (list.count === 0)
            return ""
        var value = sideModel.data(sideModel.index(0, 0), role)
        return value === undefined ? "" : String(value)
    }

    function formatSize(size) {
        return Number(size).toLocaleString(Qt.locale(), "f", 0)
    }

    // Row text that stays readable on any price-level colour: the colour is
    // blended over the table background and the text takes the contrasting
    // side.
    function textOn(levelColor) {
        var a = levelColor.a
        var r = levelColor.r * a + background.r * (1 - a)
        var g = levelColor.g * a + background.g * (1 - a)
        var b = levelColor.b * a + background.b * (1 - a)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.5 ? "#14171a" : "#f4f6f8"
    }

    Rectangle {
        anchors.fill: parent
        color: ladder.background
    }

    Rectangle {
        id: titles
        width: parent ? parent.width : 0
        height: ladder.rowHeight
        color: MyStyle.props.color("tableHeaderBackground")

        Text {
            x: 6
            width: parent ? parent.width * 0.34 - 6 : 0
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: qsTr("MMID")
            color: MyStyle.props.color("tableHeaderText")
            font.family: ladder.fontFamily
            font.pixelSize: ladder.tinyFont
            font.bold: true
        }
        Text {
            x: parent ? parent.width * 0.34 : 0
            width: parent ? parent.width * 0.36 : 0
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            horizontalAlignment: Text.AlignRight
            text: ladder.title
            color: ladder.titleColor
            font.family: ladder.fontFamily
            font.pixelSize: ladder.tinyFont
            font.bold: true
        }
        Text {
            x: parent ? parent.width * 0.70 : 0
            width: parent ? parent.width * 0.30 - 6 : 0
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            horizontalAlignment: Text.AlignRight
            text: qsTr("SIZE")
            color: MyStyle.props.color("tableHeaderText")
            font.family: ladder.fontFamily
            font.pixelSize: ladder.tinyFont
            font.bold: true
        }
        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: MyStyle.props.color("tableGridLine")
        }
    }

    ListView {
        id: list
        objectName: "rows"
        anchors.top: titles.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        clip: true
        model: ladder.sideModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: Rectangle {
            id: row
            objectName: "bookRow"
            width: ListView.view.width
            height: ladder.rowHeight
            // Re-read when a commit flips colorUpdate.
            color: {
                ladder.sideModel.colorUpdate
                return ladder.sideModel.getRowColor(index)
            }
            readonly property color ink: ladder.textOn(color)
            readonly property string rowMmid: mmid
            readonly property string rowPrice: bid
            readonly property int rowSize: size

            Text {
                objectName: "mmidText"
                x: 6
                width: parent ? parent.width * 0.34 - 6 : 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: row.rowMmid
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.ink
                font.family: ladder.fontFamily
                font.pixelSize: ladder.smallFont
                font.bold: index === 0
            }
            Text {
                objectName: "priceText"
                x: parent ? parent.width * 0.34 : 0
                width: parent ? parent.width * 0.36 : 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                horizontalAlignment: Text.AlignRight
                text: row.rowPrice
                textFormat: Text.PlainText
                color: row.ink
                font.family: ladder.fontFamily
                font.pixelSize: ladder.smallFont
                font.bold: index === 0
            }
            Text {
                objectName: "sizeText"
                x: parent ? parent.width * 0.70 : 0
                width: parent ? parent.width * 0.30 - 6 : 0
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                horizontalAlignment: Text.AlignRight
                text: ladder.formatSize(row.rowSize)
                textFormat: Text.PlainText
                color: row.ink
                font.family: ladder.fontFamily
                font.pixelSize: ladder.smallFont
            }
        }
    }
}
