import QtQuick
import Talvo

// A plain card whose rows stack in the order given; dividers, where wanted, are rows too.
Rectangle {
    id: card

    default property alias rows: column.data

    radius: 16
    color: AppTheme.colors.surfaceContainerHighest
    implicitHeight: column.implicitHeight
    clip: true

    Column {
        id: column
        width: card.width
    }
}
