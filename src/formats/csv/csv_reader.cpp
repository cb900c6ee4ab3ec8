#include "formats/csv/csv_reader.h"

#include "document/poi_store.h"
#include "document/poi_text.h"
#include "document/read_status.h"
#include "formats/csv/address_extract.h"
#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_file_source.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_tokens.h"
#include "formats/csv/workbook_reader.h"
#include "formats/gpx/markup_reading.h"
#include "platform/input_file.h"
#include "services/codepage.h"
#include "services/hash_tables.h"
#include "services/huge_pages.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvn {

namespace {

// What the record loop does with a record once it is mapped.
enum class Outcome : std::uint8_t {
    Dropped,    // no fields, a comment, a lone field (no comma) at the end: no trace
    Too_Few,    // one or two fields: asked
    Valid,      // kept
    Header,     // names its columns: dropped
    Bad_Coords, // asked
    Cut_Off,    // cut off by the zero bytes that end the file: left out, and said
    Damaged,    // a run of zero bytes stands in it: left out, and said
};

struct Mapped {
    Outcome outcome = Outcome::Dropped;
    int firstCategory = 0; // its new categories in Part::mapping.found
    int categories = 0;
};

// Records cut from the source, in file order.
struct Slice {
    std::vector<Source_Record> records;
    // What keeps the records' bytes alive, held once for the slice rather than
    // by every record: threads that let go of records one by one would all
    // contend for the count of the same block.
    std::vector<std::shared_ptr<const void>> held;
    bool utf8 = false; // how their bytes are decoded
    bool last = false; // the source ended with them
    // A piece of a CSV file counts its records' lines from its own start:
    // the line ends in it, and how it ended the read (see Csv_Piece_Cut).
    long lines = 0;
    long unfinished = 0;
    long tooLong = 0;
    bool endedEarly = false;
};

// One slice of the records, mapped on a worker thread.
struct Part {
    Slice source;
    std::vector<Mapped> records;
    PoiBatch batch; // one POI per record that is not dropped, in order
    Column_Mapping mapping;
    // The source file's name, a copy of the slice's own: threads that shared
    // one string would all contend for its reference count, as would those
    // that later write neighbouring POIs of the list.
    QString sourceFile;
    // Room reused from record to record: the fields a record maps, in the
    // stored form, are fields[0, used).
    std::vector<Byte_Field> cut;
    std::vector<QString> fields;
    qsizetype used = 0;
    POI_Record record;
    bool filled = false; // record holds fields of a record mapped before
};

struct Read_Setup {
    std::array<Column_Kind, kCsvColumns> kinds{};
    int lastColumn = 0; // fields beyond the last column that carries a field change nothing
    bool imperial = false;
    bool dropLoneFieldAtEnd = false;
    QString sourceFile;
    Hash_Set<QString> knownCategories;
};

QString decodeBytes(QByteArrayView bytes, bool utf8) {
    if (utf8) return QString::fromUtf8(bytes);
    // Bytes below 128 are the same in Windows-1252 and Latin-1, whose
    // decoding is the faster one.
    for (const char c : bytes)
        if (uchar(c) >= 0x80) return decodeCp1252(bytes);
    return QString::fromLatin1(bytes);
}

// decodeBytes into text, in the room text has when it holds its own.
void decodeInto(QString& text, QByteArrayView bytes, bool utf8) {
    const qsizetype n = bytes.size();
    if (n > 0) {
        text.resize(n);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        qsizetype k = 0;
        // Bytes below 128 read the same in UTF-8 and Windows-1252.
        while (k < n && uchar(bytes[k]) < 0x80) {
            out[k] = char16_t(uchar(bytes[k]));
            ++k;
        }
        if (k == n) return;
    }
    text = decodeBytes(bytes, utf8);
}

// The record as its messages quote it: decoded, in the stored form.
QString recordText(const Source_Record& rec, bool utf8) {
    return filter(rec.isText ? rec.text : decodeBytes(rec.bytes, utf8), 3);
}

// The question about a record whose text is given, put together in one
// piece: a long record is copied once.
template <class Text> QString questionOf(long line, const QString& reason, const Text& record) {
    const QString head =
        QStringLiteral("POI on line ") + QString::number(line) + reason + QStringLiteral("\r\r");
    const QLatin1StringView tail(
        "\r\rClick Ignore to keep this POI, Discard to discard it or Cancel to abort.");
    QString text;
    text.reserve(head.size() + record.size() + tail.size());
    // Filled at once: a question about the longest record read costs a fault
    // for every huge page of it, not for every few KB.
    Advise_Huge_Pages(text.data(), std::size_t(text.capacity()) * sizeof(QChar));
    text.append(head).append(record).append(tail);
    return text;
}

// True when a record's bytes are plain ASCII that the stored form keeps as
// it is (filter mode 3 acts only on "&", "'", "<", ">", CR and LF): its text
// is then the bytes, one character each, whatever the encoding.
bool plainBytes(QByteArrayView bytes) {
    const auto* s = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: a byte above 127 has its top bit set.
    const __m128i amp = _mm_set1_epi8('&'), apos = _mm_set1_epi8('\'');
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, apos)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, lt), _mm_cmpeq_epi8(x, gt))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)), x));
        if (_mm_movemask_epi8(hit) != 0) return false;
    }
