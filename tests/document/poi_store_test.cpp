#include <gtest/gtest.h>

#include "document/poi_store.h"
#include "services/huge_pages.h"

#include <functional>
#include <new>
#include <thread>
#include <vector>

using namespace qvn;

namespace {

POI_Record sample(int n) {
    POI_Record r;
    r.Name = QStringLiteral("Caf\u00e9 &amp; Bar %1").arg(n);
    r.Latitude = QStringLiteral("47.1234");
    r.Longitude = QStringLiteral("-122.5");
    r.Description = QString::fromUtf8("emoji \xF0\x9F\x98\x80 and CJK \xE6\x97\xA5");
    r.Source_File = QStringLiteral("/data/in.gpx");
    r.Category = QStringLiteral("Food,Drink");
    r.Bearing_Count = 2;
    r.Bearings[1] = {"90", "15", "1"};
    r.Bearings[2] = {"270", "10", ""};
    r.Circle_Count = 1;
    r.Circles[1] = {"47.1", "-122.4", "250"};
    r.Distance = 12.5;
    r.Mark_Flag = 1;
    return r;
}

class PoiStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Reset_Document(); }
    void TearDown() override { Reset_Document(); }
};

} // namespace

TEST_F(PoiStoreTest, RoundTripsEveryFieldIncludingSurrogatesAndLoneSurrogates) {
    POI_Record r = sample(1);
    r.Comment = QString(QChar(0xD800)) + QStringLiteral("x"); // lone high surrogate
    ASSERT_TRUE(POI_Array.append(r));
    EXPECT_EQ(POI_Count(), 1);
    EXPECT_EQ(POI_Array.get(1), r);
    EXPECT_EQ(POI_Array.field(1, PoiField::Description), r.Description);
    EXPECT_EQ(POI_Array.field(1, PoiField::Source_File), r.Source_File);
    EXPECT_EQ(POI_Array.bearingCount(1), 2);
    EXPECT_EQ(POI_Array.circleCount(1), 1);
}

// The stored texts seen in place read back as the very strings get() gives,
// lone surrogates included; outside the list and for an empty record they
// are all empty.
TEST_F(PoiStoreTest, StoredTextsInPlaceMatchTheRecord) {
    POI_Record r = sample(1);
    r.Comment = QString(QChar(0xDC00)) + QStringLiteral("y");
    POI_Array.append(r);
    POI_Array.append(POI_Record{});
    POI_Stored_Texts t;
    POI_Array.storedTexts(1, t);
    for (int f = 0; f < kPoiTextFields - 1; ++f)
        EXPECT_EQ(Stored_Text_String(t.fields[std::size_t(f)]), r.field(PoiField(f))) << f;
    EXPECT_EQ(t.fields[std::size_t(PoiField::Name)], QByteArray("Caf\xc3\xa9 &amp; Bar 1"));
    ASSERT_EQ(t.bearingCount, 2);
    ASSERT_EQ(t.circleCount, 1);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(Stored_Text_String(t.bearings[std::size_t(k)][0]), r.Bearings[std::size_t(k)].m1);
        EXPECT_EQ(Stored_Text_String(t.bearings[std::size_t(k)][2]), r.Bearings[std::size_t(k)].m3);
    }
    EXPECT_EQ(Stored_Text_String(t.circles[1][2]), QStringLiteral("250"));
    for (long i : {2L, 3L, 0L}) {
        POI_Array.storedTexts(i, t);
        for (const QByteArrayView& f : t.fields) EXPECT_TRUE(f.isEmpty()) << i;
        EXPECT_EQ(t.bearingCount + t.circleCount, 0) << i;
    }
}

TEST_F(PoiStoreTest, SlotsOutsideTheListReadEmpty) {
    POI_Array.append(sample(1));
    POI_Array.append(sample(2));
    EXPECT_EQ(POI_Array.get(0), POI_Record{});
    EXPECT_EQ(POI_Array.get(3), POI_Record{});
    EXPECT_EQ(POI_Array.get(-5), POI_Record{});
    POI_Array.setCount(1);
    EXPECT_EQ(POI_Array.get(2), POI_Record{});
    // Growing again does not bring the released record back.
    POI_Array.setCount(2);
    EXPECT_EQ(POI_Array.get(2), POI_Record{});
}

TEST_F(PoiStoreTest, NewPoiCanBeWrittenAboveTheCountBeforeItGrows) {
    POI_Array.set(1, sample(7));
    EXPECT_EQ(POI_Count(), 0);
    POI_Array.setCount(1);
    EXPECT_EQ(POI_Array.get(1).Name, sample(7).Name);
}

