pragma Singleton
import QtQuick

// The colours and texts of message views whose screen gives none: one pair shared by every bubble
// rather than a pair made with each.
QtObject {
    readonly property MessageStyle style: MessageStyle {}
    readonly property MessageTexts texts: MessageTexts {}
}
