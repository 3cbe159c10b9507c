// Handing things to the desktop: files and addresses opened by the user's programs.
#pragma once

// Opens a local file with the desktop's handler (help pages in the browser). Returns
// false when the file does not exist or no handler could be started.
bool OpenLocalFile(const char* szPath);
// Opens a web or mailto address with the desktop's handler; false when that failed.
bool OpenUrl(const char* szUrl);
