// RelatedStocks: the listings related to the tab's listing, over
// "relatedModel" (RelatedStocksModel): those of the same sector and
// industry, and with the switch on of the same sub-industry too. The tab's
// basics view embeds this file; where no "relatedModel" is published the
// view stays empty.
//
// The bar names the listing's sector, industry and sub-industry as the feed
// gives them. The table sorts through the model; its columns, the widths
// the user dragged them to, and its sort are kept in the model
// (setColumnRoles, setColumnWidths, setSortColumn, setSortOrder), which the
// tab stores with its layout.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import Style 1.0

Rectangle {
    id: root
    objectName: "relatedStocksView"

    // The tab's model, when the tab publishes one.
    readonly property QtObject model: typeof relatedModel !== "undefined" ? relatedModel : null
    readonly property alias liveTable: table
    // False while the embedding view has scrolled this view out of sight.
    property bool inSight: true

    // The model builds its rows only while they can be seen.
    Binding {
        target: root.model
        property: "inSight"
        value: root.inSight
    }

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int fontPixelSize: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor) || 11

    implicitWidth: 640
    implicitHeight: 300
    color: MyStyle.props.color("panelBackground")
    clip: true

    function knownColumn(key) {
        var role = parseInt(key)
        return !isNaN(role) && String(role) === String(key) && role >= 256 && role <= 425
    }

    // The kept columns (the defaults when none are kept), without the ones
    // the table cannot show.
    function keptColumns() {
        if (!model)
            return []
        var kept = model.getColumnRoles()
        var shown = []
        for (var i = 0; i < kept.length; ++i) {
            if (knownColumn(kept[i]))
                shown.push(String(kept[i]))
        }
        return shown.length > 0 ? shown : model.getDefaultColumns()
    }

    // The kept widths of the kept columns the table shows (0: none), or none
    // at all while the defaults are shown.
    function keptWidths() {
        if (!model)
            return []
        var kept = model.getColumnRoles()
        var widths = model.getColumnWidths()
        var shown = []
        for (var i = 0; i < kept.length; ++i) {
            if (knownColumn(kept[i]))
                shown.push(i < widths.length ? Number(widths[i]) : 0)
        }
        return shown
    }

    // The kept sort column is an index into the kept column roles.
    function keptSortRole() {
        if (!model)
            return ""
        var kept = model.getColumnRoles()
        if (kept.length === 0)
            kept = model.getDefaultColumns()
        var index = model.getSortColumn()
        if (index < 0 || index >= kept.length || !knownColumn(kept[index]))
            return ""
        return String(kept[index])
    }

    function keepState() {
        if (!model)
            return
        model.setColumnRoles(table.columns)
        model.setSortColumn(table.sortRole === "" ? -1 : table.indexOfColumn(table.sortRole))
        model.setSortOrder(table.sortRole === "" ? -1 : (table.sortOrder === Qt.DescendingOrder ? 1 : 0))
    }

    // --- Bar -------------------------------------------------------------------
    Rectangle {
        id: bar
        objectName: "relatedBar"
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        height: Math.round(30 * root.fontFactor)
        color: MyStyle.props.color("headerBackground")

        // Narrower than its figures, the bar scrolls sideways.
        Flickable {
            id: barScroller
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 6
            contentWidth: Math.max(width, barRow.width)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.horizontal: ScrollIndicator {}

        Row {
            id: barRow
            height: barScroller.height
            spacing: 12

            // Sector, industry and sub-industry, each with its caption. The
            // entries stay; only their texts follow the listing (an array
            // built from the texts would make the entries anew on each).
            Repeater {
                model: [{ name: "sectorText", caption: qsTr("Sector") },
                        { name: "industryText", caption: qsTr("Industry") },
                        { name: "subIndustryText", caption: qsTr("Sub-industry") }]
                delegate: Item {
                    id: entry
                    readonly property string shownValue: !root.model ? ""
                        : index === 0 ? root.model.sector
                        : index === 1 ? root.model.industry : root.model.subIndustry
                    readonly property real room: Math.max(caption.implicitWidth + 64, (bar.width - 260) / 3)
                    width: Math.min(caption.implicitWidth + 4 + value.implicitWidth, room)
                    height: barRow.height
                    Text {
                        id: caption
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        text: modelData.caption
                        color: MyStyle.props.color("textSecondary")
                        font.family: root.fontFamily
                        font.pixelSize: root.fontPixelSize
                    }
                    ElidedText {
                        id: value
                        objectName: modelData.name
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        x: caption.width + 4
                        width: parent ? Math.max(0, parent.width - x) : 0
                        text: entry.shownValue !== "" ? entry.shownValue : "\u2014"
                        color: MyStyle.props.color("headerText")
                        font.family: root.fontFamily
                        font.pixelSize: root.fontPixelSize
                        font.bold: true
                    }
                }
            }

            Text {
                objectName: "relatedCount"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: table.rowCount === 1 ? qsTr("1 listing") : qsTr("%1 listings").arg(table.rowCount)
                color: MyStyle.props.color("textSecondary")
                font.family: root.fontFamily
                font.pixelSize: root.fontPixelSize
            }
            Text {
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                text: qsTr("Same sub-industry")
                color: MyStyle.props.color("textSecondary")
                font.family: root.fontFamily
                font.pixelSize: root.fontPixelSize
            }
            Switch {
                id: subIndustrySwitch
                objectName: "subIndustrySwitch"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                enabled: root.model !== null
                checked: root.model ? root.model.useSubIndustry : false
                onToggled: if (root.model) root.model.useSubIndustry = checked
                indicator: Rectangle {
                    implicitWidth: 30
                    implicitHeight: 16
                    x: subIndustrySwitch.leftPadding
                    y: parent ? parent.height / 2 - height / 2 : 0
                    radius: 8
                    color: subIndustrySwitch.checked ? MyStyle.props.color("accent")
                                                     : MyStyle.props.color("buttonBackgroundPressed")
                    border.color: subIndustrySwitch.checked ? MyStyle.props.color("accent")
                                                            : MyStyle.props.color("buttonBorder")
                    Rectangle {
                        x: subIndustrySwitch.checked && parent ? parent.width - width - 2 : 2
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        width: 12
                        height: 12
                        radius: 6
                        color: MyStyle.props.color("windowBackground")
                    }
                }
            }
        }
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: MyStyle.props.color("border")
        }
    }

    // --- Table -----------------------------------------------------------------
    LiveTable {
        id: table
        objectName: "relatedTable"
        anchors.top: bar.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        source: root.model
        indicatorColumns: false
        sortsInModel: true
        inSight: root.inSight
        columnWidths: root.keptWidths()
        columns: root.keptColumns()
        sortRole: root.keptSortRole()
        sortOrder: root.model && root.model.getSortOrder() === 1 ? Qt.DescendingOrder : Qt.AscendingOrder
        emptyText: !root.model || (root.model.sector === "" && root.model.industry === "")
                   ? qsTr("No sector or industry for this listing") : qsTr("No related listings")
        onSortEdited: root.keepState()
        onColumnsEdited: {
            if (root.model)
                root.model.setColumnWidths(widths)
            root.keepState()
        }
    }
}
