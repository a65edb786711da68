<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>AppLocalizations</name>
    <message>
        <source>talvo</source>
        <translation>talvo</translation>
    </message>
    <message>
        <source>Restoring your saved session...</source>
        <translation>Восстанавливаем сохранённую сессию...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Подключаемся...</translation>
    </message>
    <message>
        <source>Can't reach the server. Check your connection and try again.</source>
        <translation>Не удаётся связаться с сервером. Проверьте подключение и попробуйте снова.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Device revoked.</source>
        <translation>Устройство отключено.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Звонки</translation>
    </message>
    <message>
        <source>Chats</source>
        <translation>Чаты</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>You already have an active call.</source>
        <translation>У вас уже есть активный звонок.</translation>
    </message>
    <message>
        <source>The other user is already in another call.</source>
        <translation>Собеседник уже в другом звонке.</translation>
    </message>
    <message>
        <source>One of the users is already in another call.</source>
        <translation>Один из участников уже в другом звонке.</translation>
    </message>
    <message>
        <source>File access requested</source>
        <translation>Запрошен доступ к файлам</translation>
    </message>
    <message>
        <source>Full file access</source>
        <translation>Полный доступ к файлам</translation>
    </message>
    <message>
        <source>Read-only file access</source>
        <translation>Доступ к файлам только для чтения</translation>
    </message>
    <message>
        <source>This section is not available yet.</source>
        <translation>Этот раздел пока недоступен.</translation>
    </message>
    <message>
        <source>This cannot open: a part of the program is missing on this computer.</source>
        <translation>Это не открывается: на компьютере не хватает части программы.</translation>
    </message>
    <message numerus="yes">
        <source>%n linked device(s)</source>
        <translation>
            <numerusform>%n привязанное устройство</numerusform>
            <numerusform>%n привязанных устройства</numerusform>
            <numerusform>%n привязанных устройств</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contact(s) with call restrictions</source>
        <translation>
            <numerusform>%n контакт с ограничением звонков</numerusform>
            <numerusform>%n контакта с ограничением звонков</numerusform>
            <numerusform>%n контактов с ограничением звонков</numerusform>
        </translation>
    </message>
    <message>
        <source>Can't reach the server %1. Check your connection and try again.</source>
        <translation>Не удаётся связаться с сервером %1. Проверьте подключение и попробуйте снова.</translation>
    </message>
</context>
<context>
    <name>ConversationTexts</name>
    <message>
        <source>Saved Messages</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Удалённый рабочий стол</translation>
    </message>
    <message>
        <source>This chat's device keys changed. Verify the safety number before trusting new messages.</source>
        <translation>Ключи устройств в этом чате изменились. Сверьте номер безопасности, прежде чем доверять новым сообщениям.</translation>
    </message>
    <message>
        <source>%1 pinned</source>
        <translation>Закреплено: %1</translation>
    </message>
    <message>
        <source>Original message is unavailable.</source>
        <translation>Исходное сообщение недоступно.</translation>
    </message>
    <message>
        <source>Unpin Message</source>
        <translation>Открепить сообщение</translation>
    </message>
    <message>
        <source>Message pinned.</source>
        <translation>Сообщение закреплено.</translation>
    </message>
    <message>
        <source>Message unpinned.</source>
        <translation>Сообщение откреплено.</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Я</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Фото</translation>
    </message>
    <message>
        <source>Voice message</source>
        <translation>Голосовое сообщение</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Открыта</translation>
    </message>
    <message>
        <source>edited</source>
        <translation>изм.</translation>
    </message>
    <message>
        <source>Forwarded</source>
        <translation>Переслано</translation>
    </message>
    <message>
        <source>Calling…</source>
        <translation>Звоним...</translation>
    </message>
    <message>
        <source>Starting video call…</source>
        <translation>Запускаем видеозвонок...</translation>
    </message>
    <message>
        <source>Incoming voice call</source>
        <translation>Входящий голосовой звонок</translation>
    </message>
    <message>
        <source>Incoming video call</source>
        <translation>Входящий видеозвонок</translation>
    </message>
    <message>
        <source>Ringing…</source>
        <translation>Вызов идет...</translation>
    </message>
    <message>
        <source>Call connected</source>
        <translation>Звонок подключен</translation>
    </message>
    <message>
        <source>Call declined</source>
        <translation>Звонок отклонен</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Звонок завершен</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Пропущенный звонок</translation>
    </message>
    <message>
        <source>Remote desktop request sent</source>
        <translation>Запрос на удалённый доступ отправлен</translation>
    </message>
    <message>
        <source>Remote desktop session active</source>
        <translation>Сеанс удалённого доступа активен</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Сеанс удалённого доступа завершён</translation>
    </message>
    <message>
        <source>Voice chat</source>
        <translation>Голосовой чат</translation>
    </message>
    <message>
        <source>%1 started a voice chat</source>
        <translation>%1 создал голосовой чат</translation>
    </message>
    <message>
        <source>%1 joined the voice chat</source>
        <translation>%1 вошёл в голосовой чат</translation>
    </message>
    <message>
        <source>%1 left the voice chat</source>
        <translation>%1 вышел из голосового чата</translation>
    </message>
    <message>
        <source>%1 ended the voice chat</source>
        <translation>%1 завершил голосовой чат</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Участники</translation>
    </message>
    <message>
        <source>Open room</source>
        <translation>Открыть комнату</translation>
    </message>
    <message>
        <source>Voice chat active</source>
        <translation>Голосовой чат активен</translation>
    </message>
    <message>
        <source>%1 participants</source>
        <translation>%1 участников</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>Вы уже в этой комнате.</translation>
    </message>
    <message>
        <source>Join this room to appear in the participant list.</source>
        <translation>Войдите в комнату, чтобы появиться в списке участников.</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Войти в голосовой чат</translation>
    </message>
    <message>
        <source>End for all</source>
        <translation>Завершить для всех</translation>
    </message>
    <message>
        <source>Overdue</source>
        <translation>Просрочена</translation>
    </message>
    <message>
        <source>Earlier messages were encrypted for your other devices and can&apos;t be shown on this one.</source>
        <translation>Более ранние сообщения были зашифрованы для других ваших устройств, и на этом их показать нельзя.</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>В работе</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Отменена</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>Без срока</translation>
    </message>
    <message>
        <source>Owner: %1</source>
        <translation>Постановщик: %1</translation>
    </message>
    <message>
        <source>Assignee: %1 · %2</source>
        <translation>Исполнитель: %1 · %2</translation>
    </message>
    <message>
        <source>Take in work</source>
        <translation>Взять в работу</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>вчера</translation>
    </message>
    <message>
        <source>Transcribing locally...</source>
        <translation>Расшифровываем локально...</translation>
    </message>
    <message>
        <source>The local Russian speech model is not installed on this device yet.</source>
        <translation>Локальная русская модель распознавания пока не установлена на этом устройстве.</translation>
    </message>
    <message>
        <source>This local transcriber currently needs WAV/PCM audio. New voice notes are recorded in that format.</source>
        <translation>Локальный транскрайбер сейчас ожидает WAV/PCM-аудио. Новые голосовые записываются в этом формате.</translation>
    </message>
    <message>
        <source>Install ffmpeg or place it in the app transcription-tools folder to transcribe this media on desktop.</source>
        <translation>Для расшифровки этого медиа на desktop установите ffmpeg или положите его в папку transcription-tools приложения.</translation>
    </message>
    <message>
        <source>This platform cannot prepare this media for local transcription yet.</source>
        <translation>Эта платформа пока не умеет готовить такое медиа для локальной расшифровки.</translation>
    </message>
    <message>
        <source>Could not prepare this media for local transcription.</source>
        <translation>Не удалось подготовить медиа для локальной расшифровки.</translation>
    </message>
    <message>
        <source>This message cannot be transcribed locally.</source>
        <translation>Это сообщение нельзя расшифровать локально.</translation>
    </message>
    <message>
        <source>Local transcription failed.</source>
        <translation>Не удалось выполнить локальную расшифровку.</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>Пользователь не найден.</translation>
    </message>
    <message>
        <source>You can read this group, but you can't send messages here.</source>
        <translation>Вы можете читать эту группу, но не можете отправлять сюда сообщения.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Доступ запрещён.</translation>
    </message>
    <message>
        <source>You already have an active call.</source>
        <translation>У вас уже есть активный звонок.</translation>
    </message>
    <message>
        <source>The other user is already in another call.</source>
        <translation>Собеседник уже участвует в другом звонке.</translation>
    </message>
    <message>
        <source>One of the users is already in another call.</source>
        <translation>Один из пользователей уже участвует в другом звонке.</translation>
    </message>
    <message>
        <source>Media in encrypted private chats is not ready yet.</source>
        <translation>Медиа в зашифрованных личных чатах пока не поддерживаются.</translation>
    </message>
    <message>
        <source>The selected attachment is too large. Files up to %1 can be sent.</source>
        <translation>Выбранное вложение слишком большое. Можно отправлять файлы до %1.</translation>
    </message>
    <message>
        <source>Only JPEG, PNG, and WEBP images are supported.</source>
        <translation>Поддерживаются только изображения JPEG, PNG и WEBP.</translation>
    </message>
    <message>
        <source>Only supported video files can be sent.</source>
        <translation>Можно отправлять только поддерживаемые видеофайлы.</translation>
    </message>
    <message>
        <source>The selected file is empty.</source>
        <translation>Выбранный файл пуст.</translation>
    </message>
    <message>
        <source>The selected image is too large.</source>
        <translation>Выбранное изображение слишком большое.</translation>
    </message>
    <message>
        <source>Couldn't open the attachment on this device.</source>
        <translation>Не удалось открыть вложение на этом устройстве.</translation>
    </message>
    <message>
        <source>This file can run programs on this computer. Save it instead of opening it?</source>
        <translation>Этот файл может запускать программы на компьютере. Сохранить его вместо открытия?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>task status</comment>
        <translation>Открыта</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>button</comment>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>No application is set up to open this file.</source>
        <translation>Нет приложения, чтобы открыть этот файл.</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Сохранить как...</translation>
    </message>
    <message>
        <source>Saved in %1</source>
        <translation>Сохранено в папке %1</translation>
    </message>
