// The window a chart opens for a new price alert at the pointer. The tab sets
// "symbol", the suggested "target" (as text), "isVolume" (the suggested
// value is a whole number, so the alert watches the volume) and "lastPrice"
// (the price the tab shows, NaN when it has none). The user picks Last or
// Volume, one of the five compare texts, the target, when the alert re-arms
// (never: -1), an optional delete date, the message, pop-up and sound.
// Create sends createAlert and closes the window; while the target does not
// read as a number it only says so. The delete date goes out as
// "yyyy - M - d H:m", the alerts file's form, or empty.
//
// The compare starts as the one that waits for the price to come to the
// target: "<=" for a Last target below the last price, ">=" otherwise, so
// that an alert is not met the moment it is made. It follows the target and
// the field until the user picks a compare.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Style 1.0
import "AlertDates.js" as AlertDates

Window {
    id: window
    objectName: "createNewAlertWindow"

    property string symbol: ""
    property string target: ""
    property bool isVolume: false
    property real lastPrice: NaN
    property string errorText: ""
    // The user picked a compare: it no longer follows the target.
    property bool compareChosen: false

    readonly property var typeNames: ["Last", "Volume"]
    readonly property var compareTexts: [">=", ">", "=", "<", "<="]

    signal createAlert(string type, string compare, string symbol, double target, int rearmMinutes,
                       string deleteDate, string message, bool showPopup, bool playSound)

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round((Number(MyStyle.props.string("fontSizeNormal")) || 12) * fontFactor)
    readonly property color textColor: MyStyle.props.color("textPrimary")

    title: "New alert: " + window.symbol
    width: Math.max(340, layout.implicitWidth + 24)
    height: layout.implicitHeight + 24
    minimumWidth: layout.implicitWidth + 24
    minimumHeight: layout.implicitHeight + 24
    flags: Qt.Dialog
    color: MyStyle.props.color("panelBackground")

    onIsVolumeChanged: {
        typeBox.currentIndex = isVolume ? 1 : 0
        suggestCompare()
    }
    onTargetChanged: {
        targetField.text = window.target
        suggestCompare()
    }
    onLastPriceChanged: suggestCompare()

    // The compare that the target asks for against the last price.
    function suggestCompare() {
        if (compareChosen)
            return
        var value = parseTarget(targetField.text)
        var below = typeBox.currentIndex === 0 && !isNaN(value) && isFinite(lastPrice) && lastPrice > 0
                && value < lastPrice
        compareBox.currentIndex = compareTexts.indexOf(below ? "<=" : ">=")
    }

    // A number in plain or exponent form; anything else is NaN.
    function parseTarget(text) {
        var trimmed = String(text).trim()
        if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed))
            return NaN
        var value = Number(trimmed)
        return isFinite(value) ? value : NaN
    }

    // Sends the alert and closes; true when it was sent.
    function create() {
        var value = parseTarget(targetField.text)
        if (isNaN(value)) {
            errorText = "The target must be a number"
            return false
        }
        var deleteDate = ""
        if (deleteCheck.checked) {
            deleteDate = AlertDates.deleteDateText(deleteDateField.text, deleteTimeField.text)
            if (deleteDate.length === 0) {
                errorText = "The delete date must be a date (yyyy-mm-dd) and a time (hh:mm)"
                return false
            }
        }
        errorText = ""
        var type = typeNames[typeBox.currentIndex]
        var compare = compareTexts[compareBox.currentIndex]
        var message = messageField.text.length > 0
                ? messageField.text
                : window.symbol + " " + type + " " + compare + " " + targetField.text.trim()
        window.createAlert(type, compare, window.symbol, value, rearmNever.checked ? -1 : rearmMinutes.value,
                           deleteDate, message, popupCheck.checked, soundCheck.checked)
        window.close()
        return true
    }

    Component.onCompleted: {
        typeBox.currentIndex = isVolume ? 1 : 0
        targetField.text = window.target
        suggestCompare()
        deleteDateField.text = AlertDates.tomorrowFieldText()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    Rectangle {
        anchors.fill: parent
        color: MyStyle.props.color("panelBackground")
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text {
            objectName: "heading"
            text: "New alert for " + window.symbol
            textFormat: Text.PlainText
            font.family: window.fontFamily
            font.pixelSize: window.normalFont + 2
            font.bold: true
            color: window.textColor
            Layout.fillWidth: true
            elide: Text.ElideRight
        }

        GridLayout {
            columns: 2
            columnSpacing: 8
            rowSpacing: 6
            Layout.fillWidth: true

            Label { text: "Field"; font.pixelSize: window.normalFont; color: window.textColor }
            ComboBox {
                id: typeBox
                objectName: "typeBox"
                Layout.fillWidth: true
                font.pixelSize: window.normalFont
                // The list in the box's text size: a popup takes its
                // window's font, not the box's.
                popup.font: typeBox.font
                model: window.typeNames
                onActivated: window.suggestCompare()
            }

            Label { text: "When"; font.pixelSize: window.normalFont; color: window.textColor }
            RowLayout {
                Layout.fillWidth: true
                ComboBox {
                    id: compareBox
                    objectName: "compareBox"
                    implicitWidth: 70
                    font.pixelSize: window.normalFont
                    popup.font: compareBox.font
                    model: window.compareTexts
                    onActivated: window.compareChosen = true
                }
                TextField {
                    id: targetField
                    objectName: "targetField"
                    Layout.fillWidth: true
                    font.pixelSize: window.normalFont
                    placeholderText: "target"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onTextEdited: window.suggestCompare()
                    onAccepted: window.create()
                }
            }

            Label { text: "Re-arm"; font.pixelSize: window.normalFont; color: window.textColor }
            RowLayout {
                Layout.fillWidth: true
                CheckBox {
                    id: rearmNever
                    objectName: "rearmNever"
                    text: "Never"
                    font.pixelSize: window.normalFont
                    checked: true
                }
                SpinBox {
                    id: rearmMinutes
                    objectName: "rearmMinutes"
                    enabled: !rearmNever.checked
                    from: 1
                    to: 24 * 60
                    value: 5
                    editable: true
                    font.pixelSize: window.normalFont
                }
                Label { text: "min"; font.pixelSize: window.normalFont; color: window.textColor }
            }

            CheckBox {
                id: deleteCheck
                objectName: "deleteCheck"
                text: "Delete on"
                font.pixelSize: window.normalFont
            }
            RowLayout {
                Layout.fillWidth: true
                enabled: deleteCheck.checked
                TextField {
                    id: deleteDateField
                    objectName: "deleteDateField"
                    Layout.fillWidth: true
                    font.pixelSize: window.normalFont
                    placeholderText: "yyyy-mm-dd"
                }
                TextField {
                    id: deleteTimeField
                    objectName: "deleteTimeField"
                    implicitWidth: 64
                    font.pixelSize: window.normalFont
                    placeholderText: "hh:mm"
                    text: "16:00"
                }
            }

            Label { text: "Message"; font.pixelSize: window.normalFont; color: window.textColor }
            TextField {
                id: messageField
                objectName: "messageField"
                Layout.fillWidth: true
                font.pixelSize: window.normalFont
                placeholderText: "shown in the bubble"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox {
                id: popupCheck
                objectName: "popupCheck"
                text: "Pop-up"
                font.pixelSize: window.normalFont
                checked: true
            }
            CheckBox {
                id: soundCheck
                objectName: "soundCheck"
                text: "Sound"
                font.pixelSize: window.normalFont
                checked: true
            }
        }

        Text {
            objectName: "formError"
            visible: window.errorText.length > 0
            text: window.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.family: window.fontFamily
            font.pixelSize: window.normalFont
            color: MyStyle.props.color("errorColor")
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                font.pixelSize: window.normalFont
                onClicked: window.close()
            }
            Button {
                objectName: "createButton"
                text: "Create"
                font.pixelSize: window.normalFont
                onClicked: window.create()
            }
        }
    }
}
