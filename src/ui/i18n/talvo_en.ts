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
        <source>Can't reach the server. Check your connection and try again.</source>
        <translation>Can't reach the server. Check your connection and try again.</translation>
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
    <message>
        <source>This cannot open: a part of the program is missing on this computer.</source>
        <translation>This cannot open: a part of the program is missing on this computer.</translation>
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
    <message>
        <source>Can't reach the server %1. Check your connection and try again.</source>
        <translation>Can't reach the server %1. Check your connection and try again.</translation>
    </message>
</context>
<context>
    <name>ConversationTexts</name>
    <message>
        <source>Saved Messages</source>
        <translation>Saved Messages</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>This chat's device keys changed. Verify the safety number before trusting new messages.</source>
        <translation>This chat's device keys changed. Verify the safety number before trusting new messages.</translation>
    </message>
    <message>
        <source>%1 pinned</source>
        <translation>%1 pinned</translation>
    </message>
    <message>
        <source>Original message is unavailable.</source>
        <translation>Original message is unavailable.</translation>
    </message>
    <message>
        <source>Unpin Message</source>
        <translation>Unpin Message</translation>
    </message>
    <message>
        <source>Message pinned.</source>
        <translation>Message pinned.</translation>
    </message>
    <message>
        <source>Message unpinned.</source>
        <translation>Message unpinned.</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Voice message</source>
        <translation>Voice message</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Open to claim</translation>
    </message>
    <message>
        <source>edited</source>
        <translation>edited</translation>
    </message>
    <message>
        <source>Forwarded</source>
        <translation>Forwarded</translation>
    </message>
    <message>
        <source>Calling…</source>
        <translation>Calling…</translation>
    </message>
    <message>
        <source>Starting video call…</source>
        <translation>Starting video call…</translation>
    </message>
    <message>
        <source>Incoming voice call</source>
        <translation>Incoming voice call</translation>
    </message>
    <message>
        <source>Incoming video call</source>
        <translation>Incoming video call</translation>
    </message>
    <message>
        <source>Ringing…</source>
        <translation>Ringing…</translation>
    </message>
    <message>
        <source>Call connected</source>
        <translation>Call connected</translation>
    </message>
    <message>
        <source>Call declined</source>
        <translation>Call declined</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Call ended</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Missed call</translation>
    </message>
    <message>
        <source>Remote desktop request sent</source>
        <translation>Remote desktop request sent</translation>
    </message>
    <message>
        <source>Remote desktop session active</source>
        <translation>Remote desktop session active</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Remote desktop session ended</translation>
    </message>
    <message>
        <source>Voice chat</source>
        <translation>Voice chat</translation>
    </message>
    <message>
        <source>%1 started a voice chat</source>
        <translation>%1 started a voice chat</translation>
    </message>
    <message>
        <source>%1 joined the voice chat</source>
        <translation>%1 joined the voice chat</translation>
    </message>
    <message>
        <source>%1 left the voice chat</source>
        <translation>%1 left the voice chat</translation>
    </message>
    <message>
        <source>%1 ended the voice chat</source>
        <translation>%1 ended the voice chat</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>Open room</source>
        <translation>Open room</translation>
    </message>
    <message>
        <source>Voice chat active</source>
        <translation>Voice chat active</translation>
    </message>
    <message>
        <source>%1 participants</source>
        <translation>%1 participants</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>You are in this room.</translation>
    </message>
    <message>
        <source>Join this room to appear in the participant list.</source>
        <translation>Join this room to appear in the participant list.</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Join voice chat</translation>
    </message>
    <message>
        <source>End for all</source>
        <translation>End for all</translation>
    </message>
    <message>
        <source>Overdue</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Earlier messages were encrypted for your other devices and can&apos;t be shown on this one.</source>
        <translation>Earlier messages were encrypted for your other devices and can&apos;t be shown on this one.</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>In progress</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>No deadline</translation>
    </message>
    <message>
        <source>Owner: %1</source>
        <translation>Owner: %1</translation>
    </message>
    <message>
        <source>Assignee: %1 · %2</source>
        <translation>Assignee: %1 · %2</translation>
    </message>
    <message>
        <source>Take in work</source>
        <translation>Take in work</translation>
    </message>
    <message>
        <source>yesterday</source>
        <translation>yesterday</translation>
    </message>
    <message>
        <source>Transcribing locally...</source>
        <translation>Transcribing locally...</translation>
    </message>
    <message>
        <source>The local Russian speech model is not installed on this device yet.</source>
        <translation>The local Russian speech model is not installed on this device yet.</translation>
    </message>
    <message>
        <source>This local transcriber currently needs WAV/PCM audio. New voice notes are recorded in that format.</source>
        <translation>This local transcriber currently needs WAV/PCM audio. New voice notes are recorded in that format.</translation>
    </message>
    <message>
        <source>Install ffmpeg or place it in the app transcription-tools folder to transcribe this media on desktop.</source>
        <translation>Install ffmpeg or place it in the app transcription-tools folder to transcribe this media on desktop.</translation>
    </message>
    <message>
        <source>This platform cannot prepare this media for local transcription yet.</source>
        <translation>This platform cannot prepare this media for local transcription yet.</translation>
    </message>
    <message>
        <source>Could not prepare this media for local transcription.</source>
        <translation>Could not prepare this media for local transcription.</translation>
    </message>
    <message>
        <source>This message cannot be transcribed locally.</source>
        <translation>This message cannot be transcribed locally.</translation>
    </message>
    <message>
        <source>Local transcription failed.</source>
        <translation>Local transcription failed.</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>User not found.</translation>
    </message>
    <message>
        <source>You can read this group, but you can't send messages here.</source>
        <translation>You can read this group, but you can't send messages here.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Permission denied.</translation>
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
        <source>Media in encrypted private chats is not ready yet.</source>
        <translation>Media in encrypted private chats is not ready yet.</translation>
    </message>
    <message>
        <source>The selected attachment is too large. Files up to %1 can be sent.</source>
        <translation>The selected attachment is too large. Files up to %1 can be sent.</translation>
    </message>
    <message>
        <source>Only JPEG, PNG, and WEBP images are supported.</source>
        <translation>Only JPEG, PNG, and WEBP images are supported.</translation>
    </message>
    <message>
        <source>Only supported video files can be sent.</source>
        <translation>Only supported video files can be sent.</translation>
    </message>
    <message>
        <source>The selected file is empty.</source>
        <translation>The selected file is empty.</translation>
    </message>
    <message>
        <source>The selected image is too large.</source>
        <translation>The selected image is too large.</translation>
    </message>
    <message>
        <source>Couldn't open the attachment on this device.</source>
        <translation>Couldn't open the attachment on this device.</translation>
    </message>
    <message>
        <source>This file can run programs on this computer. Save it instead of opening it?</source>
        <translation>This file can run programs on this computer. Save it instead of opening it?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>task status</comment>
        <translation>Open</translation>
    </message>
    <message>
        <source>Open</source>
        <comment>button</comment>
        <translation>Open</translation>
    </message>
    <message>
        <source>No application is set up to open this file.</source>
        <translation>No application is set up to open this file.</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Save As...</translation>
    </message>
    <message>
        <source>Saved in %1</source>
        <translation>Saved in %1</translation>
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
        <source>Enter this code on your main device: Settings → Linked Devices → Approve Device Code.</source>
        <translation>Enter this code on your main device: Settings → Linked Devices → Approve Device Code.</translation>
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
<context>
    <name>RemoteDesktopWindowShell</name>
    <message>
        <source>Connecting...</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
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
        <translation>Remote desktop request sent</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>Waiting for host screen…</source>
        <translation>Waiting for host screen…</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Remote desktop session ended</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopToolbar</name>
    <message>
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>File manager</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>Send clipboard</source>
        <translation>Send clipboard</translation>
    </message>
    <message>
        <source>Receive clipboard</source>
        <translation>Receive clipboard</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Fullscreen</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopPermissionDialog</name>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>%1 wants to view and control your screen. Allow?</source>
        <translation>%1 wants to view and control your screen. Allow?</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopFilePermissionDialog</name>
    <message>
        <source>File access request</source>
        <translation>File access request</translation>
    </message>
    <message>
        <source>%1 wants to browse and copy files from your shared folders. Allow file access?</source>
        <translation>%1 wants to browse and copy files from your shared folders. Allow file access?</translation>
    </message>
    <message>
        <source>Deny</source>
        <translation>Deny</translation>
    </message>
    <message>
        <source>Allow read-only</source>
        <translation>Allow read-only</translation>
    </message>
    <message>
        <source>Allow full access</source>
        <translation>Allow full access</translation>
    </message>