</context>
<context>
    <name>AppLocalizations</name>
    <message>
        <source>Walk in, not log in</source>
        <translation>Войти без логина</translation>
    </message>
    <message>
        <source>No login and password here. Open servers create an account instantly. Closed servers require a one-time invite PIN.</source>
        <translation>Здесь нет логина и пароля. На открытом сервере аккаунт создаётся сразу. На закрытом нужен одноразовый PIN приглашения.</translation>
    </message>
    <message>
        <source>Registration is open on this server. Create a new account and go straight to chats.</source>
        <translation>На этом сервере регистрация открыта. Создайте новый аккаунт и сразу заходите в чаты.</translation>
    </message>
    <message>
        <source>Enter Invite PIN</source>
        <translation>Введите PIN приглашения</translation>
    </message>
    <message>
        <source>This server is in private mode. Registration starts only after a valid invite PIN.</source>
        <translation>Этот сервер работает в приватном режиме. Регистрация начинается только после правильного PIN.</translation>
    </message>
    <message>
        <source>Invite PIN</source>
        <translation>PIN приглашения</translation>
    </message>
    <message>
        <source>Continue with PIN</source>
        <translation>Продолжить по PIN</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>Создать аккаунт</translation>
    </message>
    <message>
        <source>Link Device</source>
        <comment>action</comment>
        <translation>Привязать устройство</translation>
    </message>
    <message>
        <source>Restore Account</source>
        <comment>action</comment>
        <translation>Восстановить аккаунт</translation>
    </message>
    <message>
        <source>This session ended</source>
        <translation>Сессия на этом устройстве завершена</translation>
    </message>
    <message>
        <source>This device is no longer signed in. Link it again from another device or restore the account with your recovery secret.</source>
        <translation>Это устройство больше не вошло в аккаунт. Привяжите его заново с другого устройства или восстановите аккаунт по секрету восстановления.</translation>
    </message>
    <message>
        <source>Use Link Device while another session is still alive. Use Restore Account only when all live sessions are gone.</source>
        <translation>Если хотя бы одна сессия еще жива, используйте привязку устройства. Восстановление нужно только когда живых сессий уже не осталось.</translation>
    </message>
    <message>
        <source>The one-time code is invalid or expired.</source>
        <translation>Одноразовый код неверный или уже не действует.</translation>
    </message>
    <message>
        <source>Enter the invite PIN.</source>
        <translation>Введите PIN приглашения.</translation>
    </message>
    <message>
        <source>Too many wrong PIN attempts. Try again in 5 minutes.</source>
        <translation>Слишком много неверных попыток. Попробуйте снова через 5 минут.</translation>
    </message>
    <message>
        <source>Link Device</source>
        <comment>title</comment>
        <translation>Привязка устройства</translation>
    </message>
    <message>
        <source>This device is ready to join your existing talvo account.</source>
        <translation>Это устройство готово подключиться к твоему существующему аккаунту talvo.</translation>
    </message>
    <message>
        <source>The link code is no longer valid. Request a new one.</source>
        <translation>Код привязки больше не действует. Запросите новый.</translation>
    </message>
    <message>
        <source>Your link code:</source>
        <translation>Код привязки:</translation>
    </message>
    <message>
        <source>Enter this code on your main device: Settings → Linked Devices → Approve Device Code.</source>
        <translation>Введите этот код на основном устройстве: Настройки → Привязанные устройства → Подтвердить код устройства.</translation>
    </message>
    <message>
        <source>Waiting for approval...</source>
        <translation>Ожидание подтверждения...</translation>
    </message>
    <message>
        <source>Request New Code</source>
        <translation>Запросить новый код</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>Restore Account</source>
        <comment>title</comment>
        <translation>Восстановление</translation>
    </message>
    <message>
        <source>Enter your UIN and recovery secret to restore access to your account on this device.</source>
        <translation>Введите UIN и секрет восстановления, чтобы получить доступ к аккаунту на этом устройстве.</translation>
    </message>
    <message>
        <source>Import Recovery Kit</source>
        <translation>Импортировать recovery kit</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Recovery secret</source>
        <translation>Секрет восстановления</translation>
    </message>
    <message>
        <source>Enter your UIN number.</source>
        <translation>Введите номер UIN.</translation>
    </message>
    <message>
        <source>Enter your recovery secret.</source>
        <translation>Введите секрет восстановления.</translation>
    </message>
    <message>
        <source>Recovery kit loaded.</source>
        <translation>Recovery kit загружен.</translation>
    </message>
    <message>
        <source>This file is not a valid talvo recovery kit.</source>
        <translation>Это невалидный talvo recovery kit.</translation>
    </message>
    <message>
        <source>Recovery Secret</source>
        <translation>Секрет восстановления</translation>
    </message>
    <message>
        <source>Keep this secret safe. It's the only way to recover your account.</source>
        <translation>Храните секрет в надёжном месте. Это единственный способ восстановить аккаунт.</translation>
    </message>
    <message>
        <source>Use Link Device while another session is still alive. Use the recovery secret or an exported recovery kit only when all sessions are gone. Restored devices start with a fresh local encrypted cache and resync from the server.</source>
        <translation>Если хотя бы одна сессия ещё жива, используйте привязку устройства. Секрет восстановления или экспортированный recovery kit нужен только когда живых сессий уже не осталось. После восстановления локальный зашифрованный кэш создаётся заново и досинхронизируется с сервера.</translation>
    </message>
    <message>
        <source>Copy Secret to Clipboard</source>
        <translation>Скопировать секрет в буфер</translation>
    </message>
    <message>
        <source>Secret copied.</source>
        <translation>Секрет скопирован.</translation>
    </message>
    <message>
        <source>Share Recovery Kit</source>
        <translation>Поделиться recovery kit</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>This device does not have a recovery secret yet.</source>
        <translation>На этом устройстве пока нет секрета восстановления.</translation>
    </message>
    <message>
        <source>My QR Code</source>
        <translation>Мой QR-код</translation>
    </message>
    <message>
        <source>Others can scan this code to add you as a contact.</source>
        <translation>Другие могут отсканировать этот код, чтобы добавить вас в контакты.</translation>
    </message>
    <message>
        <source>Guest PIN</source>
        <translation>PIN для гостя</translation>
    </message>
    <message>
        <source>Share it with the guest.</source>
        <translation>Сообщите гостю.</translation>
    </message>
    <message>
        <source>Expires in </source>
        <translation>Истекает через </translation>
    </message>
    <message>
        <source>Oblivion</source>
        <translation>Oblivion</translation>
    </message>
    <message>
        <source>This will permanently delete your account and erase all messages you have sent. This action cannot be undone.</source>
        <translation>Аккаунт будет удалён навсегда, а все отправленные сообщения — стёрты. Это действие необратимо.</translation>
    </message>
    <message>
        <source>Type DELETE to confirm</source>
        <translation>Введите УДАЛИТЬ для подтверждения</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>УДАЛИТЬ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete Forever</source>
        <translation>Удалить навсегда</translation>
    </message>
    <message>
        <source>Linked Devices</source>
        <translation>Привязанные устройства</translation>
    </message>
    <message>
        <source>Revoke this device? It will be logged out and removed.</source>
        <translation>Отключить это устройство? Оно будет разлогинено и удалено.</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Approve Link Code</source>
        <translation>Подтверждение привязки</translation>
    </message>
    <message>
        <source>Enter the temporary code shown on the device you want to add.</source>
        <translation>Введите временный код с устройства, которое хотите подключить.</translation>
    </message>
    <message>
        <source>Link Code</source>
        <translation>Код привязки</translation>
    </message>
    <message>
        <source>Approve</source>
        <translation>Подтвердить</translation>
    </message>
    <message>
        <source>Device approved.</source>
        <translation>Устройство подтверждено.</translation>
    </message>
    <message>
        <source>No other devices linked.</source>
        <translation>Нет других привязанных устройств.</translation>
    </message>
    <message>
        <source>This device</source>
        <translation>Это устройство</translation>
    </message>
    <message>
        <source>Approve Device Code</source>
        <translation>Подтвердить код устройства</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopWindowShell</name>
    <message>
        <source>Connecting...</source>
        <translation>Подключаемся...</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Server unavailable</source>
        <translation>Server unavailable</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopViewerScreen</name>
    <message>
        <source>Remote desktop request sent</source>
        <translation>Запрос на удалённый доступ отправлен</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Переподключение…</translation>
    </message>
    <message>
        <source>Waiting for host screen…</source>
        <translation>Ожидание экрана хоста…</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Сеанс удалённого доступа завершён</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopToolbar</name>
    <message>
        <source>Quality</source>
        <translation>Качество</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Авто</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Высокое</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Среднее</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Низкое</translation>
    </message>
    <message>
        <source>File manager</source>
        <translation>Файловый менеджер</translation>
    </message>
    <message>
        <source>Send clipboard</source>
        <translation>Отправить буфер обмена</translation>
    </message>
    <message>
        <source>Receive clipboard</source>
        <translation>Receive clipboard</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Полный экран</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключиться</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopPermissionDialog</name>
    <message>
        <source>Remote Desktop</source>
        <translation>Удалённый рабочий стол</translation>
    </message>
    <message>
        <source>%1 wants to view and control your screen. Allow?</source>
        <translation>%1 хочет просматривать и управлять вашим экраном. Разрешить?</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Разрешить</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopFilePermissionDialog</name>
    <message>
        <source>File access request</source>
        <translation>Запрос доступа к файлам</translation>
    </message>
    <message>
        <source>%1 wants to browse and copy files from your shared folders. Allow file access?</source>
        <translation>%1 хочет просматривать и копировать файлы из ваших общих папок. Разрешить доступ к файлам?</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Запретить</translation>
    </message>
    <message>
        <source>Allow read-only</source>
        <translation>Только чтение</translation>
    </message>
    <message>
        <source>Allow full access</source>
        <translation>Полный доступ</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopHostBanner</name>
    <message>
        <source>%1 is viewing your screen</source>
        <translation>%1 просматривает ваш экран</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>Прекратить</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>UIN copied.</source>
        <translation>UIN скопирован.</translation>
    </message>
    <message>
        <source>Copy UIN</source>
        <translation>Копировать UIN</translation>
    </message>
    <message>
        <source>Show QR Code</source>
        <translation>Показать QR-код</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Your personal cloud drafts.</source>
        <translation>Ваши личные облачные черновики.</translation>
    </message>
    <message>
        <source>Dark Mode</source>
        <translation>Тёмная тема</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>App display language.</source>
        <translation>Язык интерфейса.</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Уведомления</translation>
    </message>
    <message>
        <source>Sound, vibration, pop-ups.</source>
        <translation>Звук, вибрация, всплывающие окна.</translation>
    </message>
    <message>
        <source>Privacy and Security</source>
        <translation>Конфиденциальность</translation>
    </message>
    <message>
        <source>Last seen, blocklist, sessions.</source>
        <translation>Последний визит, чёрный список, сеансы.</translation>
    </message>
    <message>
        <source>Data and Storage</source>
        <translation>Данные и память</translation>
    </message>
    <message>
        <source>Network usage, auto-download.</source>
        <translation>Использование сети, автозагрузка.</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Отладка</translation>
    </message>
    <message>
        <source>Call diagnostics, push notifications, and other developer tools.</source>
        <translation>Диагностика звонков, пуш-уведомлений и другие инструменты.</translation>
    </message>
    <message>
        <source>Recovery Secret</source>
        <translation>Секрет восстановления</translation>
    </message>
    <message>
        <source>Tap to reveal and copy your recovery secret.</source>
        <translation>Нажмите, чтобы показать и скопировать секрет восстановления.</translation>
    </message>
    <message>
        <source>Linked Devices</source>
        <translation>Привязанные устройства</translation>
    </message>
    <message>
        <source>Manage devices connected to your account.</source>
        <translation>Управление устройствами вашего аккаунта.</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Пригласить</translation>
    </message>
    <message>
        <source>Generate a one-time PIN for a guest registration.</source>
        <translation>Сгенерировать одноразовый PIN для гостя.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О приложении</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Выйти</translation>
    </message>
    <message>
        <source>Delete Account</source>
        <translation>Удалить аккаунт</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Call debug</source>
        <translation>Отладка звонков</translation>
    </message>
    <message>
        <source>These switches help test real devices and affect the next call setup.</source>
        <translation>Эти переключатели нужны для проверки на реальных устройствах и влияют на следующий звонок.</translation>
    </message>
    <message>
        <source>Force relay</source>
        <translation>Форсировать relay</translation>
    </message>
    <message>
        <source>Prefer TURN relay for the next 1:1 call instead of direct ICE routes.</source>
        <translation>Для следующего 1:1 звонка предпочитать TURN relay вместо прямого ICE-маршрута.</translation>
    </message>
    <message>
        <source>Force secure relay</source>
        <translation>Форсировать secure relay</translation>
    </message>
    <message>
        <source>Use only `turns:` over TCP/TLS for the next 1:1 call.</source>
        <translation>Для следующего 1:1 звонка использовать только `turns:` через TCP/TLS.</translation>
    </message>
    <message>
        <source>Show call diagnostics</source>
        <translation>Показывать диагностику звонка</translation>
    </message>
    <message>
        <source>Show the selected ICE route and relay status in the call UI.</source>
        <translation>Показывать в UI звонка выбранный ICE-маршрут и relay-статус.</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Звуки</translation>
    </message>
    <message>
        <source>Direct messages</source>
        <translation>Личные чаты</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Группы</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Каналы</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Исходящие</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Входящие</translation>
    </message>
    <message>
        <source>Incoming vibration</source>
        <translation>Вибрация при сообщении</translation>
    </message>
    <message>
        <source>Pop-up alerts</source>
        <translation>Всплывающее окно</translation>
    </message>
    <message>
        <source>Ringtone</source>
        <translation>Звонок</translation>
    </message>
    <message>
        <source>Badge counter</source>
        <translation>Счётчик значка</translation>
    </message>
    <message>
        <source>Count personal chats</source>
        <translation>Считать личные чаты</translation>
    </message>
    <message>
        <source>Count groups</source>
        <translation>Считать группы</translation>
    </message>
    <message>
        <source>Count channels</source>
        <translation>Считать каналы</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Сбросить по умолчанию</translation>
    </message>
    <message>
        <source>Profile updated.</source>
        <translation>Профиль обновлён.</translation>
    </message>
    <message>
        <source>Enter a display name.</source>
        <translation>Введите отображаемое имя.</translation>
    </message>
    <message>
        <source>No camera found.</source>
        <translation>Камера не найдена.</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>Сделать фото</translation>
    </message>
    <message>
        <source>Choose from Gallery</source>
        <translation>Выбрать из галереи</translation>
    </message>
    <message>
        <source>Remove Photo</source>
        <translation>Удалить фото</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Профиль</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Change Photo</source>
        <translation>Изменить фото</translation>
    </message>
    <message>
        <source>Display Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>username</source>
        <translation>имя_пользователя</translation>
    </message>
    <message>
        <source>Letters, digits, underscores. 5–32 characters.</source>
        <translation>Буквы, цифры, подчёркивания. 5–32 символов.</translation>
    </message>
    <message>
        <source>Network usage statistics reset.</source>
        <translation>Статистика сети сброшена.</translation>
    </message>
    <message>
        <source>Media cache cleared.</source>
        <translation>Кэш медиа очищен.</translation>
    </message>
    <message>
        <source>Speech model installed</source>
        <translation>Модель распознавания установлена</translation>
    </message>
    <message>
        <source>Could not download the speech model.</source>
        <translation>Не удалось скачать модель распознавания.</translation>
    </message>
    <message>
        <source>Could not unpack the speech model. Check free storage and try again.</source>
        <translation>Не удалось распаковать модель распознавания. Проверьте свободное место и попробуйте снова.</translation>
    </message>
    <message>
        <source>Downloaded speech model is invalid.</source>
        <translation>Скачанная модель распознавания некорректна.</translation>
    </message>
    <message>
        <source>Could not install the speech model.</source>
        <translation>Не удалось установить модель распознавания.</translation>
    </message>
    <message>
        <source>Desktop local storage is not encrypted</source>
        <translation>Локальное хранение на desktop не зашифровано</translation>
    </message>
    <message>
        <source>This desktop build keeps chat data and local caches without SQLCipher encryption at rest. Use OS disk encryption or a trusted device profile if you keep sensitive data here.</source>
        <translation>Эта desktop-сборка хранит чаты и локальные кэши без SQLCipher-шифрования на диске. Если здесь есть чувствительные данные, используйте шифрование диска или доверенный профиль устройства.</translation>
    </message>
    <message>
        <source>Network usage</source>
        <translation>Использование сети</translation>
    </message>
    <message>
        <source>Uploaded media</source>
        <translation>Отправлено медиа</translation>
    </message>
    <message>
        <source>Downloaded media</source>
        <translation>Скачано медиа</translation>
    </message>
    <message>
        <source>Reset usage statistics</source>
        <translation>Сбросить статистику</translation>
    </message>
    <message>
        <source>Clears the local upload and download counters on this device.</source>
        <translation>Очищает локальные счётчики загрузки и скачивания на этом устройстве.</translation>
    </message>
    <message>
        <source>Local transcription</source>
        <translation>Локальная расшифровка</translation>
    </message>
    <message>
        <source>Downloading model: </source>
        <translation>Скачивание модели: </translation>
    </message>
    <message>
        <source>Russian small Zipformer int8 is installed</source>
        <translation>Russian small Zipformer int8 установлена</translation>
    </message>
    <message>
        <source>Russian small Zipformer model is not installed. Download it to transcribe voice and video messages on this device.</source>
        <translation>Русская small Zipformer модель не установлена. Скачайте её, чтобы расшифровывать голосовые и видео на этом устройстве.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Скачать</translation>
    </message>
    <message>
        <source>Auto-download</source>
        <translation>Автозагрузка</translation>
    </message>
    <message>
        <source>Choose which media the app may fetch automatically in chat.</source>
        <translation>Выберите, какие медиа приложение может подгружать автоматически в чате.</translation>
    </message>
    <message>
        <source>Photos in chats</source>
        <translation>Фото в чатах</translation>
    </message>
    <message>
        <source>When off, chat photos stay as tap-to-download placeholders until you open them.</source>
        <translation>Если выключено, фото в чате остаются заглушками до ручного открытия.</translation>
    </message>
    <message>
        <source>Link previews</source>
        <translation>Превью ссылок</translation>
    </message>
    <message>
        <source>When off, messages keep plain URLs without preview cards.</source>
        <translation>Если выключено, сообщения показывают только сам URL без карточки превью.</translation>
    </message>
    <message>
        <source>Local cache</source>
        <translation>Локальный кэш</translation>
    </message>
    <message>
        <source>Cached media size</source>
        <translation>Размер кэша медиа</translation>
    </message>
    <message>
        <source>Cached media items</source>
        <translation>Файлов в кэше</translation>
    </message>
    <message>
        <source>Clear media cache</source>
        <translation>Очистить кэш медиа</translation>
    </message>
    <message>
        <source>Removes downloaded media files from local cache. Pending outbox files are kept.</source>
        <translation>Удаляет скачанные медиафайлы из локального кэша. Файлы ожидающей отправки сохраняются.</translation>
    </message>
    <message>
        <source>Log out on this device? Its messages and files will be removed from it, and private messages encrypted for it cannot be loaded here again.</source>
        <translation>Выйти на этом устройстве? Его сообщения и файлы будут удалены, а личные сообщения, зашифрованные для него, больше не удастся здесь загрузить.</translation>
    </message>
