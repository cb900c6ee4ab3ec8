#pragma once

// The acknowledgement of the OV2 format's terms of use, asked before File >
// Open reads an OV2 file until the user accepts it once. The window that asks
// is the GUI's (formats/binary/ui/ov2_terms_form.h), installed as a hook;
// without it the question goes through userIo().

#include <QString>
#include <QStringList>

#include <functional>

namespace qvn {

// The stored value and the text that means "accepted".
inline const QString OV2_Terms_Setting = QStringLiteral("TomTom_OV2_Terms");
inline const QString OV2_Terms_Accepted = QStringLiteral("I COMPLY");

QString OV2_Terms_Caption();
QString OV2_Terms_Text();
QString OV2_Terms_Refuse_Caption();
QString OV2_Terms_Accept_Caption();
QString OV2_Aborted_Text();

// Warned: the terms were shown where nobody can answer them (a conversion on
// the command line); the file is read and no acceptance is stored.
enum class OV2_Terms_Answer { Closed, Refused, Accepted, Warned };

// Shows the terms and waits for the answer.
using OV2_Terms_Window = std::function<OV2_Terms_Answer()>;
void Set_OV2_Terms_Window(OV2_Terms_Window window);

// The open check of OV2 files: true at once when the terms were accepted
// before; otherwise asks. Accepting stores the acceptance and returns true;
// refusing or closing says that the operation was aborted and returns false,
// so the file is not read. A warning alone returns true and stores nothing.
bool OV2_Terms_Check();

} // namespace qvn
