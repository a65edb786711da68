import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Talvo
import Talvo.Widgets
import Talvo.ChatList

// The chat list's body while a query is typed: the progress indicator, "Nothing found", or the
// sections of results.
Item {
    id: results

    required property ChatListScreenViewModel viewModel
    readonly property GlobalSearchModel model: viewModel.search
    // A long press on a conversation result opens the chat list's actions for it.
    signal conversationLongPressed(var conversationId)

    BusyIndicator {
        anchors.centerIn: parent
        visible: results.model.running
        running: visible
    }
    FeaturePlaceholder {
        objectName: "searchNothingFound"
        anchors.fill: parent
        visible: !results.model.running && results.model.nothingFound
        icon: "\ue8b6"
        title: ChatListStrings.nothingFound
        message: ChatListStrings.tryAnotherQuery
    }
    ListView {
        objectName: "searchResultsView"
        anchors.fill: parent
        clip: true
        ListKeyboard.enabled: true
        visible: !results.model.running && !results.model.nothingFound
        model: results.model
        delegate: Loader {
            id: entry
            required property var model
            required property int index
            width: ListView.view.width
            sourceComponent: model.kind === 0 ? sectionHeader : model.kind === 1 ? conversationTile : personTile

            // Declared in the delegate, so that a row's item reads its row through `entry`, which
            // goes with it, never through a parent that is already gone when the results close.
            Component {
                id: sectionHeader
                Label {
                    objectName: "searchSection-" + entry.model.title
                    leftPadding: 16
                    topPadding: 12
                    bottomPadding: 4
                    text: entry.model.title
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    color: AppTheme.colors.titleMedium
                }
            }
            Component {
                id: conversationTile
                ChatListTile {
                    readonly property var row: entry.model
                    objectName: "searchChat-" + row.conversationId
                    typeIcon: row.typeIcon
                    title: row.title
                    subtitle: row.subtitle
                    timeLabel: row.timeLabel
                    unreadCount: row.unreadCount
                    isPinned: row.pinned
                    isOnline: row.online
                    hasPrivateNote: row.privateNote
                    avatarKind: row.avatarKind
                    avatarImagePath: row.avatarPath
                    onClicked: results.viewModel.openSearchResult(entry.index)
                    onLongPressed: results.conversationLongPressed(row.conversationId)
                }
            }
            Component {
                id: personTile
                ItemDelegate {
                    id: tile
                    readonly property var row: entry.model
                    objectName: "searchResult-" + entry.index
                    leftPadding: 16
                    rightPadding: 16
                    onClicked: results.viewModel.openSearchResult(entry.index)
                    contentItem: RowLayout {
                        spacing: 12
                        AppAvatar {
                            radius: 20
                            name: tile.row.title
                            kind: tile.row.avatarKind
                            imagePath: tile.row.avatarPath
                            isOnline: tile.row.online
                            hasPrivateNote: tile.row.privateNote
                            backgroundColor: AppTheme.colors.screenBackground
                            surfaceColor: AppTheme.colors.surface
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: tile.row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 16
                                color: AppTheme.colors.titleMedium
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: tile.row.subtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                // Contacts one line; messages and tasks up to two.
                                maximumLineCount: tile.row.kind === 2 ? 1 : 2
                                font.pixelSize: 14
                                color: AppTheme.colors.bodyMedium
                            }
                        }
                    }
                }
            }
        }
    }
}