</context>
<context>
    <name>RemoteDesktopHostBanner</name>
    <message>
        <source>%1 is viewing your screen</source>
        <translation>%1 is viewing your screen</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>Stop sharing</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>UIN copied.</source>
        <translation>UIN copied.</translation>
    </message>
    <message>
        <source>Copy UIN</source>
        <translation>Copy UIN</translation>
    </message>
    <message>
        <source>Show QR Code</source>
        <translation>Show QR Code</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Saved Messages</translation>
    </message>
    <message>
        <source>Your personal cloud drafts.</source>
        <translation>Your personal cloud drafts.</translation>
    </message>
    <message>
        <source>Dark Mode</source>
        <translation>Dark Mode</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>App display language.</source>
        <translation>App display language.</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Sound, vibration, pop-ups.</source>
        <translation>Sound, vibration, pop-ups.</translation>
    </message>
    <message>
        <source>Privacy and Security</source>
        <translation>Privacy and Security</translation>
    </message>
    <message>
        <source>Last seen, blocklist, sessions.</source>
        <translation>Last seen, blocklist, sessions.</translation>
    </message>
    <message>
        <source>Data and Storage</source>
        <translation>Data and Storage</translation>
    </message>
    <message>
        <source>Network usage, auto-download.</source>
        <translation>Network usage, auto-download.</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>Debug</translation>
    </message>
    <message>
        <source>Call diagnostics, push notifications, and other developer tools.</source>
        <translation>Call diagnostics, push notifications, and other developer tools.</translation>
    </message>
    <message>
        <source>Recovery Secret</source>
        <translation>Recovery Secret</translation>
    </message>
    <message>
        <source>Tap to reveal and copy your recovery secret.</source>
        <translation>Tap to reveal and copy your recovery secret.</translation>
    </message>
    <message>
        <source>Linked Devices</source>
        <translation>Linked Devices</translation>
    </message>
    <message>
        <source>Manage devices connected to your account.</source>
        <translation>Manage devices connected to your account.</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Generate a one-time PIN for a guest registration.</source>
        <translation>Generate a one-time PIN for a guest registration.</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Log Out</translation>
    </message>
    <message>
        <source>Delete Account</source>
        <translation>Delete Account</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Call debug</source>
        <translation>Call debug</translation>
    </message>
    <message>
        <source>These switches help test real devices and affect the next call setup.</source>
        <translation>These switches help test real devices and affect the next call setup.</translation>
    </message>
    <message>
        <source>Force relay</source>
        <translation>Force relay</translation>
    </message>
    <message>
        <source>Prefer TURN relay for the next 1:1 call instead of direct ICE routes.</source>
        <translation>Prefer TURN relay for the next 1:1 call instead of direct ICE routes.</translation>
    </message>
    <message>
        <source>Force secure relay</source>
        <translation>Force secure relay</translation>
    </message>
    <message>
        <source>Use only `turns:` over TCP/TLS for the next 1:1 call.</source>
        <translation>Use only `turns:` over TCP/TLS for the next 1:1 call.</translation>
    </message>
    <message>
        <source>Show call diagnostics</source>
        <translation>Show call diagnostics</translation>
    </message>
    <message>
        <source>Show the selected ICE route and relay status in the call UI.</source>
        <translation>Show the selected ICE route and relay status in the call UI.</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>Direct messages</source>
        <translation>Direct messages</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Outgoing</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Incoming</translation>
    </message>
    <message>
        <source>Incoming vibration</source>
        <translation>Incoming vibration</translation>
    </message>
    <message>
        <source>Pop-up alerts</source>
        <translation>Pop-up alerts</translation>
    </message>
    <message>
        <source>Ringtone</source>
        <translation>Ringtone</translation>
    </message>
    <message>
        <source>Badge counter</source>
        <translation>Badge counter</translation>
    </message>
    <message>
        <source>Count personal chats</source>
        <translation>Count personal chats</translation>
    </message>
    <message>
        <source>Count groups</source>
        <translation>Count groups</translation>
    </message>
    <message>
        <source>Count channels</source>
        <translation>Count channels</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Reset to defaults</translation>
    </message>
    <message>
        <source>Profile updated.</source>
        <translation>Profile updated.</translation>
    </message>
    <message>
        <source>Enter a display name.</source>
        <translation>Enter a display name.</translation>
    </message>
    <message>
        <source>No camera found.</source>
        <translation>No camera found.</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>Take Photo</translation>
    </message>
    <message>
        <source>Choose from Gallery</source>
        <translation>Choose from Gallery</translation>
    </message>
    <message>
        <source>Remove Photo</source>
        <translation>Remove Photo</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Change Photo</source>
        <translation>Change Photo</translation>
    </message>
    <message>
        <source>Display Name</source>
        <translation>Display Name</translation>
    </message>
    <message>
        <source>username</source>
        <translation>username</translation>
    </message>
    <message>
        <source>Letters, digits, underscores. 5–32 characters.</source>
        <translation>Letters, digits, underscores. 5–32 characters.</translation>
    </message>
    <message>
        <source>Network usage statistics reset.</source>
        <translation>Network usage statistics reset.</translation>
    </message>
    <message>
        <source>Media cache cleared.</source>
        <translation>Media cache cleared.</translation>
    </message>
    <message>
        <source>Speech model installed</source>
        <translation>Speech model installed</translation>
    </message>
    <message>
        <source>Could not download the speech model.</source>
        <translation>Could not download the speech model.</translation>
    </message>
    <message>
        <source>Could not unpack the speech model. Check free storage and try again.</source>
        <translation>Could not unpack the speech model. Check free storage and try again.</translation>
    </message>
    <message>
        <source>Downloaded speech model is invalid.</source>
        <translation>Downloaded speech model is invalid.</translation>
    </message>
    <message>
        <source>Could not install the speech model.</source>
        <translation>Could not install the speech model.</translation>
    </message>
    <message>
        <source>Desktop local storage is not encrypted</source>
        <translation>Desktop local storage is not encrypted</translation>
    </message>
    <message>
        <source>This desktop build keeps chat data and local caches without SQLCipher encryption at rest. Use OS disk encryption or a trusted device profile if you keep sensitive data here.</source>
        <translation>This desktop build keeps chat data and local caches without SQLCipher encryption at rest. Use OS disk encryption or a trusted device profile if you keep sensitive data here.</translation>
    </message>
    <message>
        <source>Network usage</source>
        <translation>Network usage</translation>
    </message>
    <message>
        <source>Uploaded media</source>
        <translation>Uploaded media</translation>
    </message>
    <message>
        <source>Downloaded media</source>
        <translation>Downloaded media</translation>
    </message>
    <message>
        <source>Reset usage statistics</source>
        <translation>Reset usage statistics</translation>
    </message>
    <message>
        <source>Clears the local upload and download counters on this device.</source>
        <translation>Clears the local upload and download counters on this device.</translation>
    </message>
    <message>
        <source>Local transcription</source>
        <translation>Local transcription</translation>
    </message>
    <message>
        <source>Downloading model: </source>
        <translation>Downloading model: </translation>
    </message>
    <message>
        <source>Russian small Zipformer int8 is installed</source>
        <translation>Russian small Zipformer int8 is installed</translation>
    </message>
    <message>
        <source>Russian small Zipformer model is not installed. Download it to transcribe voice and video messages on this device.</source>
        <translation>Russian small Zipformer model is not installed. Download it to transcribe voice and video messages on this device.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Auto-download</source>
        <translation>Auto-download</translation>
    </message>
    <message>
        <source>Choose which media the app may fetch automatically in chat.</source>
        <translation>Choose which media the app may fetch automatically in chat.</translation>
    </message>
    <message>
        <source>Photos in chats</source>
        <translation>Photos in chats</translation>
    </message>
    <message>
        <source>When off, chat photos stay as tap-to-download placeholders until you open them.</source>
        <translation>When off, chat photos stay as tap-to-download placeholders until you open them.</translation>
    </message>
    <message>
        <source>Link previews</source>
        <translation>Link previews</translation>
    </message>
    <message>
        <source>When off, messages keep plain URLs without preview cards.</source>
        <translation>When off, messages keep plain URLs without preview cards.</translation>
    </message>
    <message>
        <source>Local cache</source>
        <translation>Local cache</translation>
    </message>
    <message>
        <source>Cached media size</source>
        <translation>Cached media size</translation>
    </message>
    <message>
        <source>Cached media items</source>
        <translation>Cached media items</translation>
    </message>
    <message>
        <source>Clear media cache</source>
        <translation>Clear media cache</translation>
    </message>
    <message>
        <source>Removes downloaded media files from local cache. Pending outbox files are kept.</source>
        <translation>Removes downloaded media files from local cache. Pending outbox files are kept.</translation>
    </message>
    <message>
        <source>Log out on this device? Its messages and files will be removed from it, and private messages encrypted for it cannot be loaded here again.</source>
        <translation>Log out on this device? Its messages and files will be removed from it, and private messages encrypted for it cannot be loaded here again.</translation>
    </message>
