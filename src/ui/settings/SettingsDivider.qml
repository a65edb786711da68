import QtQuick
import QtQuick.Layouts
import Talvo

// The thin line between groups of settings rows.
Rectangle {
    Layout.fillWidth: true
    Layout.topMargin: 4
    Layout.bottomMargin: 4
    implicitHeight: 1
    color: AppTheme.colors.divider
}
