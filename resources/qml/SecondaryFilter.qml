// SecondaryFilter: the range bounds that narrow a live table, over the
// context property "secondaryFilterData" (a SecondaryFilterData).
//
// Twelve quantities with a From and a To bound each, three of them averaged
// over a day count. A bound that is not a plain number (digits, signs and a
// point) is left out of the filter and marked invalid here; a day count is
// taken only when a field exists for it, and stored as "N Days". Buttons: clear
// every bound, keep the bounds as the user's defaults, and go back to the
// factory defaults. The embedding view applies the filter with `applied()`,
// reading the text from its own owner (the tab or the news scan).
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "secondaryFilter"

    property QtObject filterData: typeof secondaryFilterData !== "undefined" ? secondaryFilterData : null
    readonly property color textColor: MyStyle.props.color("textPrimary")
    readonly property color mutedText: MyStyle.props.color("textSecondary")
    readonly property color invalidColor: MyStyle.props.color("errorColor")
    // The text size the user chose: labels, fields and buttons alike.
    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property font textFont: Qt.font({ family: MyStyle.props.string("fontFamily"),
                                                pixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11 })

    signal applied()

    color: MyStyle.props.color("panelBackground")
    implicitWidth: 420
    implicitHeight: layout.implicitHeight + 24
    // The height of one row of bounds, and what shows the titles and the
    // first two rows whole: the least an embedding view gives the bounds.
    readonly property int boundRowHeight: Math.round(30 * fontFactor)
    readonly property real twoRowsHeight: layout.anchors.margins + Math.max(cornerTitle.implicitHeight, fromTitle.implicitHeight)
                                          + 2 * (bounds.rowSpacing + boundRowHeight)

    // Quantity rows: label, From and To property names, and the day-count
    // property of the averaged ones.
    readonly property var rows: [
        { label: qsTr("Price"), from: "priceFrom", to: "priceTo", days: "" },
        { label: qsTr("Volume"), from: "volumeFrom", to: "volumeTo", days: "" },
        { label: qsTr("Float"), from: "floatFrom", to: "floatTo", days: "" },
        { label: qsTr("% Change"), from: "percChgFrom", to: "percChgTo", days: "" },
        { label: qsTr("Trades"), from: "tradesFrom", to: "tradesTo", days: "" },
        { label: qsTr("$ Volume"), from: "dVolumeFrom", to: "dVolumeTo", days: "" },
        { label: qsTr("Day range"), from: "dayRangeFrom", to: "dayRangeTo", days: "" },
        { label: qsTr("EPS"), from: "epsFrom", to: "epsTo", days: "" },
        { label: qsTr("P/E ratio"), from: "peRatioFrom", to: "peRatioTo", days: "" },
        { label: qsTr("SMA"), from: "smaFrom", to: "smaTo", days: "smaDays" },
        { label: qsTr("Avg daily volume"), from: "advFrom", to: "advTo", days: "advDays" },
        { label: qsTr("Avg daily range"), from: "adrFrom", to: "adrTo", days: "adrDays" }
    ]

    function isValid(text) {
        return /^[0-9+\-.]*$/.test(String(text).trim())
    }

    // The day counts a moving average, an average volume or an average range
    // exists for: a day-count text naming another count would name no field.
    function dayCounts(propertyName) {
        return propertyName === "smaDays" ? [5, 10, 15, 20, 30, 60] : [2, 5, 10, 15, 20, 30, 60]
    }
    // The text a day count is stored as, "N Days", for a text naming one of
    // the counts in any letter case and spacing ("Days" may be left out);
    // empty for any other text.
    function dayCountText(text, propertyName) {
        var match = /^\s*(\d+)\s*(days?)?\s*$/i.exec(String(text))
        if (!match)
            return ""
        var count = parseInt(match[1], 10)
        return dayCounts(propertyName).indexOf(count) >= 0 ? count + " Days" : ""
    }

    component BoundField: TextField {
        id: field
        property string propertyName
        readonly property bool valid: root.isValid(text)
        objectName: "bound_" + propertyName
        Layout.fillWidth: true
        Layout.preferredWidth: Math.round(110 * root.fontFactor)
        selectByMouse: true
        font: root.textFont
        color: root.textColor
        placeholderText: "—"
        text: root.filterData ? root.filterData[propertyName] : ""
        onTextEdited: if (root.filterData) root.filterData[propertyName] = text
        ToolTip.visible: !valid && hovered
        ToolTip.text: qsTr("Not a number: left out of the filter")
        background: Rectangle {
            color: MyStyle.props.color("inputBackground")
            border.width: 1
            border.color: field.valid ? (field.activeFocus ? MyStyle.props.color("inputBorderFocus")
                                                           : MyStyle.props.color("inputBorder"))
                                      : root.invalidColor
            radius: 2
        }
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        GridLayout {
            id: bounds
            columns: 4
            columnSpacing: 8
            rowSpacing: 4
            Layout.fillWidth: true

            Label { id: cornerTitle; text: ""; Layout.preferredWidth: Math.round(120 * root.fontFactor) }
            Label { id: fromTitle; text: qsTr("From"); color: root.mutedText; font: root.textFont }
            Label { text: qsTr("To"); color: root.mutedText; font: root.textFont }
            Label { text: qsTr("Days"); color: root.mutedText; font: root.textFont }

            Repeater {
                model: root.rows.length * 4
                delegate: Loader {
                    readonly property var row: root.rows[Math.floor(index / 4)]
                    readonly property int column: index % 4
                    Layout.fillWidth: column === 1 || column === 2
                    Layout.preferredWidth: Math.round((column === 0 ? 130 : column === 3 ? 90 : 100) * root.fontFactor)
                    Layout.preferredHeight: root.boundRowHeight
                    sourceComponent: column === 0 ? labelCell : column === 3 ? daysCell : boundCell
                    property string boundName: column === 1 ? row.from : row.to
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Button { objectName: "clearButton"; font: root.textFont; text: qsTr("Clear"); onClicked: if (root.filterData) root.filterData.clearSecondaryFilterData() }
            Button { objectName: "saveDefaultButton"; font: root.textFont; text: qsTr("Save as default"); onClicked: if (root.filterData) root.filterData.setDefaultValues() }
            Button { objectName: "factoryButton"; font: root.textFont; text: qsTr("Factory defaults"); onClicked: if (root.filterData) root.filterData.setFactoryDefaultValues() }
            Item { Layout.fillWidth: true }
            Button { objectName: "applyButton"; font: root.textFont; text: qsTr("Apply"); highlighted: true; onClicked: root.applied() }
        }
    }

    Component {
        id: labelCell
        Label {
            text: parent ? parent.row.label : ""
            width: parent ? parent.width : 130
            height: parent ? parent.height : 30
            verticalAlignment: Text.AlignVCenter
            color: root.textColor
            font: root.textFont
            elide: Text.ElideRight
        }
    }
    Component {
        id: boundCell
        BoundField { propertyName: parent ? parent.boundName : ""; width: parent ? parent.width : 100 }
    }
    Component {
        id: daysCell
        TextField {
            id: daysField
            readonly property string propertyName: parent ? parent.row.days : ""
            // Also a stored text is shown marked when it names no count.
            readonly property bool valid: propertyName === "" || root.dayCountText(text, propertyName) !== ""
            width: parent ? parent.width : 90
            objectName: "days_" + propertyName
            visible: propertyName !== ""
            Layout.preferredWidth: Math.round(90 * root.fontFactor)
            selectByMouse: true
            font: root.textFont
            color: root.textColor
            placeholderText: "5 Days"
            text: root.filterData && propertyName !== "" ? root.filterData[propertyName] : ""
            // Taken when the editing ends, as "N Days"; a text naming no
            // count stays here, marked, and the stored one is kept.
            onEditingFinished: {
                if (!root.filterData || propertyName === "")
                    return
                var normal = root.dayCountText(text, propertyName)
                if (normal !== "")
                    root.filterData[propertyName] = normal
            }
            ToolTip.visible: !valid && hovered
            ToolTip.text: qsTr("Days: one of %1").arg(root.dayCounts(propertyName).join(", "))
            background: Rectangle {
                color: MyStyle.props.color("inputBackground")
                border.width: 1
                border.color: daysField.valid ? (daysField.activeFocus ? MyStyle.props.color("inputBorderFocus")
                                                                       : MyStyle.props.color("inputBorder"))
                                              : root.invalidColor
                radius: 2
            }
        }
    }
}
