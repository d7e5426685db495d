// A line of text in a box it may not fill: where the box is too narrow the
// text ends in an ellipsis, and the whole text shows in a tool tip while the
// mouse is over it. Set a width (or anchors) as for any Text.
//
// toolTipText is what the tool tip shows: the text itself unless the view
// shows a shortened form of something longer.
import QtQuick 2.15

Text {
    id: label

    property string toolTipText: text

    elide: Text.ElideRight
    textFormat: Text.PlainText
    maximumLineCount: 1

    HoverHandler {
        id: hover
        enabled: label.truncated
    }
    // Made only while it shows: a table holds hundreds of these.
    Loader {
        active: hover.hovered && label.truncated
        sourceComponent: PlainToolTip {
            objectName: "elidedTextTip"
            parent: label
            visible: true
            delay: 500
            text: label.toolTipText
        }
    }
}
