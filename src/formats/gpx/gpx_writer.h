#pragma once

#include <QString>

namespace qvn {

// Writes the POI list as GPX 1.1 with the Garmin extensions: all POIs to path
// (exportMode 0), or one document per State, Category, Symbol, source file or
// Country (modes 1 to 5, named as export by field names them). The encoding
// follows Text_Encoding and is left in UTF8_Flag. With GPX_Handover_Flag 1 the
// comments carry the POIs' contact texts and e-mail links get "mailto:".
//
// Each document is written to a temporary file beside its target and takes the
// target's place only when complete, so a failed save never damages the file
// that was there. Returns true when every document was written; on a failure
// the shared save-failure message names the file and the save stops there.
// An empty list gives a document without waypoints in export mode 0; split
// by a field it is refused with the empty-list message.
bool Save_GPX(const QString& path, int exportMode);

} // namespace qvn
