#pragma once

// What stands at the path of a file that is to be read, found through any
// links without opening it. Only a plain file can be looked into and then
// read from its start, and ends where its size says: opening a named pipe
// waits for a writer and its bytes come only once, and a device such as the
// zero device never ends.

#include <QString>

namespace qvn::platform {

enum class Input_Kind {
    Missing,   // nothing there, or the path cannot be followed
    Plain,     // a plain file, perhaps behind links
    Not_Plain, // a named pipe, a device, a socket or a folder
};
Input_Kind Kind_Of_Input(const QString& path);

} // namespace qvn::platform
