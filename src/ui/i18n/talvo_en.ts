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
<context>
    <name>AppLocalizations</name>
    <message>
        <source>Walk in, not log in</source>
        <translation>Walk in, not log in</translation>
    </message>
    <message>
        <source>No login and password here. Open servers create an account instantly. Closed servers require a one-time invite PIN.</source>
        <translation>No login and password here. Open servers create an account instantly. Closed servers require a one-time invite PIN.</translation>
    </message>
    <message>
        <source>Registration is open on this server. Create a new account and go straight to chats.</source>
        <translation>Registration is open on this server. Create a new account and go straight to chats.</translation>
    </message>
    <message>
        <source>Enter Invite PIN</source>
        <translation>Enter Invite PIN</translation>
    </message>
    <message>
        <source>This server is in private mode. Registration starts only after a valid invite PIN.</source>
        <translation>This server is in private mode. Registration starts only after a valid invite PIN.</translation>
    </message>
    <message>
        <source>Invite PIN</source>
        <translation>Invite PIN</translation>
    </message>
    <message>
        <source>Continue with PIN</source>
        <translation>Continue with PIN</translation>
    </message>
    <message>
        <source>Create Account</source>
        <translation>Create Account</translation>
    </message>
    <message>
        <source>Link Device</source>
        <comment>action</comment>
        <translation>Link Device</translation>
    </message>
    <message>
        <source>Restore Account</source>
        <comment>action</comment>
        <translation>Restore Account</translation>
    </message>
    <message>
        <source>This session ended</source>
        <translation>This session ended</translation>
    </message>
    <message>
        <source>This device is no longer signed in. Link it again from another device or restore the account with your recovery secret.</source>
        <translation>This device is no longer signed in. Link it again from another device or restore the account with your recovery secret.</translation>
    </message>
    <message>
        <source>Use Link Device while another session is still alive. Use Restore Account only when all live sessions are gone.</source>
        <translation>Use Link Device while another session is still alive. Use Restore Account only when all live sessions are gone.</translation>
    </message>
    <message>
        <source>The one-time code is invalid or expired.</source>
        <translation>The one-time code is invalid or expired.</translation>
    </message>
    <message>
        <source>Enter the invite PIN.</source>
        <translation>Enter the invite PIN.</translation>
    </message>
    <message>
        <source>Too many wrong PIN attempts. Try again in 5 minutes.</source>
        <translation>Too many wrong PIN attempts. Try again in 5 minutes.</translation>
    </message>
    <message>
        <source>Link Device</source>
        <comment>title</comment>
        <translation>Link Device</translation>
    </message>
    <message>
        <source>This device is ready to join your existing talvo account.</source>
        <translation>This device is ready to join your existing talvo account.</translation>
    </message>
    <message>
        <source>The link code is no longer valid. Request a new one.</source>
        <translation>The link code is no longer valid. Request a new one.</translation>
    </message>
    <message>
        <source>Your link code:</source>
        <translation>Your link code:</translation>
    </message>
    <message>
        <source>Show this code on your main device and approve the link.</source>
        <translation>Show this code on your main device and approve the link.</translation>
    </message>
    <message>
        <source>Waiting for approval...</source>
        <translation>Waiting for approval...</translation>
    </message>
    <message>
        <source>Request New Code</source>
        <translation>Request New Code</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Restore Account</source>
        <comment>title</comment>
        <translation>Restore Account</translation>
    </message>
    <message>
        <source>Enter your UIN and recovery secret to restore access to your account on this device.</source>
        <translation>Enter your UIN and recovery secret to restore access to your account on this device.</translation>
    </message>
    <message>
        <source>Import Recovery Kit</source>
        <translation>Import Recovery Kit</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>Recovery secret</source>
        <translation>Recovery secret</translation>
    </message>
    <message>
        <source>Enter your UIN number.</source>
        <translation>Enter your UIN number.</translation>
    </message>
    <message>
        <source>Enter your recovery secret.</source>
        <translation>Enter your recovery secret.</translation>
    </message>
    <message>
        <source>Recovery kit loaded.</source>
        <translation>Recovery kit loaded.</translation>
    </message>
    <message>
        <source>This file is not a valid talvo recovery kit.</source>
        <translation>This file is not a valid talvo recovery kit.</translation>
    </message>
    <message>
        <source>Recovery Secret</source>
        <translation>Recovery Secret</translation>
    </message>
    <message>
        <source>Keep this secret safe. It's the only way to recover your account.</source>
        <translation>Keep this secret safe. It's the only way to recover your account.</translation>
    </message>
    <message>
        <source>Use Link Device while another session is still alive. Use the recovery secret or an exported recovery kit only when all sessions are gone. Restored devices start with a fresh local encrypted cache and resync from the server.</source>
        <translation>Use Link Device while another session is still alive. Use the recovery secret or an exported recovery kit only when all sessions are gone. Restored devices start with a fresh local encrypted cache and resync from the server.</translation>
    </message>
    <message>
        <source>Copy Secret to Clipboard</source>
        <translation>Copy Secret to Clipboard</translation>
    </message>
    <message>
        <source>Secret copied.</source>
        <translation>Secret copied.</translation>
    </message>
    <message>
        <source>Share Recovery Kit</source>
        <translation>Share Recovery Kit</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>This device does not have a recovery secret yet.</source>
        <translation>This device does not have a recovery secret yet.</translation>
    </message>
    <message>
        <source>My QR Code</source>
        <translation>My QR Code</translation>
    </message>
    <message>
        <source>Others can scan this code to add you as a contact.</source>
        <translation>Others can scan this code to add you as a contact.</translation>
    </message>
    <message>
        <source>Guest PIN</source>
        <translation>Guest PIN</translation>
    </message>
    <message>
        <source>Share it with the guest.</source>
        <translation>Share it with the guest.</translation>
    </message>
    <message>
        <source>Expires in </source>
        <translation>Expires in </translation>
    </message>
    <message>
        <source>Oblivion</source>
        <translation>Oblivion</translation>
    </message>
    <message>
        <source>This will permanently delete your account and erase all messages you have sent. This action cannot be undone.</source>
        <translation>This will permanently delete your account and erase all messages you have sent. This action cannot be undone.</translation>
    </message>
    <message>
        <source>Type DELETE to confirm</source>
        <translation>Type DELETE to confirm</translation>
    </message>
    <message>
        <source>DELETE</source>
        <translation>DELETE</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete Forever</source>
        <translation>Delete Forever</translation>
    </message>
    <message>
        <source>Linked Devices</source>
        <translation>Linked Devices</translation>
    </message>
    <message>
        <source>Revoke this device? It will be logged out and removed.</source>
        <translation>Revoke this device? It will be logged out and removed.</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>Revoke</translation>
    </message>
    <message>
        <source>Approve Link Code</source>
        <translation>Approve Link Code</translation>
    </message>
    <message>
        <source>Enter the temporary code shown on the device you want to add.</source>
        <translation>Enter the temporary code shown on the device you want to add.</translation>
    </message>
    <message>
        <source>Link Code</source>
        <translation>Link Code</translation>
    </message>
    <message>
        <source>Approve</source>
        <translation>Approve</translation>
    </message>
    <message>
        <source>Device approved.</source>
        <translation>Device approved.</translation>
    </message>
    <message>
        <source>No other devices linked.</source>
        <translation>No other devices linked.</translation>
    </message>
    <message>
        <source>This device</source>
        <translation>This device</translation>
    </message>
    <message>
        <source>Approve Device Code</source>
        <translation>Approve Device Code</translation>
    </message>
</context>
</TS>