</context>
<context>
    <name>AvatarCropTexts</name>
    <message>
        <source>Adjust Photo</source>
        <translation>Adjust Photo</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Unable to open this image.</source>
        <translation>Unable to open this image.</translation>
    </message>
    <message>
        <source>Move and scale the photo to fit the avatar.</source>
        <translation>Move and scale the photo to fit the avatar.</translation>
    </message>
    <message>
        <source>Unable to prepare the avatar.</source>
        <translation>Unable to prepare the avatar.</translation>
    </message>
</context>
<context>
    <name>ChatListTexts</name>
    <message>
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>New Channel</source>
        <translation>New Channel</translation>
    </message>
    <message>
        <source>New Group</source>
        <translation>New Group</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>No chats yet</source>
        <translation>No chats yet</translation>
    </message>
    <message>
        <source>Start a conversation from the Contacts tab, or create a group or a channel with the buttons at the top.</source>
        <translation>Start a conversation from the Contacts tab, or create a group or a channel with the buttons at the top.</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Saved Messages</translation>
    </message>
    <message>
        <source>You</source>
        <translation>You</translation>
    </message>
    <message>
        <source>Deleted Account</source>
        <translation>Deleted Account</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Encrypted for your other devices</source>
        <translation>Encrypted for your other devices</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Voice message</source>
        <translation>Voice message</translation>
    </message>
    <message>
        <source>typing...</source>
        <translation>typing...</translation>
    </message>
    <message>
        <source>Pin Chat</source>
        <translation>Pin Chat</translation>
    </message>
    <message>
        <source>Unpin Chat</source>
        <translation>Unpin Chat</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Chat pinned.</source>
        <translation>Chat pinned.</translation>
    </message>
    <message>
        <source>Chat unpinned.</source>
        <translation>Chat unpinned.</translation>
    </message>
    <message>
        <source>Leave and delete this chat?</source>
        <translation>Leave and delete this chat?</translation>
    </message>
    <message>
        <source>Delete this chat?</source>
        <translation>Delete this chat?</translation>
    </message>
    <message>
        <source>You own this group. Leaving removes every member and deletes the group for everyone.</source>
        <translation>You own this group. Leaving removes every member and deletes the group for everyone.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Chat deleted.</source>
        <translation>Chat deleted.</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>User not found.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Permission denied.</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Try another query.</translation>
    </message>
    <message>
        <source>Group Title</source>
        <translation>Group Title</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>Choose contacts now or invite them later.</source>
        <translation>Choose contacts now or invite them later.</translation>
    </message>
    <message>
        <source>No contacts yet. Create the group now and invite people later.</source>
        <translation>No contacts yet. Create the group now and invite people later.</translation>
    </message>
    <message>
        <source>Channel Title</source>
        <translation>Channel Title</translation>
    </message>
