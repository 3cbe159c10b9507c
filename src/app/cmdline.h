// The command line: option letters, the settings-file option and the dial-parameter file.
#pragma once

#include "app/app.h"

// The "-id" value of the dial-parameter file; nothing else reads it.
extern char szDialId[MAX_PATH_LEN];

// Applies the arguments after the program name; 1 to continue start-up, 0 when the usage
// box was shown and the program is to end.
int ParseCommandLine(int argc, char** argv);
// The usage box in the language of the run, with szExtra (or nothing) at its end.
void ShowUsage(const char* szExtra);
// The text with every %name% of a set environment variable replaced by its value; other
// references stay as they are. Owned (delete[]); null when memory runs out.
char* ExpandEnvVars(const char* szText);
// The rest of an I option ("=file" or "file"): 1 when the file could be opened or created.
int SetIniFileOption(const char* szRest);
// Reads "-t number -id id" from the first line of the file; 1 when both were read.
int ReadDialParameters(const char* szFile);
// No start-up command is accepted.
int IsValidStartupCommand(const char* szText);
