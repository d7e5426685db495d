// The loading screen shown while the data layer starts. The start-up
// controller drives the object named "progressbar" (0..maximumValue) and
// listens to quit() and minimize().
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

Rectangle {
    id: root
    objectName: "loadingScreen"

    signal quit()
    signal minimize()

    width: 480
    height: 300
    color: "#0d1520"
    border.color: "#253548"

    Row {
        anchors.top: parent ? parent.top : undefined
        anchors.right: parent ? parent.right : undefined
        anchors.margins: 8
        spacing: 4

        ToolButton {
            objectName: "minimizeButton"
            text: "\u2013"
            onClicked: root.minimize()
        }
        ToolButton {
            objectName: "closeButton"
            text: "\u2715"
            onClicked: root.quit()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent ? parent.width - 80 : 0
        spacing: 18

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Quorvane"
            color: "#e8eef5"
            font.pixelSize: 30
            font.bold: true
        }

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: progressbar.currentValue < progressbar.maximumValue
                  ? qsTr("Loading market data... %1%").arg(Math.round(100 * progressbar.currentValue / progressbar.maximumValue))
                  : qsTr("Opening the workstation...")
            color: "#8799ad"
            font.pixelSize: 14
        }

        Item {
            id: progressbar
            objectName: "progressbar"
            Layout.fillWidth: true
            Layout.preferredHeight: 8

            property real currentValue: 0
            property real value: 0
            property real maximumValue: 100

            Rectangle {
                anchors.fill: parent
                radius: 4
                color: "#182433"
                border.color: "#2d3f55"
            }
            Rectangle {
                objectName: "progressFill"
                anchors.left: parent ? parent.left : undefined
                anchors.top: parent ? parent.top : undefined
                anchors.bottom: parent ? parent.bottom : undefined
                radius: 4
                color: "#2f8cca"
                width: parent ? parent.width * Math.max(0, Math.min(1, progressbar.value / progressbar.maximumValue)) : 0
                Behavior on width { NumberAnimation { duration: 150 } }
            }
        }
    }
}
