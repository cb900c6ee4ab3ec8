/*
 * Keeps the user's acceptance of the OV2 terms in the configuration and asks for it while it is
 * missing. OV2_Terms_Check reads the stored value first and asks only when it differs from the
 * accepted text, through the window installed by Set_OV2_Terms_Window or, with none, a userIo
 * question. The caption and text functions supply the words that either way of asking shows.
 */
#include "formats/binary/ov2_terms.h"

#include "services/settings.h"
#include "services/user_io.h"

#include <utility>

namespace qvn {

namespace {
// Empty until a window is installed; an empty std::function tests false, which sends the check to
// askThroughUserIo.
OV2_Terms_Window g_window;

// Without a window: the terms as a question whose buttons are the two
// choices; the first, refusing, is the default.
OV2_Terms_Answer askThroughUserIo() {
    const int answer =
        userIo().question(OV2_Terms_Text(), OV2_Terms_Caption(), MsgIcon::Exclamation, 1, false,
                          {OV2_Terms_Refuse_Caption(), OV2_Terms_Accept_Caption()});
    // Answers 1 and 2 are taken as the refuse and accept buttons in list order; any other value
    // counts as Closed.
    switch (answer) {
    case 1:
        return OV2_Terms_Answer::Refused;
    case 2:
        return OV2_Terms_Answer::Accepted;
    default:
        return OV2_Terms_Answer::Closed;
    }
}
} // namespace

QString OV2_Terms_Caption() {
    return QStringLiteral("TomTom Terms of Use");
}

QString OV2_Terms_Text() {
    return QStringLiteral(
        "Warning: the OV2 format and the POI collections published in it belong to their "
        "owners.\r\n\r\n"
        "You may not sell POI information in OV2 form, or what you know about the format, "
        "unless the owner of that information has allowed it in writing.\r\n\r\n"
        "You may not use OV2 information or the format in any program other than a TomTom "
        "product unless the owners of the format have allowed it in writing. The only "
        "exception is a program that merely adds functions to TomTom's navigation software, "
        "runs only on devices where that software is installed, and shows a warning like this "
        "one.");
}

QString OV2_Terms_Refuse_Caption() {
    return QStringLiteral("I do NOT comply with these terms. Abort operation!");
}

QString OV2_Terms_Accept_Caption() {
    return QStringLiteral("I COMPLY to these terms. Don't bug me again!");
}

QString OV2_Aborted_Text() {
    return QStringLiteral("OV2 file operation aborted!");
}

void Set_OV2_Terms_Window(OV2_Terms_Window window) {
    g_window = std::move(window);
}

bool OV2_Terms_Check() {
    if (Read_Config(OV2_Terms_Setting) == OV2_Terms_Accepted) return true;
    const OV2_Terms_Answer answer = g_window ? g_window() : askThroughUserIo();
    if (answer == OV2_Terms_Answer::Accepted) {
        Write_Config(OV2_Terms_Setting, OV2_Terms_Accepted);
        return true;
    }
    // Warned lets the read go on without writing the setting, so the terms are asked again next
    // time.
    if (answer == OV2_Terms_Answer::Warned) return true;
    // Both Closed and Refused end here.
    userIo().message(OV2_Aborted_Text(), {}, MsgIcon::Exclamation);
    return false;
}

} // namespace qvn
