#pragma once

// Where a session's file access stands: idle, asked, or answered by the host.
enum class RdFileAccessState { idle, requesting, granted, denied };

// What the host allows the viewer to do with its files.
enum class RdFileAccessMode { none, readOnly, full };
