// The prediction-levels sub-window ("augur"): one row per listing the levels
// server streams ("symbolsModel", shared by every tab) with its last price,
// change, the current support and resistance with their taps, the short and
// long signals and how far the price has gone towards the next level; under
// the table the ladder of the selected row. A click selects a row, a double
// click opens its listing in the tabs of the link colour of the tab this view
// is in ("tabLinkColor"), and a symbol chosen in a linked tab selects its row
// (colorLinkedSymbolAdded).
//
// While the model is not live (its connection to the levels server is lost
// and no new one accepted yet) the strip "augurOffline" says so under the
// titles and the rows and the ladder, which follow nothing then, are dimmed.
import QtQuick 2.15
import QtQuick.Controls 2.15
import AugurPredictionLevelsWidget 1.0
import Style 1.0

Rectangle {
    id: root
    objectName: "augurWidget"

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round((Number(MyStyle.props.string("fontSizeSmall")) || 11) * fontFactor)
    readonly property int tinyFont: Math.round((Number(MyStyle.props.string("fontSizeTiny")) || 10) * fontFactor)
    readonly property int rowHeight: Math.round(20 * fontFactor)
    readonly property color textColor: MyStyle.props.color("tableText")
    readonly property color upColor: MyStyle.props.color("upColor")
    readonly property color downColor: MyStyle.props.color("downColor")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color headerText: MyStyle.props.color("tableHeaderText")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color selectedColor: MyStyle.props.color("hoverBackground")

    // The symbol of the selected row; empty before the first selection.
    property string selectedSymbol: ""
    // Whether the selected symbol still has a row. Once the row goes (the
    // server dropped the listing, or the connection was lost) its old ladder
    // no longer follows the trades and must not stay on screen as if live;
    // it shows again when the row comes back.
    property bool selectedHasLevels: false
    // Without a model there is no connection to speak of.
    readonly property bool levelsLive: typeof symbolsModel === "undefined" || !symbolsModel || symbolsModel.live

    // The link colour of this view's own tab, docked or in a window of its
    // own. The model is shared by every tab and cannot tell which one asks;
    // without a tab ("augur") the main window takes its current tab's.
    readonly property string linkColor: typeof tabLinkColor === "string" ? tabLinkColor : "augur"

    readonly property var columns: [
        { role: "symbol", title: qsTr("SYMBOL"), width: 0.08, align: Text.AlignLeft },
        { role: "last", title: qsTr("LAST"), width: 0.07 },
        { role: "change", title: qsTr("CHG %"), width: 0.07, signed: true },
        { role: "min", title: qsTr("MIN"), width: 0.06 },
        { role: "support", title: qsTr("SUPPORT"), width: 0.08 },
        { role: "supportTaps", title: qsTr("TAPS"), width: 0.05, taps: true },
        { role: "shortSignal", title: qsTr("SHORT"), width: 0.08 },
        { role: "shortDelta", title: qsTr("S. DELTA"), width: 0.07 },
        { role: "resistance", title: qsTr("RESIST."), width: 0.08 },
        { role: "resistanceTaps", title: qsTr("TAPS"), width: 0.05, taps: true },
        { role: "longSignal", title: qsTr("LONG"), width: 0.08 },
        { role: "longDelta", title: qsTr("L. DELTA"), width: 0.07 },
        { role: "max", title: qsTr("MAX"), width: 0.06 },
        { role: "volume", title: qsTr("VOLUME"), width: 0.08 }
    ]

    implicitWidth: 1044
    implicitHeight: 300
    color: MyStyle.props.color("tableBackground")
    clip: true

    // Selects the row of `symbol` (any letter case) and shows it; a symbol
    // without a row changes nothing.
    function colorLinkedSymbolAdded(symbol) {
        var wanted = String(symbol).toUpperCase()
        for (var row = 0; row < levelsTable.count; ++row) {
            var index = symbolsModel.index(row, 0)
            if (String(symbolsModel.data(index, 256)).toUpperCase() === wanted) {
                levelsTable.currentIndex = row
                levelsTable.positionViewAtIndex(row, ListView.Contain)
                root.selectedSymbol = wanted
                return
            }
        }
    }

    // Hands the selected row's ladder to the widget; a symbol without
    // levels leaves the ladder hidden. The widget follows the trades of the
    // ladder it holds by itself: it is handed a ladder only when the
    // selection or the selected row changes, since every hand-over also
    // drops the trader's drag of the strip.
    function updateLadder() {
        if (root.selectedSymbol === "") {
            root.selectedHasLevels = false
            return
        }
        var levels = symbolsModel.getPredictionForSymbol(root.selectedSymbol)
        root.selectedHasLevels = levels !== undefined && levels !== null
        if (root.selectedHasLevels)
            ladder.levels = levels
        ladder.onUpdate()
    }

    // Rows come and go under the selection: the highlight stays on the
    // selected symbol's row, and on none while it has no row, rather than
    // passing to whichever listing took its place.
    function followSelection() {
        if (root.selectedSymbol === "")
            return
        var wanted = root.selectedSymbol.toUpperCase()
        for (var row = 0; row < levelsTable.count; ++row) {
            if (String(symbolsModel.data(symbolsModel.index(row, 0), 256)).toUpperCase() === wanted) {
                levelsTable.currentIndex = row
                return
            }
        }
        levelsTable.currentIndex = -1
    }

    onSelectedSymbolChanged: updateLadder()

    function columnX(i) {
        var x = 0
        for (var c = 0; c < i; ++c)
            x += columns[c].width
        return x * levelsTable.width
    }

    Connections {
        target: symbolsModel
        // A row that comes while the selected symbol has none may be its own.
        function onRowsInserted() {
            if (!root.selectedHasLevels)
                root.updateLadder()
            Qt.callLater(root.followSelection)
        }
        function onRowsRemoved() {
            if (root.selectedHasLevels
                    && symbolsModel.getPredictionForSymbol(root.selectedSymbol) === undefined)
                root.selectedHasLevels = false
            Qt.callLater(root.followSelection)
        }
        function onModelReset() {
            root.updateLadder()
            Qt.callLater(root.followSelection)
        }
        function onLayoutChanged() {
            // The selection follows its symbol, not its old row number.
            if (root.selectedSymbol !== "")
                root.colorLinkedSymbolAdded(root.selectedSymbol)
        }
    }

    Rectangle {
        id: titles
        objectName: "titles"
        width: parent ? parent.width : 0
        height: root.rowHeight
        color: root.headerBackground

        Repeater {
            model: root.columns
            delegate: Text {
                x: root.columnX(index) + 4
                width: modelData.width * levelsTable.width - 8
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                horizontalAlignment: modelData.align === undefined ? Text.AlignRight : modelData.align
                text: modelData.title
                textFormat: Text.PlainText
                color: root.headerText
                font.family: root.fontFamily
                font.pixelSize: root.tinyFont
                font.bold: true
                elide: Text.ElideRight
            }
        }
    }

    Rectangle {
        id: offline
        objectName: "augurOffline"
        anchors.top: titles.bottom
        width: parent ? parent.width : 0
        visible: !root.levelsLive
        height: visible ? root.rowHeight + 4 : 0
        color: MyStyle.props.color("panelBackground")

        ElidedText {
            objectName: "augurOfflineText"
            x: 6
            width: parent ? parent.width - 12 : 0
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: qsTr("Prediction levels disconnected: not live until the server is back")
            color: MyStyle.props.color("disconnectedColor")
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
            font.bold: true
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: MyStyle.props.color("disconnectedColor")
        }
    }

    ListView {
        id: levelsTable
        objectName: "levelsTable"
        anchors.top: offline.bottom
        anchors.bottom: ladderBox.top
        width: parent ? parent.width : 0
        clip: true
        opacity: root.levelsLive ? 1 : 0.45
        model: symbolsModel
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        delegate: Rectangle {
            id: levelRow
            objectName: "levelRow"
            readonly property var values: model
            readonly property string rowSymbol: String(model.symbol === undefined ? "" : model.symbol)
            width: levelsTable.width
            height: root.rowHeight
            color: ListView.isCurrentItem ? root.selectedColor : "transparent"

            Repeater {
                model: root.columns
                delegate: Text {
                    objectName: "cell_" + modelData.role
                    readonly property var value: levelRow.values[modelData.role]
                    x: root.columnX(index) + 4
                    width: modelData.width * levelsTable.width - 8
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    horizontalAlignment: modelData.align === undefined ? Text.AlignRight : modelData.align
                    text: value === undefined || value === null ? ""
                          : (modelData.taps ? Number(value).toFixed(1) : String(value))
                    textFormat: Text.PlainText
                    color: modelData.signed && String(value).charAt(0) === "-" ? root.downColor
                         : (modelData.signed && value ? root.upColor : root.textColor)
                    font.family: root.fontFamily
                    font.pixelSize: root.smallFont
                    font.bold: modelData.role === "symbol"
                    elide: Text.ElideRight
                }
            }

            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }

            MouseArea {
                anchors.fill: parent
                onClicked: {
                    levelsTable.currentIndex = index
                    root.selectedSymbol = levelRow.rowSymbol
                }
                onDoubleClicked: symbolsModel.openView(levelRow.rowSymbol, root.linkColor)
            }
        }

        Text {
            objectName: "emptyText"
            anchors.centerIn: parent
            visible: levelsTable.count === 0 && root.levelsLive
            text: qsTr("No prediction levels yet")
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
        }
    }

    Rectangle {
        id: ladderBox
        objectName: "ladderBox"
        anchors.bottom: parent ? parent.bottom : undefined
        width: parent ? parent.width : 0
        // The ladder paints a row of circles one cell high, its tap counts
        // above and the distances below; a cell is as wide as a price in the
        // ladder's font. Room for prices up to four digits before the point.
        height: Math.max(Math.round(56 * root.fontFactor),
                         Math.ceil(ladderCell.width + 10 + 2 * ladderCell.height) + 4)
        color: root.headerBackground

        TextMetrics {
            id: ladderCell
            font.family: "Helvetica Neue"
            font.pixelSize: Math.floor(11 * root.fontFactor)
            text: "0000.00"
        }

        Text {
            id: ladderTitle
            objectName: "ladderSymbol"
            x: 6
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            width: Math.round(60 * root.fontFactor)
            text: root.selectedSymbol
            textFormat: Text.PlainText
            color: root.headerText
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
            font.bold: true
        }

        AugurPredictionLevelsWidget {
            id: ladder
            objectName: "ladder"
            anchors.left: ladderTitle.right
            anchors.right: parent ? parent.right : undefined
            anchors.top: parent ? parent.top : undefined
            anchors.bottom: parent ? parent.bottom : undefined
            anchors.margins: 2
            visible: root.selectedSymbol !== "" && root.selectedHasLevels
            opacity: root.levelsLive ? 1 : 0.45
        }
    }
}