</context>
<context>
    <name>AvatarCropTexts</name>
    <message>
        <source>Adjust Photo</source>
        <translation>Кадрировать фото</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Unable to open this image.</source>
        <translation>Не удалось открыть это изображение.</translation>
    </message>
    <message>
        <source>Move and scale the photo to fit the avatar.</source>
        <translation>Подвиньте и увеличьте фото, чтобы выбрать аватар.</translation>
    </message>
    <message>
        <source>Unable to prepare the avatar.</source>
        <translation>Не удалось подготовить аватар.</translation>
    </message>
</context>
<context>
    <name>ChatListTexts</name>
    <message>
        <source>Chats</source>
        <translation>Чаты</translation>
    </message>
    <message>
        <source>New Channel</source>
        <translation>Новый канал</translation>
    </message>
    <message>
        <source>New Group</source>
        <translation>Новая группа</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>No chats yet</source>
        <translation>Чатов пока нет</translation>
    </message>
    <message>
        <source>Start a conversation from the Contacts tab, or create a group or a channel with the buttons at the top.</source>
        <translation>Начните переписку на вкладке «Контакты» или создайте группу или канал кнопками вверху.</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Вы</translation>
    </message>
    <message>
        <source>Deleted Account</source>
        <translation>Удалённый аккаунт</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Фото</translation>
    </message>
    <message>
        <source>Encrypted for your other devices</source>
        <translation>Зашифровано для других ваших устройств</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Voice message</source>
        <translation>Голосовое сообщение</translation>
    </message>
    <message>
        <source>typing...</source>
        <translation>печатает...</translation>
    </message>
    <message>
        <source>Pin Chat</source>
        <translation>Закрепить чат</translation>
    </message>
    <message>
        <source>Unpin Chat</source>
        <translation>Открепить чат</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Chat pinned.</source>
        <translation>Чат закреплен.</translation>
    </message>
    <message>
        <source>Chat unpinned.</source>
        <translation>Чат откреплен.</translation>
    </message>
    <message>
        <source>Leave and delete this chat?</source>
        <translation>Выйти и удалить этот чат?</translation>
    </message>
    <message>
        <source>Delete this chat?</source>
        <translation>Удалить этот чат?</translation>
    </message>
    <message>
        <source>You own this group. Leaving removes every member and deletes the group for everyone.</source>
        <translation>Вы владелец этой группы. Если вы выйдете, все участники будут удалены, а группа будет удалена у всех.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Chat deleted.</source>
        <translation>Чат удалён.</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>Пользователь не найден.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Недостаточно прав.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Ссылки</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Медиа</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голосовые</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>Group Title</source>
        <translation>Название группы</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Участники</translation>
    </message>
    <message>
        <source>Choose contacts now or invite them later.</source>
        <translation>Выберите контакты сейчас или пригласите их позже.</translation>
    </message>
    <message>
        <source>No contacts yet. Create the group now and invite people later.</source>
        <translation>Контактов пока нет. Создайте группу сейчас и пригласите людей позже.</translation>
    </message>
    <message>
        <source>Channel Title</source>
        <translation>Название канала</translation>
    </message>
