#pragma once

// The program's own readers and writers, as entries of the dispatch tables.
// A new format is added here and nowhere else.

#include "mainwindow/open_dispatch.h"
#include "mainwindow/save_dispatch.h"

#include <vector>

namespace qvn {

void Add_Program_Readers(std::vector<Reader_Entry>& table);
void Add_Program_Writers(std::vector<Writer_Entry>& table);

// Connects the commands that reach the files through hooks (the recovery
// auto-save and offer, the device Favorites) to the dispatch tables. Run once
// at start-up, before the main window is built.
void Install_File_Hooks();

// "-c" on the command line: makes profile number (a digit 1 to 9) the current
// M-Column CSV profile, for the CSV files read after it and for later runs.
void Choose_CSV_Profile(const QString& number);

} // namespace qvn
