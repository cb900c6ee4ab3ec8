/*
 * Reads the web time-out, the map API address and the map API key from the per-user configuration
 * into their globals at start-up, each with a fallback when the stored value is unusable.
 */
#include "web/web_settings.h"

#include "services/settings.h"
#include "services/units.h"
#include "web/detail_page.h"

#include <algorithm>
#include <cmath>

namespace qvn {

void Load_Web_Settings() {
    const QString hkcu = QStringLiteral("HKCU");
    const QString text = QStringLiteral("S");
    QString value;
    Reg_Read_Value(hkcu, Config_Key, QStringLiteral("Web_Timeout"), text, QStringLiteral("30"),
                   value);
    // A time-out that is no number, or not above 0, falls back to the default.
    const double seconds = std::nearbyint(leading_number(value));
    // Example: 45.6 gives 46 seconds, 0.4 rounds to 0 and gives 30, 9000 is capped at 3600.
    Web_Timeout_Seconds = seconds >= 1 ? std::int16_t(std::min(seconds, 3600.0)) : 30;
    Reg_Read_Value(hkcu, Config_Key, QStringLiteral("Map_API_URL"), text, Map_API_Default_Address,
                   value);
    // A blank address falls back to the default; a blank key stays empty.
    Map_API_Address = value.trimmed().isEmpty() ? Map_API_Default_Address : value.trimmed();
    Reg_Read_Value(hkcu, Config_Key, QStringLiteral("Map_API_Key"), text, QString(), value);
    Map_API_Key = value.trimmed();
}

} // namespace qvn
