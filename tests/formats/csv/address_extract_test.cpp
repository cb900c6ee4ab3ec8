/*
 * Checks the helpers that pull a US state with ZIP code, a Canadian province with postal code, or
 * a phone number out of free text, and the character classes they rest on. Each string helper
 * returns the part it found and, since the address is passed by reference, cuts that part and its
 * separator out of it, as the "left" columns show. The record helpers look in the address first
 * and then in the description. They act only while the global No_ switches hold "0", which the
 * fixture sets before each test and sets back to "1" after it.
 */
#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "formats/csv/address_extract.h"
#include "services/settings.h"

using namespace qvn;

// get_type sorts a character into letter "A", digit "#" or other "_"; a letter outside ASCII
// counts as a letter only when the ANSI code page has a byte for it.
TEST(AddressExtract, CharacterClassesFollowTheAnsiCodePage) {
    EXPECT_EQ(get_type(QChar('a')), "A");
    EXPECT_EQ(get_type(QChar(0xE9)), "A");   // é
    EXPECT_EQ(get_type(QChar(0x0160)), "A"); // Š sits at 0x8A
    EXPECT_EQ(get_type(QChar('7')), "#");
    EXPECT_EQ(get_type(QChar(',')), "_");
    EXPECT_EQ(get_type(QChar(0x0416)), "_"); // Ж has no byte in the code page
}

TEST(AddressExtract, StateAndZip) {
    struct Case {
        const char* address;
        const char* found;
        const char* left;
    } cases[] = {
        {"123 Main St, Springfield, IL 62701", "IL 62701", "123 Main St, Springfield"},
        // The first IN follows a letter; the second one is taken.
        {"MAIN ST, IN 46201", "IN 46201", "MAIN ST"},
        {"Los Angeles CA90210 USA", "CA 90210", "Los Angeles USA"},
        {"Los Angeles CA 9021A", "", "Los Angeles CA 9021A"},
        {"CA90210", "", "CA90210"},
        {"x, ca   90210", "CA 90210", "x"},
        {"A &amp; B, TX 75001", "TX 75001", "A &amp; B"},
        {"Stra\u00dfe 1, ca 90210", "CA 90210", "Stra\u00dfe 1"},
    };
    // What is found comes back in upper case with one blank between state and ZIP: "x, ca   90210"
    // gives "CA 90210" and leaves "x". A ZIP holding a letter, or a code with nothing before it,
    // is not taken, and then the address is left as it was.
    for (const auto& c : cases) {
        QString a = QString::fromUtf8(c.address);
        EXPECT_EQ(get_state_zip(a), QString::fromUtf8(c.found)) << c.address;
        EXPECT_EQ(a, QString::fromUtf8(c.left)) << c.address;
    }
}

TEST(AddressExtract, CanadianPostalCodes) {
    struct Case {
        const char* address;
        const char* found;
        const char* left;
    } cases[] = {
        {"Toronto, ON M5V 2T6", "ON M5V 2T6", "Toronto"},
        {"Toronto ON M5V2T6", "ON M5V2T6", "Toronto"},
        {"Toronto ON M5V", "ON M5V", "Toronto"},
        {"Ottawa ON K1A 0B1 Canada", "ON K1A 0B1", "Ottawa Canada"},
        // The attempt begun before the first character fails at the blank after
        // X, and that blank is never retried as a delimiter.
        {"X ON K1A 0B1", "", "X ON K1A 0B1"},
    };
    // The postal code keeps the spacing it had ("M5V2T6" stays unspaced), and its first half alone
    // is accepted, as in "ON M5V".
    for (const auto& c : cases) {
        QString a = QString::fromUtf8(c.address);
        EXPECT_EQ(get_zip_info(a), QString::fromUtf8(c.found)) << c.address;
        EXPECT_EQ(a, QString::fromUtf8(c.left)) << c.address;
    }
}