</context>
<context>
    <name>ContactsTexts</name>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Open Saved Messages</source>
        <translation>Open Saved Messages</translation>
    </message>
    <message>
        <source>Add Contact</source>
        <translation>Add Contact</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Try another query.</translation>
    </message>
    <message>
        <source>No contacts yet</source>
        <translation>No contacts yet</translation>
    </message>
    <message>
        <source>Add a contact by username or UIN with the button at the top, then open a chat with them.</source>
        <translation>Add a contact by username or UIN with the button at the top, then open a chat with them.</translation>
    </message>
    <message>
        <source>bot</source>
        <translation>bot</translation>
    </message>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete this chat?</source>
        <translation>Delete this chat?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Voice Call</translation>
    </message>
    <message>
        <source>Video Call</source>
        <translation>Video Call</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Open Chat</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Allow Calls</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Block Calls</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Disable Invisibility</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Invisible Calls</translation>
    </message>
    <message>
        <source>Contact Name</source>
        <translation>Contact Name</translation>
    </message>
    <message>
        <source>Name visible only to you</source>
        <translation>Name visible only to you</translation>
    </message>
    <message>
        <source>Original name</source>
        <translation>Original name</translation>
    </message>
    <message>
        <source>Leave it empty to use the person's original profile name again.</source>
        <translation>Leave it empty to use the person's original profile name again.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Contact name saved.</source>
        <translation>Contact name saved.</translation>
    </message>
    <message>
        <source>Contact name reset.</source>
        <translation>Contact name reset.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Calls from this contact are hidden.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Calls from this contact are blocked.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Call privacy reset for this contact.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Note deleted.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Note saved.</translation>
    </message>
    <message>
        <source>Saved Messages</source>
        <translation>Saved Messages</translation>
    </message>
    <message>
        <source>User not found.</source>
        <translation>User not found.</translation>
    </message>
    <message>
        <source>Contact added.</source>
        <translation>Contact added.</translation>
    </message>
    <message>
        <source>Permission denied.</source>
        <translation>Permission denied.</translation>
    </message>
    <message>
        <source>UIN or @username</source>
        <translation>UIN or @username</translation>
    </message>
</context>
<context>
    <name>RemoteFilesTexts</name>
    <message>
        <source>File manager</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>File channel ready</source>
        <translation>File channel ready</translation>
    </message>
    <message>
        <source>File channel connecting…</source>
        <translation>File channel connecting…</translation>
    </message>
    <message>
        <source>Waiting for host file access approval</source>
        <translation>Waiting for host file access approval</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>File access denied</translation>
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
        <source>File access granted</source>
        <translation>File access granted</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>Roots</source>
        <translation>Roots</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Clear selection</source>
        <translation>Clear selection</translation>
    </message>
    <message>
        <source>Folder is empty</source>
        <translation>Folder is empty</translation>
    </message>
    <message>
        <source>Drop files here to send them to the remote machine</source>
        <translation>Drop files here to send them to the remote machine</translation>
    </message>
    <message>
        <source>Send to remote</source>
        <translation>Send to remote</translation>
    </message>
    <message>
        <source>Copy to local</source>
        <translation>Copy to local</translation>
    </message>
    <message>
        <source>%1 selected</source>
        <translation>%1 selected</translation>
    </message>
    <message>
        <source>Transfer in progress</source>
        <translation>Transfer in progress</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>Uploading %1</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>Downloading %1</translation>
    </message>
    <message>
        <source>File %1 of %2</source>
        <translation>File %1 of %2</translation>
    </message>
    <message>
        <source>Cancel transfer</source>
        <translation>Cancel transfer</translation>
    </message>
    <message>
        <source>File already exists</source>
        <translation>File already exists</translation>
    </message>
    <message>
        <source>&quot;%1&quot; already exists in this folder.</source>
        <translation>&quot;%1&quot; already exists in this folder.</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Keep both</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Overwrite</translation>
    </message>
    <message>
        <source> of </source>
        <translation> of </translation>
    </message>
    <message>
        <source> • ETA </source>
        <translation> • ETA </translation>
    </message>
