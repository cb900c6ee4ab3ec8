// The OV2 terms question before File > Open reads an OV2 file: asked until
// accepted once, and a refusal (or closing the question) reads nothing.

#include "binary_test_support.h"

#include "formats/binary/byte_buffer.h"
#include "formats/binary/ov2_terms.h"
#include "mainwindow/open_dispatch.h"

using namespace qvn;
using namespace qvn::test;

namespace {

// Builds an OV2 body with one record: type byte 2, a length of 14 plus the name's size (a 13-byte
// header plus the zero terminator), two 32-bit coordinates, the name, then 0. For "Read" the
// length is 18.
QByteArray oneRecord(const QByteArray& name) {
    Byte_Writer w;
    w.append_u8(2);
    w.append_u32(std::uint32_t(14 + name.size()));
    w.append_i32(100000);
    w.append_i32(200000);
    w.append_bytes(name);
    w.append_u8(0);
    return w.take();
}

class Ov2TermsTest : public BinaryTest {
protected:
    // Clears the stored acceptance so every test starts unasked.
    void SetUp() override {
        BinaryTest::SetUp();
        Write_Config(OV2_Terms_Setting, QString());
    }
    // Removes the installed window and clears acceptance so no later test inherits either.
    void TearDown() override {
        Set_OV2_Terms_Window({});
        Write_Config(OV2_Terms_Setting, QString());
        BinaryTest::TearDown();
    }
    // Counts only question dialogs the scripted io recorded, not plain messages.
    int questions() const {
        int n = 0;
        for (const auto& s : io.shown) n += s.kind == ScriptedUserIo::Shown::Question;
        return n;
    }
};

TEST_F(Ov2TermsTest, AnswersToTheQuestion) {
    struct Case {
        const char* what;
        int answer;
        bool reads;
    } cases[] = {{"refused", 1, false}, {"closed", 0, false}, {"accepted", 2, true}};
    for (const Case& c : cases) {
        // Each case clears acceptance and the document so the question is asked again; "Kept"
        // shows whether a refusal left the old points in place.
        Write_Config(OV2_Terms_Setting, QString());
        Reset_Document();
        POI_Array.append(poi("Kept", "1", "2"));
        io.shown.clear();
        io.queueAnswer(c.answer);
        QString path = file("a.ov2", oneRecord("Read"));
        Open_POI_File(path, 0);
        ASSERT_EQ(questions(), 1) << c.what;
        const auto& q = io.shown.first();
        EXPECT_EQ(q.title, OV2_Terms_Caption());
        EXPECT_TRUE(q.text.startsWith("Warning:"));
        EXPECT_EQ(q.captions,
                  (QStringList{OV2_Terms_Refuse_Caption(), OV2_Terms_Accept_Caption()}));
        EXPECT_EQ(q.defaultButton, 1);
        EXPECT_EQ(names(), c.reads ? QStringList{"Read"} : QStringList{"Kept"}) << c.what;
        // The open clears the caller's path when it reads nothing.
        EXPECT_EQ(path.isEmpty(), !c.reads) << c.what;
        EXPECT_EQ(Read_Config(OV2_Terms_Setting) == OV2_Terms_Accepted, c.reads) << c.what;
        if (!c.reads) {
            EXPECT_EQ(io.lastMessage(), OV2_Aborted_Text()) << c.what;
        }
    }
    // Once accepted (the last case), never asked again.
    io.shown.clear();
    QString again = file("b.ov2", oneRecord("Again"));
    Open_POI_File(again, 0);
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(names(), QStringList{"Again"});
}

TEST_F(Ov2TermsTest, MergingDoesNotAsk) {
    // SetUp cleared acceptance, yet merging reads the OV2 file without asking.
    Merge_Files({file("m.ov2", oneRecord("Merged"))});
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(names(), QStringList{"Merged"});
}

TEST_F(Ov2TermsTest, AnInstalledWindowAsks) {
    int shown = 0;
    OV2_Terms_Answer answer = OV2_Terms_Answer::Refused;
    // An installed window replaces the scripted question, so io records no question, but a refusal
    // still shows the abort message.
    Set_OV2_Terms_Window([&] {
        ++shown;
        return answer;
    });
    EXPECT_FALSE(OV2_Terms_Check());
    EXPECT_EQ(io.lastMessage(), OV2_Aborted_Text());
    answer = OV2_Terms_Answer::Accepted;
    EXPECT_TRUE(OV2_Terms_Check());
    // Acceptance is stored, so this check returns true without calling the window again, and shown
    // stays at 2.
    EXPECT_TRUE(OV2_Terms_Check());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(Read_Config(OV2_Terms_Setting), OV2_Terms_Accepted);
}

} // namespace
