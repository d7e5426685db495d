// The sign-in window. The start-up controller gives it two context
// properties: "signInData" (the sign-in model: e-mail, password text, the
// remember-me choice, error line and state) and "settings" (the main settings
// file). Closing the window emits quit(), which ends the program.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15
import "Icons.js" as Icons

ApplicationWindow {
    id: root
    objectName: "signInWindow"

    signal quit()

    // Mirrors SignInWidget::AuthenticationState.
    readonly property int stateNotSignedIn: 0
    readonly property int stateInProgress: 1
    readonly property int stateRejected: 2
    readonly property int stateSignedIn: 3

    readonly property bool busy: signInData.authState === stateInProgress
    readonly property bool signedIn: signInData.authState === stateSignedIn
    readonly property bool canSignIn: !busy && !signedIn
                                      && emailField.text.trim().length > 0
                                      && passwordField.text.length > 0

    readonly property color backgroundTop: "#0d1520"
    readonly property color backgroundBottom: "#152233"
    readonly property color cardColor: "#182433"
    readonly property color cardBorder: "#253548"
    readonly property color fieldColor: "#101a26"
    readonly property color fieldBorder: "#2d3f55"
    readonly property color accent: "#2f8cca"
    readonly property color accentHover: "#3a9ad9"
    readonly property color textColor: "#e8eef5"
    readonly property color mutedText: "#8799ad"
    readonly property color errorColor: "#ff7b72"
    // The icon font's glyphs, held here for the inline components, which do
    // not see the file's script imports.
    readonly property string iconFamily: Icons.family
    readonly property string iconCheck: Icons.check

    width: 460
    height: 640
    minimumWidth: 400
    minimumHeight: 600
    visible: true
    title: qsTr("Quorvane - Sign in")
    color: backgroundTop
    font.pixelSize: 14

    onClosing: root.quit()

    function submit() {
        if (!canSignIn)
            return
        signInData.mailStr = emailField.text
        signInData.requestSignIn()
    }

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0.0; color: root.backgroundTop }
            GradientStop { position: 1.0; color: root.backgroundBottom }
        }
    }

    component FormField: TextField {
        color: root.textColor
        placeholderTextColor: "#5b6d82"
        selectionColor: root.accent
        selectedTextColor: "#ffffff"
        leftPadding: 12
        rightPadding: 12
        topPadding: 10
        bottomPadding: 10
        selectByMouse: true
        background: Rectangle {
            implicitHeight: 42
            radius: 6
            color: root.fieldColor
            border.width: parent && parent.activeFocus ? 2 : 1
            border.color: parent && parent.activeFocus ? root.accent : root.fieldBorder
        }
    }

    component FieldLabel: Label {
        color: root.mutedText
        font.pixelSize: 12
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.8
    }

    component LinkButton: AbstractButton {
        id: link
        property color linkColor: root.accent
        contentItem: Text {
            text: link.text
            font.pixelSize: 13
            font.underline: link.hovered
            color: link.enabled ? (link.hovered ? root.accentHover : link.linkColor) : root.mutedText
        }
        background: Item {}
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    component DarkCheckBox: CheckBox {
        id: box
        spacing: 8
        indicator: Rectangle {
            implicitWidth: 18
            implicitHeight: 18
            x: box.leftPadding
            y: (box.height - height) / 2
            radius: 4
            color: box.checked ? root.accent : root.fieldColor
            border.color: box.checked ? root.accent : root.fieldBorder
            Text {
                anchors.centerIn: parent
                text: root.iconCheck
                color: "white"
                font.family: root.iconFamily
                font.pixelSize: 12
                visible: box.checked
            }
        }
        contentItem: Text {
            text: box.text
            color: root.textColor
            font.pixelSize: 13
            leftPadding: box.indicator.width + box.spacing
            verticalAlignment: Text.AlignVCenter
        }
    }

    component PrimaryButton: Button {
        id: button
        property bool compact: false
        contentItem: Text {
            text: button.text
            color: button.enabled ? "white" : "#b7c3d0"
            font.pixelSize: button.compact ? 13 : 15
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: button.compact ? 36 : 44
            radius: 6
            color: !button.enabled ? "#2a4258" : (button.down ? "#2678b0" : (button.hovered ? root.accentHover : root.accent))
        }
    }

    component SecondaryButton: Button {
        id: secondary
        contentItem: Text {
            text: secondary.text
            color: secondary.enabled ? root.textColor : root.mutedText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 36
            implicitWidth: 96
            radius: 6
            color: secondary.down ? "#22334a" : (secondary.hovered ? "#1f2e41" : "transparent")
            border.color: root.fieldBorder
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 18

        Item { Layout.fillHeight: true }

        // Wordmark
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 4
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                Rectangle {
                    width: 30; height: 30; radius: 7
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "#43b0f0" }
                        GradientStop { position: 1.0; color: "#1f6fa8" }
                    }
                    // A rising price line.
                    Text {
                        anchors.centerIn: parent
                        text: Icons.chartLine
                        color: "white"
                        font.family: Icons.family
                        font.pixelSize: 20
                    }
                }
                Label {
                    text: "Quorvane"
                    color: root.textColor
                    font.pixelSize: 30
                    font.bold: true
                    font.letterSpacing: 0.5
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Sign in to your trading workstation")
                color: root.mutedText
                font.pixelSize: 13
            }
        }

        // The form
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: form.implicitHeight + 48
            radius: 10
            color: root.cardColor
            border.color: root.cardBorder

            ColumnLayout {
                id: form
                anchors.fill: parent
                anchors.margins: 24
                spacing: 10

                FieldLabel { text: qsTr("E-mail") }
                FormField {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    enabled: !root.busy && !root.signedIn
                    text: signInData.mailStr
                    placeholderText: qsTr("you@example.com")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                    onTextEdited: signInData.mailStr = text
                    Keys.onReturnPressed: passwordField.text.length > 0 ? root.submit() : passwordField.forceActiveFocus()
                    Keys.onEnterPressed: passwordField.text.length > 0 ? root.submit() : passwordField.forceActiveFocus()
                    KeyNavigation.tab: passwordField
                }

                Item { Layout.preferredHeight: 2 }

                FieldLabel { text: qsTr("Password") }
                FormField {
                    id: passwordField
                    objectName: "passwordField"
                    Layout.fillWidth: true
                    enabled: !root.busy && !root.signedIn
                    // What the model holds: a typed password, or the stand-in
                    // for a remembered one (never the clear remembered text).
                    text: signInData.fakePasswordString
                    echoMode: TextInput.Password
                    passwordCharacter: "\u2022"
                    placeholderText: qsTr("Password")
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    // The stand-in for a remembered password is replaced, not
                    // edited, by the first key the user types.
                    onActiveFocusChanged: {
                        if (activeFocus && !signInData.passwordTyped && text.length > 0)
                            selectAll()
                    }
                    onTextEdited: {
                        signInData.fakePasswordString = text
                        signInData.passwordTyped = true
                    }
                    Keys.onReturnPressed: root.submit()
                    Keys.onEnterPressed: root.submit()
                    KeyNavigation.tab: rememberMe
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 2
                    DarkCheckBox {
                        id: rememberMe
                        objectName: "rememberMe"
                        text: qsTr("Remember me")
                        checked: signInData.rememberMe
                        onToggled: signInData.rememberMe = checked
                        leftPadding: 0
                    }
                    // Without a password store on the desktop, or with one
                    // that refused the password, the password is not kept,
                    // and the user is told which.
                    Label {
                        objectName: "rememberNote"
                        visible: !signInData.passwordStoreAvailable
                        Layout.fillWidth: true
                        text: signInData.passwordStoreRefused
                              ? qsTr("The password store refused the password: the e-mail only")
                              : qsTr("No password store: the e-mail only")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        color: root.mutedText
                    }
                    Item {
                        visible: signInData.passwordStoreAvailable
                        Layout.fillWidth: true
                    }
                    LinkButton {
                        objectName: "forgotPasswordLink"
                        text: qsTr("Forgot password?")
                        linkColor: signInData.attemptCount >= 3 && signInData.authState === root.stateRejected
                                   ? "#f0b429" : root.accent
                        onClicked: {
                            resetEmail.text = emailField.text.trim()
                            resetDialog.open()
                        }
                    }
                }

                Text {
                    id: errorText
                    objectName: "errorText"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: text.length > 0
                    // The model escapes server text; line breaks become <br>.
                    text: signInData.errorMsg.replace(/\n/g, "<br>")
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: root.busy ? root.mutedText : root.errorColor
                    linkColor: root.accent
                    onLinkActivated: Qt.openUrlExternally(link)
                    HoverHandler { cursorShape: errorText.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }

                PrimaryButton {
                    id: signInButton
                    objectName: "signInButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    enabled: root.canSignIn
                    text: root.signedIn ? qsTr("Signed in") : (root.busy ? qsTr("Signing in...") : qsTr("Sign in"))
                    onClicked: root.submit()
                    BusyIndicator {
                        objectName: "busyIndicator"
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        anchors.right: parent ? parent.right : undefined
                        anchors.rightMargin: 10
                        height: parent ? parent.height - 14 : 0
                        width: height
                        running: root.busy
                        visible: running
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            LinkButton {
                objectName: "optionsLink"
                text: qsTr("Display options")
                linkColor: root.mutedText
                onClicked: optionsDialog.open()
            }
            Item { Layout.fillWidth: true }
            LinkButton {
                objectName: "quitLink"
                text: qsTr("Quit")
                linkColor: root.mutedText
                onClicked: root.close()
            }
        }

        Item { Layout.fillHeight: true }
    }

    // Password reset
    Dialog {
        id: resetDialog
        objectName: "resetDialog"
        anchors.centerIn: parent
        width: Math.min(root.width - 40, 380)
        modal: true
        padding: 22
        title: qsTr("Reset your password")
        background: Rectangle { radius: 10; color: root.cardColor; border.color: root.cardBorder }
        header: Label {
            text: resetDialog.title
            color: root.textColor
            font.pixelSize: 17
            font.bold: true
            padding: 22
            bottomPadding: 0
        }
        contentItem: ColumnLayout {
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: qsTr("We will send a link to reset your password to this address.")
                color: root.mutedText
                wrapMode: Text.Wrap
                font.pixelSize: 13
            }
            FormField {
                id: resetEmail
                objectName: "resetEmailField"
                Layout.fillWidth: true
                placeholderText: qsTr("you@example.com")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Keys.onReturnPressed: sendResetButton.clicked()
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 6
                Item { Layout.fillWidth: true }
                SecondaryButton { text: qsTr("Cancel"); onClicked: resetDialog.close() }
                PrimaryButton {
                    id: sendResetButton
                    objectName: "sendResetButton"
                    text: qsTr("Send link")
                    compact: true
                    implicitWidth: 120
                    enabled: resetEmail.text.trim().length > 0
                    onClicked: {
                        signInData.resetPasswordRequest(resetEmail.text)
                        resetDialog.close()
                    }
                }
            }
        }
        onOpened: resetEmail.forceActiveFocus()
    }

    // Graphics mode, scaling and reset. Changing the first two restarts the
    // program; the values are written first so the restart picks them up.
    Dialog {
        id: optionsDialog
        objectName: "optionsDialog"
        anchors.centerIn: parent
        width: Math.min(root.width - 40, 400)
        modal: true
        padding: 22
        title: qsTr("Display options")

        // "useGraphicsSystem": 2 desktop OpenGL, 3 software, anything else
        // OpenGL ES. "useAutoScaling": 1 on (the default), 0 off.
        // The settings object goes before this view when the program closes.
        readonly property int storedGraphics: {
            var value = settings ? Number(settings.value("useGraphicsSystem", 1)) : 1
            return value === 2 || value === 3 ? value : 1
        }
        readonly property bool storedScaling: !settings || Number(settings.value("useAutoScaling", 1)) !== 0
        readonly property bool graphicsChanged: graphicsCombo.currentValue !== storedGraphics
        readonly property bool scalingChanged: autoScaling.checked !== storedScaling

        onAboutToShow: {
            graphicsCombo.currentIndex = graphicsCombo.indexOfValue(storedGraphics)
            autoScaling.checked = storedScaling
        }

        background: Rectangle { radius: 10; color: root.cardColor; border.color: root.cardBorder }
        header: Label {
            text: optionsDialog.title
            color: root.textColor
            font.pixelSize: 17
            font.bold: true
            padding: 22
            bottomPadding: 0
        }
        contentItem: ColumnLayout {
            spacing: 10
            FieldLabel { text: qsTr("Graphics mode") }
            // Styled here rather than as an inline component: Qt 5.15
            // crashes on a combo box's deferred popup inside one.
            ComboBox {
                id: graphicsCombo
                objectName: "graphicsCombo"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "value"
                model: [
                    { text: qsTr("OpenGL ES (recommended)"), value: 1 },
                    { text: qsTr("Desktop OpenGL"), value: 2 },
                    { text: qsTr("Software rendering"), value: 3 }
                ]
                contentItem: Text {
                    leftPadding: 12
                    rightPadding: 28
                    text: graphicsCombo.displayText
                    color: root.textColor
                    font.pixelSize: 14
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                indicator: Text {
                    x: graphicsCombo.width - width - 12
                    y: graphicsCombo.topPadding + (graphicsCombo.availableHeight - height) / 2
                    text: Icons.caretDown
                    color: root.mutedText
                    font.family: Icons.family
                    font.pixelSize: 12
                }
                background: Rectangle {
                    implicitHeight: 42
                    implicitWidth: 200
                    radius: 6
                    color: root.fieldColor
                    border.width: graphicsCombo.activeFocus ? 2 : 1
                    border.color: graphicsCombo.activeFocus || graphicsCombo.popup.visible ? root.accent : root.fieldBorder
                }
                delegate: ItemDelegate {
                    width: graphicsCombo.width - 2
                    highlighted: graphicsCombo.highlightedIndex === index
                    contentItem: Text {
                        text: modelData.text
                        color: root.textColor
                        font.pixelSize: 14
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { color: highlighted ? "#22405e" : "transparent" }
                }
                popup: Popup {
                    y: graphicsCombo.height + 4
                    width: graphicsCombo.width
                    padding: 1
                    contentItem: ListView {
                        clip: true
                        implicitHeight: contentHeight
                        model: graphicsCombo.popup.visible ? graphicsCombo.delegateModel : null
                        currentIndex: graphicsCombo.highlightedIndex
                    }
                    background: Rectangle { radius: 6; color: root.cardColor; border.color: root.fieldBorder }
                }
            }
            DarkCheckBox {
                id: autoScaling
                objectName: "autoScalingCheck"
                Layout.topMargin: 4
                leftPadding: 0
                text: qsTr("Scale to the screen's resolution automatically")
            }
            Label {
                Layout.fillWidth: true
                // Shown by opacity: changing the dialog's height while it is
                // laid out would feed back into its own size.
                opacity: optionsDialog.graphicsChanged || optionsDialog.scalingChanged ? 1 : 0
                text: qsTr("Quorvane restarts to apply these changes.")
                color: "#f0b429"
                wrapMode: Text.Wrap
                font.pixelSize: 12
            }
            Rectangle { Layout.fillWidth: true; Layout.topMargin: 6; height: 1; color: root.cardBorder }
            RowLayout {
                Layout.fillWidth: true
                SecondaryButton {
                    objectName: "resetAppButton"
                    text: qsTr("Reset Quorvane...")
                    implicitWidth: 140
                    onClicked: {
                        optionsDialog.close()
                        signInData.resetApp()
                    }
                }
                Item { Layout.fillWidth: true }
                SecondaryButton { text: qsTr("Close"); onClicked: optionsDialog.close() }
                PrimaryButton {
                    objectName: "applyOptionsButton"
                    text: qsTr("Apply")
                    compact: true
                    implicitWidth: 96
                    enabled: optionsDialog.graphicsChanged || optionsDialog.scalingChanged
                    onClicked: {
                        var graphics = optionsDialog.graphicsChanged
                        var scaling = optionsDialog.scalingChanged
                        if (graphics)
                            settings.setValue("useGraphicsSystem", graphicsCombo.currentValue)
                        if (scaling)
                            settings.setValue("useAutoScaling", autoScaling.checked ? 1 : 0)
                        optionsDialog.close()
                        // One restart covers both changes.
                        if (graphics)
                            signInData.changeGraphicsSystem()
                        else if (scaling)
                            signInData.applyAutoScaling()
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        if (emailField.text.length === 0)
            emailField.forceActiveFocus()
        else
            passwordField.forceActiveFocus()
    }
}
