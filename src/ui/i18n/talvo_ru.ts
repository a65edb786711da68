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
</TS>
