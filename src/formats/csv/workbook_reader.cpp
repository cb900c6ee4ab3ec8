#include "formats/csv/workbook_reader.h"

#include "document/read_status.h"
#include "formats/csv/compound_file.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/xls_file.h"
#include "formats/csv/xlsx_reader.h"
#include "services/user_io.h"

#include <QFile>

#include <memory>

namespace qvn {

Workbook_Kind Sniff_Workbook(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Workbook_Kind::None;
    const QByteArray head = f.read(8);
    if (head.startsWith("PK\x03\x04")) return Workbook_Kind::Zip;
    if (Is_Compound_File(head)) return Workbook_Kind::Compound;
    return Workbook_Kind::None;
}

void Read_Workbook(QString& path, int mode) {
    auto refuse = [&path](const QString& why) {
        userIo().message(Reader_Cannot_Read_Text(path) + QStringLiteral("\r\n") + why, {},
                         MsgIcon::Exclamation);
        path.clear();
    };
    std::unique_ptr<Sheet_Row_Source> source;
    switch (Sniff_Workbook(path)) {
    case Workbook_Kind::Zip: {
        auto book = std::make_unique<Xlsx_Workbook>();
        if (!book->open(path)) return refuse(book->why());
        source = std::move(book);
        break;
    }
    case Workbook_Kind::Compound: {
        auto book = std::make_unique<Xls_Workbook>();
        if (!book->open(path)) return refuse(book->why());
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
