// The basics of the tab's listing ("basics"): the company and whether it is
// halted, the latest market event, the day's figures, the key statistics in
// two columns, the company profile with its address on a map, and the
// related stocks. The tab gives it "basicsModel" (BasicsModel),
// "keyStatisticsLeftModel" and "keyStatisticsRightModel" (KeyStatisticsModel),
// "companyProfile" (CompanyProfileModel) and, for the related stocks,
// "relatedModel".
//
// The related stocks are the view "RelatedStocks.qml", loaded by name from
// this folder: until that file exists the section is left out.
import QtQuick 2.15
import QtQuick.Controls 2.15
import Style 1.0

Rectangle {
    id: root

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int largeFont: Math.round(Number(MyStyle.props.string("fontSizeLarge")) * fontFactor)
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property color labelColor: MyStyle.props.color("basicsLabelText")
    readonly property color valueColor: MyStyle.props.color("basicsValueText")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color linkColor: MyStyle.props.color("linkText")
    readonly property int margin: 8

    // The day's figures: label and BasicsModel property.
    readonly property var figures: [
        {"label": qsTr("Open"), "key": "open"},
        {"label": qsTr("High"), "key": "high"},
        {"label": qsTr("Low"), "key": "low"},
        {"label": qsTr("Volume"), "key": "volume"},
        {"label": qsTr("52W High"), "key": "week52H"},
        {"label": qsTr("Avg Vol"), "key": "avgVolume"},
        {"label": qsTr("Mkt Cap"), "key": "mktCap"},
        {"label": qsTr("Shares"), "key": "shares"},
        {"label": qsTr("P/E"), "key": "pe"},
        {"label": qsTr("EPS"), "key": "eps"},
        {"label": qsTr("Float"), "key": "float"},
        {"label": qsTr("Prev Close"), "key": "close"}
    ]

    // The related-stocks view, when it exists beside this file.
    readonly property var relatedComponent: Qt.createComponent("RelatedStocks.qml", Component.PreferSynchronous)

    implicitWidth: 420
    implicitHeight: 560
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    // A statistic as shown: "$" before the number, "%" or any other
    // decoration after it; nothing decorates a missing value.
    function decorated(value, decoration) {
        if (value === "" || value === "N/A" || !decoration)
            return value
        if (decoration === "$")
            return "$" + value
        if (decoration === "%")
            return value + "%"
        return value + " " + decoration
    }

    // The profile's line `line`: sector, industry, sub-industry, employees,
    // address, phone and e-mail, in that order.
    function profileLine(line) {
        function joined(parts, separator) {
            return parts.filter(function(part) { return part !== "" }).join(separator)
        }
        switch (line) {
        case 0: return companyProfile.sector
        case 1: return companyProfile.industry
        case 2: return companyProfile.subindustry
        case 3: return companyProfile.employees
        case 4: return joined([companyProfile.address,
                               joined([companyProfile.city, companyProfile.state, companyProfile.postalCode], " "),
                               companyProfile.country], "\n")
        case 5: return companyProfile.telephone
        default: return companyProfile.email
        }
    }

    function isWebAddress(url) {
        return /^https?:\/\//i.test(String(url))
    }

    component SectionTitle: Rectangle {
        property alias text: titleText.text
        width: parent ? parent.width : 0
        height: titleText.implicitHeight + 8
        color: root.headerBackground
        Text {
            id: titleText
            x: root.margin
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            color: MyStyle.props.color("tableHeaderText")
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
            font.bold: true
        }
    }

    // One column of key statistics. Its row items outlive the rows: a
    // listing switch clears the column and the reply fills it again with
    // much the same layout, so item i is kept and shows row i of whatever
    // the model holds, hidden while there is no such row. Making the rows
    // anew on every switch cost more than everything else the switch does.
    //
    // A row's texts are set only once it comes near sight (within a quarter
    // of the view's height of it): the statistics mostly lie below the fold, and
    // laying out their texts on every switch cost as much as the rest of the
    // view's frame. A row kept out of sight holds its old texts until then;
    // its height does not depend on them.
    component StatisticsColumn: Column {
        id: statColumn
        property var statistics
        // The rows the model holds, which are the items shown.
        property int shownRows: 0
        // The part of the column in sight, with its margin, in the column's
        // own coordinates.
        readonly property real sightTop: flick.contentY - statisticsGrid.y - y - flick.height / 4
        readonly property real sightBottom: flick.contentY - statisticsGrid.y - y + flick.height * 1.25

        // The model's roles (name, value, decoration).
        readonly property int nameRole: 257
        readonly property int valueRole: 258
        readonly property int decorationRole: 259

        function refreshRows(first, last) {
            for (var row = Math.max(0, first); row <= last && row < statRows.count; ++row)
                statRows.itemAt(row).refresh()
        }
        // Rows from `first` on may have changed, and their number with them.
        function followRows(first) {
            var held = statistics ? statistics.rowCount() : 0
            if (itemSlots.count < held) {
                var added = []
                for (var slot = itemSlots.count; slot < held; ++slot)
                    added.push({})
                itemSlots.append(added)
            }
            shownRows = held
            refreshRows(first, held - 1)
        }

        onStatisticsChanged: followRows(0)

        Connections {
            target: statColumn.statistics
            ignoreUnknownSignals: true
            function onRowsInserted(parent, first, last) { statColumn.followRows(first) }
            function onRowsRemoved(parent, first, last) { statColumn.followRows(first) }
            function onRowsMoved() { statColumn.followRows(0) }
            function onModelReset() { statColumn.followRows(0) }
            function onLayoutChanged() { statColumn.followRows(0) }
            function onDataChanged(topLeft, bottomRight) { statColumn.refreshRows(topLeft.row, bottomRight.row) }
        }

        ListModel {
            id: itemSlots
        }

        Repeater {
            id: statRows
            model: itemSlots
            delegate: Item {
                id: statRow
                objectName: "statRow"
                property bool section: false
                property bool subSection: false
                property string rowName: ""
                property string rowValue: ""
                // The texts wait for the row to come near sight.
                property bool stale: false
                readonly property bool nearSight: y < statColumn.sightBottom && y + height > statColumn.sightTop
                visible: index < statColumn.shownRows
                width: statColumn.width
                height: statName.implicitHeight + (section ? 10 : 4)
                onNearSightChanged: if (nearSight && stale) refresh()

                function refresh() {
                    const statistics = statColumn.statistics
                    if (!statistics || index >= statColumn.shownRows)
                        return
                    // One call for the kind every row needs for its height
                    // (KeyStatisticsModel::RowKind: 1 section, 2 sub-section);
                    // the texts only for a row near sight.
                    const kind = statistics.rowKind(index)
                    section = kind === 1
                    subSection = kind === 2
                    stale = !nearSight
                    if (stale)
                        return
                    const at = statistics.index(index, 0)
                    rowName = statistics.data(at, statColumn.nameRole)
                    rowValue = root.decorated(statistics.data(at, statColumn.valueRole),
                                              statistics.data(at, statColumn.decorationRole))
                }
                Component.onCompleted: refresh()

                // Far from sight a row draws nothing: its place in the
                // column is all that counts there.
                Rectangle {
                    visible: statRow.section && statRow.nearSight
                    anchors.fill: parent
                    anchors.topMargin: 4
                    color: root.headerBackground
                }
                ElidedText {
                    id: statName
                    objectName: "statName"
                    visible: statRow.nearSight
                    x: statRow.section ? 4 : (statRow.subSection ? 6 : 10)
                    anchors.bottom: parent ? parent.bottom : undefined
                    anchors.bottomMargin: 2
                    width: !parent ? 0 : statRow.section || statRow.subSection ? parent.width - x - 4
                                                                              : parent.width - x - statValue.width - 10
                    text: statRow.rowName
                    color: statRow.section || statRow.subSection ? MyStyle.props.color("tableHeaderText") : root.labelColor
                    font.family: root.fontFamily
                    font.pixelSize: statRow.section ? root.smallFont : root.tinyFont
                    font.bold: statRow.section || statRow.subSection
                    font.italic: statRow.subSection
                }
                ElidedText {
                    id: statValue
                    objectName: "statValue"
                    visible: statRow.nearSight && !statRow.section && !statRow.subSection
                    anchors.right: parent ? parent.right : undefined
                    anchors.rightMargin: 4
                    anchors.baseline: statName.baseline
                    // The natural width is asked for at every evaluation, also
                    // far from sight: a text works it out only once asked, and
                    // asked first inside this binding (a row coming into sight
                    // with its texts set meanwhile) it is announced while the
                    // binding runs, which misses it and keeps a width of 0.
                    width: {
                        const natural = implicitWidth
                        return !parent || !visible ? 0 : Math.min(natural, parent.width * 0.5 - 4)
                    }
                    horizontalAlignment: Text.AlignRight
                    text: statRow.rowValue
                    color: root.valueColor
                    font.family: root.fontFamily
                    font.pixelSize: root.tinyFont
                }
            }
        }
    }

    Flickable {
        id: flick
        objectName: "basicsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + root.margin
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            width: flick.width
            spacing: 6

            // The company, its trading state and latest event.
            Column {
                x: root.margin
                width: parent ? parent.width - 2 * root.margin : 0
                topPadding: root.margin
                spacing: 3

                Row {
                    spacing: 8
                    width: parent ? parent.width : 0

                    ElidedText {
                        objectName: "companyName"
                        width: parent ? Math.min(implicitWidth, parent.width - (haltedBadge.visible ? haltedBadge.width + 8 : 0)) : 0
                        text: companyProfile.displayName !== "" ? companyProfile.displayName : companyProfile.symbol
                        color: root.valueColor
                        font.family: root.fontFamily
                        font.pixelSize: root.largeFont
                        font.bold: true
                    }
                    Rectangle {
                        id: haltedBadge
                        objectName: "haltedBadge"
                        visible: basicsModel.halted
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        width: haltedText.implicitWidth + 10
                        height: haltedText.implicitHeight + 4
                        radius: 3
                        color: MyStyle.props.color("haltedColor")
                        Text {
                            id: haltedText
                            anchors.centerIn: parent
                            text: qsTr("HALTED")
                            color: MyStyle.props.color("textInverse")
                            font.family: root.fontFamily
                            font.pixelSize: root.tinyFont
                            font.bold: true
                        }
                    }
                }
                Row {
                    objectName: "latestEvent"
                    visible: basicsModel.event !== ""
                    spacing: 6
                    width: parent ? parent.width : 0

                    Text {
                        objectName: "eventTime"
                        text: basicsModel.eventTime
                        textFormat: Text.PlainText
                        color: root.labelColor
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    ElidedText {
                        objectName: "eventText"
                        width: parent ? parent.width - x : 0
                        text: basicsModel.event
                        color: root.valueColor
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                }
            }

            // The day's figures, two to a row where a label and its value
            // fit side by side in half the width, else one.
            Grid {
                id: figuresGrid
                objectName: "basicsGrid"
                x: root.margin
                width: parent ? parent.width - 2 * root.margin : 0
                columns: (width - 16) / 2 >= Math.round(150 * root.fontFactor) ? 2 : 1
                columnSpacing: 16
                rowSpacing: 3

                Repeater {
                    model: root.figures
                    delegate: Item {
                        objectName: "figure_" + modelData.key
                        width: parent ? (figuresGrid.columns === 2 ? (parent.width - 16) / 2 : parent.width) : 0
                        height: figureValue.implicitHeight

                        ElidedText {
                            objectName: "figureLabel"
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            width: parent ? Math.max(0, parent.width - figureValue.width - 6) : 0
                            text: modelData.label
                            color: root.labelColor
                            font.family: root.fontFamily
                            font.pixelSize: root.tinyFont
                        }
                        ElidedText {
                            id: figureValue
                            objectName: "figureValue"
                            anchors.right: parent ? parent.right : undefined
                            width: parent ? Math.min(implicitWidth, parent.width) : 0
                            text: basicsModel[modelData.key]
                            color: root.valueColor
                            font.family: root.fontFamily
                            font.pixelSize: root.smallFont
                            font.bold: true
                        }
                    }
                }
            }

            SectionTitle {
                text: qsTr("Key Statistics")
            }

            // Side by side where each column has room for a name and its
            // value, else one above the other.
            Grid {
                id: statisticsGrid
                objectName: "keyStatistics"
                x: 2
                width: parent ? parent.width - 4 : 0
                columns: (width - 8) / 2 >= Math.round(190 * root.fontFactor) ? 2 : 1
                columnSpacing: 8

                StatisticsColumn {
                    objectName: "leftStatistics"
                    width: parent ? (statisticsGrid.columns === 2 ? (parent.width - 8) / 2 : parent.width) : 0
                    statistics: keyStatisticsLeftModel
                }
                StatisticsColumn {
                    objectName: "rightStatistics"
                    width: parent ? (statisticsGrid.columns === 2 ? (parent.width - 8) / 2 : parent.width) : 0
                    statistics: keyStatisticsRightModel
                }
            }

            SectionTitle {
                text: qsTr("Company Profile")
                visible: companyProfile.isProfileAvailable
            }

            Column {
                id: profileColumn
                objectName: "profile"
                visible: companyProfile.isProfileAvailable
                // The profile's texts are laid out once its top comes near
                // sight (within a quarter of the view's height) and stay laid
                // out above it, so that scrolling back up moves nothing.
                readonly property bool reached: y < flick.contentY + flick.height * 1.25
                x: root.margin
                width: parent ? parent.width - 2 * root.margin : 0
                spacing: 4

                Text {
                    objectName: "description"
                    width: parent ? parent.width : 0
                    visible: text !== ""
                    text: profileColumn.reached ? companyProfile.description : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: root.valueColor
                    font.family: root.fontFamily
                    font.pixelSize: root.tinyFont
                }

                // The entries stay; only their texts follow the profile (an
                // array built from the texts would make the entries anew on
                // every change of the profile).
                Repeater {
                    model: [qsTr("Sector"), qsTr("Industry"), qsTr("Sub-industry"), qsTr("Employees"),
                            qsTr("Address"), qsTr("Phone"), qsTr("E-mail")]
                    delegate: Row {
                        objectName: "profileLine"
                        readonly property string value: profileColumn.reached ? root.profileLine(index) : ""
                        visible: value !== ""
                        spacing: 8
                        width: parent ? parent.width : 0

                        Text {
                            objectName: "profileLabel"
                            width: Math.round(78 * root.fontFactor)
                            text: modelData
                            color: root.labelColor
                            font.family: root.fontFamily
                            font.pixelSize: root.tinyFont
                        }
                        Text {
                            objectName: "profileValue"
                            width: parent ? parent.width - x : 0
                            text: parent ? parent.value : ""
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.valueColor
                            font.family: root.fontFamily
                            font.pixelSize: root.tinyFont
                        }
                    }
                }

                Text {
                    objectName: "website"
                    visible: text !== ""
                    text: profileColumn.reached ? companyProfile.website : ""
                    textFormat: Text.PlainText
                    color: root.isWebAddress(companyProfile.website) ? root.linkColor : root.valueColor
                    font.family: root.fontFamily
                    font.pixelSize: root.tinyFont
                    font.underline: websiteArea.containsMouse && root.isWebAddress(companyProfile.website)

                    MouseArea {
                        id: websiteArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: root.isWebAddress(companyProfile.website)
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Qt.openUrlExternally(companyProfile.website)
                    }
                }

                Button {
                    objectName: "mapButton"
                    visible: companyProfile.mapAvailable
                             && (companyProfile.address !== "" || companyProfile.city !== "" || companyProfile.country !== "")
                    text: qsTr("Show on Map")
                    font.family: root.fontFamily
                    font.pixelSize: root.tinyFont
                    onClicked: companyProfile.openMapView()
                }
            }

            SectionTitle {
                text: qsTr("Related Stocks")
                visible: related.item !== null
            }

            Loader {
                id: related
                objectName: "relatedStocks"
                width: parent ? parent.width : 0
                height: item ? Math.max(item.implicitHeight, 160) : 0
                active: root.relatedComponent.status === Component.Ready
                sourceComponent: root.relatedComponent.status === Component.Ready ? root.relatedComponent : undefined
                // Below the fold the related stocks make no rows until they
                // are scrolled into sight.
                onLoaded: {
                    if (item.hasOwnProperty("inSight")) {
                        item.inSight = Qt.binding(function() {
                            return related.y < flick.contentY + flick.height
                                && related.y + related.height > flick.contentY
                        })
                    }
                }
            }
        }
    }
}