#endif
    for (; i < n; ++i) {
        const uchar u = s[i];
        if (u >= 0x80 || u == '&' || u == '\'' || u == '<' || u == '>' || u == '\r' || u == '\n')
            return false;
    }
    return true;
}

// The question about a record. Plain bytes go straight into it: a record as
// long as the longest one read (zero bytes that a crash left, say) then costs
// the question and no other text of its size.
QString questionText(long line, const QString& reason, const Source_Record& rec, bool utf8) {
    if (rec.isText || !plainBytes(rec.bytes))
        return Invalid_Line_Text(line, reason, recordText(rec, utf8));
    return questionOf(line, reason, QLatin1StringView(rec.bytes));
}

// A comment: the record, blanks before it skipped, begins with ";".
bool isComment(const Source_Record& rec) {
    if (rec.isText) {
        for (const QChar c : rec.text)
            if (c != u' ') return c == u';';
        return false;
    }
    for (const char c : rec.bytes)
        if (c != ' ') return c == ';';
    return false;
}

// The number of fields of a record, and (for a row's text) in the stored
// form those of them that a column of the profile maps (the others change
// nothing); columns counts the empty fields at its end too. The fields of
// the record before must be let go of, so that their room can be reused.
// A record of bytes is only cut here: storeFields puts its fields in the
// stored form once they are to be mapped.
qsizetype fieldsOf(const Source_Record& rec, const Read_Setup& setup, Part& part, int& columns) {
    std::vector<QString>& out = part.fields;
    if (rec.isText) {
        const QStringList all = CSV_Split_Line(rec.text, kCsvColumns + 1, &columns);
        part.used = std::min<qsizetype>(all.size(), setup.lastColumn);
        if (out.size() < std::size_t(part.used)) out.resize(std::size_t(part.used));
        for (qsizetype k = 0; k < part.used; ++k) out[std::size_t(k)] = filter(all.at(k), 3);
        return all.size();
    }
    const int n = Split_Record_Bytes(rec.bytes, kCsvColumns + 1, part.cut, &columns);
    part.used = std::min(n, setup.lastColumn);
    return n;
}

// The mapped fields of a record of bytes cut by fieldsOf, in the stored form.
// A record that is not mapped (too few columns) is never decoded: one as long
// as the longest record read costs no text of its size here.
void storeFields(const Source_Record& rec, Part& part) {
    if (rec.isText) return;
    std::vector<QString>& out = part.fields;
    if (out.size() < std::size_t(part.used)) out.resize(std::size_t(part.used));
    for (qsizetype k = 0; k < part.used; ++k) {
        const Byte_Field& f = part.cut[std::size_t(k)];
        const QByteArrayView v = f.rebuilt ? QByteArrayView(f.own.data(), qsizetype(f.own.size()))
                                           : rec.bytes.sliced(f.begin, f.end - f.begin);
        QString& field = out[std::size_t(k)];
        decodeInto(field, v, part.source.utf8);
        filter_in_place(field, 3);
    }
}

bool coordinateOk(const QString& text, double limit, double& value) {
    if (!valid_coord(text)) return false;
    value = leading_number(text);
    return std::fabs(value) <= limit;
}

