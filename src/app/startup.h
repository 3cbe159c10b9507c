// Start-up, main loop and shutdown of the program.
#pragma once

// The program entry: runs start-up, the message loop and shutdown; returns the exit code.
int KestrelMain(int argc, char** argv);

// Derives szExeTitle, bBackspaceIsBel, szAppTitle and szExeDir from szExePath.
void DeriveProgramNames();
