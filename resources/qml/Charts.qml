// The chart sub-window: the tab listing's bars ("chartObject", a BaseChart)
// under a toolbar (time frame, bar size, paint method, extended hours, the
// marker flags, zoom, auto-pan, undo, redo, save as default), the values of
// the bar under the mouse (or the previous day's), the chart's status
// message, and the indicator panel over "dataModelTI": one row per indicator
// (active, colour, value tag, remove) and an add form for every kind with
// editable parameters. A right click opens the chart menu (whose 'Add Alert'
// asks the tab for an alert at that point) or a selected drawing's menu.
// Left of the chart, the drawing tools ("toolsManager"); over it, the
// selected trend line's figures ("trendLineInfoModel") and the selected text
// label's editor ("textEditor"). A left drag pans, a Control-drag draws a
// zoom box (the other way round with "userSettings/defaultTool" 1), the
// wheel zooms; the chart's cursor tool does those. Escape closes an open
// menu or colour picker.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import SCharts 1.0
import Style 1.0
import "TypedNumber.js" as TypedNumber
import "KeyForwarding.js" as KeyForwarding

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

    // The right click that opens a menu leaves the keys with the sub-window
    // frame (or a field elsewhere), where Escape would not reach the menu.
    // A field of this chart (the label editor) keeps them.
    function takeKeysFor(popup) {
        if (popup.visible && !KeyForwarding.within(chartRoot.Window.activeFocusItem, chartRoot))
            chartRoot.forceActiveFocus()
    }

    Keys.onEscapePressed: {
        if (contextMenu.visible)
            contextMenu.menu.visible = false
        else if (colorPicker.visible)
            colorPicker.visible = false
        else
            event.accepted = false
    }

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

    // A drawing tool's glyph, drawn so it needs no font.
    component ToolGlyph: Canvas {
        id: glyph
        property string kind
        property color ink: chartRoot.barText
        onInkChanged: requestPaint()
        onKindChanged: requestPaint()
        onPaint: {
            var g = getContext("2d")
            g.reset()
            g.strokeStyle = ink
            g.fillStyle = ink
            g.lineWidth = 1.4
            var w = width
            var h = height
            g.beginPath()
            switch (kind) {
            case "cursor":
                g.moveTo(w * 0.3, h * 0.15); g.lineTo(w * 0.3, h * 0.8); g.lineTo(w * 0.45, h * 0.65)
                g.lineTo(w * 0.58, h * 0.88); g.lineTo(w * 0.66, h * 0.84); g.lineTo(w * 0.54, h * 0.61)
                g.lineTo(w * 0.74, h * 0.6); g.closePath(); g.fill(); break
            case "line":
                g.moveTo(w * 0.15, h * 0.85); g.lineTo(w * 0.85, h * 0.15); g.stroke(); break
            case "horizontal":
                g.moveTo(w * 0.1, h * 0.5); g.lineTo(w * 0.9, h * 0.5); g.stroke(); break
            case "vertical":
                g.moveTo(w * 0.5, h * 0.1); g.lineTo(w * 0.5, h * 0.9); g.stroke(); break
            case "arrow":
                g.moveTo(w * 0.15, h * 0.85); g.lineTo(w * 0.85, h * 0.15)
                g.moveTo(w * 0.5, h * 0.15); g.lineTo(w * 0.85, h * 0.15); g.lineTo(w * 0.85, h * 0.5)
                g.stroke(); break
            case "rectangle":
                g.rect(w * 0.15, h * 0.25, w * 0.7, h * 0.5); g.stroke(); break
            case "oval":
                g.ellipse(w * 0.12, h * 0.25, w * 0.76, h * 0.5); g.stroke(); break
            case "channel":
                g.moveTo(w * 0.1, h * 0.6); g.lineTo(w * 0.75, h * 0.15)
                g.moveTo(w * 0.25, h * 0.85); g.lineTo(w * 0.9, h * 0.4); g.stroke(); break
            case "text":
                g.moveTo(w * 0.2, h * 0.2); g.lineTo(w * 0.8, h * 0.2)
                g.moveTo(w * 0.5, h * 0.2); g.lineTo(w * 0.5, h * 0.85); g.stroke(); break
            }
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
        width: parent ? parent.width : 0
        height: chartRoot.barHeight
        color: chartRoot.barBackground

        // A large font or a narrow window: the tools scroll sideways.
        Flickable {
            id: toolScroller
            objectName: "toolScroller"
            anchors.fill: parent
            contentWidth: tools.width + 8
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.horizontal: ScrollIndicator {}

        Row {
            id: tools
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            x: 4
            spacing: 4

            ChoiceBox {
                id: timeframeBox
                objectName: "timeframe"
                height: chartRoot.barHeight - 4
                font.pixelSize: chartRoot.smallFont
                model: chartRoot.timeframeNames
                currentIndex: chart.timeframeID
                onActivated: chart.timeframeID = index
            }
            ChoiceBox {
                id: resolutionBox
                objectName: "resolution"
                height: chartRoot.barHeight - 4
                font.pixelSize: chartRoot.smallFont
                model: chartRoot.resolutionNames
                currentIndex: chart.resolutionID
                onActivated: chart.resolutionID = index
            }
            ChoiceBox {
                id: paintBox
                objectName: "paintMethod"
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
    }

    // ---- Values of the bar under the mouse, or of the previous day
    Row {
        id: values
        objectName: "hoverValues"
        anchors.top: toolbar.bottom
        x: 8
        height: chartRoot.barHeight
        spacing: 10
        ValueText { objectName: "hoverTime"; text: chart.time; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText { objectName: "hoverOpen"; text: "O " + chart.open; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText { objectName: "hoverHigh"; text: "H " + chart.high; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText { objectName: "hoverLow"; text: "L " + chart.low; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText { objectName: "hoverClose"; text: "C " + chart.close; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText { objectName: "hoverVolume"; text: "V " + chart.volume; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
        ValueText {
            objectName: "bidAsk"
            text: "Bid " + chart.bid + "  Ask " + chart.ask
            color: chartRoot.secondaryText
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        }
    }

    // ---- Drawing tools. Picking one turns the cursor tool off (or its press
    // would pan the chart as well) and the tool picked before; the cursor
    // button brings the cursor tool back. Kinds as ToolManager numbers them.
    Rectangle {
        id: toolStrip
        objectName: "drawingTools"
        readonly property var tools: [
            { name: "cursor", type: 0, tip: qsTr("Select, pan and zoom") },
            { name: "line", type: 1, tip: qsTr("Trend line") },
            { name: "horizontal", type: 3, tip: qsTr("Horizontal line") },
            { name: "vertical", type: 2, tip: qsTr("Vertical line") },
            { name: "arrow", type: 5, tip: qsTr("Arrow") },
            { name: "rectangle", type: 6, tip: qsTr("Rectangle") },
            { name: "oval", type: 7, tip: qsTr("Oval") },
            { name: "channel", type: 8, tip: qsTr("Parallel channel") },
            { name: "text", type: 4, tip: qsTr("Text") }
        ]
        readonly property var manager: typeof toolsManager !== "undefined" ? toolsManager : null
        property int activeTool: 0

        function pick(type) {
            if (!manager || type === activeTool)
                return
            manager.deactivateTool(activeTool)
            manager.activateTool(type)
            activeTool = type
        }

        anchors.top: values.bottom
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.left: parent ? parent.left : undefined
        width: Math.round(28 * chartRoot.fontFactor)
        color: chartRoot.barBackground

        Column {
            y: 4
            anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
            spacing: 2
            Repeater {
                model: toolStrip.tools
                delegate: Rectangle {
                    objectName: "tool_" + modelData.name
                    readonly property bool checked: toolStrip.activeTool === modelData.type
                    width: toolStrip.width - 4
                    height: width
                    radius: 3
                    color: checked || toolArea.containsMouse ? chartRoot.hoverColor : "transparent"
                    border.width: checked ? 1 : 0
                    border.color: chartRoot.lineColor
                    ToolGlyph {
                        anchors.fill: parent
                        anchors.margins: 4
                        kind: modelData.name
                    }
                    MouseArea {
                        id: toolArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: toolStrip.pick(modelData.type)
                    }
                    ToolTip.visible: toolArea.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: modelData.tip
                }
            }
        }
    }

    // ---- The chart
    Item {
        id: chartArea
        anchors.top: values.bottom
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.left: toolStrip.right
        anchors.right: panel.visible ? panel.left : parent ? parent.right : undefined

        BaseChart {
            id: chart
            objectName: "chartObject"
            anchors.fill: parent
            // Painted onto the sub-window's own background colour, which it
            // covers: an opaque chart is drawn with no blending.
            fillColor: chartRoot.color
        }

        // The selected trend line's figures, beside its start point: to the
        // left of it while the line runs to the right, so it never covers it.
        Rectangle {
            id: lineInfo
            objectName: "trendLineInfo"
            readonly property var info: typeof trendLineInfoModel !== "undefined" ? trendLineInfoModel : null
            visible: info !== null && info.visible
            z: 5
            x: info ? Math.max(0, Math.min(info.moveToLeft ? info.x - width - 12 : info.x + 12,
                                           chartArea.width - width)) : 0
            y: info ? Math.max(0, Math.min(info.y - height / 2, chartArea.height - height)) : 0
            width: infoColumn.implicitWidth + 14
            height: infoColumn.implicitHeight + 10
            radius: 3
            color: chartRoot.barBackground
            opacity: 0.93
            border.color: chartRoot.lineColor
            Column {
                id: infoColumn
                x: 7
                y: 5
                spacing: 1
                ValueText { objectName: "infoDuration"; text: lineInfo.info ? lineInfo.info.durationText : "" }
                ValueText { objectName: "infoBars"; text: lineInfo.info ? lineInfo.info.barsText : "" }
                ValueText {
                    objectName: "infoChange"
                    text: lineInfo.info ? lineInfo.info.changePercentText + "  " + lineInfo.info.changePointsText : ""
                }
                ValueText { objectName: "infoAngle"; text: lineInfo.info ? lineInfo.info.angleText : "" }
            }
        }

        // The selected text label's editor, under its baseline. Each change
        // is one undo step; Escape lets go of the label.
        TextField {
            id: labelEditor
            objectName: "textEditor"
            readonly property var editor: typeof textEditor !== "undefined" ? textEditor : null
            visible: editor !== null && editor.visible
            z: 6
            x: editor ? editor.x : 0
            y: editor ? editor.y : 0
            width: editor ? Math.max(editor.width, 60) : 0
            height: editor ? Math.max(editor.height, 20) : 0
            padding: 1
            font.family: editor ? editor.textFont : chartRoot.fontFamily
            font.pixelSize: editor && editor.fontSize > 0 ? editor.fontSize : 16
            selectByMouse: true
            background: Rectangle { color: chartRoot.color; border.color: chartRoot.lineColor }

            function load() {
                if (!editor)
                    return
                if (text !== editor.text)
                    text = editor.text
                if (visible) {
                    forceActiveFocus()
                    if (editor.selectAll)
                        selectAll()
                    else
                        cursorPosition = text.length
                }
            }
            // Hidden when its label lets go; it must not keep the focus, or
            // what is typed next would go on changing that label unseen.
            onVisibleChanged: {
                if (!visible && activeFocus)
                    chartRoot.forceActiveFocus()
                load()
            }
            onTextEdited: if (editor) editor.updateOwnerText(text)
            Keys.onEscapePressed: {
                if (!editor)
                    return
                editor.deselectOwner()
                editor.visible = false
                focus = false
            }
            Connections {
                target: labelEditor.editor
                function onTextChanged() { labelEditor.load() }
                function onSelectAllChanged() { labelEditor.load() }
            }
        }

        // The chart's context menu, opened by the chart's tools through
        // "extMenuModel": the chart menu on a right click on the chart, the
        // drawing menu on a right click on a selected drawing (its owner).
        Rectangle {
            id: contextMenu
            objectName: "chartMenu"
            readonly property var menu: typeof extMenuModel !== "undefined" ? extMenuModel : null
            readonly property bool forDrawing: menu !== null && menu.hasOwner
            readonly property var entries: forDrawing
                ? [{ name: "deleteDrawing", text: qsTr("Delete Drawing") },
                   { name: "drawingColor", text: qsTr("Color...") }]
                : [{ name: "addAlert", text: qsTr("Add Alert") },
                   { name: "clearDrawings", text: qsTr("Clear Drawings") },
                   { name: "undo", text: qsTr("Undo") },
                   { name: "redo", text: qsTr("Redo") },
                   { name: "resetZoom", text: qsTr("Reset Zoom") },
                   { name: "saveDefault", text: qsTr("Save as Default") }]
            visible: menu !== null && menu.visible
            onVisibleChanged: chartRoot.takeKeysFor(contextMenu)
            z: 10
            x: menu ? Math.max(0, Math.min(menu.x, chartArea.width - width)) : 0
            y: menu ? Math.max(0, Math.min(menu.y, chartArea.height - height)) : 0
            width: Math.round(150 * chartRoot.fontFactor)
            height: entryColumn.height + 6
            color: chartRoot.barBackground
            border.color: chartRoot.lineColor
            radius: 3

            function run(name) {
                const atX = menu.x
                const atY = menu.y
                menu.visible = false
                switch (name) {
                case "addAlert": chartRoot.requestNewAlert(atX, atY); break
                case "clearDrawings": chart.clearDrawings(); break
                case "undo": chart.undo(); break
                case "redo": chart.redo(); break
                case "resetZoom": chart.resetZoom(); break
                case "saveDefault": chart.saveDefaultTimeframeAndResolution(); break
                case "deleteDrawing": menu.deleteOwner(); break
                case "drawingColor": colorPicker.openAt(atX, atY); break
                }
            }

            Column {
                id: entryColumn
                y: 3
                width: parent ? parent.width : 0
                Repeater {
                    model: contextMenu.entries
                    delegate: Rectangle {
                        objectName: "menu_" + modelData.name
                        width: entryColumn.width
                        height: chartRoot.barHeight
                        color: entryArea.containsMouse ? chartRoot.hoverColor : "transparent"
                        ValueText {
                            x: 10
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            text: modelData.text
                            color: chartRoot.barText
                        }
                        MouseArea {
                            id: entryArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: contextMenu.run(modelData.name)
                        }
                    }
                }
            }
        }

        // The drawing colour: taken by the selected drawing and by the next
        // new ones, in this chart and in every other tab.
        Rectangle {
            id: colorPicker
            objectName: "colorPicker"
            readonly property var colors: ["#0000ff", "#00a0ff", "#00c060", "#a0c000", "#ffc000", "#ff7000",
                                           "#ff0000", "#c00080", "#8000ff", "#000000", "#808080", "#ffffff"]
            readonly property int cell: Math.round(20 * chartRoot.fontFactor)
            function openAt(px, py) {
                x = Math.max(0, Math.min(px, chartArea.width - width))
                y = Math.max(0, Math.min(py, chartArea.height - height))
                visible = true
            }
            visible: false
            onVisibleChanged: chartRoot.takeKeysFor(colorPicker)
            z: 11
            width: swatches.width + 8
            height: swatches.height + 8
            color: chartRoot.barBackground
            border.color: chartRoot.lineColor
            radius: 3
            Grid {
                id: swatches
                x: 4
                y: 4
                columns: 4
                spacing: 3
                Repeater {
                    model: colorPicker.colors
                    delegate: Rectangle {
                        objectName: "swatch_" + index
                        width: colorPicker.cell
                        height: colorPicker.cell
                        color: modelData
                        border.color: chartRoot.lineColor
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                colorPicker.visible = false
                                if (typeof toolsManager !== "undefined" && toolsManager)
                                    toolsManager.setToolColor(modelData)
                            }
                        }
                    }
                }
            }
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
        // Closed with a parameter field or the kind box holding the keys,
        // the hidden form would go on taking what is typed next.
        onVisibleChanged: {
            if (!visible)
                KeyForwarding.leaveHidden(panel, chartRoot.Window.activeFocusItem, chartRoot)
        }
        anchors.top: toolbar.bottom
        anchors.bottom: parent ? parent.bottom : undefined
        anchors.right: parent ? parent.right : undefined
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
                width: parent ? parent.width : 0
                height: parent ? parent.height - addForm.height - 8 : 0
                clip: true
                model: dataModelTI
                delegate: Row {
                    objectName: "indicatorRow"
                    height: chartRoot.barHeight
                    spacing: 4
                    CheckBox {
                        objectName: "indicatorActive"
                        checked: model.active
                        height: parent ? parent.height : 0
                        width: height
                        onToggled: dataModelTI.setActive(index, checked)
                    }
                    Rectangle {
                        objectName: "indicatorColor"
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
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
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: model.name
                    }
                    ToolButtonText {
                        objectName: "indicatorTag"
                        text: qsTr("Tag")
                        checked: model.displayTag
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        onClicked: dataModelTI.setDisplayTag(index, !model.displayTag)
                    }
                    ToolButtonText {
                        objectName: "indicatorRemove"
                        text: "\u00d7"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        onClicked: dataModelTI.removeIndicator(index)
                    }
                }
            }

            Column {
                id: addForm
                objectName: "addIndicatorForm"
                width: parent ? parent.width : 0
                spacing: 3
                property var kind: chartRoot.indicatorKinds[kindBox.currentIndex]

                ComboBox {
                    id: kindBox
                    objectName: "indicatorKind"
                    Keys.onPressed: KeyForwarding.passToSearch(event, kindBox)
                    width: parent ? parent.width : 0
                    height: chartRoot.barHeight
                    font.pixelSize: chartRoot.smallFont
                    // The list in the box's text size: a popup takes its
                    // window's font, not the box's.
                    popup.font: kindBox.font
                    textRole: "label"
                    model: chartRoot.indicatorKinds
                }
                Repeater {
                    id: params
                    model: addForm.kind.params
                    delegate: Row {
                        spacing: 4
                        property alias value: field.text
                        ValueText { width: 80; text: modelData; anchors.verticalCenter: parent ? parent.verticalCenter : undefined }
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
                        for (let i = 0; i < n; ++i) {
                            p[i] = TypedNumber.numberOf(params.itemAt(i).value)
                            // An emptied or half-typed field adds nothing: the
                            // indicator would be named "MPA(0)" and draw nothing.
                            if (!(p[i] > 0))
                                return
                        }
                        dataModelTI.addIndicator(addForm.kind.type, n, p[0], p[1], p[2])
                    }
                }
            }
        }
    }
}