Outcome checkCoordinates(const POI_Record& r) {
    double lon = 0, lat = 0;
    if (coordinateOk(r.Longitude, 180.0, lon) && coordinateOk(r.Latitude, 90.0, lat) &&
        (lon != 0.0 || lat != 0.0))
        return Outcome::Valid;
    if (Is_Header_Longitude(r.Longitude)) return Outcome::Header;
    return Outcome::Bad_Coords;
}

void mapRecord(const Source_Record& rec, const Read_Setup& setup, Part& part) {
    // The record is reused: only its text fields can have been filled. They
    // are let go of first, as they share the fields' room.
    POI_Record& r = part.record;
    if (part.filled) {
        for (int f = 0; f < kPoiTextFields; ++f)
            if (PoiField(f) != PoiField::Source_File) r.field(PoiField(f)).clear();
        part.filled = false;
    }
    int columns = 0;
    const qsizetype n = fieldsOf(rec, setup, part, columns);
    Mapped m;
    m.firstCategory = int(part.mapping.found.size());
    if (n == 0 || (n <= 2 && isComment(rec))) {
        part.records.push_back(m);
        return;
    }
    // Zero bytes took its end, or a stretch of it and the start of another
    // record: whatever its fields say, they may be pieces.
    if (rec.zeros != Source_Record::Zeros::None) {
        m.outcome =
            rec.zeros == Source_Record::Zeros::Cut_Off ? Outcome::Cut_Off : Outcome::Damaged;
        part.records.push_back(m);
        return;
    }
    // A lone field is one without a comma: a value followed by a comma is a
    // record cut short after it, and is said as it is in any other file.
    if (n == 1 && columns == 1 && setup.dropLoneFieldAtEnd && rec.ranIntoEnd) {
        part.records.push_back(m);
        return;
    }
    if (!r.Source_File.isSharedWith(part.sourceFile)) r.Source_File = part.sourceFile;
    r.Distance = -1;
    // Empty fields at the end count as columns: a POI without a name in the
    // last column of a profile is written with an empty last field.
    if (columns <= 2) {
        m.outcome = Outcome::Too_Few;
    } else {
        part.filled = true;
        storeFields(rec, part);
        for (qsizetype j = 0; j < part.used; ++j)
            Map_Column(r, setup.kinds[std::size_t(j)], part.fields[std::size_t(j)], part.mapping);
        Extract_State_PostCode(r);
        Extract_Phone(r);
        m.outcome = checkCoordinates(r);
    }
    m.categories = int(part.mapping.found.size()) - m.firstCategory;
    // A record with too few columns keeps nothing but its source file: the
    // few that are kept are made when they are.
    if (m.outcome != Outcome::Header && m.outcome != Outcome::Too_Few) part.batch.add(r);
    part.records.push_back(m);
}

// Maps the records of a slice once they are cut.
void mapSlice(const Read_Setup& setup, Part& part) {
    part.records.clear();
    part.batch.clear();
    part.mapping = Column_Mapping();
    part.mapping.imperial = setup.imperial;
    part.mapping.known = &setup.knownCategories;
    part.sourceFile = setup.sourceFile;
    part.sourceFile.detach();
    for (const Source_Record& rec : part.source.records) mapRecord(rec, setup, part);
}

// The record loop's state on the calling thread.
class Record_Loop {
public:
    Record_Loop() = default;

