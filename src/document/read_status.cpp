#include "document/read_status.h"

#include "document/poi_store.h"
#include "services/user_io.h"

namespace qvn {

QString Reader_File_Not_Found_Text() {
    return QStringLiteral("File not found. Use File->Open instead and search for it.");
}

QString Reader_Cannot_Read_Text(const QString& path) {
    return QStringLiteral("The file cannot be read: ") + path;
}

QString Ended_Early_Text(const QString& path, long poisRead) {
    return QStringLiteral("The file ") + path +
           QStringLiteral(" ends before its last element is complete; it may have been cut "
                          "short.\r\n") +
           QString::number(poisRead) +
           QStringLiteral(" POIs were read. The list is not marked as a copy of that file.");
}

QString List_Full_Text(const QString& path, long poisRead) {
    return QStringLiteral("The list is full: ") + QString::number(poisRead) +
           QStringLiteral(" POIs were read from ") + path +
           QStringLiteral(". The list holds at most ") + QString::number(kMaxPois) +
           QStringLiteral(" POIs; the rest of the file was not read.");
}

void End_Read(const QString& path, long poisBefore, bool listFull, bool endedEarly) {
    Page_Top = 1;
    POI_List_Update();
    if (listFull) {
        Read_Truncated = 1;
        userIo().message(List_Full_Text(path, POI_Count() - poisBefore), {}, MsgIcon::Exclamation);
    } else if (endedEarly) {
        Read_Truncated = 1;
        userIo().message(Ended_Early_Text(path, POI_Count() - poisBefore), {},
                         MsgIcon::Exclamation);
    }
}

} // namespace qvn
