import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    width: 1100
    height: 720
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    title: "Talvo"

    Material.theme: Material.Dark
    Material.accent: Material.LightBlue

    Label {
        anchors.centerIn: parent
        text: window.title
        font.pixelSize: 40
        font.weight: Font.Light
    }
}