    // Takes the mapped records of one slice in file order; false to stop.
    bool take(Part& part) {
        std::size_t inBatch = 0;
        for (std::size_t k = 0; k < part.records.size(); ++k) {
            const Mapped& m = part.records[k];
            for (int c = 0; c < m.categories; ++c) {
                const QString& name = part.mapping.found.at(m.firstCategory + c);
                if (seen_.insert(name).second) categories_ << name;
            }
            if (m.outcome == Outcome::Dropped || m.outcome == Outcome::Header) continue;
            if (m.outcome == Outcome::Cut_Off || m.outcome == Outcome::Damaged) {
                ++(m.outcome == Outcome::Cut_Off ? cutOff_ : damaged_);
                continue;
            }
            const bool packed = m.outcome != Outcome::Too_Few;
            const std::size_t slot = packed ? inBatch++ : 0;
            if (POI_Count() >= kMaxPois) {
                full_ = true;
                return false;
            }
            int action = 1;
            if (m.outcome != Outcome::Valid)
                action = ask(m.outcome, part.source.records[k], part.source.utf8);
            if (action == 3) {
                cancelled_ = true;
                return false;
            }
            if (action != 2 && packed) {
                POI_Array.appendFrom(part.batch, slot);
            } else if (action != 2) {
                POI_Record empty;
                empty.Source_File = part.sourceFile;
                empty.Distance = -1;
                POI_Array.append(empty);
            } else if (m.outcome == Outcome::Too_Few)
                ++tooFewDiscarded_;
            else if (m.outcome == Outcome::Bad_Coords)
                ++coordinatesDiscarded_;
        }
        if (part.source.unfinished > 0) unfinished_ = lineBase_ + part.source.unfinished;
        if (part.source.tooLong > 0) tooLong_ = lineBase_ + part.source.tooLong;
        endedEarly_ = endedEarly_ || part.source.endedEarly;
        lineBase_ += part.source.lines;
        return true;
    }

    bool cancelled() const { return cancelled_; }
    bool full() const { return full_; }
    long unfinished() const { return unfinished_; }
    long tooLong() const { return tooLong_; }
    bool endedEarly() const { return endedEarly_; }
    const QStringList& categories() const { return categories_; }

