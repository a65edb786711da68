import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.Conversation
import Talvo.Tasks

// The tasks of every conversation (the home screen's tab) or of one parent conversation (a pushed
// page with a create button): four tabs under one search.
Page {
    id: screen
    objectName: "tasksScreen"

    required property ChatSessionHandle chat
    property string ownUin
    property var parentConversationId: 0
    property string parentTitle
    readonly property TasksScreenViewModel viewModel: TasksScreenViewModel {
        chat: screen.chat
        ownUin: screen.ownUin
        parentConversationId: screen.parentConversationId
        parentTitle: screen.parentTitle
    }

    background: Rectangle { color: AppTheme.colors.screenBackground }
    Component.onCompleted: viewModel.start()

    Connections {
        target: screen.viewModel
        function onNotice(text) { notice.show(text) }
        function onTaskDialogRequested(dialog) {
            const shown = taskDialog.createObject(screen, { model: dialog })
            shown.closed.connect(shown.destroy)
            shown.open()
        }
    }

    header: ToolBar {
        contentHeight: 48
        background: Rectangle { color: AppTheme.colors.titleBar }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "tasksBackButton"
                visible: screen.StackView.view !== null
                contentItem: MaterialIcon { text: "\ue5c4"; color: AppTheme.colors.onTitleBar }
                onClicked: screen.StackView.view.pop()
            }
            Label {
                objectName: "tasksTitle"
                Layout.fillWidth: true
                Layout.leftMargin: screen.StackView.view !== null ? 0 : 16
                text: screen.viewModel.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 20
                font.weight: Font.Medium
                color: AppTheme.colors.onTitleBar
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabBar
            objectName: "tasksTabs"
            Layout.fillWidth: true
            Material.background: AppTheme.colors.screenBackground
            Repeater {
                model: screen.viewModel.tabLabels
                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "tasksTab-" + index
                    text: modelData
                    width: implicitWidth
                    font.capitalization: Font.MixedCase
                }
            }
        }
        ListSearchBar {
            id: searchBar
            objectName: "tasksSearch"
            Layout.fillWidth: true
            hintText: screen.viewModel.texts.search
            clearText: screen.viewModel.texts.clear
            cancelText: screen.viewModel.texts.cancel
            onEdited: (text) => screen.viewModel.query = text
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "tasksProgress"
                anchors.centerIn: parent
                visible: screen.viewModel.loading
                running: visible
            }
            StackLayout {
                anchors.fill: parent
                visible: !screen.viewModel.loading
                currentIndex: tabBar.currentIndex
                Repeater {
                    model: 4
                    Item {
                        id: tabPage
                        required property int index
                        readonly property TaskListModel rows: screen.viewModel.list(index)

                        ListView {
                            id: tabList
                            objectName: "tasksList-" + tabPage.index
                            anchors.fill: parent
                            clip: true
                            visible: count > 0
                            ListKeyboard.enabled: true
                            model: tabPage.rows
                            onMovementStarted: searchBar.focus = false
                            onDraggingChanged: if (dragging) screen.forceActiveFocus()
                            delegate: TaskRowDelegate {
                                width: ListView.view.width
                                viewModel: screen.viewModel
                                onMenuRequested: (id, button) => statusMenu.openFor(id, button)
                            }
                        }
                        FeaturePlaceholder {
                            objectName: "tasksPlaceholder-" + tabPage.index
                            anchors.fill: parent
                            visible: tabList.count === 0
                            readonly property var info: screen.viewModel.placeholders[tabPage.index]
                            icon: info.searching ? "\ue8b6" : "\ue85d"
                            title: info.title
                            message: info.message
                        }
                    }
                }
            }
            RoundButton {
                objectName: "createTaskButton"
                visible: screen.viewModel.canCreate
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                width: 56
                height: 56
                background: Rectangle {
                    radius: 16
                    color: AppTheme.colors.floatingButton
                }
                contentItem: MaterialIcon { text: "\ue145"; color: AppTheme.colors.onFloatingButton }
                ToolTip.text: screen.viewModel.texts.createTask
                ToolTip.visible: hovered
                onClicked: screen.viewModel.createTask()
            }
        }
    }

    Menu {
        id: statusMenu
        objectName: "taskStatusMenu"
        property var taskId: 0
        property var entries: []
        function openFor(id, button) {
            taskId = id
            entries = screen.viewModel.statusMenu(id)
            popup(button, 0, button.height)
        }
        Repeater {
            model: statusMenu.entries
            MenuItem {
                required property var modelData
                objectName: "taskStatus-" + modelData.status
                text: modelData.text
                onTriggered: screen.viewModel.setStatus(statusMenu.taskId, modelData.status)
            }
        }
    }

    Component {
        id: taskDialog
        TaskComposeDialog {
            okText: screen.viewModel.texts.ok
            background: Rectangle { radius: 4; color: AppTheme.colors.surface }
        }
    }

    FloatingNotice { id: notice }
}
