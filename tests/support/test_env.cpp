#include "support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qvn::test {
namespace {
QString& scratch() {
    static QString dir;
    return dir;
}
// The scratch folder's path as the system gave it.
QByteArray& scratchBytes() {
    static QByteArray path;
    return path;
}

// Removes the entry name of the folder dirFd and, for a folder, everything
// in it. Names are taken as the bytes they are (tests make names that are
// not UTF-8, which no text round trip gives back), and each folder is
// reached from the descriptor of the one above it, so a tree nested deeper
// than any path may be long is removed all the same.
bool removeTreeAt(int dirFd, const char* name) {
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return false;
    }
    // The names first: a folder changed while it is read may skip entries.
    std::vector<QByteArray> names;
    while (const dirent* e = ::readdir(folder)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    bool all = true;
    for (const QByteArray& n : names) all = removeTreeAt(fd, n.constData()) && all;
    ::closedir(folder);
    return all && (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}
} // namespace

bool removeTree(const QByteArray& path) {
    return removeTreeAt(AT_FDCWD, path.constData());
}

void isolateEnvironment() {
    QByteArray tmpl = QFile::encodeName(QDir::tempPath()) + "/quorvin-test-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("cannot create a scratch folder");
    scratchBytes() = made;
    scratch() = QFile::decodeName(made);
    for (const char* sub : {"config", "runtime", "cache", "home"})
        QDir(scratch()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(scratch() + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", (scratch() + "/config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (scratch() + "/runtime").toUtf8());
    qputenv("XDG_CACHE_HOME", (scratch() + "/cache").toUtf8());
}

namespace {
constexpr char kAsOrdinaryUser[] = "QUORVIN_TEST_AS_ORDINARY_USER";
constexpr uid_t kNobody = 65534;
} // namespace

void dropRightsWhenAsked() {
    if (!qEnvironmentVariableIsSet(kAsOrdinaryUser)) return;
    qunsetenv(kAsOrdinaryUser);
    // The groups first: without root's rights they can no longer be dropped.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::geteuid() == 0) {
        std::perror("cannot drop to an ordinary user");
        std::_Exit(3);
    }
}

bool rerunAsOrdinaryUser(const QString& filter, RunResult* result) {
    if (::geteuid() != 0) return false;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kAsOrdinaryUser), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    result->finished = p.waitForFinished(kEventWaitMs);
    result->exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    result->out = p.readAllStandardOutput();
    result->err = QString::fromLocal8Bit(p.readAllStandardError());
    return true;
}

bool waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

int finishRun(int result) {
    if (result == 0 && !scratchBytes().isEmpty() && !removeTree(scratchBytes()))
        std::fprintf(stderr, "cannot remove all of %s: %s\n", scratchBytes().constData(),
                     std::strerror(errno));
    return result;
}

namespace {
int pinDriver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name && std::strstr(name, "/dri/") && std::strstr(name, "_dri.so"))
        ::dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}
} // namespace

void keepGraphicsDriversLoaded() {
    ::dl_iterate_phdr(pinDriver, nullptr);
}

QString scratchDir() {
    return scratch();
}

QString newTempDir() {
    static int counter = 0;
    QString dir = scratch() + QStringLiteral("/t%1").arg(++counter);
    QDir().mkpath(dir);
    return dir;
}

QString fixturePath(const QString& name) {
    return QString::fromUtf8(QUORVIN_FIXTURES) + QLatin1Char('/') + name;
}

QString sharedPath(const QString& name) {
    return QString::fromUtf8(QUORVIN_SHARED) + QLatin1Char('/') + name;
}

bool haveShared(const QString& name) {
    return QFileInfo::exists(sharedPath(name));
}

bool haveTool(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString quorvinBinary() {
    return QString::fromUtf8(QUORVIN_BINARY);
}

QString copyProgramInto(const QString& folder) {
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/quorvin");
    QFile::copy(quorvinBinary(), program);
    // The libraries the program loads from its own folder.
    const QString built = QFileInfo(quorvinBinary()).absolutePath();
    for (const char* lib : {"libquorvin_core.so", "libquorvin_gui.so"})
        QFile::link(built + QLatin1Char('/') + QLatin1String(lib),
                    folder + QLatin1Char('/') + QLatin1String(lib));
    return program;
}

namespace {
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(v));
    return env;
}

RunResult waitForEnd(QProcess& p, int waitMs = kEventWaitMs) {
    RunResult r;
    r.finished = p.waitForFinished(waitMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(kEventWaitMs);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}
} // namespace

RunResult runProgram(const QString& program, const QStringList& args, const QString& cwd,
                     const std::optional<QByteArray>& input, int waitMs) {
    QProcess p;
    p.setProcessEnvironment(withoutDisplay());
    if (!cwd.isEmpty()) p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (input) {
        p.write(*input);
        p.closeWriteChannel();
    }
    return waitForEnd(p, waitMs);
}