</context>
<context>
    <name>ContactsTexts</name>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Open Saved Messages</source>
        <translation>Открыть Избранное</translation>
    </message>
    <message>
        <source>Add Contact</source>
        <translation>Добавить контакт</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>No contacts yet</source>
        <translation>Контактов пока нет</translation>
    </message>
    <message>
        <source>Add a contact by username or UIN with the button at the top, then open a chat with them.</source>
        <translation>Добавьте контакт по имени пользователя или UIN кнопкой вверху и откройте с ним чат.</translation>
    </message>
    <message>
        <source>bot</source>
        <translation>бот</translation>
    </message>
    <message>
        <source>online</source>
        <translation>в сети</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete this chat?</source>
        <translation>Удалить этот чат?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Позвонить</translation>
    </message>
    <message>
        <source>Video Call</source>
        <translation>Видеозвонок</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Открыть чат</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Разрешить звонки</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Заблокировать звонки</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Отключить невидимость</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Невидимость</translation>
    </message>
    <message>
        <source>Contact Name</source>
        <translation>Имя контакта</translation>
    </message>
    <message>
        <source>Name visible only to you</source>
        <translation>Имя, которое видно только вам</translation>
    </message>
    <message>
        <source>Original name</source>
        <translation>Исходное имя</translation>
    </message>
    <message>
        <source>Leave it empty to use the person's original profile name again.</source>
        <translation>Оставьте поле пустым, чтобы снова использовать исходное имя из профиля человека.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Contact name saved.</source>
        <translation>Имя контакта сохранено.</translation>
    </message>
    <message>
        <source>Contact name reset.</source>
        <translation>Имя контакта сброшено.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Звонки от этого контакта скрыты.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Звонки от этого контакта заблокированы.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Ограничения звонков для контакта сняты.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Заметка удалена.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Заметка сохранена.</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>Пользователь не найден.</translation>
    </message>
    <message>
        <source>Contact added.</source>
        <translation>Контакт добавлен.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Недостаточно прав.</translation>
    </message>
    <message>
        <source>UIN or @username</source>
        <translation>UIN или @username</translation>
    </message>
