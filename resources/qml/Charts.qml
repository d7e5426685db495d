// The chart sub-window: the tab listing's bars ("chartObject", a BaseChart)
// under a toolbar (time frame, bar size, paint method, extended hours, the
// marker flags, zoom, auto-pan, undo, redo, save as default), the values of
// the bar under the mouse (or the previous day's), the chart's status
// message, and the indicator panel over "dataModelTI": one row per indicator
// (active, colour, value tag, remove) and an add form for every kind with
// editable parameters. A right click asks the tab for an alert at that point.
import QtQuick 2.15
import QtQuick.Controls 2.15
import SCharts 1.0
import Style 1.0

Rectangle {
    id: chartRoot
    objectName: "chartRoot"

    signal requestNewAlert(int xPosition, int target)

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int smallFont: Math.round((Number(MyStyle.props.string("fontSizeSmall")) || 11) * fontFactor)
    readonly property color textColor: MyStyle.props.color("tableText")
    readonly property color secondaryText: MyStyle.props.color("textSecondary")
    readonly property color barBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color barText: MyStyle.props.color("tableHeaderText")
    readonly property color lineColor: MyStyle.props.color("tableGridLine")
    readonly property color hoverColor: MyStyle.props.color("hoverBackground")
    readonly property int barHeight: Math.round(24 * fontFactor)
    property bool indicatorPanelOpen: false

    // Kinds of the add form, in TI order, with their parameters and defaults.
    readonly property var indicatorKinds: [
        { type: TI.MPA, label: "MPA - moving average", params: ["Period"], defaults: [20] },
        { type: TI.MVA, label: "MVA - volume average", params: ["Period"], defaults: [20] },
        { type: TI.EMA, label: "EMA - exponential average", params: ["Period"], defaults: [20] },
        { type: TI.RSI, label: "RSI - relative strength", params: ["Period"], defaults: [14] },
        { type: TI.MACD, label: "MACD", params: ["Slow", "Fast", "Signal"], defaults: [26, 12, 9] },
        { type: TI.MM, label: "MM - momentum", params: ["Period"], defaults: [10] },
        { type: TI.BB, label: "BB - Bollinger bands", params: ["Period", "Deviations"], defaults: [20, 2] },
        { type: TI.SO, label: "SO - fast stochastic", params: ["%K period"], defaults: [14] },
        { type: TI.SSO, label: "SSO - slow stochastic", params: ["%K period"], defaults: [14] },
        { type: TI.VWAP, label: "VWAP", params: ["Period"], defaults: [20] },
        { type: TI.PPO, label: "PPO - price oscillator", params: ["Slow", "Fast"], defaults: [26, 12] },
        { type: TI.PP, label: "PP - pivot points", params: [], defaults: [] },
        { type: TI.PDC, label: "PDC - previous close", params: [], defaults: [] },
        { type: TI.ICH, label: "ICH - Ichimoku", params: ["Conversion", "Base", "Span B"], defaults: [9, 26, 52] },
        { type: TI.FR, label: "FR - retracements", params: [], defaults: [] },
        { type: TI.SAR, label: "SAR - parabolic", params: ["Acceleration", "Maximum"], defaults: [0.02, 0.2] }
    ]
    readonly property var timeframeNames: ["30 min", "1 hour", "2 hours", "4 hours", "1 day", "2 days", "5 days",
        "10 days", "15 days", "1 month", "2 months", "6 months", "1 year", "5 years"]
    readonly property var resolutionNames: ["1 min", "2 min", "5 min", "15 min", "30 min", "Daily"]
    readonly property var swatches: ["#775511", "#eeaa22", "#65ff33", "#dd5444", "#54a955", "#cbfe66", "#435377",
        "#baa888", "#31fd99", "#a952aa", "#20a7bb", "#97fccc", "#0f51dd", "#86a6ee"]

    implicitWidth: 670
    implicitHeight: 300
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    component ToolButtonText: Rectangle {
        id: button
        property alias text: label.text
        property bool checked: false
        property bool checkable: false
        signal clicked()
        implicitWidth: label.implicitWidth + 12
        implicitHeight: chartRoot.barHeight - 4
        radius: 3
        color: checked ? chartRoot.hoverColor : (area.containsMouse ? chartRoot.hoverColor : "transparent")
        border.width: checked ? 1 : 0
        border.color: chartRoot.lineColor
        Text {
            id: label
            anchors.centerIn: parent
            color: chartRoot.barText
            font.family: chartRoot.fontFamily
            font.pixelSize: chartRoot.smallFont
            textFormat: Text.PlainText
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }

    component ValueText: Text {
        color: chartRoot.textColor
        font.family: chartRoot.fontFamily
        font.pixelSize: chartRoot.smallFont
        textFormat: Text.PlainText
    }

    // ---- Toolbar
    Rectangle {
        id: toolbar
        objectName: "toolbar"
        width: parent.width
        height: chartRoot.barHeight
        color: chartRoot.barBackground

        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 4
            spacing: 4

            ComboBox {
                id: timeframeBox
                objectName: "timeframe"
                width: 104
                height: chartRoot.barHeight - 4
                font.pixelSize: chartRoot.smallFont
                model: chartRoot.timeframeNames
                currentIndex: chart.timeframeID
                onActivated: chart.timeframeID = index
            }
            ComboBox {
                id: resolutionBox
                objectName: "resolution"
                width: 96
                height: chartRoot.barHeight - 4
                font.pixelSize: chartRoot.smallFont
                model: chartRoot.resolutionNames
                currentIndex: chart.resolutionID
                onActivated: chart.resolutionID = index
            }
            ComboBox {
                id: paintBox
                objectName: "paintMethod"
                width: 104
                height: chartRoot.barHeight - 4
                font.pixelSize: chartRoot.smallFont
                model: ["Candles", "Line", "Bars"]
                onActivated: chart.setPaintMethod(index)
            }
            ToolButtonText {
                objectName: "extendedHours"
                text: qsTr("Ext. hours")
                checked: chart.showExtendedHours
                onClicked: chart.setShowExtendedHours(!chart.showExtendedHours)
            }
            ToolButtonText {
                objectName: "showAlerts"
                text: qsTr("Alerts")
                checked: chart.showAlerts
                onClicked: chart.showAlerts = !chart.showAlerts
            }
            ToolButtonText {
                objectName: "showEvents"
                text: qsTr("Events")
                checked: chart.showEvents
                onClicked: chart.showEvents = !chart.showEvents
            }
            ToolButtonText {
                objectName: "showNews"
                text: qsTr("News")
                checked: chart.showNews
                onClicked: chart.showNews = !chart.showNews
            }
            ToolButtonText { objectName: "zoomIn"; text: "+"; onClicked: chart.zoom(false) }
            ToolButtonText { objectName: "zoomOut"; text: "\u2212"; onClicked: chart.zoom(true) }
            ToolButtonText { objectName: "zoomReset"; text: qsTr("Reset"); onClicked: chart.resetZoom() }
            ToolButtonText {
                objectName: "autoPan"
                text: qsTr("Auto-pan")
                checked: chart.autoPanEnabled
                onClicked: chart.resumeAutoPan()
            }
            ToolButtonText { objectName: "undo"; text: qsTr("Undo"); onClicked: chart.undo() }
            ToolButtonText { objectName: "redo"; text: qsTr("Redo"); onClicked: chart.redo() }
            ToolButtonText {
                objectName: "saveDefault"
                text: qsTr("Save as default")
                onClicked: chart.saveDefaultTimeframeAndResolution()
            }
            ToolButtonText {
                objectName: "indicatorsButton"
                text: qsTr("Indicators")
                checked: chartRoot.indicatorPanelOpen
                onClicked: chartRoot.indicatorPanelOpen = !chartRoot.indicatorPanelOpen
            }
        }
    }

    // ---- Values of the bar under the mouse, or of the previous day
    Row {
        id: values
        objectName: "hoverValues"
        anchors.top: toolbar.bottom
        x: 8
        height: chartRoot.barHeight
        spacing: 10
        ValueText { objectName: "hoverTime"; text: chart.time; anchors.verticalCenter: parent.verticalCenter }
        ValueText { objectName: "hoverOpen"; text: "O " + chart.open; anchors.verticalCenter: parent.verticalCenter }
        ValueText { objectName: "hoverHigh"; text: "H " + chart.high; anchors.verticalCenter: parent.verticalCenter }
        ValueText { objectName: "hoverLow"; text: "L " + chart.low; anchors.verticalCenter: parent.verticalCenter }
        ValueText { objectName: "hoverClose"; text: "C " + chart.close; anchors.verticalCenter: parent.verticalCenter }
        ValueText { objectName: "hoverVolume"; text: "V " + chart.volume; anchors.verticalCenter: parent.verticalCenter }
        ValueText {
            objectName: "bidAsk"
            text: "Bid " + chart.bid + "  Ask " + chart.ask
            color: chartRoot.secondaryText
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // ---- The chart
    Item {
        id: chartArea
        anchors.top: values.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: panel.visible ? panel.left : parent.right

        BaseChart {
            id: chart
            objectName: "chartObject"
            anchors.fill: parent
        }

        // A right click asks for an alert at that point; everything else
        // stays with the chart and its tools.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onPressed: chartRoot.requestNewAlert(Math.round(mouse.x), Math.round(mouse.y))
        }

        Rectangle {
            objectName: "userMessage"
            visible: chart.messageVisible
            anchors.centerIn: parent
            width: message.implicitWidth + 24
            height: message.implicitHeight + 14
            radius: 4
            color: chartRoot.barBackground
            opacity: 0.92
            Text {
                id: message
                objectName: "userMessageText"
                anchors.centerIn: parent
                text: chart.userMessage
                color: chartRoot.barText
                font.family: chartRoot.fontFamily
                font.pixelSize: chartRoot.smallFont + 2
                textFormat: Text.PlainText
            }
        }
    }

    // ---- Indicators
    Rectangle {
        id: panel
        objectName: "indicatorPanel"
        visible: chartRoot.indicatorPanelOpen
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: 230
        color: chartRoot.color
        border.color: chartRoot.lineColor

        Column {
            anchors.fill: parent
            anchors.margins: 6
            spacing: 4

            ListView {
                id: indicatorList
                objectName: "indicatorRows"
                width: parent.width
                height: parent.height - addForm.height - 8
                clip: true
                model: dataModelTI
                delegate: Row {
                    objectName: "indicatorRow"
                    height: chartRoot.barHeight
                    spacing: 4
                    CheckBox {
                        objectName: "indicatorActive"
                        checked: model.active
                        height: parent.height
                        width: height
                        onToggled: dataModelTI.setActive(index, checked)
                    }
                    Rectangle {
                        objectName: "indicatorColor"
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        color: model.color.length > 0 ? model.color[0] : "black"
                        border.color: chartRoot.lineColor
                        MouseArea {
                            anchors.fill: parent
                            // Each click takes the next colour of the palette.
                            onClicked: {
                                const now = chartRoot.swatches.indexOf(String(parent.color))
                                dataModelTI.setColor(index, 0, chartRoot.swatches[(now + 1) % chartRoot.swatches.length])
                            }
                        }
                    }
                    ValueText {
                        objectName: "indicatorName"
                        width: 110
                        elide: Text.ElideRight
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                    }
                    ToolButtonText {
                        objectName: "indicatorTag"
                        text: qsTr("Tag")
                        checked: model.displayTag
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: dataModelTI.setDisplayTag(index, !model.displayTag)
                    }
                    ToolButtonText {
                        objectName: "indicatorRemove"
                        text: "\u00d7"
                        anchors.verticalCenter: parent.verticalCenter
                        onClicked: dataModelTI.removeIndicator(index)
                    }
                }
            }

            Column {
                id: addForm
                objectName: "addIndicatorForm"
                width: parent.width
                spacing: 3
                property var kind: chartRoot.indicatorKinds[kindBox.currentIndex]

                ComboBox {
                    id: kindBox
                    objectName: "indicatorKind"
                    width: parent.width
                    height: chartRoot.barHeight
                    font.pixelSize: chartRoot.smallFont
                    textRole: "label"
                    model: chartRoot.indicatorKinds
                }
                Repeater {
                    id: params
                    model: addForm.kind.params
                    delegate: Row {
                        spacing: 4
                        property alias value: field.text
                        ValueText { width: 80; text: modelData; anchors.verticalCenter: parent.verticalCenter }
                        TextField {
                            id: field
                            objectName: "indicatorParam" + index
                            width: 80
                            height: chartRoot.barHeight
                            font.pixelSize: chartRoot.smallFont
                            text: String(addForm.kind.defaults[index])
                            validator: DoubleValidator { bottom: 0 }
                        }
                    }
                }
                ToolButtonText {
                    objectName: "addIndicator"
                    text: qsTr("Add")
                    onClicked: {
                        const n = addForm.kind.params.length
                        const p = [0, 0, 0]
                        for (let i = 0; i < n; ++i)
                            p[i] = Number(params.itemAt(i).value)
                        dataModelTI.addIndicator(addForm.kind.type, n, p[0], p[1], p[2])
                    }
                }
            }
        }
    }
}
