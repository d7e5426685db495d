// AccordionList: the left panel, a scrolling column of sections that fold
// open and shut.
//
// Watchlists: the four top lists ("Top % Gainers", "Top % Losers", "New
// Highs", "New Lows") and then the user's watchlists, in the order of the
// watchlists model, each a WatchlistSection; below them the button that
// makes a new watchlist under a free name.
//
// Context properties it reads (set by the main window before the source):
//   watchlistController   the WatchlistController
//   Field                 the field enum (column names)
// Root signal the window connects by name:
//   appendModel(QString name, QString symbol)   typed symbols for a list
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: panel
    objectName: "accordionList"

    signal appendModel(string name, string symbol)

    readonly property QtObject controller: typeof watchlistController !== "undefined" ? watchlistController : null
    readonly property QtObject watchlists: controller ? controller.getModel() : null

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11

    implicitWidth: 300
    implicitHeight: 800
    color: MyStyle.props.color("leftPanelBackground")
    clip: true

    // Makes a watchlist under the first free name and saves the file; the
    // new section scrolls into view.
    function createWatchlist() {
        if (!controller || !watchlists)
            return ""
        var name = watchlists.getFreeWatchlistName()
        controller.createNew(name)
        controller.saveAll()
        Qt.callLater(function() { flick.contentY = Math.max(0, flick.contentHeight - flick.height) })
        return name
    }

    function removeWatchlist(name) {
        if (!controller)
            return
        controller.remove(name)
        controller.saveAll()
    }

    Flickable {
        id: flick
        objectName: "panelFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: sections.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: sections
            width: flick.width
            spacing: 4

            Repeater {
                id: watchlistRepeater
                objectName: "watchlistRepeater"
                model: panel.watchlists
                delegate: WatchlistSection {
                    Layout.fillWidth: true
                    // (The role named "model" is shadowed by the delegate's own.)
                    listModel: panel.watchlists.getModelAt(index)
                    watchlists: panel.watchlists
                    controller: panel.controller
                    onAppendModel: panel.appendModel(name, symbol)
                    onRemoveRequested: panel.removeWatchlist(name)
                }
            }

            Button {
                objectName: "newWatchlistButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                Layout.bottomMargin: 8
                visible: panel.controller !== null
                text: qsTr("New watchlist")
                font.pixelSize: panel.smallFont
                onClicked: panel.createWatchlist()
            }
        }
    }
}
