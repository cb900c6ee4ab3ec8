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
#include <thread>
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

// The records of one slice, mapped on a worker thread.
struct Part {
    std::vector<Mapped> records;
    PoiBatch batch; // one POI per record that is not dropped, in order
    Column_Mapping mapping;
    // Room reused from record to record.
    std::vector<Byte_Field> cut;
    QStringList fields;
    POI_Record record;
};

struct Read_Setup {
    std::array<Column_Kind, kCsvColumns> kinds{};
    int lastColumn = 0; // fields beyond the last column that carries a field change nothing
    bool imperial = false;
    bool utf8 = false;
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
// that a column of the profile maps (the others change nothing).
qsizetype fieldsOf(const Source_Record& rec, const Read_Setup& setup, Part& part) {
    QStringList& out = part.fields;
    out.clear();
    if (rec.isText) {
        out = CSV_Split_Line(rec.text, kCsvColumns + 1);
        for (QString& f : out) f = filter(f, 3);
        return out.size();
    }
    const int n = Split_Record_Bytes(rec.bytes, kCsvColumns + 1, part.cut);
    const int used = std::min(n, setup.lastColumn);
    for (int k = 0; k < used; ++k) {
        const Byte_Field& f = part.cut[std::size_t(k)];
        const QByteArrayView v = f.rebuilt ? QByteArrayView(f.own.data(), qsizetype(f.own.size()))
                                           : rec.bytes.sliced(f.begin, f.end - f.begin);
        out << filter(decodeBytes(v, setup.utf8), 3);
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
    const qsizetype n = fieldsOf(rec, setup, part);
    const QStringList& fields = part.fields;
    Mapped m;
    m.firstCategory = int(part.mapping.found.size());
    if (n == 0 || (n <= 2 && isComment(rec)) ||
        (n == 1 && setup.dropLoneFieldAtEnd && rec.ranIntoEnd)) {
        part.records.push_back(m);
        return;
    }
    // The record is reused: only its text fields can have been filled.
    POI_Record& r = part.record;
    for (int f = 0; f < kPoiTextFields; ++f) r.field(PoiField(f)).clear();
    r.Source_File = setup.sourceFile;
    r.Distance = -1;
    if (n <= 2) {
        m.outcome = Outcome::Too_Few;
    } else {
        const qsizetype used = std::min<qsizetype>(fields.size(), setup.lastColumn);
        for (qsizetype j = 0; j < used; ++j)
            Map_Column(r, setup.kinds[std::size_t(j)], fields.at(j), part.mapping);
        Extract_State_PostCode(r);
        Extract_Phone(r);
        m.outcome = checkCoordinates(r);
    }
    m.categories = int(part.mapping.found.size()) - m.firstCategory;
    if (m.outcome != Outcome::Header) part.batch.add(r);
    part.records.push_back(m);
}

// The record loop's state on the calling thread.
class Record_Loop {
public:
    explicit Record_Loop(const Read_Setup& setup) : setup_(setup) {}

    // Takes the mapped records of one slice in file order; false to stop.
    bool take(const std::vector<Source_Record>& block, std::size_t first, Part& part) {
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
            if (m.outcome != Outcome::Valid) action = ask(m.outcome, block[first + k]);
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
    int ask(Outcome outcome, const Source_Record& rec) {
        int& remembered = outcome == Outcome::Too_Few ? tooFewAnswer_ : coordinatesAnswer_;
        if (remembered < 0) return -remembered;
        const QString& reason =
            outcome == Outcome::Too_Few ? Too_Few_Columns_Reason : Bad_Coordinates_Reason;
        remembered = userIo().question(
            Invalid_Line_Text(rec.lastLine, reason, recordText(rec, setup_.utf8)),
            QStringLiteral("Invalid CSV Line"), MsgIcon::Question, 2, true,
            {QStringLiteral("Ignore"), QStringLiteral("Discard"), QStringLiteral("Cancel")});
        return std::abs(remembered);
    }

    const Read_Setup& setup_;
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
    s.utf8 = rows.utf8();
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
    Record_Loop loop(setup);

    // Records are cut from the source in file order, a block at a time; the
    // slices of a block are mapped on several threads while this thread takes
    // them in order, so questions and the list keep the order of the file.
    // Meanwhile one more thread cuts the next block from the source.
    constexpr std::size_t kBlock = 1 << 16;
    constexpr std::size_t kSlice = 512;
    bool ended = false;
    auto fill = [&](std::vector<Source_Record>& block) {
        block.clear();
        Source_Record rec;
        while (!ended && block.size() < kBlock) {
            if (rows.next(rec))
                block.push_back(rec);
            else
                ended = true;
        }
    };
    std::vector<Source_Record> block, following;
    block.reserve(kBlock);
    following.reserve(kBlock);
    fill(block);
    bool stopped = false;
    while (!block.empty() && !stopped) {
        std::thread cutter;
        if (!ended) cutter = std::thread([&] { fill(following); });
        const std::size_t slices = (block.size() + kSlice - 1) / kSlice;
        stopped = !Produce_In_Order<Part>(
            slices,
            [&](std::size_t s, Part& part) {
                part.records.clear();
                part.batch.clear();
                part.mapping = Column_Mapping();
                part.mapping.imperial = setup.imperial;
                part.mapping.known = &setup.knownCategories;
                const std::size_t end = std::min(block.size(), (s + 1) * kSlice);
                for (std::size_t k = s * kSlice; k < end; ++k) mapRecord(block[k], setup, part);
            },
            [&](std::size_t s, Part& part) { return loop.take(block, s * kSlice, part); });
        if (cutter.joinable()) {
            cutter.join();
            std::swap(block, following);
        } else {
            block.clear();
        }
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