</context>
<context>
    <name>RemoteFilesTexts</name>
    <message>
        <source>File manager</source>
        <translation>Файловый менеджер</translation>
    </message>
    <message>
        <source>File channel ready</source>
        <translation>Файловый канал готов</translation>
    </message>
    <message>
        <source>File channel connecting…</source>
        <translation>Файловый канал подключается…</translation>
    </message>
    <message>
        <source>Waiting for host file access approval</source>
        <translation>Ожидание разрешения на доступ к файлам</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Доступ к файлам отклонён</translation>
    </message>
    <message>
        <source>Full file access</source>
        <translation>Полный доступ к файлам</translation>
    </message>
    <message>
        <source>Read-only file access</source>
        <translation>Доступ к файлам только для чтения</translation>
    </message>
    <message>
        <source>File access granted</source>
        <translation>Доступ к файлам разрешён</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Локально</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Удалённо</translation>
    </message>
    <message>
        <source>Roots</source>
        <translation>Корни</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Вверх</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>Снять выделение</translation>
    </message>
    <message>
        <source>Folder is empty</source>
        <translation>Папка пуста</translation>
    </message>
    <message>
        <source>Drop files here to send them to the remote machine</source>
        <translation>Перетащите файлы сюда, чтобы отправить их на удалённый компьютер</translation>
    </message>
    <message>
        <source>Send to remote</source>
        <translation>Отправить на удалённый</translation>
    </message>
    <message>
        <source>Copy to local</source>
        <translation>Скопировать локально</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>Выбрано: %1</translation>
    </message>
    <message>
        <source>Transfer in progress</source>
        <translation>Идёт передача</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>Отправка %1</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Получение %1</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>Файл %1 из %2</translation>
    </message>
    <message>
        <source>Cancel transfer</source>
        <translation>Отменить передачу</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>Файл уже существует</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in this folder.</source>
        <translation>&quot;%1&quot; уже существует в этой папке.</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Оставить оба</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Заменить</translation>
    </message>
    <message>
        <source> of </source>
        <translation> из </translation>
    </message>
    <message>
        <source> • ETA </source>
        <translation> • осталось </translation>
    </message>
</context>
<context>
    <name>ComposerTexts</name>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <source>Type the task title after /task</source>
        <translation>Напиши название задачи после /task</translation>
    </message>
    <message>
        <source>Replying to</source>
        <translation>Ответ на</translation>
    </message>
    <message>
        <source>Task draft</source>
        <translation>Черновик задачи</translation>
    </message>
    <message>
        <source>Send will create a task instead of a regular message.</source>
        <translation>Отправка создаст задачу вместо обычного сообщения.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Only admins can post in this channel.</source>
        <translation>Только администраторы могут писать в этот канал.</translation>
    </message>
    <message>
        <source>Create Task</source>
        <translation>Новая задача</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation>Вставить из буфера</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Медиа</translation>
    </message>
    <message>
        <source>Send as file</source>
        <translation>Как файл</translation>
    </message>
    <message>
        <source>Couldn't load the image.</source>
        <translation>Не удалось загрузить изображение.</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Скопировано</translation>
    </message>
    <message>
        <source>Attachment saved.</source>
        <translation>Файл сохранён.</translation>
    </message>
    <message>
        <source>Message forwarded.</source>
        <translation>Сообщение переслано.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Заметка удалена.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Заметка сохранена.</translation>
    </message>
    <message>
        <source>New task</source>
        <translation>Новая задача</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Transcription started</source>
        <translation>Локальная расшифровка запущена</translation>
    </message>
    <message>
        <source>Transcription is ready</source>
        <translation>Расшифровка готова</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Delete this message?</source>
        <translation>Удалить это сообщение?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete for Me</source>
        <translation>Удалить у меня</translation>
    </message>
    <message>
        <source>Delete for Everyone</source>
        <translation>Удалить у всех</translation>
    </message>
    <message>
        <source>Message queued. It will retry after reconnect.</source>
        <translation>Сообщение поставлено в очередь. После переподключения отправка повторится.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>You can select up to 100 messages.</source>
        <translation>Можно выбрать не больше 100 сообщений.</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Переслать</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Поделиться</translation>
    </message>
    <message>
        <source>No chats available for forwarding.</source>
        <translation>Нет чатов для пересылки.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Ничего не найдено в этом диалоге.</translation>
    </message>
    <message>
        <source>Your personal cloud drafts.</source>
        <translation>Ваши личные облачные черновики.</translation>
    </message>
    <message>
        <source>bot</source>
        <translation>бот</translation>
    </message>
