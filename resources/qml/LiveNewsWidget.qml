// The news of the tab's listing ("live_news"): its headlines for a chosen
// period, newest first, and on a second page its SEC filings. The tab gives
// it "newsModel" (NewsModel) and "secFilingsModel" (SecFilingsModel).
//
// A double click opens a headline's story (a filing's in the browser);
// older headlines and older filings come on demand at the end of each list.
// Vendor texts are shown as plain text, and only http and https links are
// handed to the browser.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import Style 1.0

Rectangle {
    id: root

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int smallFont: Math.round(Number(MyStyle.props.string("fontSizeSmall")) * fontFactor)
    readonly property int tinyFont: Math.round(Number(MyStyle.props.string("fontSizeTiny")) * fontFactor)
    readonly property int barHeight: Math.round(26 * fontFactor)
    readonly property color textColor: MyStyle.props.color("newsHeadlineText")
    readonly property color mutedText: MyStyle.props.color("newsTimeText")
    readonly property color sourceColor: MyStyle.props.color("newsSourceText")
    readonly property color linkColor: MyStyle.props.color("linkText")
    readonly property color gridColor: MyStyle.props.color("tableGridLine")
    readonly property color headerBackground: MyStyle.props.color("tableHeaderBackground")
    readonly property color headerText: MyStyle.props.color("tableHeaderText")

    // 0: headlines, 1: SEC filings.
    property int page: 0

    // The periods the headlines can cover, as the model names them.
    readonly property var periods: ["Today", "Last 2 Days", "Last 3 Days", "Last 4 Days", "Last Week", "Last 2 Weeks"]

    // Headlines: an older-headlines request out (the model says when it is
    // answered), whether the last one brought nothing older, and whether the
    // last load failed.
    property bool olderPending: false
    property int countWhenAsked: 0
    property bool noOlderHeadlines: false
    property bool headlinesFailed: false
    property bool filingsFailed: false

    // The filings are asked for only while their page can be seen: a
    // listing switch behind the headlines, or in a tab in the background,
    // sends nothing until the page shows.
    readonly property bool filingsInSight: page === 1 && visible
                                           && (!Window.window || Window.visibility !== Window.Hidden)
    Binding {
        target: secFilingsModel
        property: "inSight"
        value: root.filingsInSight
    }

    implicitWidth: 480
    implicitHeight: 360
    color: MyStyle.props.color("subWindowBackground")
    clip: true

    function isWebAddress(url) {
        return /^https?:\/\//i.test(String(url))
    }

    function openExternally(url) {
        if (isWebAddress(url))
            Qt.openUrlExternally(url)
    }

    function choosePeriod(period) {
        if (newsModel.day === period)
            return
        newsModel.day = period
        loadPeriod()
    }

    function loadPeriod() {
        root.headlinesFailed = false
        root.noOlderHeadlines = false
        root.olderPending = false
        newsModel.sendRequest()
    }

    function loadOlderHeadlines() {
        if (root.olderPending || newsModel.loading || newsModel.count === 0 || root.noOlderHeadlines)
            return
        root.olderPending = true
        root.countWhenAsked = newsModel.count
        newsModel.sendRequest(25)
    }

    function loadOlderFilings() {
        if (!secFilingsModel.checkForMore || secFilingsModel.loading)
            return
        root.filingsFailed = false
        secFilingsModel.sendRequest()
    }

    Connections {
        target: newsModel
        function onLoadingChanged() {
            if (newsModel.loading)
                return
            if (root.olderPending) {
                root.olderPending = false
                root.noOlderHeadlines = newsModel.count === root.countWhenAsked
            }
        }
        function onRequestFailed() {
            root.headlinesFailed = true
        }
        function onCountChanged() {
            if (newsModel.count > 0)
                root.headlinesFailed = false
        }
    }

    Connections {
        target: secFilingsModel
        function onRequestFailed() {
            root.filingsFailed = true
        }
        function onLoadingChanged() {
            if (secFilingsModel.loading)
                root.filingsFailed = false
        }
    }

    // The page tabs, and the period of the headlines.
    Rectangle {
        id: header
        objectName: "header"
        width: parent ? parent.width : 0
        height: root.barHeight
        color: root.headerBackground

        Row {
            anchors.left: parent ? parent.left : undefined
            anchors.leftMargin: 4
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 2

            Repeater {
                model: [qsTr("News"), qsTr("SEC Filings")]
                delegate: Rectangle {
                    objectName: index === 0 ? "newsTab" : "filingsTab"
                    width: tabText.implicitWidth + 16
                    height: root.barHeight - 6
                    radius: 3
                    color: root.page === index ? MyStyle.props.color("tabActiveBackground") : "transparent"
                    border.color: root.page === index ? root.gridColor : "transparent"

                    Text {
                        id: tabText
                        anchors.centerIn: parent
                        text: modelData
                        color: root.page === index ? MyStyle.props.color("tabActiveText") : MyStyle.props.color("tabText")
                        font.family: root.fontFamily
                        font.pixelSize: root.smallFont
                        font.bold: root.page === index
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.page = index
                    }
                }
            }
        }

        ChoiceBox {
            id: periodBox
            objectName: "periodBox"
            anchors.right: parent ? parent.right : undefined
            anchors.rightMargin: 4
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            height: root.barHeight - 4
            visible: root.page === 0
            font.family: root.fontFamily
            font.pixelSize: root.smallFont
            model: root.periods
            currentIndex: Math.max(0, root.periods.indexOf(newsModel.day))
            onActivated: root.choosePeriod(root.periods[index])
        }

        Rectangle {
            anchors.bottom: parent ? parent.bottom : undefined
            width: parent ? parent.width : 0
            height: 1
            color: root.gridColor
        }
    }

    // --- Headlines ---------------------------------------------------------

    ListView {
        id: headlines
        objectName: "headlines"
        anchors.top: header.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        visible: root.page === 0
        clip: true
        model: newsModel
        // A new listing's rows take the rows' items back: a switch makes no
        // new ones.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // Scrolling to the end of a long list brings older headlines.
        onAtYEndChanged: {
            if (atYEnd && contentHeight > height)
                root.loadOlderHeadlines()
        }

        delegate: Rectangle {
            id: headlineRow
            objectName: "headlineRow"
            width: ListView.view.width
            height: lines.implicitHeight + 10
            color: hover.containsMouse ? MyStyle.props.color("tableHoverRow")
                                       : (index % 2 ? MyStyle.props.color("tableAltRowBackground") : "transparent")
            // Re-read with the row.
            readonly property bool filing: {
                model.headline
                return newsModel.checkIfRowIsSEC(index)
            }

            Column {
                id: lines
                x: 8
                y: 5
                width: parent ? parent.width - 16 : 0
                spacing: 2

                Row {
                    spacing: 8
                    width: parent ? parent.width : 0

                    Text {
                        objectName: "timeText"
                        text: model.datetime
                        textFormat: Text.PlainText
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    Text {
                        objectName: "sourceText"
                        text: model.source
                        textFormat: Text.PlainText
                        color: root.sourceColor
                        elide: Text.ElideRight
                        width: parent ? Math.max(0, parent.width - x - (secBadge.visible ? secBadge.width + 8 : 0)) : 0
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    Rectangle {
                        id: secBadge
                        objectName: "secBadge"
                        visible: headlineRow.filing
                        width: secText.implicitWidth + 8
                        height: secText.implicitHeight + 2
                        radius: 2
                        color: MyStyle.props.color("newsHighlightBackground")
                        Text {
                            id: secText
                            anchors.centerIn: parent
                            text: qsTr("SEC")
                            color: MyStyle.props.color("warningColor")
                            font.family: root.fontFamily
                            font.pixelSize: root.tinyFont
                            font.bold: true
                        }
                    }
                }
                Text {
                    objectName: "headlineText"
                    width: parent ? parent.width : 0
                    text: model.headline
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: root.textColor
                    font.family: root.fontFamily
                    font.pixelSize: root.smallFont
                }
            }
            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }
            MouseArea {
                id: hover
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onDoubleClicked: newsModel.openNewsAt(index)
            }
        }

        footer: Item {
            objectName: "headlinesFooter"
            width: headlines.width
            height: Math.max(root.barHeight, footerText.implicitHeight + 12)

            Text {
                id: footerText
                objectName: "headlinesStatus"
                anchors.centerIn: parent
                width: parent ? parent.width - 16 : 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                readonly property bool offersOlder: newsModel.count > 0 && !newsModel.loading && !root.noOlderHeadlines
                readonly property bool offersRetry: root.headlinesFailed && newsModel.count === 0 && !newsModel.loading
                text: {
                    if (newsModel.loading)
                        return newsModel.count === 0 ? qsTr("Loading headlines…") : qsTr("Loading older headlines…")
                    if (root.headlinesFailed && newsModel.count === 0)
                        return qsTr("The headlines could not be loaded. Retry")
                    if (newsModel.count === 0)
                        return qsTr("No headlines for this period.")
                    if (root.noOlderHeadlines)
                        return qsTr("No older headlines.")
                    return qsTr("Older headlines ▾")
                }
                color: offersOlder || offersRetry ? root.linkColor : root.mutedText
                font.family: root.fontFamily
                font.pixelSize: root.smallFont

                MouseArea {
                    anchors.fill: parent
                    enabled: footerText.offersOlder || footerText.offersRetry
                    cursorShape: Qt.PointingHandCursor
                    onClicked: footerText.offersRetry ? root.loadPeriod() : root.loadOlderHeadlines()
                }
            }
        }
    }

    // --- SEC filings -------------------------------------------------------

    ListView {
        id: filings
        objectName: "filings"
        anchors.top: header.bottom
        anchors.left: parent ? parent.left : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.bottom: parent ? parent.bottom : undefined
        visible: root.page === 1
        clip: true
        // Behind the headlines the list holds no rows: a listing switch and
        // its widening requests would fill rows and texts nobody sees.
        model: root.page === 1 ? secFilingsModel : null
        // A new listing's rows take the rows' items back: a switch makes no
        // new ones.
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        onAtYEndChanged: {
            if (atYEnd && contentHeight > height)
                root.loadOlderFilings()
        }

        delegate: Rectangle {
            id: filingRow
            objectName: "filingRow"
            width: ListView.view.width
            height: filingLines.implicitHeight + 10
            color: index % 2 ? MyStyle.props.color("tableAltRowBackground") : "transparent"

            Column {
                id: filingLines
                x: 8
                y: 5
                width: parent ? parent.width - 16 : 0
                spacing: 2

                Row {
                    spacing: 8
                    width: parent ? parent.width : 0

                    Text {
                        objectName: "filingDate"
                        text: model.date
                        textFormat: Text.PlainText
                        color: root.mutedText
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    Text {
                        objectName: "filingType"
                        text: model.type
                        textFormat: Text.PlainText
                        color: root.textColor
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                        font.bold: true
                    }
                    Text {
                        objectName: "filingGroup"
                        text: model.group
                        textFormat: Text.PlainText
                        color: root.mutedText
                        elide: Text.ElideRight
                        width: parent ? Math.max(0, parent.width - x - links.width - 8) : 0
                        font.family: root.fontFamily
                        font.pixelSize: root.tinyFont
                    }
                    Row {
                        id: links
                        spacing: 6

                        Repeater {
                            model: [{"name": "HTML", "url": html}, {"name": "DOC", "url": doc}, {"name": "PDF", "url": pdf}]
                            delegate: Text {
                                objectName: modelData.name.toLowerCase() + "Link"
                                visible: root.isWebAddress(modelData.url)
                                text: modelData.name
                                color: root.linkColor
                                font.family: root.fontFamily
                                font.pixelSize: root.tinyFont
                                font.underline: linkArea.containsMouse

                                MouseArea {
                                    id: linkArea
                                    anchors.fill: parent
                                    anchors.margins: -2
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.openExternally(modelData.url)
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "filingDescription"
                    width: parent ? parent.width : 0
                    text: model.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: root.textColor
                    font.family: root.fontFamily
                    font.pixelSize: root.smallFont
                }
            }
            Rectangle {
                anchors.bottom: parent ? parent.bottom : undefined
                width: parent ? parent.width : 0
                height: 1
                color: root.gridColor
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                onDoubleClicked: root.openExternally(html)
            }
        }

        footer: Item {
            objectName: "filingsFooter"
            width: filings.width
            height: Math.max(root.barHeight, filingsStatus.implicitHeight + 12)

            Text {
                id: filingsStatus
                objectName: "filingsStatus"
                anchors.centerIn: parent
                width: parent ? parent.width - 16 : 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                readonly property bool offersMore: secFilingsModel.checkForMore && !secFilingsModel.loading
                text: {
                    if (root.page !== 1)
                        return ""
                    if (secFilingsModel.loading)
                        return filings.count === 0 ? qsTr("Loading filings…") : qsTr("Loading older filings…")
                    if (root.filingsFailed)
                        return qsTr("The filings could not be loaded. Retry")
                    if (secFilingsModel.checkForMore)
                        return qsTr("Older filings ▾")
                    return filings.count === 0 ? qsTr("No filings in the last year.") : qsTr("No older filings.")
                }
                color: offersMore ? root.linkColor : root.mutedText
                font.family: root.fontFamily
                font.pixelSize: root.smallFont

                MouseArea {
                    anchors.fill: parent
                    enabled: filingsStatus.offersMore
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.loadOlderFilings()
                }
            }
        }
    }
}