RunResult runProgramWithBytes(const QString& program, const QList<QByteArray>& args,
                              const QByteArray& cwd) {
    // QProcess hands its arguments over as text, which cannot hold every
    // byte: the child starts the program itself, with the bytes as they are.
    // Everything it uses is made before the fork.
    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> argStore{path};
    argStore += args;
    std::vector<char*> argv;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const QProcessEnvironment env = withoutDisplay();
    QList<QByteArray> envStore;
    for (const QString& key : env.keys()) envStore << (key + '=' + env.value(key)).toLocal8Bit();
    std::vector<char*> envp;
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    QProcess p;
    p.setChildProcessModifier([&] {
        if (!cwd.isEmpty() && ::chdir(cwd.constData()) != 0) ::_exit(126);
        ::execve(path.constData(), argv.data(), envp.data());
        ::_exit(127);
    });
    p.start(program, {});
    return waitForEnd(p);
}

QString findTool(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

QByteArray pcmWav(const QByteArray& samples) {
    QByteArray h;
    auto u32 = [&h](quint32 v) {
        for (int k = 0; k < 4; ++k) h.append(char(v >> (8 * k)));
    };
    auto u16 = [&h](quint16 v) {
        h.append(char(v));
        h.append(char(v >> 8));
    };
    h.append("RIFF");
    u32(quint32(36 + samples.size()));
    h.append("WAVEfmt ");
    u32(16);
    u16(1);     // PCM
    u16(1);     // mono
    u32(8000);  // samples per second
    u32(16000); // bytes per second
    u16(2);     // bytes per sample
    u16(16);    // bits per sample
    h.append("data");
    u32(quint32(samples.size()));
    return h + samples;
}

QList<QMap<QString, QString>> unicsvRows(const QByteArray& csv) {
    QList<QMap<QString, QString>> rows;
    const QStringList lines =
        QString::fromUtf8(csv).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty()) return rows;
    auto split = [](const QString& line) {
        QStringList out;
        QString cur;
        bool quoted = false;
        for (int i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (c == ',' && !quoted) {
                out << cur.trimmed();
                cur.clear();
            } else {
                cur += c;
            }
        }
        out << cur.trimmed();
        return out;
    };
    const QStringList head = split(lines[0]);
    for (int k = 1; k < lines.size(); ++k) {
        const QStringList f = split(lines[k]);
        QMap<QString, QString> row;
        for (int c = 0; c < head.size() && c < f.size(); ++c) row[head[c]] = f[c];
        rows << row;
    }
    return rows;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray withoutTimeOfWriting(QByteArray bytes) {
    const qsizetype from = bytes.indexOf("<metadata>");
    const qsizetype end = bytes.indexOf("</metadata>", from);
    const qsizetype time = bytes.indexOf("<time>", from);
    const QByteArray close = "</time>";
    const qsizetype to = bytes.indexOf(close, time);
    if (from >= 0 && time >= 0 && to >= 0 && to < end) bytes.remove(time, to + close.size() - time);
    return bytes;
}

QByteArray readAllAt(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, n);
    ::close(fd);
    return bytes;
}

bool existsAt(const QByteArray& path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

bool makeSocketNode(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : native.left(slash > 0 ? slash : 1);
    const int dirFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    const QByteArray viaFolder =
        "/proc/self/fd/" + QByteArray::number(dirFd) + "/" + native.mid(slash + 1);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    bool made = false;
    if (std::size_t(viaFolder.size()) < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, viaFolder.constData(), std::size_t(viaFolder.size()));
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        made = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (s >= 0) ::close(s);
    }
    ::close(dirFd);
    return made;
}

void writeAllAt(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    ::close(fd);
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

File_Size_Limit::File_Size_Limit(qint64 bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit l;
    if (::getrlimit(RLIMIT_FSIZE, &l) != 0) throw std::runtime_error("getrlimit failed");
    oldSoft_ = qint64(l.rlim_cur);
    l.rlim_cur = rlim_t(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &l) != 0) throw std::runtime_error("setrlimit failed");
}

File_Size_Limit::~File_Size_Limit() {
    struct rlimit l;
    if (::getrlimit(RLIMIT_FSIZE, &l) == 0) {
        l.rlim_cur = rlim_t(oldSoft_);
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    std::signal(SIGXFSZ, oldHandler_);
}

Pipe_Rescue::Pipe_Rescue(const QString& fifo) {
    thread_ = std::thread([this, path = QFile::encodeName(fifo), end = finished_.get_future()] {
        if (end.wait_for(std::chrono::milliseconds(kEventWaitMs)) == std::future_status::ready)
            return;
        waited_ = true;
        const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        char buf[65536];
        while (end.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            while (reader >= 0 && ::read(reader, buf, sizeof buf) > 0) {
            }
        if (reader >= 0) ::close(reader);
    });
}

bool Pipe_Rescue::done() {
    if (thread_.joinable()) {
        finished_.set_value();
        thread_.join();
    }
    return waited_;
}

} // namespace qvn::test