TEST_F(PoiStoreTest, LimitsHold) {
    POI_Array.setCount(kMaxPois);
    EXPECT_FALSE(POI_Array.append(sample(1)));
    POI_Array.set(kMaxPois + 1, sample(1)); // ignored
    EXPECT_EQ(POI_Count(), kMaxPois);
    POI_Array.setCount(kMaxPois + 10);
    EXPECT_EQ(POI_Count(), kMaxPois);
}

TEST_F(PoiStoreTest, MovesCarryWholeRecords) {
    for (int k = 1; k <= 4; ++k) POI_Array.append(sample(k));
    POI_Array.swap(1, 4);
    EXPECT_EQ(POI_Array.get(1), sample(4));
    POI_Array.copy(2, 1);
    EXPECT_EQ(POI_Array.get(1), sample(2));
    POI_Array.erase(1);
    EXPECT_EQ(POI_Count(), 3);
    EXPECT_EQ(POI_Array.get(1), sample(2));
    POI_Array.permute({3, 1, 2});
    EXPECT_EQ(POI_Array.get(1), sample(1));
    EXPECT_EQ(POI_Array.get(2), sample(2));
    EXPECT_EQ(POI_Array.get(3), sample(3));
}

TEST_F(PoiStoreTest, SetFieldChangesOnlyThatField) {
    POI_Array.append(sample(1));
    POI_Array.setField(1, PoiField::City, QStringLiteral("Lyon"));
    POI_Record expect = sample(1);
    expect.City = QStringLiteral("Lyon");
    EXPECT_EQ(POI_Array.get(1), expect);
}

TEST_F(PoiStoreTest, SetFieldOfEveryFieldWithAnyText) {
    const QString texts[] = {QString(), QStringLiteral("x"), QString(300, QChar(u'a')),
                             QString::fromUtf8("\xF0\x9F\x98\x80 \xC3\xA9"),
                             QString(QChar(0xDC00)) + QStringLiteral("lone")};
    for (int f = 0; f < kPoiTextFields; ++f) {
        for (const QString& text : texts) {
            for (const POI_Record& start : {sample(1), POI_Record{}}) {
                POI_Array.clear();
                POI_Array.append(start);
                POI_Array.append(sample(2));
                POI_Array.setField(1, PoiField(f), text);
                POI_Record expect = start;
                expect.field(PoiField(f)) = text;
                EXPECT_EQ(POI_Array.get(1), expect) << f;
                EXPECT_EQ(POI_Array.get(2), sample(2)) << f;
                EXPECT_EQ(POI_Array.bearingCount(1), start.Bearing_Count) << f;
            }
        }
    }
}

TEST_F(PoiStoreTest, PermuteMovesRecordsIntoAnyOrder) {
    const std::vector<std::vector<long>> orders = {
        {1, 2, 3, 4, 5, 6},
        {6, 5, 4, 3, 2, 1},
        {2, 3, 4, 5, 6, 1},
        {2, 1, 4, 3, 6, 5},
        {3, 6, 1, 5, 4, 2},
        // Not a permutation of every entry: the entries named move to the front.
        {4, 2}};
    for (const auto& order : orders) {
        POI_Array.clear();
        for (int k = 1; k <= 6; ++k) POI_Array.append(sample(k));
        const std::uint64_t before = POI_Array.version();
        POI_Array.permute(order);
        EXPECT_NE(POI_Array.version(), before);
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(POI_Array.get(long(k) + 1), sample(int(order[k]))) << k;
    }
}

// Readers pack records on several threads and append them on one; records
// outlive the threads that packed them, and records released on any thread
// (a replaced one, a batch that was never appended) leave the others intact.
TEST_F(PoiStoreTest, BatchesPackedOnOtherThreadsAppendInOrder) {
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<PoiBatch> batches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&batches, t] {
            for (int k = 0; k < kEach; ++k) batches[t].add(sample(t * kEach + k));
            PoiBatch dropped;
            for (int k = 0; k < 100; ++k) dropped.add(sample(-k));
        });
    for (std::thread& t : threads) t.join();

    POI_Record big = sample(0);
    big.Description = QString(400000, QLatin1Char('d')); // larger than records usually are
    batches[1].add(big);
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t k = 0; k < batches[t].size(); ++k)
            ASSERT_TRUE(POI_Array.appendFrom(batches[t], k));
    batches.clear();
    ASSERT_EQ(POI_Count(), kThreads * kEach + 1);
    for (long i = 1; i <= 2 * kEach; ++i) POI_Array.set(i, sample(-1)); // replaced
    for (long i = 2 * kEach + 1; i <= kThreads * kEach; ++i)
        ASSERT_EQ(POI_Array.get(i + 1), sample(int(i - 1))) << i;
    EXPECT_EQ(POI_Array.get(2 * kEach + 1), big);
    EXPECT_EQ(POI_Array.get(1), sample(-1));

    POI_Array.setCount(kMaxPois - 1);
    PoiBatch last;
    last.add(sample(1));
    last.add(sample(2));
    EXPECT_TRUE(POI_Array.appendFrom(last, 0));
    EXPECT_FALSE(POI_Array.appendFrom(last, 1));
    EXPECT_EQ(POI_Array.get(kMaxPois), sample(1));
}

