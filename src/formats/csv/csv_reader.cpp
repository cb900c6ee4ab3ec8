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
#include "services/codepage.h"
#include "services/ordered_parts.h"
#include "services/settings.h"
#include "services/transcoder.h"
#include "services/units.h"
#include "services/user_io.h"

#include <QFileInfo>
#include <QSet>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace qvn {

namespace {

// What the record loop does with a record once it is mapped.
enum class Outcome : std::uint8_t {
    Dropped,    // no fields, a comment, a lone field at the end: no trace
    Too_Few,    // one or two fields: asked
    Valid,      // kept
    Header,     // names its columns: dropped
    Bad_Coords, // asked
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
};

struct Read_Setup {
    std::array<Column_Kind, kCsvColumns> kinds{};
    int lastColumn = 0; // fields beyond the last column that carries a field change nothing
    bool imperial = false;
    bool dropLoneFieldAtEnd = false;
    QString sourceFile;
    QSet<QString> knownCategories;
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

// The number of fields of a record, and in the stored form those of them
// that a column of the profile maps (the others change nothing). The fields
// of the record before must be let go of, so that their room can be reused.
qsizetype fieldsOf(const Source_Record& rec, const Read_Setup& setup, Part& part) {
    std::vector<QString>& out = part.fields;
    if (rec.isText) {
        const QStringList all = CSV_Split_Line(rec.text, kCsvColumns + 1);
        part.used = std::min<qsizetype>(all.size(), setup.lastColumn);
        if (out.size() < std::size_t(part.used)) out.resize(std::size_t(part.used));
        for (qsizetype k = 0; k < part.used; ++k) out[std::size_t(k)] = filter(all.at(k), 3);
        return all.size();
    }
    const int n = Split_Record_Bytes(rec.bytes, kCsvColumns + 1, part.cut);
    part.used = std::min(n, setup.lastColumn);
    if (out.size() < std::size_t(part.used)) out.resize(std::size_t(part.used));
    for (qsizetype k = 0; k < part.used; ++k) {
        const Byte_Field& f = part.cut[std::size_t(k)];
        const QByteArrayView v = f.rebuilt ? QByteArrayView(f.own.data(), qsizetype(f.own.size()))
                                           : rec.bytes.sliced(f.begin, f.end - f.begin);
        QString& field = out[std::size_t(k)];
        decodeInto(field, v, part.source.utf8);
        field = filter(field, 3);
    }
    return n;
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
    if (r.Longitude.toLower().contains(QLatin1String("lon"))) return Outcome::Header;
    return Outcome::Bad_Coords;
}

void mapRecord(const Source_Record& rec, const Read_Setup& setup, Part& part) {
    // The record is reused: only its text fields can have been filled. They
    // are let go of first, as they share the fields' room.
    POI_Record& r = part.record;
    for (int f = 0; f < kPoiTextFields; ++f)
        if (PoiField(f) != PoiField::Source_File) r.field(PoiField(f)).clear();
    const qsizetype n = fieldsOf(rec, setup, part);
    Mapped m;
    m.firstCategory = int(part.mapping.found.size());
    if (n == 0 || (n <= 2 && isComment(rec)) ||
        (n == 1 && setup.dropLoneFieldAtEnd && rec.ranIntoEnd)) {
        part.records.push_back(m);
        return;
    }
    if (!r.Source_File.isSharedWith(part.sourceFile)) r.Source_File = part.sourceFile;
    r.Distance = -1;
    if (n <= 2) {
        m.outcome = Outcome::Too_Few;
    } else {
        for (qsizetype j = 0; j < part.used; ++j)
            Map_Column(r, setup.kinds[std::size_t(j)], part.fields[std::size_t(j)], part.mapping);
        Extract_State_PostCode(r);
        Extract_Phone(r);
        m.outcome = checkCoordinates(r);
    }
    m.categories = int(part.mapping.found.size()) - m.firstCategory;
    if (m.outcome != Outcome::Header) part.batch.add(r);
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
                if (!seen_.contains(name)) {
                    seen_.insert(name);
                    categories_ << name;
                }
            }
            if (m.outcome == Outcome::Dropped || m.outcome == Outcome::Header) continue;
            const std::size_t slot = inBatch++;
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
            if (action != 2) POI_Array.appendFrom(part.batch, slot);
        }
        return true;
    }

    bool cancelled() const { return cancelled_; }
    bool full() const { return full_; }
    const QStringList& categories() const { return categories_; }