</context>
<context>
    <name>TaskComposeDialog</name>
    <message>
        <source>Title</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <source>Assignee</source>
        <translation>Исполнитель</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Открыта</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>Deadline</source>
        <translation>Срок</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>Без срока</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Указать</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Сбросить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>PrivateContactNoteDialog</name>
    <message>
        <source>Note for %1</source>
        <translation>Заметка: %1</translation>
    </message>
    <message>
        <source>Private text visible only to you.</source>
        <translation>Личный текст, видимый только вам.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>VoiceRecorderSheet</name>
    <message>
        <source>Recording voice message</source>
        <translation>Запись голосового сообщения</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Send voice</source>
        <translation>Отправить голосовое</translation>
    </message>
    <message>
        <source>Microphone permission is required.</source>
        <translation>Нужен доступ к микрофону.</translation>
    </message>
    <message>
        <source>Couldn't record the voice message.</source>
        <translation>Не удалось записать голосовое сообщение.</translation>
    </message>
    <message>
        <source>Maximum length reached.</source>
        <translation>Достигнута максимальная длина.</translation>
    </message>
    <message>
        <source>No microphone was found.</source>
        <translation>Микрофон не найден.</translation>
    </message>
</context>
<context>
    <name>CallErrorText</name>
    <message>
        <source>You already have an active call.</source>
        <translation>У вас уже есть активный звонок.</translation>
    </message>
    <message>
        <source>The other user is already in another call.</source>
        <translation>Собеседник уже в другом звонке.</translation>
    </message>
    <message>
        <source>One of the users is already in another call.</source>
        <translation>Один из участников уже в другом звонке.</translation>
    </message>
</context>
<context>
    <name>CallStatusText</name>
    <message>
        <source>Calling…</source>
        <translation>Звоним...</translation>
    </message>
    <message>
        <source>Starting video call…</source>
        <translation>Запускаем видеозвонок...</translation>
    </message>
    <message>
        <source>Remote desktop request sent</source>
        <translation>Запрос на удалённый доступ отправлен</translation>
    </message>
    <message>
        <source>Incoming voice call</source>
        <translation>Входящий голосовой звонок</translation>
    </message>
    <message>
        <source>Incoming video call</source>
        <translation>Входящий видеозвонок</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Удалённый рабочий стол</translation>
    </message>
    <message>
        <source>Ringing…</source>
        <translation>Вызов идет...</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Call declined</source>
        <translation>Звонок отклонен</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Звонок завершен</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Пропущенный звонок</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Сеанс удалённого доступа завершён</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Переподключение…</translation>
    </message>
    <message>
        <source>Remote desktop session active</source>
        <translation>Сеанс удалённого доступа активен</translation>
    </message>
    <message>
        <source>Voice connection failed</source>
        <translation>Голосовое соединение не удалось</translation>
    </message>
    <message>
        <source>Call connected</source>
        <translation>Звонок подключен</translation>
    </message>
    <message>
        <source>Connecting voice…</source>
        <translation>Подключаем голос...</translation>
    </message>
    <message>
        <source>Waiting for the other side…</source>
        <translation>Ждем вторую сторону...</translation>
    </message>
    <message>
        <source>Preparing microphone…</source>
        <translation>Готовим микрофон...</translation>
    </message>
    <message>
        <source>Microphone access was denied.</source>
        <translation>Доступ к микрофону запрещен.</translation>
    </message>
    <message>
        <source>Camera access was denied.</source>
        <translation>Доступ к камере запрещен.</translation>
    </message>
    <message>
        <source>Microphone or camera access was denied.</source>
        <translation>Доступ к микрофону или камере запрещен.</translation>
    </message>
    <message>
        <source>No working microphone or camera was found on this device.</source>
        <translation>На этом устройстве не найден рабочий микрофон или камера.</translation>
    </message>
    <message>
        <source>Accept the call on this device to continue.</source>
        <translation>Ответьте на звонок на этом устройстве, чтобы продолжить.</translation>
    </message>
    <message>
        <source>Calling...</source>
        <translation>Вызываем собеседника...</translation>
    </message>
    <message>
        <source>Waiting for answer...</source>
        <translation>Ожидаем ответа...</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Полный экран</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Позвонить</translation>
    </message>
</context>
<context>
    <name>CallsScreen</name>
    <message>
        <source>Decline</source>
        <translation>Отклонить</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Ответить</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Разрешить</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Без звука</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Включить микрофон</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Динамик</translation>
    </message>
    <message>
        <source>Earpiece</source>
        <translation>Ухо</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Завершить</translation>
    </message>
</context>
<context>
    <name>CallsHistory</name>
    <message>
        <source>Calls</source>
        <translation>Звонки</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Все</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Входящие</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Исходящие</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Пропущенные</translation>
    </message>
    <message>
        <source>No calls yet</source>
        <translation>Звонков пока нет</translation>
    </message>
    <message>
        <source>Call someone from their chat or profile; your calls will be listed here.</source>
        <translation>Позвоните кому-нибудь из чата или профиля — здесь появится список ваших звонков.</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Заблокировать звонки</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Невидимость</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>Вы уже в этой комнате.</translation>
    </message>
    <message>
        <source> participants</source>
        <translation> участников</translation>
    </message>
    <message>
        <source>Voice chats</source>
        <translation>Голосовые чаты</translation>
    </message>