</context>
<context>
    <name>ComposerTexts</name>
    <message>
        <source>Message</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Type the task title after /task</source>
        <translation>Type the task title after /task</translation>
    </message>
    <message>
        <source>Replying to</source>
        <translation>Replying to</translation>
    </message>
    <message>
        <source>Task draft</source>
        <translation>Task draft</translation>
    </message>
    <message>
        <source>Send will create a task instead of a regular message.</source>
        <translation>Send will create a task instead of a regular message.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Only admins can post in this channel.</source>
        <translation>Only admins can post in this channel.</translation>
    </message>
    <message>
        <source>Create Task</source>
        <translation>Create Task</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Paste from clipboard</source>
        <translation>Paste from clipboard</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Send as file</source>
        <translation>Send as file</translation>
    </message>
    <message>
        <source>Couldn't load the image.</source>
        <translation>Couldn't load the image.</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Copied</translation>
    </message>
    <message>
        <source>Attachment saved.</source>
        <translation>Attachment saved.</translation>
    </message>
    <message>
        <source>Message forwarded.</source>
        <translation>Message forwarded.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Note deleted.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Note saved.</translation>
    </message>
    <message>
        <source>New task</source>
        <translation>New task</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Transcription started</source>
        <translation>Transcription started</translation>
    </message>
    <message>
        <source>Transcription is ready</source>
        <translation>Transcription is ready</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete this message?</source>
        <translation>Delete this message?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete for Me</source>
        <translation>Delete for Me</translation>
    </message>
    <message>
        <source>Delete for Everyone</source>
        <translation>Delete for Everyone</translation>
    </message>
    <message>
        <source>Message queued. It will retry after reconnect.</source>
        <translation>Message queued. It will retry after reconnect.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>You can select up to 100 messages.</source>
        <translation>You can select up to 100 messages.</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>No chats available for forwarding.</source>
        <translation>No chats available for forwarding.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Nothing found in this conversation yet.</translation>
    </message>
    <message>
        <source>Your personal cloud drafts.</source>
        <translation>Your personal cloud drafts.</translation>
    </message>
    <message>
        <source>bot</source>
        <translation>bot</translation>
    </message>
</context>
<context>
    <name>TaskComposeDialog</name>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Assignee</source>
        <translation>Assignee</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Open to claim</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Deadline</source>
        <translation>Deadline</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>No deadline</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PrivateContactNoteDialog</name>
    <message>
        <source>Note for %1</source>
        <translation>Note for %1</translation>
    </message>
    <message>
        <source>Private text visible only to you.</source>
        <translation>Private text visible only to you.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>VoiceRecorderSheet</name>
    <message>
        <source>Recording voice message</source>
        <translation>Recording voice message</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Send voice</source>
        <translation>Send voice</translation>
    </message>
    <message>
        <source>Microphone permission is required.</source>
        <translation>Microphone permission is required.</translation>
    </message>
    <message>
        <source>Couldn't record the voice message.</source>
        <translation>Couldn't record the voice message.</translation>
    </message>
    <message>
        <source>Maximum length reached.</source>
        <translation>Maximum length reached.</translation>
    </message>
    <message>
        <source>No microphone was found.</source>
        <translation>No microphone was found.</translation>
    </message>
</context>
<context>
    <name>CallErrorText</name>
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
</context>
<context>
    <name>CallStatusText</name>
    <message>
        <source>Calling…</source>
        <translation>Calling…</translation>
    </message>
    <message>
        <source>Starting video call…</source>
        <translation>Starting video call…</translation>
    </message>
    <message>
        <source>Remote desktop request sent</source>
        <translation>Remote desktop request sent</translation>
    </message>
    <message>
        <source>Incoming voice call</source>
        <translation>Incoming voice call</translation>
    </message>
    <message>
        <source>Incoming video call</source>
        <translation>Incoming video call</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>Ringing…</source>
        <translation>Ringing…</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Call declined</source>
        <translation>Call declined</translation>
    </message>
    <message>
        <source>Call ended</source>
        <translation>Call ended</translation>
    </message>
    <message>
        <source>Missed call</source>
        <translation>Missed call</translation>
    </message>
    <message>
        <source>Remote desktop session ended</source>
        <translation>Remote desktop session ended</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>Reconnecting…</translation>
    </message>
    <message>
        <source>Remote desktop session active</source>
        <translation>Remote desktop session active</translation>
    </message>
    <message>
        <source>Voice connection failed</source>
        <translation>Voice connection failed</translation>
    </message>
    <message>
        <source>Call connected</source>
        <translation>Call connected</translation>
    </message>
    <message>
        <source>Connecting voice…</source>
        <translation>Connecting voice…</translation>
    </message>
    <message>
        <source>Waiting for the other side…</source>
        <translation>Waiting for the other side…</translation>
    </message>
    <message>
        <source>Preparing microphone…</source>
        <translation>Preparing microphone…</translation>
    </message>
    <message>
        <source>Microphone access was denied.</source>
        <translation>Microphone access was denied.</translation>
    </message>
    <message>
        <source>Camera access was denied.</source>
        <translation>Camera access was denied.</translation>
    </message>
    <message>
        <source>Microphone or camera access was denied.</source>
        <translation>Microphone or camera access was denied.</translation>
    </message>
    <message>
        <source>No working microphone or camera was found on this device.</source>
        <translation>No working microphone or camera was found on this device.</translation>
    </message>
    <message>
        <source>Accept the call on this device to continue.</source>
        <translation>Accept the call on this device to continue.</translation>
    </message>
    <message>
        <source>Calling...</source>
        <translation>Calling...</translation>
    </message>
    <message>
        <source>Waiting for answer...</source>
        <translation>Waiting for answer...</translation>
    </message>
    <message>
        <source>Fullscreen</source>
        <translation>Fullscreen</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Call</source>
        <translation>Call</translation>
    </message>
</context>
<context>
    <name>CallsScreen</name>
    <message>
        <source>Decline</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>Earpiece</source>
        <translation>Earpiece</translation>
    </message>
    <message>
        <source>End</source>
        <translation>End</translation>
    </message>
</context>
<context>
    <name>CallsHistory</name>
    <message>
        <source>Calls</source>
        <translation>Calls</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Incoming</source>
        <translation>Incoming</translation>
    </message>
    <message>
        <source>Outgoing</source>
        <translation>Outgoing</translation>
    </message>
    <message>
        <source>Missed</source>
        <translation>Missed</translation>
    </message>
    <message>
        <source>No calls yet</source>
        <translation>No calls yet</translation>
    </message>
    <message>
        <source>Call someone from their chat or profile; your calls will be listed here.</source>
        <translation>Call someone from their chat or profile; your calls will be listed here.</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Try another query.</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Block Calls</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Invisible Calls</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>You are in this room.</translation>
    </message>
    <message>
        <source> participants</source>
        <translation> participants</translation>
    </message>
    <message>
        <source>Voice chats</source>
        <translation>Voice chats</translation>
    </message>