// A slab that cannot be had ends the packing of a record with bad_alloc (a
// read then stops) and leaves every slab held exactly as long as records use
// it: the records packed before stay readable, packing goes on once memory is
// back, and with the last record of a slab the slab goes, not before.
TEST_F(PoiStoreTest, ASlabThatCannotBeHadLeavesEverySlabHeldByItsRecords) {
    POI_Record r = sample(0);
    r.Description = QString(100000, QLatin1Char('d')); // about twenty to a slab
    const std::size_t mapped = Huge_Pages_Mapped();
    PoiBatch packed, later;
    bool failed = false;
    // A thread of its own: its slabs are its own, and its end lets go of them.
    std::thread([&] {
        Fail_Huge_Pages_After(1); // the thread's first slab, not its second
        try {
            for (int k = 0; k < 100; ++k) packed.add(r);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        Fail_Huge_Pages_After(-1);
        later.add(r);
    }).join();
    ASSERT_TRUE(failed);
    ASSERT_GT(packed.size(), 1u);
    ASSERT_LT(packed.size(), 100u);
    for (std::size_t k = 0; k < packed.size(); ++k) ASSERT_TRUE(POI_Array.appendFrom(packed, k));
    ASSERT_TRUE(POI_Array.appendFrom(later, 0));
    for (long i = 1; i <= POI_Count(); ++i) ASSERT_EQ(POI_Array.get(i), r) << i;
    EXPECT_EQ(Huge_Pages_Mapped(), mapped + 2 * kHugePage);

    // All records but one of the first slab let go: that slab stays for it.
    while (POI_Count() > 1) POI_Array.erase(POI_Count());
    if (Huge_Pages_Mapped() != mapped + kHugePage) {
        // The slab went under a record still in it: letting go of that
        // record would touch memory no longer mapped.
        auto* lost = new PoiArray;
        POI_Array.exchange(*lost);
        FAIL() << "a slab was let go of while a record was in it";
    }
    EXPECT_EQ(POI_Array.get(1), r);
    POI_Array.clear();
    EXPECT_EQ(Huge_Pages_Mapped(), mapped);
}

// A change that cannot get the memory for its record leaves that record as
// it was, whole.
TEST_F(PoiStoreTest, AChangeThatRunsOutOfMemoryLeavesTheRecordAsItWas) {
    POI_Record big = sample(2);
    big.Description = QString(400000, QLatin1Char('d')); // a slab of its own
    big.Source_File = QStringLiteral("/data/big.gpx");
    big.Distance = 99.0;
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"set", [&] { POI_Array.set(1, big); }},
        {"copy", [] { POI_Array.copy(2, 1); }},
        {"set field", [&] { POI_Array.setField(1, PoiField::Comment, big.Description); }},
    };
    for (const Case& c : cases) {
        Reset_Document();
        POI_Array.append(sample(1));
        POI_Array.append(big);
        const std::size_t bytes = POI_Array.packedBytes();
        Fail_Huge_Pages_After(0);
        EXPECT_THROW(c.change(), std::bad_alloc) << c.name;
        Fail_Huge_Pages_After(-1);
        EXPECT_EQ(POI_Array.get(1), sample(1)) << c.name;
        EXPECT_EQ(POI_Array.packedBytes(), bytes) << c.name;
        EXPECT_EQ(POI_Array.field(1, PoiField::Source_File), sample(1).Source_File) << c.name;
        EXPECT_EQ(POI_Array.distance(1), sample(1).Distance) << c.name;
    }
}

TEST_F(PoiStoreTest, GrowArrayReadsEmptyBeyondWhatWasWritten) {
    EXPECT_TRUE(Route_Points[500].m1.isEmpty());
    Route_Points[3].m3 = QStringLiteral("p");
    EXPECT_EQ(Route_Points[3].Name(), QStringLiteral("p"));
    Route_Points[kMaxRoutePoints + 1].m1 = QStringLiteral("lost"); // outside bounds
    EXPECT_TRUE(std::as_const(Route_Points)[kMaxRoutePoints + 1].m1.isEmpty());
}

TEST(DocumentCaption, LongPathsShowTheirLastCharacters) {
    EXPECT_EQ(Document_Caption("/a/b.gpx"), "/a/b.gpx - Quorvin V6.04");
    QString p = QString(80, QLatin1Char('x'));
    EXPECT_EQ(Document_Caption(p), "..." + QString(65, QLatin1Char('x')) + " - Quorvin V6.04");
}
