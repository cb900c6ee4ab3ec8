#pragma once

// Finding a US state with its ZIP code, a Canadian province with its postal
// code and a phone number inside free text (addresses, descriptions). The
// state and post-code searches cut what they find out of the text; the phone
// search leaves the text alone and each caller cuts the number out its own way.

#include <QString>
#include <QStringList>

namespace qvn {

struct POI_Record;

// The state codes searched by get_state_zip, in search order (the hidden
// US_States_Combo of the main window).
const QStringList& US_State_Codes();

// The class of one character: "A" letter, "#" digit, "_" anything else,
// judged in the ANSI code page (Windows-1252); characters the code page has no
// byte for count as "_".
QString get_type(QChar c);

// The part of text that matches pattern (class letters, first and last "_"
// standing for the delimiters) without its delimiters, or "". A match is cut
// out of text together with its leading delimiter and up to three more
// non-alphanumeric characters before it; the trailing delimiter stays.
QString get_generic_info(QString& text, const QString& pattern);

// A state code, a blank and a five-character ZIP code ("IL 62701") or "". On a
// find the code, the ZIP code and up to four delimiters before the code are cut
// out of address.
QString get_state_zip(QString& address);

// get_state_zip, then the three Canadian postal-code patterns in turn; the
// first find is returned and cut out of address.
QString get_zip_info(QString& address);

// The first phone-number-like run of text (9 to 14 digits with blanks,
// "-", "+", "(" and ")"), or "". The text is not changed.
QString find_phone(const QString& text);

// The postal-code patterns get_zip_info tries after the state search.
inline const QString Postal_Pattern_Full = QStringLiteral("_AA_A#A_#A#_");
inline const QString Postal_Pattern_Joined = QStringLiteral("_AA_A#A#A#_");
inline const QString Postal_Pattern_Half = QStringLiteral("_AA_A#A_");

// The M-Column reader's use of the searches on a mapped record.
// State and post code: only when both are empty and No_StateZip_Extract is "0";
// searches Address, then Description, and stores the state and post code.
void Extract_State_PostCode(POI_Record& r);
// Phone: only when Phone is empty and No_Phone_Extract is "0"; takes the number
// (the second of two in the address), cuts it with its label out of the text it
// came from and stores it in Phone.
void Extract_Phone(POI_Record& r);

} // namespace qvn
