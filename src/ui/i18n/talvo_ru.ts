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
        <source>Server unavailable. Start the server and try again.</source>
        <translation>Сервер недоступен. Запустите сервер и попробуйте снова.</translation>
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
        <source>The selected attachment is too large.</source>
        <translation>Выбранное вложение слишком большое.</translation>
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
        <source>Show this code on your main device and approve the link.</source>
        <translation>Покажите этот код на основном устройстве и подтвердите привязку.</translation>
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
        <translation>Вход</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Исход</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Пропущ</translation>
    </message>
    <message>
        <source>No active calls</source>
        <translation>Активных звонков нет</translation>
    </message>
    <message>
        <source>Live 1:1 call signaling is available. Call history and media transport are still in progress.</source>
        <translation>Живой signaling для 1:1 звонков уже есть. История звонков и media transport еще в работе.</translation>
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
</TS>
