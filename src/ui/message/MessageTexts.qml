import QtQuick

// The message views' own texts in English or Russian; the shell's active language sets `russian`.
QtObject {
    property bool russian: false

    readonly property string tapToDownload: russian ? "Нажмите, чтобы скачать" : "Tap to download"
    readonly property string tapToOpen: russian ? "Нажмите, чтобы открыть" : "Tap to open"
    readonly property string imageFailed: russian ? "Не удалось загрузить изображение." : "Couldn't load the image."
    readonly property string voiceMessage: russian ? "Голосовое сообщение" : "Voice message"
    readonly property string loadingVoice: russian ? "Загрузка голосового сообщения..." : "Loading voice message..."
    readonly property string videoUnavailable: russian ? "Видео здесь не воспроизводится: на компьютере не хватает части программы."
                                                       : "This video cannot play here: a part of the program is missing on this computer."
    readonly property string dismiss: russian ? "Закрыть" : "Dismiss"
}
