#pragma once

// How a reader tells its caller that the file ended before the data it had
// started was complete (a waypoint, a placemark or an element whose end never
// came). The POIs read up to that point stay in the list, but the list is then
// no clean copy of the file: the open dispatcher keeps it marked as modified
// and does not name the file in the caption, so File > Save cannot overwrite
// the original with the shorter list.
//
// Every reader uses this one flag: the dispatchers clear it before they call
// a reader and look at it afterwards; a reader only ever sets it to 1.

namespace qvn {

inline int Read_Truncated = 0;

} // namespace qvn