    // Tells the tally of records left out how many were discarded, in one go.
    void noteDiscarded() const {
        Note_Records_Left_Out(QStringLiteral("discarded with fewer than 3 columns"),
                              tooFewDiscarded_, Left_Out_Cause::Answer);
        Note_Records_Left_Out(QStringLiteral("discarded without valid coordinates"),
                              coordinatesDiscarded_, Left_Out_Cause::Answer);
        Note_Records_Left_Out(Damaged_By_Zeros_Reason(), damaged_);
        Note_Records_Left_Out(Cut_Off_By_Zeros_Reason(), cutOff_);
    }

private:
    int ask(Outcome outcome, const Source_Record& rec, bool utf8) {
        int& remembered = outcome == Outcome::Too_Few ? tooFewAnswer_ : coordinatesAnswer_;
        if (remembered < 0) return -remembered;
        const QString& reason =
            outcome == Outcome::Too_Few ? Too_Few_Columns_Reason : Bad_Coordinates_Reason;
        remembered = userIo().question(
            questionText(lineBase_ + rec.lastLine, reason, rec, utf8),
            QStringLiteral("Invalid CSV Line"), MsgIcon::Question, 2, true,
            {QStringLiteral("Ignore"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
        return std::abs(remembered);
    }

    int tooFewAnswer_ = 0;
    int coordinatesAnswer_ = 0;
    bool cancelled_ = false;
    bool full_ = false;
    long lineBase_ = 0; // line ends before the slice being taken, where slices count their own
    long unfinished_ = 0;
    long tooLong_ = 0;
    bool endedEarly_ = false;
    long tooFewDiscarded_ = 0;
    long coordinatesDiscarded_ = 0;
    long damaged_ = 0;
    long cutOff_ = 0;
    Hash_Set<QString> seen_;
    QStringList categories_;
};

Read_Setup prepare(const Row_Source& rows, const QString& sourceFile) {
    Read_Setup s;
    for (int j = 0; j < kCsvColumns; ++j) {
        s.kinds[std::size_t(j)] = Column_Kind_Of(Column_Table[std::size_t(j + 1)]);
        if (s.kinds[std::size_t(j)] != Column_Kind::None) s.lastColumn = j + 1;
    }
    s.imperial = Read_Units != QLatin1String("Metric");
    s.dropLoneFieldAtEnd = rows.dropsLoneFieldAtEnd();
    s.sourceFile = sourceFile;
    for (const QString& c : Category_List) s.knownCategories.insert(c);
    return s;
}

QString cancelledText(const QString& path, long read) {
    return QLatin1Char(' ') + Pois_Read_Text(read) + QStringLiteral(" from ") + path +
           QStringLiteral(". The read was cancelled; the rest of the file was not read.");
}

} // namespace

QString Missing_Quote_Text(long line) {
    return QStringLiteral("A double quote is missing and QVN cannot continue parsing the file. "
                          "This error started at around line ") +
           QString::number(line);
}

QString Record_Too_Long_Text(const QString& path, long line, qsizetype limit, long poisRead) {
    constexpr qsizetype kMB = qsizetype(1) << 20;
    const QString most = limit % kMB == 0 ? QString::number(limit / kMB) + QStringLiteral(" MB")
                                          : QString::number(limit) + QStringLiteral(" bytes");
    return QStringLiteral("The record that begins on line ") + QString::number(line) +
           QStringLiteral(" of ") + path + QStringLiteral(" is longer than ") + most +
           QStringLiteral(", the longest record QVN reads, so the read stopped there.\r\n") +
           Pois_Read_Text(poisRead) +
           QStringLiteral(". The list is not marked as a copy of that file.");
}

QString Read_Stopped_Text(const QString& path, const QString& why, long poisRead) {
    return QStringLiteral("QVN stopped reading ") + path + QStringLiteral(": ") + why +
           QStringLiteral(".\r\n") + Pois_Read_Text(poisRead) +
           QStringLiteral(". The list is not marked as a copy of that file.");
}

QString Invalid_Line_Text(long line, const QString& reason, const QString& record) {
    return questionOf(line, reason, record);
}

void Read_MColumn_Rows(Row_Source& rows, const QString& sourceFile, int mode) {
    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    const Read_Setup setup = prepare(rows, sourceFile);
    Record_Loop loop;

    // Records are taken from the source a slice at a time, in file order; the
    // slices are mapped on several threads while this thread takes them in
    // order, so questions and the list keep the order of the file. A CSV file
    // hands over pieces of whole records, which the worker that maps a piece
    // cuts itself. Other sources cut their records one by one, the short part
    // of the work: a worker whose slice is not cut yet cuts it and those before
    // it, whichever worker they are for.
    Csv_File_Source* const file = dynamic_cast<Csv_File_Source*>(&rows);
    std::mutex lock;
    bool ended = false;
    std::size_t fetched = 0;                // slices (or pieces) taken from the source
    std::map<std::size_t, Slice> kept;      // cut and not yet mapped
    std::map<std::size_t, Csv_Piece> whole; // pieces not yet cut

    constexpr std::size_t kSlice = 512;
    // A slice of long records ends sooner: the slices in flight, a few for
    // each thread, then hold a few megabytes however long the rows of a
    // workbook are.
    constexpr qsizetype kSliceChars = qsizetype(1) << 20;
    // The record being cut. It holds on to the block its bytes come from, so
    // that records cut one after the other from one block cost no count of it.
    Source_Record scratch;
    auto cutSlice = [&](Slice& slice) {
        slice.records.clear();
        slice.held.clear();
        qsizetype chars = 0;
        while (!ended && slice.records.size() < kSlice && chars < kSliceChars) {
            if (!rows.next(scratch)) {
                ended = true;
                break;
            }
            chars += scratch.text.size();
            Source_Record& rec = slice.records.emplace_back(std::move(scratch));
            scratch.keep = std::move(rec.keep);
            if (scratch.keep && (slice.held.empty() || slice.held.back() != scratch.keep))
                slice.held.push_back(scratch.keep);
        }
        slice.last = ended;
        // Settled by now for every record cut so far.
        slice.utf8 = rows.utf8();
    };
    auto cutPiece = [](const Csv_Piece* piece, Slice& slice) {
        slice.records.clear();
        slice.held.clear();
        slice.last = !piece || piece->end != Csv_Piece::End::Record;
        if (!piece) return; // past the last piece
        const Csv_Piece_Cut cut = Cut_Csv_Piece(*piece, slice.records);
        slice.held.push_back(piece->hold);
        slice.utf8 = piece->utf8;
        slice.lines = cut.lines;
        slice.unfinished = cut.unfinished;
        slice.tooLong = cut.tooLong;
        slice.endedEarly = cut.endedEarly || piece->endedEarly;
    };
    // Slice k's records (the lock held when workers run).
    auto fetch = [&](std::size_t k, Slice& slice, std::unique_lock<std::mutex>& guard) {
        if (!file) {
            while (fetched < k) cutSlice(kept[fetched++]);
            if (fetched == k) {
                // Cut into the slice's own room, which this thread has at hand.
                cutSlice(slice);
                ++fetched;
            } else {
                const auto it = kept.find(k);
                std::swap(slice, it->second);
                kept.erase(it);
            }
            return;
        }
        for (; fetched <= k; ++fetched) {
            Csv_Piece piece;
            if (ended || !file->nextPiece(piece)) {
                ended = true;
                continue;
            }
            ended = piece.end != Csv_Piece::End::Record;
            whole.emplace(fetched, std::move(piece));
        }
        const auto it = whole.find(k);
        if (it == whole.end()) {
            cutPiece(nullptr, slice);
            return;
        }
        const Csv_Piece piece = std::move(it->second);
        whole.erase(it);
        if (guard.owns_lock()) guard.unlock();
        cutPiece(&piece, slice);
    };

    Part first;
    {
        std::unique_lock<std::mutex> none;
        fetch(0, first.source, none);
    }
    if (first.source.last) {
        // A short input: one slice, no threads.
        mapSlice(setup, first);
        loop.take(first);
    } else {
        // As many parts as it takes: the slice that ends the source ends the run.
        Produce_In_Order<Part>(
            std::numeric_limits<std::size_t>::max(),
            [&](std::size_t k, Part& part) {
                part.source.records.clear();
                part.source.held.clear();
                if (k == 0) {
                    std::swap(part, first);
                } else {
                    std::unique_lock<std::mutex> guard(lock);
                    fetch(k, part.source, guard);
                }
                mapSlice(setup, part);
            },
            [&](std::size_t, Part& part) {
                const bool more = loop.take(part) && !part.source.last;
                // The records' bytes are not looked at again: their blocks can
                // take the next bytes of the file now.
                part.source.held.clear();
                return more;
            });
    }

    if (!loop.categories().isEmpty()) Add_Categories(loop.categories());
    loop.noteDiscarded();
    Page_Top = 1;
    POI_List_Update();
    const long read = POI_Count() - before;
    const long tooLong = std::max(file ? file->tooLongLine() : 0L, loop.tooLong());
    if (loop.full()) {
        Read_Truncated = 1;
        userIo().message(List_Full_Text(sourceFile, read), {}, MsgIcon::Exclamation);
    } else if (loop.cancelled()) {
        Read_Truncated = 1;
        userIo().message(cancelledText(sourceFile, read), {}, MsgIcon::Exclamation);
    } else if (tooLong > 0) {
        Read_Truncated = 1;
        userIo().message(
            Record_Too_Long_Text(sourceFile, tooLong,
                                 file ? file->maxRecord() : Csv_File_Source::kMaxRecord, read),
            {}, MsgIcon::Exclamation);
    } else if (const long line = std::max(rows.unfinishedLine(), loop.unfinished()); line > 0) {
        Read_Truncated = 1;
        userIo().message(Missing_Quote_Text(line), {}, MsgIcon::Exclamation);
    } else if (const QString why = rows.stoppedWhy(); !why.isEmpty()) {
        Read_Truncated = 1;
        userIo().message(Read_Stopped_Text(sourceFile, why, read), {}, MsgIcon::Exclamation);
    } else if (rows.endedEarly() || loop.endedEarly()) {
        Read_Truncated = 1;
        if (!Read_Input_Changed())
            userIo().message(Ended_Early_Text(sourceFile, read), {}, MsgIcon::Exclamation);
    }
}

void Read_CSV(QString& path, int mode) {
    if (path.isEmpty()) return;
    const std::shared_ptr<const platform::Input_File> input = Open_Reader_Input(path);
    if (!input) return;
    // Workbooks go by their content, whatever their extension.
    const QString upper = path.toUpper();
    if (upper.endsWith(QLatin1String(".XLS")) || upper.endsWith(QLatin1String(".XLSX")) ||
        Sniff_Workbook(*input) != Workbook_Kind::None)
        return Read_Workbook(path, mode, input);
    Csv_File_Source source;
    if (!source.open(input)) {
        userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    userIo().enterBusy();
    Read_MColumn_Rows(source, path, mode);
    userIo().leaveBusy();
}

} // namespace qvn
