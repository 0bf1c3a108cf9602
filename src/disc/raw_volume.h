// Raw read access to a disc's volume. One implementation per platform.
#pragma once

// Opens the whole volume named by psz_device for reading, without locking
// other users out. Returns a handle, or 0 when it can't be opened. A
// directory is no volume and can't be opened.
// Example: int volume = os2_open("/dev/sr0"); if (volume == 0) ...
int os2_open(const char *psz_device);

// Moves to the absolute byte position i_blocks (a count of bytes, not
// blocks). Returns i_blocks on success, -1 on failure.
int os2_seek(int i_fd, int i_blocks);

// Reads i_blocks bytes (not blocks) into p_buffer. Returns the number of
// bytes read, or the system's error code negated when nothing was read.
int os2_read(int i_fd, char *p_buffer, int i_blocks);

// Releases a handle from os2_open; 0 is ignored.
void os2_close(int i_fd);
