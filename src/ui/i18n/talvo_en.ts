<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AppLocalizations</name>
    <message>
        <source>talvo</source>
        <translation>talvo</translation>
    </message>
    <message>
        <source>Restoring your saved session...</source>
        <translation>Restoring your saved session...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Server unavailable. Start the server and try again.</source>
        <translation>Server unavailable. Start the server and try again.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Device revoked.</source>
        <translation>Device revoked.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Calls</source>
        <translation>Calls</translation>
    </message>
    <message>
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>You already have an active call.</source>
        <translation>You already have an active call.</translation>
    </message>
    <message>
        <source>The other user is already in another call.</source>
        <translation>The other user is already in another call.</translation>
    </message>
    <message>
        <source>One of the users is already in another call.</source>
        <translation>One of the users is already in another call.</translation>
    </message>
    <message>
        <source>File access requested</source>
        <translation>File access requested</translation>
    </message>
    <message>
        <source>Full file access</source>
        <translation>Full file access</translation>
    </message>
    <message>
        <source>Read-only file access</source>
        <translation>Read-only file access</translation>
    </message>
    <message>
        <source>This section is not available yet.</source>
        <translation>This section is not available yet.</translation>
    </message>
    <message numerus="yes">
        <source>%n linked device(s)</source>
        <translation>
            <numerusform>%n linked device</numerusform>
            <numerusform>%n linked devices</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n contact(s) with call restrictions</source>
        <translation>
            <numerusform>%n contact with call restrictions</numerusform>
            <numerusform>%n contacts with call restrictions</numerusform>
        </translation>
    </message>
</context>
</TS>