</context>
<context>
    <name>InfoTexts</name>
    <message>
        <source>Muted</source>
        <translation>Отключены</translation>
    </message>
    <message>
        <source>Default settings</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Свои настройки</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Звук</translation>
    </message>
    <message>
        <source>Vibration</source>
        <translation>Вибрация</translation>
    </message>
    <message>
        <source>Pop-up</source>
        <translation>Всплывающее окно</translation>
    </message>
    <message>
        <source>Make Admin</source>
        <translation>Сделать админом</translation>
    </message>
    <message>
        <source>Dismiss Admin</source>
        <translation>Снять админа</translation>
    </message>
    <message>
        <source>Transfer Ownership</source>
        <translation>Передать владение</translation>
    </message>
    <message>
        <source>Restrict Sending</source>
        <translation>Запретить писать</translation>
    </message>
    <message>
        <source>Allow Sending</source>
        <translation>Разрешить писать</translation>
    </message>
    <message>
        <source>Ban from Group</source>
        <translation>Забанить в группе</translation>
    </message>
    <message>
        <source>Ban from Channel</source>
        <translation>Забанить в канале</translation>
    </message>
    <message>
        <source>Unban in Group</source>
        <translation>Разбанить в группе</translation>
    </message>
    <message>
        <source>Unban in Channel</source>
        <translation>Разбанить в канале</translation>
    </message>
    <message>
        <source>Remove from Group</source>
        <translation>Удалить из группы</translation>
    </message>
    <message>
        <source>Remove from Channel</source>
        <translation>Удалить из канала</translation>
    </message>
    <message>
        <source>Remove %1 from this group?</source>
        <translation>Удалить %1 из этой группы?</translation>
    </message>
    <message>
        <source>Remove %1 from this channel?</source>
        <translation>Удалить %1 из этого канала?</translation>
    </message>
    <message>
        <source>Ban %1 from this group?</source>
        <translation>Забанить %1 в этой группе?</translation>
    </message>
    <message>
        <source>Ban %1 from this channel?</source>
        <translation>Забанить %1 в этом канале?</translation>
    </message>
    <message>
        <source>Transfer ownership to %1?</source>
        <translation>Передать владение пользователю %1?</translation>
    </message>
    <message>
        <source>No participants yet.</source>
        <translation>Участников пока нет.</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Участники</translation>
    </message>
    <message>
        <source>Subscribers</source>
        <translation>Подписчики</translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Участник</translation>
    </message>
    <message>
        <source>Subscriber</source>
        <translation>Подписчик</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Владелец</translation>
    </message>
    <message>
        <source>Admin</source>
        <translation>Администратор</translation>
    </message>
    <message>
        <source>Banned</source>
        <translation>Забанен</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Только чтение</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Пригласить</translation>
    </message>
    <message>
        <source>Add subscribers</source>
        <translation>Добавить подписчиков</translation>
    </message>
    <message>
        <source>Add participants</source>
        <translation>Добавить участников</translation>
    </message>
    <message>
        <source>No contacts available to invite.</source>
        <translation>Нет контактов, которых можно пригласить.</translation>
    </message>
    <message>
        <source>This action is not ready yet.</source>
        <translation>Это действие пока не готово.</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Уведомления</translation>
    </message>
    <message>
        <source>Leave Group</source>
        <translation>Покинуть группу</translation>
    </message>
    <message>
        <source>Unsubscribe</source>
        <translation>Отписаться</translation>
    </message>
    <message>
        <source>Leave this group?</source>
        <translation>Покинуть эту группу?</translation>
    </message>
    <message>
        <source>Unsubscribe from this channel?</source>
        <translation>Отписаться от этого канала?</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Медиа</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Музыка</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голосовые</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Ссылки</translation>
    </message>
    <message>
        <source>GIFs</source>
        <translation>GIF</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Change Photo</source>
        <translation>Изменить фото</translation>
    </message>
    <message>
        <source>Manage Participants</source>
        <translation>Управление участниками</translation>
    </message>
    <message>
        <source>Manage Subscribers</source>
        <translation>Управление подписчиками</translation>
    </message>
    <message>
        <source>Group call</source>
        <translation>Групповой звонок</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Ещё</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>Сделать фото</translation>
    </message>
    <message>
        <source>Choose from Gallery</source>
        <translation>Выбрать из галереи</translation>
    </message>
    <message>
        <source>Remove Photo</source>
        <translation>Удалить фото</translation>
    </message>
    <message>
        <source>Profile updated.</source>
        <translation>Профиль обновлён.</translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation>Включить уведомления</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Сбросить по умолчанию</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>GroupCallRoomText</name>
    <message>
        <source>Voice chat active</source>
        <translation>Голосовой чат активен</translation>
    </message>
    <message>
        <source>This voice chat has ended.</source>
        <translation>Этот голосовой чат уже завершён.</translation>
    </message>
    <message>
        <source> participants</source>
        <translation> участников</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>Вы уже в этой комнате.</translation>
    </message>
    <message>
        <source>Join this room to appear in the participant list.</source>
        <translation>Войдите в комнату, чтобы появиться в списке участников.</translation>
    </message>
    <message>
        <source>Speaking now: </source>
        <translation>Сейчас говорит: </translation>
    </message>
    <message>
        <source>No one is speaking right now.</source>
        <translation>Сейчас никто не говорит.</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Участники</translation>
    </message>
    <message>
        <source>No participants yet.</source>
        <translation>Участников пока нет.</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Я</translation>
    </message>
    <message>
        <source>Joined </source>
        <translation>Подключился: </translation>
    </message>
    <message>
        <source>Connecting audio</source>
        <translation>Подключает аудио</translation>
    </message>
    <message>
        <source>Speaking</source>
        <translation>Говорит</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Микрофон выключен</translation>
    </message>
    <message>
        <source>Listening</source>
        <translation>Слушает</translation>
    </message>
    <message>
        <source>Connecting room audio…</source>
        <translation>Подключаем аудио комнаты...</translation>
    </message>
    <message>
        <source>Room audio is live.</source>
        <translation>Аудио комнаты уже работает.</translation>
    </message>
    <message>
        <source>Room audio is live. Your microphone is muted.</source>
        <translation>Аудио комнаты уже работает. Ваш микрофон выключен.</translation>
    </message>
    <message>
        <source>Reconnecting room audio…</source>
        <translation>Переподключаем аудио комнаты...</translation>
    </message>
    <message>
        <source>Disconnecting room audio…</source>
        <translation>Отключаем аудио комнаты...</translation>
    </message>
    <message>
        <source>Room audio failed to connect.</source>
        <translation>Не удалось подключить аудио комнаты.</translation>
    </message>
    <message>
        <source>Tap Join to connect room audio.</source>
        <translation>Нажмите «Войти», чтобы подключить аудио комнаты.</translation>
    </message>
    <message>
        <source>This server did not provide LiveKit room access for group audio.</source>
        <translation>Этот сервер не выдал LiveKit-доступ для группового аудио.</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Без звука</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Включить микрофон</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Динамик</translation>
    </message>
    <message>
        <source>Earpiece</source>
        <translation>Ухо</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Войти в голосовой чат</translation>
    </message>
    <message>
        <source>Leave room</source>
        <translation>Покинуть комнату</translation>
    </message>
    <message>
        <source>End for all</source>
        <translation>Завершить для всех</translation>
    </message>
</context>
<context>
    <name>CallHistoryActions</name>
    <message>
        <source>Call again</source>
        <translation>Позвонить снова</translation>
    </message>
    <message>
        <source>Call %1 again?</source>
        <translation>Снова позвонить %1?</translation>
    </message>
    <message>
        <source>Video Call</source>
        <translation>Видеозвонок</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Удалённый рабочий стол</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Позвонить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Delete Call</source>
        <translation>Удалить звонок</translation>
    </message>
    <message>
        <source>Delete call entry with %1?</source>
        <translation>Удалить звонок с %1?</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Заметка</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Открыть чат</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Разрешить звонки</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Заблокировать звонки</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Отключить невидимость</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Невидимость</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Звонки от этого контакта скрыты.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Звонки от этого контакта заблокированы.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Ограничения звонков для контакта сняты.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Заметка сохранена.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Заметка удалена.</translation>
    </message>
    <message>
        <source>Call entry deleted.</source>
        <translation>Запись звонка удалена.</translation>
    </message>
    <message>
        <source>Open room</source>
        <translation>Открыть комнату</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Войти в голосовой чат</translation>
    </message>
</context>
<context>
    <name>CallDiagnosticsText</name>
    <message>
        <source>TURN diagnostics</source>
        <translation>TURN-диагностика</translation>
    </message>
    <message>
        <source>Secure relay-only mode (`turns:` / TLS) is enabled for this client.</source>
        <translation>Для этого клиента включен режим только secure relay (`turns:` / TLS).</translation>
    </message>
    <message>
        <source>Relay-only mode is enabled for this client.</source>
        <translation>Режим только relay включен для этого клиента.</translation>
    </message>
    <message>
        <source>Relay-only mode is disabled for this client.</source>
        <translation>Режим только relay для этого клиента выключен.</translation>
    </message>
    <message>
        <source>Selected ICE route has not been resolved yet.</source>
        <translation>Выбранный ICE-маршрут еще не определился.</translation>
    </message>
    <message>
        <source>Selected ICE route: </source>
        <translation>Выбранный ICE-маршрут: </translation>
    </message>
    <message>
        <source>The current selected path includes a relay candidate.</source>
        <translation>Текущий маршрут включает relay-кандидат.</translation>
    </message>
    <message>
        <source>The current selected path looks direct rather than relay-backed.</source>
        <translation>Текущий маршрут похож на прямой, а не relay.</translation>
    </message>
    <message>
        <source>Upload diagnostics</source>
        <translation>Выгрузить диагностику</translation>
    </message>
    <message>
        <source>Diagnostics uploaded. Report ID: </source>
        <translation>Диагностика выгружена. ID отчета: </translation>
    </message>
    <message>
        <source>How to fix</source>
        <translation>Как исправить</translation>
    </message>
    <message>
        <source>Voice connection failed</source>
        <translation>Голосовое соединение не удалось</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Allow microphone access in system settings, then try the call again.</source>
        <translation>Разрешите доступ к микрофону в системных настройках, затем повторите звонок.</translation>
    </message>
    <message>
        <source>Allow camera access in system settings, then try the call again.</source>
        <translation>Разрешите доступ к камере в системных настройках, затем повторите звонок.</translation>
    </message>
    <message>
        <source>Allow microphone and camera access in system settings, then try the call again.</source>
        <translation>Разрешите доступ к микрофону и камере в системных настройках, затем повторите звонок.</translation>
    </message>
    <message>
        <source>Connect a working microphone or camera, then try the call again.</source>
        <translation>Подключите рабочий микрофон или камеру, затем повторите звонок.</translation>
    </message>
