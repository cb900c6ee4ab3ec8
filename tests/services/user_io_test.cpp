// The command line's answers: nobody is there to press a button.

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

} // namespace
