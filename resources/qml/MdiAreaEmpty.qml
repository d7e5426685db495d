// MdiAreaEmpty: the plain root of an undocked left-panel window and of a tab's
// view. It only fills the view in the theme's background; the owner creates
// the real content (a panel component, the MDI area) inside it.
import QtQuick 2.15
import Style 1.0

Rectangle {
    id: root
    objectName: "mdiAreaEmpty"
    anchors.fill: parent
    color: MyStyle.props.color("mdiBackground")
}
