#include "services/loaded_library.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

namespace qvn {

Loaded_Library::Loaded_Library(const QString& fileName) : fileName_(fileName) {
    ::dlerror(); // forgets an earlier failure
    handle_ = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? QString::fromLocal8Bit(why) : QString();
    }
    ok_ = handle_ != nullptr;
}

void* Loaded_Library::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

QString Loaded_Library::failureText(const QString& what) const {
    const QString named = what + QStringLiteral(" (") + fileName_ + QLatin1Char(')');
    // The loader ends its words with the system's text of the error it met;
    // ENOENT's is the one case of a library that is not there at all.
    const QString notFound = QString::fromLocal8Bit(std::strerror(ENOENT));
    if (error_.isEmpty() || error_.endsWith(notFound))
        return named + QStringLiteral(" is not installed.");
    return named + QStringLiteral(" could not be loaded: ") + error_ + QLatin1Char('.');
}

} // namespace qvn
