#include "platform/input_file.h"

#include <QFile>

#include <sys/stat.h>

namespace qvn::platform {

Input_Kind Kind_Of_Input(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Input_Kind::Missing;
    return S_ISREG(st.st_mode) ? Input_Kind::Plain : Input_Kind::Not_Plain;
}

} // namespace qvn::platform
