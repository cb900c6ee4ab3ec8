#pragma once

// The entry point of the window library (libquorvin_gui.so). The executable
// looks it up by this name after loading the library.

#define QUORVIN_WINDOW_ENTRY "quorvin_window_main"

extern "C" int quorvin_window_main(int argc, char** argv);
