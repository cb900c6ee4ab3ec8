#pragma once

// Start-up reading of the web settings of our own: "Web_Timeout" (seconds,
// default "30"), "Map_API_URL" and "Map_API_Key" under Config, into
// Web_Timeout_Seconds, Map_API_Address and Map_API_Key (services/settings.h).

namespace qvn {

void Load_Web_Settings();

} // namespace qvn
