// A tool tip that shows its text as it stands. The stock tool tip guesses
// the text's format: a headline or a name holding markup would be rendered,
// and an image it names fetched. Feed, vendor and user texts use this one.
import QtQuick 2.15
import QtQuick.Controls 2.15

ToolTip {
    id: tip

    contentItem: Text {
        objectName: "plainToolTipText"
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
    }
}
