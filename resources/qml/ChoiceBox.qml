// A combo box (not editable) that asks for the width of its longest entry
// in its own font, and shows the chosen entry vertically centred with no
// more padding than its height allows: the stock box asks for a fixed 140
// px and cuts a larger font at the top and bottom. Where the layout gives it
// less than it asks, the entry ends in an ellipsis and shows whole in a tool
// tip. `model` is a list of texts.
// Letters and digits typed on the closed box go to the symbol search, not
// to its type-ahead.
import QtQuick 2.15
import QtQuick.Controls 2.15
import "KeyForwarding.js" as KeyForwarding

ComboBox {
    id: box

    Keys.onPressed: KeyForwarding.passToSearch(event, box)

    // The widest entry, measured again when the entries or the font change.
    readonly property real longestEntry: {
        var widest = metrics.advanceWidth(displayText)
        var entries = model
        for (var i = 0; entries && i < entries.length; ++i)
            widest = Math.max(widest, metrics.advanceWidth(String(entries[i])))
        return widest
    }

    FontMetrics {
        id: metrics
        font: box.font
    }

    leftPadding: 6
    rightPadding: padding + spacing + (indicator ? indicator.width : 0)
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.ceil(longestEntry) + leftPadding + rightPadding + 2
    implicitHeight: Math.max(Math.ceil(metrics.height) + 6, 20)

    contentItem: ElidedText {
        objectName: "choiceText"
        text: box.displayText
        font: box.font
        color: box.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        opacity: box.enabled ? 1 : 0.3
    }

    // The drop-down list in the box's own font (the text size the user
    // chose), as wide as its longest entry needs.
    delegate: ItemDelegate {
        objectName: "choiceEntry_" + index
        width: box.popup ? box.popup.availableWidth : box.width
        implicitHeight: Math.max(Math.ceil(metrics.height) + 10, 22)
        leftPadding: box.leftPadding
        rightPadding: box.leftPadding
        topPadding: 0
        bottomPadding: 0
        highlighted: box.highlightedIndex === index
        contentItem: ElidedText {
            text: modelData
            font: box.font
            color: box.palette.buttonText
            verticalAlignment: Text.AlignVCenter
        }
    }
    popup.width: Math.max(box.width, Math.ceil(longestEntry) + 2 * leftPadding + 4)
}