</context>
<context>
    <name>AboutTexts</name>
    <message>
        <source>About</source>
        <translation>О приложении</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Канал</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Протокол</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Обновления</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Проверить обновления</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Скачать обновление</translation>
    </message>
    <message>
        <source>Downloading update...</source>
        <translation>Скачиваем обновление...</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Ищем обновление...</translation>
    </message>
    <message>
        <source>Update feed unavailable right now.</source>
        <translation>Лента обновлений сейчас недоступна.</translation>
    </message>
    <message>
        <source>Check whether a newer build is available for this device.</source>
        <translation>Проверить, есть ли для этого устройства новая сборка.</translation>
    </message>
    <message>
        <source>You&apos;re on the latest version.</source>
        <translation>У вас уже актуальная версия.</translation>
    </message>
    <message>
        <source>Update available: </source>
        <translation>Доступно обновление: </translation>
    </message>
    <message>
        <source>Install update</source>
        <translation>Установить обновление</translation>
    </message>
    <message>
        <source>Version </source>
        <translation>Версия </translation>
    </message>
    <message>
        <source> is downloaded and verified. The app will close to install it.</source>
        <translation> скачана и проверена. Приложение закроется для установки.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Позже</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Installing updates is not supported on this system.</source>
        <translation>Установка обновлений на этой системе не поддерживается.</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>online</source>
        <translation>в сети</translation>
    </message>
    <message>
        <source>last seen at </source>
        <translation>был(а) в </translation>
    </message>
    <message>
        <source>last seen recently</source>
        <translation>был(а) недавно</translation>
    </message>
    <message>
        <source>No other devices linked.</source>
        <translation>Нет других привязанных устройств.</translation>
    </message>
    <message>
        <source>No blocked or hidden contacts.</source>
        <translation>Нет заблокированных или скрытых контактов.</translation>
    </message>
    <message>
        <source>No contacts available yet.</source>
        <translation>Контактов пока нет.</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Разрешить звонки</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Заблокирован</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Скрыт</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Заблокировать звонки</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Невидимость</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Ограничения звонков для контакта сняты.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Звонки от этого контакта заблокированы.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Звонки от этого контакта скрыты.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Последний визит</translation>
    </message>
    <message>
        <source>Your current last seen state is visible through the app&apos;s normal presence model. Granular audience controls are not shipped yet.</source>
        <translation>Текущий статус последнего визита виден по обычной модели присутствия приложения. Тонкая настройка аудитории для этого ещё не добавлена.</translation>
    </message>
    <message>
        <source>Call blocklist</source>
        <translation>Чёрный список звонков</translation>
    </message>
    <message>
        <source>Add contact</source>
        <translation>Добавить контакт</translation>
    </message>
    <message>
        <source>Add a contact here to block calls from them or hide incoming calls without ringing this account.</source>
        <translation>Добавьте сюда контакт, чтобы заблокировать его звонки или скрыть входящие звонки без вызова этого аккаунта.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Ничего не найдено в этом диалоге.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>AvatarCropTexts</name>
    <message>
        <source>Unable to take a photo.</source>
        <translation>Не удалось сделать фото.</translation>
    </message>
    <message>
        <source>The camera cannot open: a part of the program is missing on this computer.</source>
        <translation>Камера не открывается: на компьютере не хватает части программы.</translation>
    </message>
</context>
<context>
    <name>ConversationSearchSheet</name>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Ничего не найдено в этом диалоге.</translation>
    </message>
</context>
<context>
    <name>TasksTexts</name>
    <message>
        <source>Tasks</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>Tasks: </source>
        <translation>Задачи: </translation>
    </message>
    <message>
        <source>Chats</source>
        <translation>Чаты</translation>
    </message>
    <message>
        <source>Mine</source>
        <translation>Мне</translation>
    </message>
    <message>
        <source>From me</source>
        <translation>От меня</translation>
    </message>
    <message>
        <source>Overdue</source>
        <comment>tab</comment>
        <translation>Просроченные</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Закрытые</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>No tasks yet</source>
        <translation>Задач пока нет</translation>
    </message>
    <message>
        <source>Nothing is assigned to you here yet.</source>
        <translation>Тебе здесь пока ничего не назначили.</translation>
    </message>
    <message>
        <source>You have not assigned any tasks yet.</source>
        <translation>Ты пока никому ничего не поставил.</translation>
    </message>
    <message>
        <source>No overdue tasks right now.</source>
        <translation>Просроченных задач сейчас нет.</translation>
    </message>
    <message>
        <source>No closed tasks yet.</source>
        <translation>Закрытых задач пока нет.</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Попробуйте другой запрос.</translation>
    </message>
    <message>
        <source>Overdue</source>
        <comment>status</comment>
        <translation>Просрочена</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>В работе</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Отменена</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Открыта</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Постановщик</translation>
    </message>
    <message>
        <source>Assignee</source>
        <translation>Исполнитель</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Открыта</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>Без срока</translation>
    </message>
    <message>
        <source>Take in work</source>
        <translation>Взять в работу</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Создать</translation>
    </message>
    <message>
        <source>Create Task</source>
        <translation>Новая задача</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Я</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>ProfileTexts</name>
    <message>
        <source>Call</source>
        <translation>Позвонить</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Уведомления</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Задачи</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Шифрование</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Ещё</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Открыть чат</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Последний визит</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Медиа</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Файлы</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Голосовые</translation>
    </message>
    <message>
        <source>Common groups</source>
        <translation>Общие группы</translation>
    </message>
    <message>
        <source>No common groups yet.</source>
        <translation>Общих групп пока нет.</translation>
    </message>
    <message>
        <source>online</source>
        <translation>в сети</translation>
    </message>
    <message>
        <source>last seen recently</source>
        <translation>был(а) недавно</translation>
    </message>
    <message>
        <source>last seen at </source>
        <translation>был(а) в </translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Clear messages</source>
        <translation>Очистить сообщения</translation>
    </message>
    <message>
        <source>Delete this chat and its messages for you on all your devices? The other person keeps theirs.</source>
        <translation>Удалить этот чат и его сообщения у вас на всех ваших устройствах? У собеседника они останутся.</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Заблокировать звонки</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Разрешить звонки</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Невидимость</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Отключить невидимость</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Звонки от этого контакта заблокированы.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Звонки от этого контакта скрыты.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Ограничения звонков для контакта сняты.</translation>
    </message>
    <message>
        <source>Contact Name</source>
        <translation>Имя контакта</translation>
    </message>
    <message>
        <source>Name visible only to you</source>
        <translation>Имя, которое видно только вам</translation>
    </message>
    <message>
        <source>Original name</source>
        <translation>Исходное имя</translation>
    </message>
    <message>
        <source>Leave it empty to use the person&apos;s original profile name again.</source>
        <translation>Оставьте поле пустым, чтобы снова использовать исходное имя из профиля человека.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Contact name saved.</source>
        <translation>Имя контакта сохранено.</translation>
    </message>
    <message>
        <source>Contact name reset.</source>
        <translation>Имя контакта сброшено.</translation>
    </message>
    <message>
        <source>Safety number</source>
        <translation>Номер безопасности</translation>
    </message>
    <message>
        <source>Compare this number with your contact using another channel.</source>
        <translation>Сверьте этот номер с собеседником по другому каналу.</translation>
    </message>
    <message>
        <source>This chat&apos;s device keys changed. Verify the safety number before trusting new messages.</source>
        <translation>Ключи устройств в этом чате изменились. Сверьте номер безопасности, прежде чем доверять новым сообщениям.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>FilePicker</name>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
</TS>
