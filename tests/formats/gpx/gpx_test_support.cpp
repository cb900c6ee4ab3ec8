/*
 * Captures and compares what a GPX read leaves in the global document, so tests can check that
 * reading a document in chunks leaves exactly what a read in one go leaves. stateAfterRead copies
 * the POI list, routes, route points, categories, shown messages and reader flags into a
 * ReadState, and difference names the first part where two such states disagree.
 * compareChunkedReads calls Read_GPX once with GPX_Chunk_Bytes at 0 as the reference, then once
 * per given chunk size, resetting the shared document state before each read.
 * expectWrittenDocumentsReadAlikeInChunks runs that over every small GPX document a test wrote
 * through file().
 */
#include "gpx_test_support.h"

namespace qvn::test {

ReadState stateAfterRead(const ScriptedUserIo& io, const QString& path) {
    ReadState s;
    s.count = POI_Count();
    // POI numbers are 1-based. Above 100000 POIs only the last 501 records are kept, to keep the
    // state small: with 100200 POIs, records 99700 to 100200 are copied.
    for (long i = s.count > 100000 ? s.count - 500 : 1; i <= s.count; ++i)
        s.pois << POI_Array.get(i);
    // Each route becomes one text of its name and its first and last point numbers joined by '|',
    // so list equality compares routes field by field.
    for (long r = 1; r <= Route_Count; ++r)
        s.routes << QStringLiteral("%1|%2|%3")
                        .arg(Route_Table[r].Name)
                        .arg(Route_Table[r].First_Point)
                        .arg(Route_Table[r].Last_Point);
    // Each route point becomes latitude, longitude and name joined by '|'; route points are
    // numbered from 1, like routes.
    for (long k = 1; k <= Route_Point_Count; ++k)
        s.points << Route_Points[k].Latitude() + '|' + Route_Points[k].Longitude() + '|' +
                        Route_Points[k].Name();
    s.categories = Category_List;
    s.messages = io.messages();
    s.utf8 = UTF8_Flag;
    s.truncated = Read_Truncated;
    s.unwritten = Read_Unwritten;
    s.path = path;
    return s;
}

std::string difference(const ReadState& a, const ReadState& b) {
    // Joins a list with "; " for the failure text.
    auto text = [](const QStringList& l) { return l.join(QLatin1String("; ")).toStdString(); };
    // Counts are compared first because the loop below indexes b.pois with a's indices; equal
    // counts give snapshots of equal size, so the indices stay in step.
    if (a.count != b.count)
        return "POI count " + std::to_string(a.count) + " vs " + std::to_string(b.count);
    for (qsizetype k = 0; k < a.pois.size(); ++k)
        for (int f = 0; f < kPoiTextFields; ++f)
            if (a.pois[k].field(PoiField(f)) != b.pois[k].field(PoiField(f)))
                return "POI " + std::to_string(a.count - a.pois.size() + k + 1) + " field " +
                       std::to_string(f) + ": " + a.pois[k].field(PoiField(f)).toStdString() +
                       " vs " + b.pois[k].field(PoiField(f)).toStdString();
    // All text fields matched, so the records differ in a member the field loop does not cover.
    if (a.pois != b.pois) return "bearings, circles or numbers of a POI";
    if (a.routes != b.routes) return "routes " + text(a.routes) + " vs " + text(b.routes);
    if (a.points != b.points) return "route points " + text(a.points) + " vs " + text(b.points);
    if (a.categories != b.categories)
        return "categories " + text(a.categories) + " vs " + text(b.categories);
    if (a.messages != b.messages) return "messages " + text(a.messages) + " vs " + text(b.messages);
    if (a.unwritten != b.unwritten)
        return "tracks and routes " + std::to_string(a.unwritten.tracks) + "/" +
               std::to_string(a.unwritten.routes) + " vs " + std::to_string(b.unwritten.tracks) +
               "/" + std::to_string(b.unwritten.routes);
    // Only utf8, truncated or path are left, since the defaulted == compares member by member and
    // every other member was checked above.
    return "flags or path";
}

bool GpxTest::compareChunkedReads(const QByteArray& bytes, const std::string& what,
                                  std::initializer_list<qint64> sizes, long* taken, int mode,
                                  const std::function<void()>& prepare) {
    // Saved so that the shared chunk size can be put back once the comparison is done.
    const qint64 usual = GPX_Chunk_Bytes;
    // Not through file(): the copy is no document of the test.
    const QString copy = dir + QStringLiteral("/chunked.gpx");
    writeAll(copy, bytes);
    // Every read starts from the same blank state: document, truncation flag, unwritten counts and
    // shown messages are reset, then prepare puts back what the test needs, and only then is the
    // chunk size set.
    auto readWith = [&](qint64 chunk) {
        Reset_Document();
        Read_Truncated = 0;
        Read_Unwritten = {};
        io.shown.clear();
        if (prepare) prepare();
        GPX_Chunk_Bytes = chunk;
        QString path = copy;
        // Read_GPX takes the path by reference and can change it, so the path it leaves is part of
        // the captured state.
        Read_GPX(path, mode);
        return stateAfterRead(io, path);
    };
    // The read with chunk size 0 is the reference that every chunked read is compared against.
    const ReadState whole = readWith(0);
    bool same = true;
    for (qint64 chunk : sizes) {
        const ReadState chunked = readWith(chunk);
        *taken += GPX_Chunks_Taken;
        // A difference is reported without stopping, so a single call can report one failure for
        // each chunk size.
        if (chunked == whole) continue;
        same = false;
        ADD_FAILURE() << what << ", chunks of " << chunk
                      << " bytes: " << difference(chunked, whole);
    }
    GPX_Chunk_Bytes = usual;
    return same;
}

void GpxTest::expectWrittenDocumentsReadAlikeInChunks() {
    // Larger documents are the parallel read tests' own; here they would
    // only cost time.
    constexpr qsizetype kLargest = 64 << 10;
    // Cleared so that no callback a test installed runs during these extra reads.
    io.onPump = nullptr;
    // Copied now and restored by prepare before each read, so every read starts with the
    // categories the test left.
    const QStringList categories = Category_List;
    const QList<QByteArray> documents = written_;
    long taken = 0;
    for (qsizetype k = 0; k < documents.size(); ++k) {
        // Documents over 64 << 10 = 65536 bytes are skipped.
        if (documents[k].size() > kLargest) continue;
        // Chunk sizes of 16, 40 and 96 bytes, read in mode 0.
        compareChunkedReads(documents[k],
                            "GPX document " + std::to_string(k + 1) + " this test wrote",
                            {16, 40, 96}, &taken, 0, [&] { Category_List = categories; });
    }
}

} // namespace qvn::test
