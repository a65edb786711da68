import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Picks a deadline in two steps: a date within [firstDate, lastDate], then a time. A cancelled
// date changes nothing; a cancelled time still gives the date (the caller then takes 23:59).
Popup {
    id: root

    property date firstDate
    property date lastDate
    property date startDate
    property int startHour: 0
    property int startMinute: 0
    property string cancelText: "Cancel"
    property string okText: "OK"
    signal picked(date day, int hour, int minute)
    signal pickedWithoutTime(date day)

    property bool choosingTime: false
    property date chosen
    property int shownYear: startDate.getFullYear()
    property int shownMonth: startDate.getMonth()

    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 12
    onAboutToShow: {
        choosingTime = false
        shownYear = startDate.getFullYear()
        shownMonth = startDate.getMonth()
        hours.currentIndex = startHour
        minutes.currentIndex = startMinute
    }

    function inRange(day) {
        const d = new Date(day.getFullYear(), day.getMonth(), day.getDate())
        const first = new Date(firstDate.getFullYear(), firstDate.getMonth(), firstDate.getDate())
        const last = new Date(lastDate.getFullYear(), lastDate.getMonth(), lastDate.getDate())
        return d >= first && d <= last
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            visible: !root.choosingTime
            Layout.fillWidth: true
            ToolButton {
                text: "‹"
                onClicked: {
                    if (root.shownMonth === 0) { root.shownMonth = 11; root.shownYear -= 1 }
                    else root.shownMonth -= 1
                }
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Qt.locale().standaloneMonthName(root.shownMonth) + " " + root.shownYear
            }
            ToolButton {
                text: "›"
                onClicked: {
                    if (root.shownMonth === 11) { root.shownMonth = 0; root.shownYear += 1 }
                    else root.shownMonth += 1
                }
            }
        }
        DayOfWeekRow {
            visible: !root.choosingTime
            Layout.fillWidth: true
            locale: Qt.locale()
        }
        MonthGrid {
            id: grid
            objectName: "deadlineMonthGrid"
            visible: !root.choosingTime
            Layout.fillWidth: true
            month: root.shownMonth
            year: root.shownYear
            locale: Qt.locale()
            delegate: Label {
                required property var model
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: model.day
                opacity: model.month === grid.month && root.inRange(model.date) ? 1 : 0.3
                font.bold: model.date.getTime() === root.startDate.getTime()
            }
            onClicked: (day) => {
                if (!root.inRange(day))
                    return
                root.chosen = day
                root.choosingTime = true
            }
        }
        RowLayout {
            visible: root.choosingTime
            Layout.alignment: Qt.AlignHCenter
            Tumbler { id: hours; model: 24; visibleItemCount: 5 }
            Label { text: ":" }
            Tumbler { id: minutes; model: 60; visibleItemCount: 5 }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                flat: true
                text: root.cancelText
                onClicked: {
                    if (root.choosingTime)
                        root.pickedWithoutTime(root.chosen)
                    root.close()
                }
            }
            Button {
                visible: root.choosingTime
                flat: true
                text: root.okText
                onClicked: {
                    root.picked(root.chosen, hours.currentIndex, minutes.currentIndex)
                    root.close()
                }
            }
        }
    }
}
