// The command line's answers: nobody is there to press a button. And which
// button Escape presses, the rule of the window's box and of the scripted
// answers of the tests alike.

#include <gtest/gtest.h>

#include "services/user_io.h"

using namespace qvn;

namespace {

TEST(HeadlessUserIo, TakesTheDefaultAndTicksApplyToAllWhereOffered) {
    const QStringList three{"Ignore", "Discard", "Cancel"};
    struct Case {
        int defaultButton;
        bool applyAll;
        QStringList captions;
        int answer;
    } cases[] = {
        {2, true, three, -2}, // applied to the rest of the file
        {2, false, three, 2}, {1, true, three, -1}, {9, true, three, -3},
        {0, false, three, 1}, {2, true, {}, 0},     {1, false, {"OK"}, 1},
    };
    for (const Case& c : cases) {
        HeadlessUserIo io;
        EXPECT_EQ(io.question("Line 1\r\rrecord\r\rWhat now?", "Invalid CSV Line",
                              MsgIcon::Question, c.defaultButton, c.applyAll, c.captions),
                  c.answer)
            << c.defaultButton << " " << c.applyAll;
        EXPECT_EQ(io.messagesShown(), 0); // a question is no message
    }
}

TEST(EscapeButton, TheNamedOneElseCancelElseTheOnlyOneElseNone) {
    struct Case {
        QStringList captions;
        int named;
        int pressed;
    } cases[] = {
        {{"Yes", "No"}, 2, 2},
        {{"Yes", "No"}, 0, 0},
        {{"Yes", "No"}, 3, 0}, // a button that is not there names none
        {{"Cancel", "No", "Yes"}, 0, 1},
        {{"Yes", "&Cancel"}, 0, 2},
        {{"Cancel", "No", "Yes"}, 2, 2},
        {{"OK"}, 0, 1},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.join('/').toStdString() + " " + std::to_string(c.named));
        EXPECT_EQ(Escape_Button_Of(c.captions, c.named), c.pressed);
        ScriptedUserIo io;
        io.queueAnswer(ScriptedUserIo::Escape);
        EXPECT_EQ(io.question("?", "", MsgIcon::Question, 1, false, c.captions, c.named),
                  c.pressed);
    }
}

} // namespace
