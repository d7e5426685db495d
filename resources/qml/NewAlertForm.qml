// NewAlertForm: the form that adds one price alert to an alert box.
//
// The embedding view sets "box" (the AlertBoxModel of alertController that
// receives the alert); the symbol is checked against the listing store
// through the context property "alertController" (checkForSymbol, and
// notFoundSymbol for the user's message). The watched field is one of the
// live fields by its field-table name; the compare text is one of "=", "<=",
// "<", ">=", ">". The alert re-arms the given number of minutes after it was
// armed, or never (-1). The optional delete date is written as
// "yyyy - M - d H:m", the form the alerts file keeps.
//
// submit() adds the alert and returns true, or shows what is wrong in
// "formError" and returns false. Signals: added() after an alert was added,
// cancelled() when the user gives up.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0
import "AlertDates.js" as AlertDates

Rectangle {
    id: form
    objectName: "newAlertForm"

    property QtObject box: null
    // The symbol the form opens with (the box's selected row, a chart's).
    property string initialSymbol: ""
    readonly property var fieldNames: ["Last", "Bid", "Ask", "Net Change", "% Chg", "Volume"]
    readonly property var compareTexts: [">=", ">", "=", "<", "<="]
    property string errorText: ""

    signal added()
    signal cancelled()

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property color textColor: MyStyle.props.color("textPrimary")

    implicitWidth: 320
    implicitHeight: layout.implicitHeight + 24
    color: MyStyle.props.color("panelBackground")
    border.color: MyStyle.props.color("border")

    // A whole number (optionally signed, with decimals, or in exponent
    // form): what the alert's float target can hold. Empty text, "1.2.3",
    // "abc" and "12abc" are refused.
    function parseTarget(text) {
        var trimmed = String(text).trim()
        if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed))
            return NaN
        var value = Number(trimmed)
        return isFinite(value) ? value : NaN
    }

    function reset() {
        symbolField.text = initialSymbol
        fieldBox.currentIndex = 0
        compareBox.currentIndex = 0
        targetField.text = ""
        rearmNever.checked = true
        rearmMinutes.value = 5
        deleteCheck.checked = false
        deleteDateField.text = AlertDates.tomorrowFieldText()
        deleteTimeField.text = "16:00"
        messageField.text = ""
        popupCheck.checked = true
        soundCheck.checked = true
        errorText = ""
    }

    function submit() {
        var symbol = symbolField.text.trim().toUpperCase()
        if (symbol.length === 0) {
            errorText = "Enter a ticker symbol"
            return false
        }
        if (!alertController.checkForSymbol(symbol)) {
            errorText = "Ticker symbol " + symbol + " not found"
            alertController.notFoundSymbol(symbol)
            return false
        }
        var target = parseTarget(targetField.text)
        if (isNaN(target)) {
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
        if (!box) {
            errorText = "No alert box to add to"
            return false
        }
        var message = messageField.text.length > 0
                ? messageField.text
                : symbol + " " + fieldNames[fieldBox.currentIndex] + " " + compareTexts[compareBox.currentIndex] + " "
                  + targetField.text.trim()
        box.addItem(fieldNames[fieldBox.currentIndex], compareTexts[compareBox.currentIndex], symbol, target,
                    rearmNever.checked ? -1 : rearmMinutes.value, deleteDate, message,
                    popupCheck.checked, soundCheck.checked)
        errorText = ""
        added()
        return true
    }

    Component.onCompleted: reset()

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text {
            text: box ? "New alert in " + box.title : "New alert"
            textFormat: Text.PlainText
            font.family: form.fontFamily
            font.pixelSize: form.normalFont + 2
            font.bold: true
            color: form.textColor
            Layout.fillWidth: true
            elide: Text.ElideRight
        }

        // Captions beside their fields where the form is wide enough, else
        // above them (a narrow left panel at a large font).
        GridLayout {
            columns: form.width >= Math.round(340 * form.fontFactor) ? 2 : 1
            columnSpacing: 8
            rowSpacing: 6
            Layout.fillWidth: true

            Label { text: "Symbol"; font.pixelSize: form.normalFont }
            TextField {
                id: symbolField
                objectName: "symbolField"
                Layout.fillWidth: true
                Layout.preferredWidth: 60
                font.pixelSize: form.normalFont
                placeholderText: "e.g. AAPL"
                onTextEdited: text = text.toUpperCase()
            }

            Label { text: "Field"; font.pixelSize: form.normalFont }
            ChoiceBox {
                id: fieldBox
                objectName: "fieldBox"
                Layout.fillWidth: true
                Layout.preferredWidth: 60
                font.pixelSize: form.normalFont
                model: form.fieldNames
            }

            Label { text: "When"; font.pixelSize: form.normalFont }
            RowLayout {
                Layout.fillWidth: true
                ChoiceBox {
                    id: compareBox
                    objectName: "compareBox"
                    font.pixelSize: form.normalFont
                    model: form.compareTexts
                }
                TextField {
                    id: targetField
                    objectName: "targetField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 60
                    font.pixelSize: form.normalFont
                    placeholderText: "target"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                }
            }

            Label { text: "Re-arm"; font.pixelSize: form.normalFont }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                CheckBox {
                    id: rearmNever
                    objectName: "rearmNever"
                    text: "Never"
                    font.pixelSize: form.normalFont
                    checked: true
                }
                SpinBox {
                    id: rearmMinutes
                    objectName: "rearmMinutes"
                    width: Math.round(120 * form.fontFactor)
                    enabled: !rearmNever.checked
                    from: 1
                    to: 24 * 60
                    value: 5
                    editable: true
                    font.pixelSize: form.normalFont
                }
                Label {
                    height: rearmMinutes.height
                    verticalAlignment: Text.AlignVCenter
                    text: "min"
                    font.pixelSize: form.normalFont
                }
            }

            CheckBox {
                id: deleteCheck
                objectName: "deleteCheck"
                text: "Delete on"
                font.pixelSize: form.normalFont
            }
            RowLayout {
                Layout.fillWidth: true
                enabled: deleteCheck.checked
                TextField {
                    id: deleteDateField
                    objectName: "deleteDateField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 80
                    font.pixelSize: form.normalFont
                    placeholderText: "yyyy-mm-dd"
                }
                TextField {
                    id: deleteTimeField
                    objectName: "deleteTimeField"
                    Layout.preferredWidth: Math.round(56 * form.fontFactor)
                    font.pixelSize: form.normalFont
                    placeholderText: "hh:mm"
                }
            }

            Label { text: "Message"; font.pixelSize: form.normalFont }
            TextField {
                id: messageField
                objectName: "messageField"
                Layout.fillWidth: true
                Layout.preferredWidth: 60
                font.pixelSize: form.normalFont
                placeholderText: "shown in the bubble"
            }
        }

        RowLayout {
            Layout.fillWidth: true
            CheckBox {
                id: popupCheck
                objectName: "popupCheck"
                text: "Pop-up"
                font.pixelSize: form.normalFont
                checked: true
            }
            CheckBox {
                id: soundCheck
                objectName: "soundCheck"
                text: "Sound"
                font.pixelSize: form.normalFont
                checked: true
            }
        }

        Text {
            objectName: "formError"
            visible: form.errorText.length > 0
            text: form.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.family: form.fontFamily
            font.pixelSize: form.normalFont
            color: MyStyle.props.color("errorColor")
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                font.pixelSize: form.normalFont
                onClicked: form.cancelled()
            }
            Button {
                objectName: "addButton"
                text: "Add"
                font.pixelSize: form.normalFont
                onClicked: form.submit()
            }
        }
    }
}
