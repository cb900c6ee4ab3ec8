// The message of a library that could not be loaded: "is not installed" only
// when there is no such file, the loader's reason in every other case.

#include <gtest/gtest.h>

#include "services/loaded_library.h"
#include "support/test_env.h"

#include <QFile>

#include <dlfcn.h>

using namespace qvn;

TEST(LoadedLibrary, AFailedLoadIsCalledMissingOnlyWhenNoFileIsThere) {
    const QString damaged = test::newTempDir() + "/libdamaged.so.1";
    test::writeAll(damaged, "not a library");
    ASSERT_EQ(dlopen(QFile::encodeName(damaged).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
    const QString reason = QString::fromLocal8Bit(dlerror());
    struct Case {
        QString file;
        QString text;
    } cases[] = {
        {"libquorvin-none.so.1", "The library (libquorvin-none.so.1) is not installed."},
        {damaged, "The library (" + damaged + ") could not be loaded: " + reason + "."},
    };
    for (const Case& c : cases) {
        const Loaded_Library lib(c.file);
        EXPECT_FALSE(lib.loaded()) << c.file.toStdString();
        EXPECT_FALSE(lib.ok()) << c.file.toStdString();
        EXPECT_EQ(lib.failureText("The library").toStdString(), c.text.toStdString());
    }
}
