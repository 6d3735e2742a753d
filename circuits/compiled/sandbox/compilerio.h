/* What the compiler asks of the host while it compiles: include files, fetched from the host by name and read
 * from memory (at most 64 open at once), and its messages, passed on. */
#pragma once

int includeOpen (const char* name);
int includeRead (int handle, void* buffer, int count);
void includeClose (int handle);
int includeSeek (int handle, int position);
void onMessage (void* opaque, const char* text);
