// Start-up, main loop and shutdown of the program.
#pragma once

// The program entry: runs start-up, the message loop and shutdown; returns the exit code.
int KestrelMain(int argc, char** argv);

// Derives szExeTitle, bBackspaceIsBel, szAppTitle and szExeDir from szExePath.
void DeriveProgramNames();

// Loads menus 10, 15, 45 and 35 in wLanguage, keeps their popups, grays "&Telnet..."
// without sockets and shows the help text of context 0; ReleaseMenus destroys them.
void LoadMenus();
void ReleaseMenus();
