// MdiArea: the multi-window area of one workspace tab (component "mdi_area").
// The tab creates it in its own context, so "widgetData" and the tab's models
// are in scope. Sub-windows live under the item "mdiArea", each a SubWindow
// frame whose objectName is its kind id ("chart", "news", ...). The surface
// scrolls when it is larger than the view: its size follows "loadedWidth" and
// "loadedHeight" once the tab sets them (a restored layout), else the view's.
// The scroller reaches past the surface to every shown sub-window, wherever
// it lies ("surfaceReach", kept by the tab), so each can be brought wholly
// into view.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Style 1.0
import "KeyForwarding.js" as KeyForwarding

FocusScope {
    id: root
    objectName: "mdiAreaRoot"

    // Letters and digits typed where no text field has the focus, for the
    // symbol search.
    signal keyPressed(int key)

    property real loadedWidth: 0
    property real loadedHeight: 0
    // What the scroller reaches, in the surface's coordinates: the surface,
    // every shown sub-window and room for the bars; and which bars show.
    // The tab keeps them as the windows and the view change.
    property rect surfaceReach: Qt.rect(0, 0, 0, 0)
    property bool horizontalBarOn: false
    property bool verticalBarOn: false

    anchors.fill: parent
    focus: true

    Keys.onPressed: {
        if (KeyForwarding.forwardsToSearch(event, root.Window.activeFocusItem)) {
            event.accepted = true
            root.keyPressed(event.key)
        }
    }

    // What a box of choices below passes on (KeyForwarding.passToSearch).
    function takeSearchKey(key) {
        root.keyPressed(key)
    }

    // Creates the frame `kind` showing the view `file` of the QML folder at
    // (x, y), never smaller than minWidth x minHeight. A view that does not
    // load is logged and gets no frame. Returns the frame, or null.
    function addWidget(kind, file, x, y, minWidth, minHeight) {
        var view = Qt.createComponent(Qt.resolvedUrl(file))
        if (view.status !== Component.Ready) {
            console.warn("The view " + file + " for \"" + kind + "\" did not load: " + view.errorString())
            return null
        }
        var frameComponent = Qt.createComponent("SubWindow.qml")
        if (frameComponent.status !== Component.Ready) {
            console.warn("The sub-window frame did not load: " + frameComponent.errorString())
            return null
        }
        var frame = frameComponent.createObject(mdiArea, {
            "objectName": kind,
            "kind": kind,
            "x": Math.max(0, Number(x)),
            "y": Math.max(0, Number(y)),
            "minimumWidth": Number(minWidth),
            "minimumHeight": Number(minHeight)
        })
        if (frame === null) {
            console.warn("The sub-window frame for \"" + kind + "\" could not be made")
            return null
        }
        var content = view.createObject(frame.contentArea)
        if (content === null) {
            console.warn("The view " + file + " for \"" + kind + "\" could not be made: " + view.errorString())
            frame.destroy()
            return null
        }
        frame.setContent(content)
        // A closed chart is only hidden, and what had the keys inside it
        // (a box of its toolbar, a field) would go on taking them unseen.
        // They go to the sub-windows' container: the area itself is a focus
        // scope and would hand them straight back to that item.
        frame.visibleChanged.connect(function() {
            if (!frame.visible)
                KeyForwarding.leaveHidden(frame, root.Window.activeFocusItem, mdiArea)
        })
        frame.bringToFront()
        return frame
    }

    Rectangle {
        anchors.fill: parent
        color: MyStyle.props.color("mdiBackground")
    }

    Flickable {
        id: scroller
        objectName: "mdiScroller"

        anchors.fill: parent
        contentWidth: Math.max(mdiArea.width, root.surfaceReach.x + root.surfaceReach.width)
        contentHeight: Math.max(mdiArea.height, root.surfaceReach.y + root.surfaceReach.height)
        leftMargin: Math.max(0, -root.surfaceReach.x)
        topMargin: Math.max(0, -root.surfaceReach.y)
        boundsBehavior: Flickable.StopAtBounds
        // Dragging moves the sub-windows, never the surface.
        interactive: false
        clip: true

        // A view that grew, or a reach that shrank, leaves no blank beyond
        // the content's end.
        function keepInBounds() {
            contentX = Math.max(-leftMargin, Math.min(contentX, contentWidth - width))
            contentY = Math.max(-topMargin, Math.min(contentY, contentHeight - height))
        }
        onWidthChanged: keepInBounds()
        onHeightChanged: keepInBounds()
        onContentWidthChanged: keepInBounds()
        onContentHeightChanged: keepInBounds()
        onLeftMarginChanged: keepInBounds()
        onTopMarginChanged: keepInBounds()

        ScrollBar.horizontal: ScrollBar {
            id: horizontalBar
            objectName: "mdiHorizontalBar"
            policy: root.horizontalBarOn ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.vertical: ScrollBar {
            id: verticalBar
            objectName: "mdiVerticalBar"
            policy: root.verticalBarOn ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: mdiArea
            objectName: "mdiArea"
            width: root.loadedWidth > 0 ? root.loadedWidth : scroller.width
            height: root.loadedHeight > 0 ? root.loadedHeight : scroller.height
        }
    }
}
