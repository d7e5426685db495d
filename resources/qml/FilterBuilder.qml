// FilterBuilder: the screener's filter builder (component "filter_builder")
// over the context property "queryConditionModel" (a FilterBuilderModel).
//
// Conditions, one row each: a field (by display name) or an indicator (with
// its interval, periods and MA kinds) compared by an operator with a value,
// or with another field or indicator, optionally shifted by a value in $, %
// or times, more or less; rows are linked by AND or OR and grouped by a
// group number. Beside them: catalysts (news, earnings and filings counts),
// and the markets, sectors, stock types and watchlists the filter covers
// (watchlist names from "watchlistController").
//
// The saved filters are listed on the left: pick one to load it, save the
// current one under a name, run it, import or export one file.
//
// The object named "builder" is what the tab talks to: its 20 signals reach
// the model and the tab; the tab calls addFilter(title, xml, select),
// setFilters([{title, xml}, ...]), loadFilter(xml) and getFilterStrings()
// (["title|xml", ...]). Opened without a tab, set builder.standalone to make
// the edits reach the model.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import Style 1.0
import "TypedNumber.js" as TypedNumber

Rectangle {
    id: root
    objectName: "filter_builder"

    property QtObject model: typeof queryConditionModel !== "undefined" ? queryConditionModel : null
    property QtObject watchlists: typeof watchlistController !== "undefined" && watchlistController
                                  ? watchlistController.getModel() : null
    readonly property color textColor: MyStyle.props.color("textPrimary")
    readonly property color mutedText: MyStyle.props.color("textSecondary")
    readonly property color panelColor: MyStyle.props.color("panelBackgroundAlt")
    // The text size the user chose: every label, field and button takes it.
    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property font textFont: Qt.font({ family: fontFamily,
                                                pixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11 })
    function px(size) { return Math.round(size * fontFactor) }

    readonly property var operators: ["<", "<=", "=", ">=", ">"]
    readonly property var intervals: ["1m", "5m", "15m", "30m", "Hourly", "Daily"]
    readonly property var maTexts: ["Sma", "Ema", "Wma", "Dema", "Tema", "Trima", "Kama", "Mama", "T3"]
    readonly property var fieldNames: model ? model.fieldNames() : []
    readonly property var indicatorNames: model ? model.indicatorNames() : []
    readonly property var operandNames: fieldNames.concat(indicatorNames)

    // Bumped whenever the selections change, so the checklists read again.
    property int revision: 0

    color: MyStyle.props.color("panelBackground")
    implicitWidth: 960
    implicitHeight: 570

    // A list from C++ as a plain array, which a Repeater takes as its rows.
    function rowsOf(list) {
        var rows = []
        for (var i = 0; list && i < list.length; ++i)
            rows.push(list[i])
        return rows
    }
    function isIndicator(name) { return indicatorNames.indexOf(name) >= 0 }
    function defaultValue(indicator, key) {
        var defaults = {
            "period": "14", "fastPERIOD": "12", "slowPERIOD": "26", "signalPERIOD": "9",
            "fastMA": "Ema", "slowMA": "Ema", "signalMA": "Ema",
            "fastKPERIOD": "14", "slowKPERIOD": "3", "slowDPERIOD": "3", "fastDPERIOD": "3",
            "slowKMA": "Sma", "slowDMA": "Sma", "fastDMA": "Sma",
            "devUP": "2", "devDOWN": "2", "maTYPE": "Sma",
            "accelerationF": "0.02", "afMAX": "0.2"
        }
        if (indicator === "Accumulation Distribution Oscillator")
            return key === "fastPERIOD" ? "3" : "10"
        if (key === "period" && indicator.indexOf("Bollinger") === 0)
            return "20"
        return defaults[key] || ""
    }
    function isMA(key) {
        return key === "fastMA" || key === "slowMA" || key === "signalMA" || key === "slowKMA"
            || key === "slowDMA" || key === "fastDMA" || key === "maTYPE"
    }
    function parametersText(map) {
        var parts = []
        for (var key in map)
            parts.push(key + "=" + map[key])
        return parts.join(", ")
    }
    // --- The builder's interface -------------------------------------------------
    Item {
        id: builder
        objectName: "builder"
        anchors.fill: parent

        signal removeCondition(int index)
        signal addCondition(string name)
        signal addPropertyCondition(string name, string value)
        signal changeOperator(int index, int op)
        signal changeValue(int index, real value)
        signal changeCompareType(int index, bool type)
        signal changeNextOperation(int index, int op)
        signal addComparativeAnalytic(int index, string name)
        signal clearComparativeAnalyticProperties(int index)
        signal addComparativeAnalyticProperty(int index, string name, string value)
        signal changeAnalyticByValueOf(int index, real value)
        signal changeAnalyticMultiplier(int index, string multiplier)
        signal changeAnalyticMoreLess(int index, string moreLess)
        signal changeAnalyticGroup(int index, int group)
        signal enableByValueOf(int index, bool enabled)
        signal exportFilter(url fileUrl)
        signal importFilter(url fileUrl)
        signal runFilter(string filterName, string filter)
        signal saveFilters()
        signal closed()

        // The tab connects the fifteen edit signals to the model. A builder
        // opened on its own (a preview) sets this to apply them itself.
        property bool standalone: false
        // closed() goes out once: from Close, or when the builder goes.
        property bool closedSent: false

        function finish() {
            if (closedSent)
                return
            closedSent = true
            closed()
        }
        // "|" divides a saved filter's name from its XML.
        function nameError(name) {
            return String(name).indexOf("|") >= 0 ? qsTr("A filter name cannot contain \"|\".") : ""
        }

        function addFilter(title, xml, select) {
            for (var i = 0; i < savedFilters.count; ++i) {
                if (savedFilters.get(i).title === String(title)) {
                    savedFilters.setProperty(i, "xml", String(xml))
                    if (select)
                        savedList.currentIndex = i
                    return
                }
            }
            savedFilters.append({ title: String(title), xml: String(xml) })
            if (select)
                savedList.currentIndex = savedFilters.count - 1
        }
        // The saved filters as they now stand (a save here or in another
        // tab): the list is replaced, the picked filter stays picked.
        function setFilters(filters) {
            var picked = savedList.currentIndex >= 0 ? savedFilters.get(savedList.currentIndex).title : null
            savedFilters.clear()
            for (var i = 0; i < filters.length; ++i)
                addFilter(filters[i].title, filters[i].xml, false)
            var index = -1
            for (var j = 0; j < savedFilters.count && picked !== null; ++j) {
                if (savedFilters.get(j).title === picked) {
                    index = j
                    break
                }
            }
            savedList.currentIndex = index
        }
        function loadFilter(condition) {
            if (root.model)
                root.model.loadConditionsFromXML(String(condition || ""))
            root.revision++
        }
        function getFilterStrings() {
            var entries = []
            for (var i = 0; i < savedFilters.count; ++i)
                entries.push(savedFilters.get(i).title + "|" + savedFilters.get(i).xml)
            return entries
        }

        // The edits go out as signals; when nothing is connected they are
        // applied here so the view stays usable on its own.
        function edit(name, args) {
            var signalFn = builder[name]
            signalFn.apply(builder, args)
            if (!standalone || !root.model)
                return
            var slots = {
                removeCondition: "removeFilterCondition", addCondition: "addFilterCondition",
                addPropertyCondition: "addFilterConditionProperty", changeOperator: "changeFilterConditionOperator",
                changeValue: "changeFilterConditionValue", changeCompareType: "changeFilterConditionCompareType",
                changeNextOperation: "changeFilterNextOperation", addComparativeAnalytic: "addComparativeAnalytic",
                clearComparativeAnalyticProperties: "clearAnalyticProperties",
                addComparativeAnalyticProperty: "addComparativeAnalyticProperty",
                changeAnalyticByValueOf: "changeAnalyticByValueOf", changeAnalyticMultiplier: "changeAnalyticMultiplier",
                changeAnalyticMoreLess: "changeAnalyticMoreLess", changeAnalyticGroup: "changeAnalyticGroup",
                enableByValueOf: "enableAnalyticByValueOf"
            }
            root.model[slots[name]].apply(root.model, args)
        }

        ListModel { id: savedFilters }

        // Rows loaded or cleared by the tab (an import) change the sets too.
        Connections {
            target: root.model
            function onRowsInserted() { root.revision++ }
            function onRowsRemoved() { root.revision++ }
            function onModelReset() { root.revision++ }
        }
        Component.onDestruction: builder.finish()

        FileDialog {
            id: exportDialog
            title: qsTr("Export filter")
            selectExisting: false
            nameFilters: [qsTr("Filter files (*.xml)"), qsTr("All files (*)")]
            onAccepted: builder.exportFilter(fileUrl)
        }
        FileDialog {
            id: importDialog
            title: qsTr("Import filter")
            selectExisting: true
            nameFilters: [qsTr("Filter files (*.xml)"), qsTr("All files (*)")]
            onAccepted: builder.importFilter(fileUrl)
        }

        RowLayout {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8

            // --- Saved filters ---------------------------------------------------
            ColumnLayout {
                Layout.preferredWidth: root.px(170)
                Layout.fillHeight: true
                spacing: 4
                Label { text: qsTr("Saved filters"); color: root.mutedText; font: root.textFont }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: root.panelColor
                    ListView {
                        id: savedList
                        objectName: "savedFilters"
                        anchors.fill: parent
                        clip: true
                        model: savedFilters
                        currentIndex: -1
                        delegate: ItemDelegate {
                            width: savedList.width
                            highlighted: ListView.isCurrentItem
                            text: model.title
                            onClicked: {
                                savedList.currentIndex = index
                                nameField.text = model.title
                                builder.loadFilter(model.xml)
                            }
                        }
                    }
                }
                TextField {
                    id: nameField
                    objectName: "filterName"
                    font: root.textFont
                    Layout.fillWidth: true
                    selectByMouse: true
                    placeholderText: qsTr("Filter name")
                }
                Label {
                    objectName: "filterNameError"
                    font: root.textFont
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: builder.nameError(nameField.text)
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: MyStyle.props.color("errorColor")
                }
                GridLayout {
                    columns: 2
                    Layout.fillWidth: true
                    Button {
                        objectName: "saveButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Save")
                        enabled: nameField.text.trim() !== "" && builder.nameError(nameField.text) === ""
                        onClicked: {
                            if (builder.nameError(nameField.text) !== "")
                                return
                            builder.addFilter(nameField.text.trim(), root.model.getFilterConditionXML(), true)
                            builder.saveFilters()
                        }
                    }
                    Button {
                        objectName: "deleteButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Delete")
                        enabled: savedList.currentIndex >= 0
                        onClicked: {
                            savedFilters.remove(savedList.currentIndex)
                            savedList.currentIndex = -1
                            builder.saveFilters()
                        }
                    }
                    Button {
                        objectName: "importButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Import…")
                        onClicked: importDialog.open()
                    }
                    Button {
                        objectName: "exportButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Export…")
                        onClicked: exportDialog.open()
                    }
                    Button {
                        objectName: "runButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Run")
                        highlighted: true
                        onClicked: builder.runFilter(nameField.text.trim() !== "" ? nameField.text.trim() : qsTr("Screener"),
                                                     root.model.getFilterConditionXML())
                    }
                    Button {
                        objectName: "closeButton"
                        font: root.textFont
                        Layout.fillWidth: true
                        text: qsTr("Close")
                        onClicked: {
                            builder.finish()
                            // In a tab the frame goes too; the tab unchecks its button.
                            if (typeof widgetData !== "undefined" && widgetData)
                                widgetData.closeWidget("filterbuilder")
                        }
                    }
                }
            }

            // --- Conditions ------------------------------------------------------
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    ComboBox {
                        id: newOperand
                        objectName: "newCondition"
                        font: root.textFont
                        // The list in the box's text size: a popup takes
                        // its window's font, not the box's.
                        popup.font: root.textFont
                        Layout.fillWidth: true
                        editable: true
                        model: root.operandNames
                    }
                    Button {
                        objectName: "addConditionButton"
                        font: root.textFont
                        text: qsTr("Add condition")
                        onClicked: {
                            var name = newOperand.editText !== "" ? newOperand.editText : newOperand.currentText
                            if (root.operandNames.indexOf(name) < 0)
                                return
                            builder.edit("addCondition", [name])
                            if (root.isIndicator(name)) {
                                builder.edit("addPropertyCondition", ["interval", newInterval.currentText])
                                var keys = root.model.indicatorParameters(name)
                                for (var i = 0; i < keys.length; ++i)
                                    builder.edit("addPropertyCondition", [keys[i], root.defaultValue(name, keys[i])])
                            }
                        }
                    }
                    ChoiceBox {
                        id: newInterval
                        font: root.textFont
                        visible: root.isIndicator(newOperand.currentText)
                        model: root.intervals
                        currentIndex: 1
                    }
                }

                ListView {
                    id: conditions
                    objectName: "conditions"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 2
                    model: root.model
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        id: conditionRow
                        objectName: "condition_" + index
                        readonly property int row: index
                        // The row's roles, read here: inside a ComboBox
                        // "model" is the box's own.
                        readonly property string name: model.conditionName
                        readonly property int op: model.conditionOperator
                        readonly property int compareType: model.conditionCompareType
                        readonly property string analytic: model.conditionComparativeAnalytic
                        readonly property string multiplier: model.conditionMultiplier
                        readonly property string valueText: model.conditionValue
                        readonly property string byValueText: model.conditionByValueOf
                        readonly property string moreLess: model.conditionMoreLess
                        readonly property int nextOperation: model.conditionNextOperation
                        readonly property int group: model.conditionGroup
                        width: conditions.width
                        height: rowLayout.implicitHeight + 8
                        clip: true
                        color: index % 2 ? root.panelColor : "transparent"

                        // Wraps onto a second line when the builder is narrow.
                        Flow {
                            id: rowLayout
                            anchors.left: parent ? parent.left : undefined
                            anchors.right: parent ? parent.right : undefined
                            anchors.top: parent ? parent.top : undefined
                            anchors.margins: 4
                            spacing: 4
                            ColumnLayout {
                                width: root.px(170)
                                spacing: 0
                                Label {
                                    objectName: "conditionName_" + conditionRow.row
                                    font: root.textFont
                                    Layout.fillWidth: true
                                    text: conditionRow.name
                                    textFormat: Text.PlainText
                                    color: root.textColor
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    visible: text !== ""
                                    text: root.parametersText(root.model.conditionProperties(conditionRow.row))
                                    color: root.mutedText
                                    font.family: root.fontFamily
                                    font.pixelSize: root.px(10)
                                    elide: Text.ElideRight
                                }
                            }
                            ChoiceBox {
                                objectName: "operator_" + conditionRow.row
                                font: root.textFont
                                model: root.operators
                                currentIndex: conditionRow.op
                                onActivated: builder.edit("changeOperator", [conditionRow.row, index])
                            }
                            ChoiceBox {
                                objectName: "compareType_" + conditionRow.row
                                font: root.textFont
                                model: [qsTr("Field"), qsTr("Value")]
                                currentIndex: conditionRow.compareType
                                onActivated: builder.edit("changeCompareType", [conditionRow.row, index === 1])
                            }
                            TextField {
                                objectName: "value_" + conditionRow.row
                                font: root.textFont
                                visible: conditionRow.compareType === 1
                                width: root.px(100)
                                selectByMouse: true
                                text: conditionRow.valueText
                                horizontalAlignment: Text.AlignRight
                                onEditingFinished: {
                                    // The shown text is the value rounded for display:
                                    // leaving it as it is must not round the value.
                                    if (text === conditionRow.valueText)
                                        return
                                    var value = TypedNumber.numberOf(text)
                                    if (isNaN(value))
                                        text = Qt.binding(function() { return conditionRow.valueText })
                                    else
                                        builder.edit("changeValue", [conditionRow.row, value])
                                }
                            }
                            RowLayout {
                                visible: conditionRow.compareType === 0
                                spacing: 4
                                ChoiceBox {
                                    objectName: "analytic_" + conditionRow.row
                                    font: root.textFont
                                    Layout.preferredWidth: root.px(160)
                                    model: root.operandNames
                                    currentIndex: root.operandNames.indexOf(conditionRow.analytic)
                                    displayText: currentIndex < 0 ? qsTr("Choose…") : currentText
                                    onActivated: {
                                        var name = root.operandNames[index]
                                        builder.edit("addComparativeAnalytic", [conditionRow.row, name])
                                        builder.edit("clearComparativeAnalyticProperties", [conditionRow.row])
                                        if (root.isIndicator(name)) {
                                            builder.edit("addComparativeAnalyticProperty", [conditionRow.row, "interval", "5m"])
                                            var keys = root.model.indicatorParameters(name)
                                            for (var i = 0; i < keys.length; ++i)
                                                builder.edit("addComparativeAnalyticProperty",
                                                             [conditionRow.row, keys[i], root.defaultValue(name, keys[i])])
                                        }
                                    }
                                }
                                CheckBox {
                                    id: byValueCheck
                                    objectName: "byValueEnabled_" + conditionRow.row
                                    font: root.textFont
                                    text: qsTr("by")
                                    checked: { conditionRow.byValueText; conditionRow.multiplier; return root.model.byValueOfEnabled(conditionRow.row) }
                                    onToggled: builder.edit("enableByValueOf", [conditionRow.row, checked])
                                }
                                TextField {
                                    objectName: "byValue_" + conditionRow.row
                                    font: root.textFont
                                    Layout.preferredWidth: root.px(70)
                                    enabled: byValueCheck.checked
                                    selectByMouse: true
                                    text: conditionRow.byValueText
                                    horizontalAlignment: Text.AlignRight
                                    onEditingFinished: {
                                        if (text === conditionRow.byValueText)
                                            return
                                        var value = TypedNumber.numberOf(text)
                                        if (isNaN(value))
                                            text = Qt.binding(function() { return conditionRow.byValueText })
                                        else
                                            builder.edit("changeAnalyticByValueOf", [conditionRow.row, value])
                                    }
                                }
                                ChoiceBox {
                                    objectName: "multiplier_" + conditionRow.row
                                    font: root.textFont
                                    model: ["$", "%", "times"]
                                    currentIndex: Math.max(0, ["$", "%", "times"].indexOf(conditionRow.multiplier))
                                    onActivated: builder.edit("changeAnalyticMultiplier", [conditionRow.row, currentText])
                                }
                                ChoiceBox {
                                    objectName: "moreLess_" + conditionRow.row
                                    font: root.textFont
                                    model: ["more", "less"]
                                    currentIndex: conditionRow.moreLess === "less" ? 1 : 0
                                    onActivated: builder.edit("changeAnalyticMoreLess", [conditionRow.row, currentText])
                                }
                            }
                            ChoiceBox {
                                objectName: "nextOperation_" + conditionRow.row
                                font: root.textFont
                                model: ["AND", "OR"]
                                currentIndex: conditionRow.nextOperation === 1 ? 1 : 0
                                onActivated: builder.edit("changeNextOperation", [conditionRow.row, index])
                            }
                            SpinBox {
                                objectName: "group_" + conditionRow.row
                                font: root.textFont
                                from: 0
                                to: 99
                                value: conditionRow.group
                                onValueModified: builder.edit("changeAnalyticGroup", [conditionRow.row, value])
                                ToolTip.visible: hovered
                                ToolTip.text: qsTr("Group: conditions with the same number are evaluated together")
                            }
                            ToolButton {
                                objectName: "remove_" + conditionRow.row
                                font: root.textFont
                                text: "✕"
                                onClicked: builder.edit("removeCondition", [conditionRow.row])
                            }
                        }
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: conditions.count === 0
                        text: qsTr("Add a condition to start a filter")
                        color: root.mutedText
                        font: root.textFont
                    }
                }
            }

            // --- Catalysts and sets ----------------------------------------------
            // As wide as the text size needs: the conditions give way first.
            ScrollView {
                Layout.preferredWidth: root.px(210)
                Layout.fillHeight: true
                clip: true
                ColumnLayout {
                    width: root.px(194)
                    spacing: 2

                    component Heading: Label {
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.textFont.pixelSize
                        font.bold: true
                        topPadding: 6
                    }
                    component Check: CheckBox {
                        font: root.textFont
                        property var value
                        property string kind
                        objectName: kind + "_" + value
                        padding: 2
                        // A long market or sector name ends in an ellipsis.
                        contentItem: ElidedText {
                            leftPadding: parent && parent.indicator ? parent.indicator.width + parent.spacing : 0
                            text: parent ? parent.text : ""
                            font: parent ? parent.font : Qt.font({})
                            color: root.textColor
                            verticalAlignment: Text.AlignVCenter
                        }
                        checked: {
                            root.revision
                            if (!root.model)
                                return false
                            if (kind === "market") return root.model.getMarkets().indexOf(value) >= 0
                            if (kind === "sector") return root.model.getSectors().indexOf(value) >= 0
                            if (kind === "stockType") return root.model.getStockTypes().indexOf(value) >= 0
                            if (kind === "watchlist") return root.model.getWatchlists().indexOf(value) >= 0
                            return root.model.getNews().indexOf(value) >= 0
                        }
                        onToggled: {
                            var add = checked
                            if (kind === "market") add ? root.model.addMarket(value) : root.model.removeMarket(value)
                            else if (kind === "sector") add ? root.model.addSector(value) : root.model.removeSector(value)
                            else if (kind === "stockType") add ? root.model.addStockType(value) : root.model.removeStockType(value)
                            else if (kind === "watchlist") add ? root.model.addWatchlist(value) : root.model.removeWatchlist(value)
                            else add ? root.model.addNews(value, 0) : root.model.removeNews(value)
                            root.revision++
                        }
                    }

                    Heading { text: qsTr("Catalysts") }
                    Repeater {
                        objectName: "catalysts"
                        model: root.model ? root.rowsOf(root.model.catalystNames()) : []
                        delegate: RowLayout {
                            Layout.fillWidth: true
                            Layout.maximumWidth: root.px(194)
                            Check {
                                kind: "catalyst"; value: modelData; text: modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                            }
                            ChoiceBox {
                                objectName: "catalystLogic_" + modelData
                                font: root.textFont
                                model: ["AND", "OR"]
                                // Only a ticked catalyst joins the filter, so only its
                                // logic can be chosen.
                                enabled: { root.revision; return !!root.model && root.model.getNews().indexOf(modelData) >= 0 }
                                currentIndex: { root.revision; return root.model.catalystLogicOperation(modelData) === 1 ? 1 : 0 }
                                onActivated: root.model.changeCatalystLogicOperation(modelData, index)
                            }
                        }
                    }
                    Heading { text: qsTr("Markets") }
                    Repeater {
                        objectName: "markets"
                        model: root.model ? root.rowsOf(root.model.getAllMarkets()) : []
                        delegate: Check { kind: "market"; value: modelData; text: root.model.marketName(modelData) }
                    }
                    Heading { text: qsTr("Sectors") }
                    Repeater {
                        objectName: "sectors"
                        model: root.model ? root.rowsOf(root.model.getAllSectors()) : []
                        delegate: Check { kind: "sector"; value: modelData; text: root.model.sectorName(modelData) }
                    }
                    Heading { text: qsTr("Stock types") }
                    Repeater {
                        objectName: "stockTypes"
                        model: root.model ? root.rowsOf(root.model.getAllStockTypes()) : []
                        delegate: Check { kind: "stockType"; value: modelData; text: root.model.stockTypeName(modelData) }
                    }
                    Heading { text: qsTr("Watchlists") }
                    Repeater {
                        model: root.watchlists
                        delegate: Check { kind: "watchlist"; value: model.display; text: model.display }
                    }
                }
            }
        }
    }
}
