// The profile editor, shown over the main window from the user menu's
// "Edit Profile". The window gives "profile" (Profile). The fields start
// from the profile and follow it until the user edits them; Save writes
// them into the profile and sends them to the account server. The password
// is never read from the profile: it changes only through
// changePassword(old, new). Root signal close() hides the editor.
// The window sets "availableWidth" and "availableHeight" to the room it has
// for the editor; a form larger than that room scrolls inside it.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Dialogs 1.3
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import Style 1.0

Rectangle {
    id: root
    objectName: "editProfile"

    signal close()

    readonly property real fontFactor: MyStyle.props.fontFactor()
    readonly property string fontFamily: MyStyle.props.string("fontFamily")
    readonly property int normalFont: Math.round(Number(MyStyle.props.string("fontSizeNormal")) * fontFactor)
    readonly property int titleFont: Math.round(normalFont * 1.4)
    readonly property color textColor: MyStyle.props.color("textPrimary")
    readonly property color mutedColor: MyStyle.props.color("textSecondary")
    readonly property color errorColor: MyStyle.props.color("errorColor")

    // Bumped when the profile's picture changes, so the image is read anew.
    property int pictureRevision: 0
    property string passwordMessage: ""

    // The room the window has for the editor; 0: no bound.
    property int availableWidth: 0
    property int availableHeight: 0

    readonly property int formMargin: 18
    readonly property int formSpacing: 10
    // The title row stays put above the form: only the form scrolls, so the
    // editor keeps its name and its way out in sight.
    readonly property int headerHeight: formMargin + Math.ceil(titleRow.implicitHeight) + formSpacing
    // At least the designed size, and as large as the form needs: larger
    // fonts lengthen every row, and a fixed height squeezed the lower rows
    // out of the frame.
    readonly property int neededWidth: Math.max(520, Math.ceil(form.implicitWidth) + 2 * formMargin)
    readonly property int neededHeight: Math.max(600, headerHeight + Math.ceil(form.implicitHeight) + formMargin)
    // No larger than the window: at the largest fonts in a small window the
    // lower fields and the buttons were out of reach below its edge. The
    // form scrolls instead.
    width: availableWidth > 0 ? Math.min(neededWidth, availableWidth) : neededWidth
    height: availableHeight > 0 ? Math.min(neededHeight, availableHeight) : neededHeight
    color: MyStyle.props.color("panelBackground")
    border.color: MyStyle.props.color("borderStrong")
    border.width: 1

    // The fields in the order they are shown: object name, label, profile
    // property.
    readonly property var fields: [
        ["firstNameField", "First name", "firstName"],
        ["lastNameField", "Last name", "lastName"],
        ["nicknameField", "Nickname", "nickname"],
        ["occupationField", "Occupation", "occupation"],
        ["companyField", "Company", "company"],
        ["countryField", "Country", "country"],
        ["stateField", "State", "state"],
        ["cityField", "City", "city"],
        ["twitterNameField", "Twitter name", "twitterName"]
    ]

    function fieldItem(name) {
        for (var i = 0; i < fieldRepeater.count; ++i) {
            var row = fieldRepeater.itemAt(i)
            if (row && row.editor.objectName === name)
                return row.editor
        }
        return null
    }

    // Writes every field into the profile and sends the profile.
    function save() {
        for (var i = 0; i < fieldRepeater.count; ++i) {
            var row = fieldRepeater.itemAt(i)
            profile[row.profileKey] = row.editor.text
        }
        profile.updateProfileRequest()
    }

    // Scrolls the form so that the item (one of the form's own) is in sight.
    function ensureVisible(item) {
        var top = item.mapToItem(flick.contentItem, 0, 0).y - 6
        var bottom = top + item.height + 12
        var y = flick.contentY
        if (bottom > y + flick.height)
            y = bottom - flick.height
        if (top < y)
            y = top
        flick.contentY = Math.max(0, Math.min(y, flick.contentHeight - flick.height))
    }

    function inForm(item) {
        for (var up = item; up; up = up.parent) {
            if (up === flick.contentItem)
                return true
        }
        return false
    }

    // A field reached with the keyboard comes into sight.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        if (focusedItem && inForm(focusedItem))
            ensureVisible(focusedItem)
    }

    function pictureChosen(fileUrl) {
        profile.picturePath = String(fileUrl)
    }

    function changePassword() {
        if (newPasswordField.text.length === 0) {
            passwordMessage = "Type the new password."
            return
        }
        if (newPasswordField.text !== confirmPasswordField.text) {
            passwordMessage = "The new passwords do not match."
            return
        }
        profile.changePassword(oldPasswordField.text, newPasswordField.text)
        passwordMessage = ""
        oldPasswordField.text = ""
        newPasswordField.text = ""
        confirmPasswordField.text = ""
    }

    Connections {
        target: profile
        function onProfilePicturePathChanged() { root.pictureRevision += 1 }
    }

    FileDialog {
        id: pictureDialog
        objectName: "pictureDialog"
        title: "Choose a profile picture"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.bmp *.gif)"]
        selectMultiple: false
        onAccepted: root.pictureChosen(fileUrl)
    }

    RowLayout {
        id: titleRow
        objectName: "editProfileTitleRow"
        x: root.formMargin
        y: root.formMargin
        width: root.width - 2 * root.formMargin
        Text {
            objectName: "editProfileTitle"
            Layout.fillWidth: true
            text: "Edit Profile"
            elide: Text.ElideRight
            color: root.textColor
            font.family: root.fontFamily
            font.pixelSize: root.titleFont
            font.bold: true
        }
        ToolButton {
            objectName: "closeButton"
            text: "\u2715"
            onClicked: root.close()
        }
    }

    Flickable {
        id: flick
        objectName: "editProfileScroll"
        anchors.fill: parent
        anchors.margins: root.border.width
        anchors.topMargin: root.headerHeight
        clip: true
        contentWidth: Math.max(width, root.neededWidth - 2 * root.border.width)
        contentHeight: Math.max(height, root.neededHeight - root.headerHeight - root.border.width)
        flickableDirection: Flickable.AutoFlickIfNeeded
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "editProfileScrollBar"
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            policy: flick.contentWidth > flick.width ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: form
            x: root.formMargin - root.border.width
            y: 0
            width: flick.contentWidth - 2 * x
            height: flick.contentHeight - (root.formMargin - root.border.width)
            spacing: root.formSpacing

            RowLayout {
                Layout.fillWidth: true
                spacing: 14
                Image {
                    id: picture
                    objectName: "profilePicture"
                    Layout.preferredWidth: 72
                    Layout.preferredHeight: 72
                    fillMode: Image.PreserveAspectFit
                    cache: false
                    // The revision makes a new address, so the changed file is read.
                    // Reading picturePath first ties the binding to its change
                    // signal, which also comes when a downloaded picture is saved.
                    // The profile goes before this view when the program is ended
                    // from outside (its display gone): the default picture then.
                    source: profile && profile.picturePath.length > 0 && profile.pictureFileExists()
                            ? "file:" + profile.picturePath + "?r=" + root.pictureRevision
                            : Qt.resolvedUrl("../Icons/default_user.png")
                }
                Button {
                    objectName: "choosePictureButton"
                    text: "Change Picture"
                    onClicked: pictureDialog.open()
                }
                Item { Layout.fillWidth: true }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 6

                Repeater {
                    id: fieldRepeater
                    model: root.fields
                    delegate: RowLayout {
                        readonly property string profileKey: modelData[2]
                        readonly property alias editor: editor
                        Layout.columnSpan: 2
                        Layout.fillWidth: true
                        Text {
                            Layout.preferredWidth: 120
                            text: modelData[1]
                            color: root.mutedColor
                            font.family: root.fontFamily
                            font.pixelSize: root.normalFont
                        }
                        TextField {
                            id: editor
                            objectName: modelData[0]
                            Layout.fillWidth: true
                            text: profile ? profile[modelData[2]] : ""
                            selectByMouse: true
                            font.pixelSize: root.normalFont
                        }
                    }
                }
            }

            Button {
                objectName: "saveButton"
                Layout.alignment: Qt.AlignRight
                text: "Save"
                highlighted: true
                onClicked: root.save()
            }

            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: MyStyle.props.color("separator")
            }

            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 6
                Text { text: "Old password"; color: root.mutedColor; font.pixelSize: root.normalFont; Layout.preferredWidth: 120 }
                TextField {
                    id: oldPasswordField
                    objectName: "oldPasswordField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                }
                Text { text: "New password"; color: root.mutedColor; font.pixelSize: root.normalFont }
                TextField {
                    id: newPasswordField
                    objectName: "newPasswordField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                }
                Text { text: "Repeat new password"; color: root.mutedColor; font.pixelSize: root.normalFont }
                TextField {
                    id: confirmPasswordField
                    objectName: "confirmPasswordField"
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "passwordMessage"
                    Layout.fillWidth: true
                    text: root.passwordMessage
                    color: root.errorColor
                    font.pixelSize: root.normalFont
                }
                Button {
                    objectName: "changePasswordButton"
                    text: "Change Password"
                    onClicked: root.changePassword()
                }
            }

            Item { Layout.fillHeight: true }
        }
    }
}
