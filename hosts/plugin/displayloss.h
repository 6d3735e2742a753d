#pragma once
// What the plug-in does when the host's X server goes away after an editor was opened: Xlib's default ends the
// whole process (the host) the moment the connection breaks, even when no editor is open any more. The plug-in's
// connection is left dead instead: the host plays on, and the editor cannot be shown again in that process.

namespace tubeforge
{
// Makes a lost connection of the editors' display harmless for the host (Linux; nothing elsewhere). Called with
// every editor made (it opens the display); idempotent per connection. Message thread.
void surviveDisplayLoss();
} // namespace tubeforge
