// Joins the terminal's input and paste code to the subsystems built beside it.
#pragma once

void InstallTerminalServices();
