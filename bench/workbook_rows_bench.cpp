// The workbook reader and writer alone, without the rest of a conversion:
//   workbook_rows_bench write FILE.xlsx|FILE.xls [POIs]  fills the list with
//       POIs of 20 filled columns and saves them (default 500000 POIs);
//   workbook_rows_bench read FILE  reads every row of every sheet and
//       throws it away.
// Prints rows x columns, the time and the peak memory of the process. Run
// each in a process of its own, so that the peak of one is not the other's.
#include "document/poi_store.h"
#include "formats/csv/column_mapping.h"
#include "formats/csv/csv_profiles.h"
#include "formats/csv/csv_tokens.h"
#include "formats/csv/csv_writers.h"
#include "formats/csv/row_source.h"
#include "formats/csv/workbook_reader.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_reader.h"
#include "services/settings.h"
#include "typical_poi.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace qvn;

static double peakMb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

static const QStringList kColumns = {
    "Longitude", "Latitude",  "Elevation", "Time",     "POI Name", "Comment", "Description",
    "Symbol",    "Proximity", "Display",   "Category", "Address",  "City",    "State",
    "Country",   "Post Code", "Phone",     "Phone2",   "Fax",      "Speed"};

static int write(const QString& path, long count) {
    for (int n = 1; n <= kCsvColumns; ++n)
        Column_Table[std::size_t(n)] = n <= kColumns.size() ? kColumns.at(n - 1) : Column_Not_Used;
    for (long i = 1; i <= count; ++i) {
        POI_Record r = Typical_POI(i);
        r.Display = QStringLiteral("SymbolAndName");
        r.Phone2 = QStringLiteral("+1-541-555-0000");
        r.Fax = QStringLiteral("+1-541-555-0001");
        r.Speed = QStringLiteral("40");
        POI_Array.append(r);
    }
    const double filled = peakMb();
    QElapsedTimer t;
    t.start();
    if (!Save_MColumn(path, 2, 0)) return 1;
    std::printf("write %s: %ld rows x %lld columns in %.2f s, peak %.1f MB (list alone %.1f MB)\n",
                qPrintable(path), count + 1, static_cast<long long>(kColumns.size()),
                double(t.elapsed()) / 1000.0, peakMb(), filled);
    return 0;
}

static int read(const QString& path) {
    QElapsedTimer t;
    t.start();
    std::unique_ptr<Row_Source> src;
    const std::shared_ptr<const platform::Input_File> input = platform::Input_File::open(path);
    if (Sniff_Workbook(*input) == Workbook_Kind::Zip) {
        auto b = std::make_unique<Xlsx_Workbook>();
        if (!b->open(input)) return std::fprintf(stderr, "%s\n", qPrintable(b->why())), 1;
        src = std::move(b);
    } else {
        auto b = std::make_unique<Xls_Workbook>();
        if (!b->open(input)) return std::fprintf(stderr, "%s\n", qPrintable(b->why())), 1;
        src = std::move(b);
    }
    long rows = 0;
    qsizetype widest = 0;
    Source_Record rec;
    while (src->next(rec)) {
        ++rows;
        widest = std::max(widest, CSV_Split_Line(rec.text).size());
    }
    std::printf("read %s: %ld rows x %lld columns in %.2f s, peak %.1f MB%s\n", qPrintable(path),
                rows, static_cast<long long>(widest), double(t.elapsed()) / 1000.0, peakMb(),
                src->endedEarly() ? " (ended early)" : "");
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 3 && a[1] == QLatin1String("write"))
        return write(a[2], a.size() > 3 ? a[3].toLong() : 500000);
    if (a.size() >= 3 && a[1] == QLatin1String("read")) return read(a[2]);
    std::fprintf(stderr, "usage: workbook_rows_bench write FILE [POIs] | read FILE\n");
    return 2;
}
