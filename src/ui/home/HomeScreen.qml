import QtQuick
import QtQuick.Controls
import Talvo

Item {
    id: screen

    required property ChatSessionHandle chat
    required property AppShellViewModel shell
}