</context>
<context>
    <name>InfoTexts</name>
    <message>
        <source>Muted</source>
        <translation>Muted</translation>
    </message>
    <message>
        <source>Default settings</source>
        <translation>Default settings</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Vibration</source>
        <translation>Vibration</translation>
    </message>
    <message>
        <source>Pop-up</source>
        <translation>Pop-up</translation>
    </message>
    <message>
        <source>Make Admin</source>
        <translation>Make Admin</translation>
    </message>
    <message>
        <source>Dismiss Admin</source>
        <translation>Dismiss Admin</translation>
    </message>
    <message>
        <source>Transfer Ownership</source>
        <translation>Transfer Ownership</translation>
    </message>
    <message>
        <source>Restrict Sending</source>
        <translation>Restrict Sending</translation>
    </message>
    <message>
        <source>Allow Sending</source>
        <translation>Allow Sending</translation>
    </message>
    <message>
        <source>Ban from Group</source>
        <translation>Ban from Group</translation>
    </message>
    <message>
        <source>Ban from Channel</source>
        <translation>Ban from Channel</translation>
    </message>
    <message>
        <source>Unban in Group</source>
        <translation>Unban in Group</translation>
    </message>
    <message>
        <source>Unban in Channel</source>
        <translation>Unban in Channel</translation>
    </message>
    <message>
        <source>Remove from Group</source>
        <translation>Remove from Group</translation>
    </message>
    <message>
        <source>Remove from Channel</source>
        <translation>Remove from Channel</translation>
    </message>
    <message>
        <source>Remove %1 from this group?</source>
        <translation>Remove %1 from this group?</translation>
    </message>
    <message>
        <source>Remove %1 from this channel?</source>
        <translation>Remove %1 from this channel?</translation>
    </message>
    <message>
        <source>Ban %1 from this group?</source>
        <translation>Ban %1 from this group?</translation>
    </message>
    <message>
        <source>Ban %1 from this channel?</source>
        <translation>Ban %1 from this channel?</translation>
    </message>
    <message>
        <source>Transfer ownership to %1?</source>
        <translation>Transfer ownership to %1?</translation>
    </message>
    <message>
        <source>No participants yet.</source>
        <translation>No participants yet.</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>Subscribers</source>
        <translation>Subscribers</translation>
    </message>
    <message>
        <source>Member</source>
        <translation>Member</translation>
    </message>
    <message>
        <source>Subscriber</source>
        <translation>Subscriber</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>Admin</source>
        <translation>Admin</translation>
    </message>
    <message>
        <source>Banned</source>
        <translation>Banned</translation>
    </message>
    <message>
        <source>Read only</source>
        <translation>Read only</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Invite</translation>
    </message>
    <message>
        <source>Add subscribers</source>
        <translation>Add subscribers</translation>
    </message>
    <message>
        <source>Add participants</source>
        <translation>Add participants</translation>
    </message>
    <message>
        <source>No contacts available to invite.</source>
        <translation>No contacts available to invite.</translation>
    </message>
    <message>
        <source>This action is not ready yet.</source>
        <translation>This action is not ready yet.</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Leave Group</source>
        <translation>Leave Group</translation>
    </message>
    <message>
        <source>Unsubscribe</source>
        <translation>Unsubscribe</translation>
    </message>
    <message>
        <source>Leave this group?</source>
        <translation>Leave this group?</translation>
    </message>
    <message>
        <source>Unsubscribe from this channel?</source>
        <translation>Unsubscribe from this channel?</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>GIFs</source>
        <translation>GIFs</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Change Photo</source>
        <translation>Change Photo</translation>
    </message>
    <message>
        <source>Manage Participants</source>
        <translation>Manage Participants</translation>
    </message>
    <message>
        <source>Manage Subscribers</source>
        <translation>Manage Subscribers</translation>
    </message>
    <message>
        <source>Group call</source>
        <translation>Group call</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>More</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Take Photo</source>
        <translation>Take Photo</translation>
    </message>
    <message>
        <source>Choose from Gallery</source>
        <translation>Choose from Gallery</translation>
    </message>
    <message>
        <source>Remove Photo</source>
        <translation>Remove Photo</translation>
    </message>
    <message>
        <source>Profile updated.</source>
        <translation>Profile updated.</translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation>Enable notifications</translation>
    </message>
    <message>
        <source>Reset to defaults</source>
        <translation>Reset to defaults</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>GroupCallRoomText</name>
    <message>
        <source>Voice chat active</source>
        <translation>Voice chat active</translation>
    </message>
    <message>
        <source>This voice chat has ended.</source>
        <translation>This voice chat has ended.</translation>
    </message>
    <message>
        <source> participants</source>
        <translation> participants</translation>
    </message>
    <message>
        <source>You are in this room.</source>
        <translation>You are in this room.</translation>
    </message>
    <message>
        <source>Join this room to appear in the participant list.</source>
        <translation>Join this room to appear in the participant list.</translation>
    </message>
    <message>
        <source>Speaking now: </source>
        <translation>Speaking now: </translation>
    </message>
    <message>
        <source>No one is speaking right now.</source>
        <translation>No one is speaking right now.</translation>
    </message>
    <message>
        <source>Participants</source>
        <translation>Participants</translation>
    </message>
    <message>
        <source>No participants yet.</source>
        <translation>No participants yet.</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>Joined </source>
        <translation>Joined </translation>
    </message>
    <message>
        <source>Connecting audio</source>
        <translation>Connecting audio</translation>
    </message>
    <message>
        <source>Speaking</source>
        <translation>Speaking</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Muted</translation>
    </message>
    <message>
        <source>Listening</source>
        <translation>Listening</translation>
    </message>
    <message>
        <source>Connecting room audio…</source>
        <translation>Connecting room audio…</translation>
    </message>
    <message>
        <source>Room audio is live.</source>
        <translation>Room audio is live.</translation>
    </message>
    <message>
        <source>Room audio is live. Your microphone is muted.</source>
        <translation>Room audio is live. Your microphone is muted.</translation>
    </message>
    <message>
        <source>Reconnecting room audio…</source>
        <translation>Reconnecting room audio…</translation>
    </message>
    <message>
        <source>Disconnecting room audio…</source>
        <translation>Disconnecting room audio…</translation>
    </message>
    <message>
        <source>Room audio failed to connect.</source>
        <translation>Room audio failed to connect.</translation>
    </message>
    <message>
        <source>Tap Join to connect room audio.</source>
        <translation>Tap Join to connect room audio.</translation>
    </message>
    <message>
        <source>This server did not provide LiveKit room access for group audio.</source>
        <translation>This server did not provide LiveKit room access for group audio.</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation>Speaker</translation>
    </message>
    <message>
        <source>Earpiece</source>
        <translation>Earpiece</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Join voice chat</translation>
    </message>
    <message>
        <source>Leave room</source>
        <translation>Leave room</translation>
    </message>
    <message>
        <source>End for all</source>
        <translation>End for all</translation>
    </message>
