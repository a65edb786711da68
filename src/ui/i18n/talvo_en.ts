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
        <source>The selected attachment is too large.</source>
        <translation>The selected attachment is too large.</translation>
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
        <source>No active calls</source>
        <translation>No active calls</translation>
    </message>
    <message>
        <source>Live 1:1 call signaling is available. Call history and media transport are still in progress.</source>
        <translation>Live 1:1 call signaling is available. Call history and media transport are still in progress.</translation>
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
</TS>
