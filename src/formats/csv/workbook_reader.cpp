#include "formats/csv/workbook_reader.h"

#include "document/read_status.h"
#include "formats/csv/compound_file.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_reader.h"
#include "services/user_io.h"

#include <algorithm>
#include <memory>

namespace qvn {

Workbook_Kind Sniff_Workbook(const platform::Input_File& input) {
    char head[8];
    const qint64 got = input.readAt(0, head, sizeof head);
    const QByteArrayView start(head, std::max<qint64>(got, 0));
    if (start.startsWith("PK\x03\x04")) return Workbook_Kind::Zip;
    if (Is_Compound_File(start)) return Workbook_Kind::Compound;
    return Workbook_Kind::None;
}

void Read_Workbook(QString& path, int mode,
                   const std::shared_ptr<const platform::Input_File>& input) {
    auto refuse = [&path](const QString& why) {
        userIo().message(Reader_Cannot_Read_Text(path, why), {}, MsgIcon::Exclamation);
        path.clear();
    };
    std::unique_ptr<Sheet_Row_Source> source;
    switch (Sniff_Workbook(*input)) {
    case Workbook_Kind::Zip: {
        auto book = std::make_unique<Xlsx_Workbook>();
        if (!book->open(input)) return refuse(book->why());
        source = std::move(book);
        break;
    }
    case Workbook_Kind::Compound: {
        auto book = std::make_unique<Xls_Workbook>();
        if (!book->open(input)) return refuse(book->why());
        source = std::move(book);
        break;
    }
    case Workbook_Kind::None:
        return refuse(QStringLiteral("It is no XLS or XLSX workbook."));
    }
    userIo().enterBusy();
    Read_MColumn_Rows(*source, path, mode);
    userIo().leaveBusy();
}

} // namespace qvn