</context>
<context>
    <name>CallHistoryActions</name>
    <message>
        <source>Call again</source>
        <translation>Call again</translation>
    </message>
    <message>
        <source>Call %1 again?</source>
        <translation>Call %1 again?</translation>
    </message>
    <message>
        <source>Video Call</source>
        <translation>Video Call</translation>
    </message>
    <message>
        <source>Remote Desktop</source>
        <translation>Remote Desktop</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Voice Call</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete Call</source>
        <translation>Delete Call</translation>
    </message>
    <message>
        <source>Delete call entry with %1?</source>
        <translation>Delete call entry with %1?</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Open Chat</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Allow Calls</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Block Calls</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Disable Invisibility</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Invisible Calls</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Calls from this contact are hidden.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Calls from this contact are blocked.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Call privacy reset for this contact.</translation>
    </message>
    <message>
        <source>Note saved.</source>
        <translation>Note saved.</translation>
    </message>
    <message>
        <source>Note deleted.</source>
        <translation>Note deleted.</translation>
    </message>
    <message>
        <source>Call entry deleted.</source>
        <translation>Call entry deleted.</translation>
    </message>
    <message>
        <source>Open room</source>
        <translation>Open room</translation>
    </message>
    <message>
        <source>Join voice chat</source>
        <translation>Join voice chat</translation>
    </message>
</context>
<context>
    <name>CallDiagnosticsText</name>
    <message>
        <source>TURN diagnostics</source>
        <translation>TURN diagnostics</translation>
    </message>
    <message>
        <source>Secure relay-only mode (`turns:` / TLS) is enabled for this client.</source>
        <translation>Secure relay-only mode (`turns:` / TLS) is enabled for this client.</translation>
    </message>
    <message>
        <source>Relay-only mode is enabled for this client.</source>
        <translation>Relay-only mode is enabled for this client.</translation>
    </message>
    <message>
        <source>Relay-only mode is disabled for this client.</source>
        <translation>Relay-only mode is disabled for this client.</translation>
    </message>
    <message>
        <source>Selected ICE route has not been resolved yet.</source>
        <translation>Selected ICE route has not been resolved yet.</translation>
    </message>
    <message>
        <source>Selected ICE route: </source>
        <translation>Selected ICE route: </translation>
    </message>
    <message>
        <source>The current selected path includes a relay candidate.</source>
        <translation>The current selected path includes a relay candidate.</translation>
    </message>
    <message>
        <source>The current selected path looks direct rather than relay-backed.</source>
        <translation>The current selected path looks direct rather than relay-backed.</translation>
    </message>
    <message>
        <source>Upload diagnostics</source>
        <translation>Upload diagnostics</translation>
    </message>
    <message>
        <source>Diagnostics uploaded. Report ID: </source>
        <translation>Diagnostics uploaded. Report ID: </translation>
    </message>
    <message>
        <source>How to fix</source>
        <translation>How to fix</translation>
    </message>
    <message>
        <source>Voice connection failed</source>
        <translation>Voice connection failed</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Allow microphone access in system settings, then try the call again.</source>
        <translation>Allow microphone access in system settings, then try the call again.</translation>
    </message>
    <message>
        <source>Allow camera access in system settings, then try the call again.</source>
        <translation>Allow camera access in system settings, then try the call again.</translation>
    </message>
    <message>
        <source>Allow microphone and camera access in system settings, then try the call again.</source>
        <translation>Allow microphone and camera access in system settings, then try the call again.</translation>
    </message>
    <message>
        <source>Connect a working microphone or camera, then try the call again.</source>
        <translation>Connect a working microphone or camera, then try the call again.</translation>
    </message>
</context>
<context>
    <name>AboutTexts</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocol</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Download Update</translation>
    </message>
    <message>
        <source>Downloading update...</source>
        <translation>Downloading update...</translation>
    </message>
    <message>
        <source>Checking for updates...</source>
        <translation>Checking for updates...</translation>
    </message>
    <message>
        <source>Update feed unavailable right now.</source>
        <translation>Update feed unavailable right now.</translation>
    </message>
    <message>
        <source>Check whether a newer build is available for this device.</source>
        <translation>Check whether a newer build is available for this device.</translation>
    </message>
    <message>
        <source>You&apos;re on the latest version.</source>
        <translation>You&apos;re on the latest version.</translation>
    </message>
    <message>
        <source>Update available: </source>
        <translation>Update available: </translation>
    </message>
    <message>
        <source>Install update</source>
        <translation>Install update</translation>
    </message>
    <message>
        <source>Version </source>
        <translation>Version </translation>
    </message>
    <message>
        <source> is downloaded and verified. The app will close to install it.</source>
        <translation> is downloaded and verified. The app will close to install it.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Installing updates is not supported on this system.</source>
        <translation>Installing updates is not supported on this system.</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>last seen at </source>
        <translation>last seen at </translation>
    </message>
    <message>
        <source>last seen recently</source>
        <translation>last seen recently</translation>
    </message>
    <message>
        <source>No other devices linked.</source>
        <translation>No other devices linked.</translation>
    </message>
    <message>
        <source>No blocked or hidden contacts.</source>
        <translation>No blocked or hidden contacts.</translation>
    </message>
    <message>
        <source>No contacts available yet.</source>
        <translation>No contacts available yet.</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Allow Calls</translation>
    </message>
    <message>
        <source>Blocked</source>
        <translation>Blocked</translation>
    </message>
    <message>
        <source>Hidden</source>
        <translation>Hidden</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Block Calls</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Invisible Calls</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Call privacy reset for this contact.</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Calls from this contact are blocked.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Calls from this contact are hidden.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Last seen</translation>
    </message>
    <message>
        <source>Your current last seen state is visible through the app&apos;s normal presence model. Granular audience controls are not shipped yet.</source>
        <translation>Your current last seen state is visible through the app&apos;s normal presence model. Granular audience controls are not shipped yet.</translation>
    </message>
    <message>
        <source>Call blocklist</source>
        <translation>Call blocklist</translation>
    </message>
    <message>
        <source>Add contact</source>
        <translation>Add contact</translation>
    </message>
    <message>
        <source>Add a contact here to block calls from them or hide incoming calls without ringing this account.</source>
        <translation>Add a contact here to block calls from them or hide incoming calls without ringing this account.</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Nothing found in this conversation yet.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AvatarCropTexts</name>
    <message>
        <source>Unable to take a photo.</source>
        <translation>Unable to take a photo.</translation>
    </message>
    <message>
        <source>The camera cannot open: a part of the program is missing on this computer.</source>
        <translation>The camera cannot open: a part of the program is missing on this computer.</translation>
    </message>