private:
    int ask(Outcome outcome, const Source_Record& rec, bool utf8) {
        int& remembered = outcome == Outcome::Too_Few ? tooFewAnswer_ : coordinatesAnswer_;
        if (remembered < 0) return -remembered;
        const QString& reason =
            outcome == Outcome::Too_Few ? Too_Few_Columns_Reason : Bad_Coordinates_Reason;
        remembered = userIo().question(
            Invalid_Line_Text(rec.lastLine, reason, recordText(rec, utf8)),
            QStringLiteral("Invalid CSV Line"), MsgIcon::Question, 2, true,
            {QStringLiteral("Ignore"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
        return std::abs(remembered);
    }

    int tooFewAnswer_ = 0;
    int coordinatesAnswer_ = 0;
    bool cancelled_ = false;
    bool full_ = false;
    QSet<QString> seen_;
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
    return QLatin1Char(' ') + QString::number(read) + QStringLiteral(" POIs were read from ") +
           path + QStringLiteral(". The read was cancelled; the rest of the file was not read.");
}

} // namespace

QString Missing_Quote_Text(long line) {
    return QStringLiteral("A double quote is missing and QVN cannot continue parsing the file. "
                          "This error started at around line ") +
           QString::number(line);
}

QString Invalid_Line_Text(long line, const QString& reason, const QString& record) {
    return QStringLiteral("POI on line ") + QString::number(line) + reason +
           QStringLiteral("\r\r") + record + QStringLiteral("\r\r") +
           QStringLiteral(
               "Click Ignore to keep this POI, Discard to discard it or Cancel to abort.");
}

void Read_MColumn_Rows(Row_Source& rows, const QString& sourceFile, int mode) {
    if (mode == 0) POI_Array.setCount(0);
    const long before = POI_Count();
    const Read_Setup setup = prepare(rows, sourceFile);
    Record_Loop loop;

    // Records are cut from the source a slice at a time, in file order; the
    // slices are mapped on several threads while this thread takes them in
    // order, so questions and the list keep the order of the file. The cut is
    // the short part of the work: a worker whose slice is not cut yet cuts it
    // and those before it, whichever worker they are for.
    constexpr std::size_t kSlice = 512;
    bool ended = false;
    Source_Record scratch; // holds on to the block its records come from
    auto cutSlice = [&](Slice& slice) {
        slice.records.clear();
        slice.held.clear();
        while (!ended && slice.records.size() < kSlice) {
            if (!rows.next(scratch)) {
                ended = true;
                break;
            }
            Source_Record& rec = slice.records.emplace_back(std::move(scratch));
            scratch.keep = std::move(rec.keep);
            if (scratch.keep && (slice.held.empty() || slice.held.back() != scratch.keep))
                slice.held.push_back(scratch.keep);
        }
        slice.last = ended;
        // Settled by now for every record cut so far.
        slice.utf8 = rows.utf8();
    };
    Part first;
    cutSlice(first.source);
    if (first.source.last) {
        // A short input: one slice, no threads.
        mapSlice(setup, first);
        loop.take(first);
    } else {
        std::mutex lock;
        std::size_t cut = 1;               // slices cut so far
        std::map<std::size_t, Slice> kept; // cut and not yet mapped
        Produce_In_Order<Part>(
            std::numeric_limits<std::size_t>::max(),
            [&](std::size_t k, Part& part) {
                part.source.records.clear();
                part.source.held.clear();
                if (k == 0) {
                    std::swap(part, first);
                } else {
                    std::lock_guard<std::mutex> guard(lock);
                    while (cut < k) cutSlice(kept[cut++]);
                    if (cut == k) {
                        // Cut into the part's own room, which this thread has at hand.
                        cutSlice(part.source);
                        ++cut;
                    } else {
                        const auto it = kept.find(k);
                        std::swap(part.source, it->second);
                        kept.erase(it);
                    }
                }
                mapSlice(setup, part);
            },
            // The slice that ends the source is the last one taken.
            [&](std::size_t, Part& part) { return loop.take(part) && !part.source.last; });
    }

    if (!loop.categories().isEmpty()) Add_Categories(loop.categories());
    Page_Top = 1;
    POI_List_Update();
    const long read = POI_Count() - before;
    if (loop.full()) {
        Read_Truncated = 1;
        userIo().message(List_Full_Text(sourceFile, read), {}, MsgIcon::Exclamation);
    } else if (loop.cancelled()) {
        Read_Truncated = 1;
        userIo().message(cancelledText(sourceFile, read), {}, MsgIcon::Exclamation);
    } else if (rows.unfinishedLine() > 0) {
        Read_Truncated = 1;
        userIo().message(Missing_Quote_Text(rows.unfinishedLine()), {}, MsgIcon::Exclamation);
    } else if (rows.endedEarly()) {
        Read_Truncated = 1;
        userIo().message(Ended_Early_Text(sourceFile, read), {}, MsgIcon::Exclamation);
    }
}

void Read_CSV(QString& path, int mode) {
    if (path.isEmpty()) return;
    if (!QFileInfo::exists(path)) {
        userIo().message(Reader_File_Not_Found_Text(), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    // Workbooks go by their content, whatever their extension.
    const QString upper = path.toUpper();
    if (upper.endsWith(QLatin1String(".XLS")) || upper.endsWith(QLatin1String(".XLSX")) ||
        Sniff_Workbook(path) != Workbook_Kind::None)
        return Read_Workbook(path, mode);
    Csv_File_Source source;
    if (!source.open(path)) {
        userIo().message(Reader_Cannot_Read_Text(path), {}, MsgIcon::Exclamation);
        path.clear();
        return;
    }
    userIo().enterBusy();
    Read_MColumn_Rows(source, path, mode);
    userIo().leaveBusy();
}

} // namespace qvn