TEST(AddressExtract, FindPhone) {
    struct Case {
        const char* text;
        const char* phone;
    } cases[] = {
        {"Tel. (555) 123-4567 ext", "(555) 123-4567"},
        {"Zip 12345-6789", ""},
        {"Call 1234 5678", ""},
        {"12  345678901", "345678901"},
        {"+44 20 7946 0958", "+44 20 7946 0958"},
        {"call -555-123-4567", "555-123-4567"},
        {"", ""},
        {"123456789012345", ""}, // 15 digits
    };
    // Only the number is returned, without its label or a leading dash. A ZIP+4, two four-digit
    // groups and a run of 15 digits are not phone numbers; an empty text gives an empty result.
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(find_phone(t), QString::fromUtf8(c.phone)) << c.text;
    }
}

// The switches are global strings; "0" turns an extraction on, and TearDown puts back "1" so that
// later tests see both turned off.
class ReaderExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        No_Phone_Extract = "0";
        No_StateZip_Extract = "0";
    }
    void TearDown() override {
        No_Phone_Extract = "1";
        No_StateZip_Extract = "1";
    }
};

TEST_F(ReaderExtractTest, StateAndPostCodeFromAddressThenDescription) {
    POI_Record r;
    r.Address = "Toronto, ON M5V 2T6";
    Extract_State_PostCode(r);
    EXPECT_EQ(r.State, "ON");
    EXPECT_EQ(r.PostCode, "M5V 2T6");
    EXPECT_EQ(r.Address, "Toronto");

    POI_Record d;
    d.Address = "A &amp; B";
    d.Description = "Shop&lt;br&gt;Springfield, il 62701";
    // The address holds no state and ZIP, so the description is searched; the match there is
    // upper-cased and cut out, and the address is left as it was.
    Extract_State_PostCode(d);
    EXPECT_EQ(d.State, "IL");
    EXPECT_EQ(d.PostCode, "62701");
    EXPECT_EQ(d.Address, "A &amp; B");
    EXPECT_EQ(d.Description, "Shop&lt;br&gt;Springfield");

    POI_Record kept;
    kept.Address = "x, IL 62701";
    kept.PostCode = "1";
    // A record that already has a PostCode is not touched, even though its address holds a state
    // and ZIP.
    Extract_State_PostCode(kept);
    EXPECT_EQ(kept.Address, "x, IL 62701");

    // Setting the switch back to "1" turns state extraction off for the rest of this test.
    No_StateZip_Extract = "1";
    POI_Record off;
    off.Address = "x, IL 62701";
    Extract_State_PostCode(off);
    EXPECT_TRUE(off.State.isEmpty());
}

TEST_F(ReaderExtractTest, PhoneIsCutWithItsLabel) {
    POI_Record r;
    r.Address = "1 Main St&lt;br&gt;Phone: 555-123-4567";
    // The phone is cut out together with its "Phone:" label; the blank that followed the label
    // stays in the address.
    Extract_Phone(r);
    EXPECT_EQ(r.Phone, "555-123-4567");
    EXPECT_EQ(r.Address, "1 Main St&lt;br&gt; ");

    // Of two numbers in the address the second is the phone.
    POI_Record two;
    // The digits after "Box" are passed over and the later number is taken, so the text before the
    // phone, label included, stays.
    two.Address = "Box 123456789, Tel 555-123-4567";
    Extract_Phone(two);
    EXPECT_EQ(two.Phone, "555-123-4567");
    EXPECT_EQ(two.Address, "Box 123456789, Tel ");

    POI_Record desc;
    desc.Address = "1 Main St";
    desc.Description = "Open daily, Ph:555 123 4567";
    // With no phone in the address the description is searched, and the "Ph:" label is cut out
    // along with the number.
    Extract_Phone(desc);
    EXPECT_EQ(desc.Phone, "555 123 4567");
    EXPECT_EQ(desc.Description, "Open daily, ");
    EXPECT_EQ(desc.Address, "1 Main St");
}