</context>
<context>
    <name>ConversationSearchSheet</name>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Nothing found in this conversation yet.</source>
        <translation>Nothing found in this conversation yet.</translation>
    </message>
</context>
<context>
    <name>TasksTexts</name>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Tasks: </source>
        <translation>Tasks: </translation>
    </message>
    <message>
        <source>Chats</source>
        <translation>Chats</translation>
    </message>
    <message>
        <source>Mine</source>
        <translation>Mine</translation>
    </message>
    <message>
        <source>From me</source>
        <translation>From me</translation>
    </message>
    <message>
        <source>Overdue</source>
        <comment>tab</comment>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Closed</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>No tasks yet</source>
        <translation>No tasks yet</translation>
    </message>
    <message>
        <source>Nothing is assigned to you here yet.</source>
        <translation>Nothing is assigned to you here yet.</translation>
    </message>
    <message>
        <source>You have not assigned any tasks yet.</source>
        <translation>You have not assigned any tasks yet.</translation>
    </message>
    <message>
        <source>No overdue tasks right now.</source>
        <translation>No overdue tasks right now.</translation>
    </message>
    <message>
        <source>No closed tasks yet.</source>
        <translation>No closed tasks yet.</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Try another query.</source>
        <translation>Try another query.</translation>
    </message>
    <message>
        <source>Overdue</source>
        <comment>status</comment>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>In progress</source>
        <translation>In progress</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Canceled</source>
        <translation>Canceled</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Owner</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>Assignee</source>
        <translation>Assignee</translation>
    </message>
    <message>
        <source>Open to claim</source>
        <translation>Open to claim</translation>
    </message>
    <message>
        <source>No deadline</source>
        <translation>No deadline</translation>
    </message>
    <message>
        <source>Take in work</source>
        <translation>Take in work</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Create Task</source>
        <translation>Create Task</translation>
    </message>
    <message>
        <source>Me</source>
        <translation>Me</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ProfileTexts</name>
    <message>
        <source>Call</source>
        <translation>Call</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Notifications</source>
        <translation>Notifications</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Encryption</source>
        <translation>Encryption</translation>
    </message>
    <message>
        <source>More</source>
        <translation>More</translation>
    </message>
    <message>
        <source>Open Chat</source>
        <translation>Open Chat</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>Last seen</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Voice</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>Common groups</source>
        <translation>Common groups</translation>
    </message>
    <message>
        <source>No common groups yet.</source>
        <translation>No common groups yet.</translation>
    </message>
    <message>
        <source>online</source>
        <translation>online</translation>
    </message>
    <message>
        <source>last seen recently</source>
        <translation>last seen recently</translation>
    </message>
    <message>
        <source>last seen at </source>
        <translation>last seen at </translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Clear messages</source>
        <translation>Clear messages</translation>
    </message>
    <message>
        <source>Delete this chat and its messages for you on all your devices? The other person keeps theirs.</source>
        <translation>Delete this chat and its messages for you on all your devices? The other person keeps theirs.</translation>
    </message>
    <message>
        <source>Block Calls</source>
        <translation>Block Calls</translation>
    </message>
    <message>
        <source>Allow Calls</source>
        <translation>Allow Calls</translation>
    </message>
    <message>
        <source>Invisible Calls</source>
        <translation>Invisible Calls</translation>
    </message>
    <message>
        <source>Disable Invisibility</source>
        <translation>Disable Invisibility</translation>
    </message>
    <message>
        <source>Calls from this contact are blocked.</source>
        <translation>Calls from this contact are blocked.</translation>
    </message>
    <message>
        <source>Calls from this contact are hidden.</source>
        <translation>Calls from this contact are hidden.</translation>
    </message>
    <message>
        <source>Call privacy reset for this contact.</source>
        <translation>Call privacy reset for this contact.</translation>
    </message>
    <message>
        <source>Contact Name</source>
        <translation>Contact Name</translation>
    </message>
    <message>
        <source>Name visible only to you</source>
        <translation>Name visible only to you</translation>
    </message>
    <message>
        <source>Original name</source>
        <translation>Original name</translation>
    </message>
    <message>
        <source>Leave it empty to use the person&apos;s original profile name again.</source>
        <translation>Leave it empty to use the person&apos;s original profile name again.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Contact name saved.</source>
        <translation>Contact name saved.</translation>
    </message>
    <message>
        <source>Contact name reset.</source>
        <translation>Contact name reset.</translation>
    </message>
    <message>
        <source>Safety number</source>
        <translation>Safety number</translation>
    </message>
    <message>
        <source>Compare this number with your contact using another channel.</source>
        <translation>Compare this number with your contact using another channel.</translation>
    </message>
    <message>
        <source>This chat&apos;s device keys changed. Verify the safety number before trusting new messages.</source>
        <translation>This chat&apos;s device keys changed. Verify the safety number before trusting new messages.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>FilePicker</name>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
</context>
</TS>
