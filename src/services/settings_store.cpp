#include "services/settings_store.h"

#include "platform/file_names.h"
#include "services/hash_tables.h"
#include "services/ini_profile.h"
#include "services/registry_store.h"
#include "services/settings_escape.h"
#include "services/settings_file.h"
#include "services/user_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

namespace qvn {

namespace {

// ---- Where an access goes ----

enum class Target { None, User, Machine, Ini };

struct Resolved {
    Target target = Target::None;
    QString iniPath;
};

Resolved resolve(const QString& root) {
    QString r = root;
    const std::uint32_t h = Reg_Root_Handle(r);
    if (h == 0) return {};
    if (h == Reg_Handle_INI) return {Target::Ini, r};
    if (h == Reg_Handle_HKCU) return {Target::User, {}};
    return {Target::Machine, {}};
}

QString& iniFolderOverride() {
    static QString folder;
    return folder;
}

// ---- Changes that cannot be written ----

bool& warnedThisRun() {
    static bool warned = false;
    return warned;
}

// The first change of a run that cannot be written is said, with the file and
// why; the ones after it are not, so that a full disk gives one message and
// not one per setting.
void warnNotWritten(const QString& path, const QString& why) {
    if (warnedThisRun()) return;
    warnedThisRun() = true; // first: showing the message may itself store a setting
    userIo().message(Settings_Not_Written_Text(path, why), {}, MsgIcon::Exclamation);
}

bool batchOpen();

// A change of the per-user store (registry::change), told to the run when it
// cannot be written. Inside a batch it is told when the batch ends: no
// message waits for an answer while other changes may join the batch.
bool changeStore(registry::Change fn) {
    QString why;
    if (registry::change(std::move(fn), &why)) return true;
    if (!batchOpen()) warnNotWritten(registry::storePath(), why);
    return false;
}

// ---- INI files: every access looks at the file as it is now ----

// What this process knows of one INI file: its bytes as last read or written
// and their profile; and the open batch's changes to it.
struct IniFile {
    QByteArray bytes;
    settings_file::Stamp stamp; // of the file that held bytes
    Ini_Profile doc;
    bool valid = false; // doc is the profile of bytes
    std::vector<std::function<void(Ini_Profile&)>> journal;
    QByteArray batchBase;
    bool batchBroken = false;
    QString batchWhy; // why the file could not be read when the batch began
};

struct IniFiles {
    int depth = 0; // open batches
    Hash_Map<QString, IniFile> files;
};

IniFiles& iniFiles() {
    static IniFiles f;
    return f;
}

bool batchOpen() {
    return iniFiles().depth > 0;
}

void adoptIni(IniFile& f, const QByteArray& bytes) {
    if (f.valid && bytes == f.bytes) return;
    f.doc.setBytes(bytes);
    f.bytes = bytes;
    f.valid = true;
}

// Brings f up to the file; false (and an empty profile) when it exists but
// cannot be read, and *why says why.
bool refreshIni(const QString& path, IniFile& f, QString* why = nullptr) {
    if (f.valid && f.stamp.known() && settings_file::Stamp_Of(path) == f.stamp) return true;
    QByteArray bytes;
    settings_file::Stamp stamp;
    QString unread;
    if (settings_file::Read(path, bytes, &stamp, &unread) == settings_file::Read_Result::Failed) {
        if (why) *why = QStringLiteral("it could not be read (") + unread + QLatin1Char(')');
        f.doc.setBytes({});
        f.bytes.clear();
        f.stamp = {};
        f.valid = false;
        return false;
    }
    adoptIni(f, bytes);
    f.stamp = stamp;
    return true;
}

// Writes changes into the file under its lock (see registry::change).
bool commitIni(const QString& path, IniFile& f,
               const std::vector<std::function<void(Ini_Profile&)>>& changes,
               const QByteArray* appliedOn, QString* why) {
    QByteArray out;
    settings_file::Stamp stamp;
    const bool ok = settings_file::Rewrite(
        path,
        [&](const QByteArray& now) {
            if (!appliedOn || now != *appliedOn) {
                adoptIni(f, now);
                for (const auto& c : changes) c(f.doc);
            }
            return f.doc.bytes();
        },
        &out, /*ownerOnly=*/false, &stamp, why);
    f.valid = ok;
    f.stamp = stamp;
    if (ok) f.bytes = out;
    return ok;
}

// Runs fn on the profile of path: a read on the file as it is now, a change
// written at once, or at the end of the open batch. False when the file could
// not be read for a change, or not be written (and the run is told).
bool withIni(const QString& path, bool change, const std::function<void(Ini_Profile&)>& fn) {
    IniFiles& all = iniFiles();
    IniFile& f = all.files[path];
    const bool batched = all.depth > 0 && !f.journal.empty();
    if (!change) {
        if (!batched) refreshIni(path, f);
        fn(f.doc);
        return true;
    }
    if (all.depth == 0) {
        QString why;
        if (commitIni(path, f, {fn}, nullptr, &why)) return true;
        warnNotWritten(path, why);
        return false;
    }
    if (f.journal.empty()) {
        f.batchWhy.clear();
        f.batchBroken = !refreshIni(path, f, &f.batchWhy);
        f.batchBase = f.bytes;
        f.valid = false; // from now on the profile is the batch's
    }
    fn(f.doc);
    f.journal.push_back(fn);
    return !f.batchBroken; // told when the batch ends
}

bool flushIniBatch() {
    bool ok = true;
    for (auto& [path, f] : iniFiles().files) {
        if (f.journal.empty()) continue;
        const auto journal = std::move(f.journal);
        f.journal.clear();
        if (f.batchBroken) {
            f.valid = false;
            ok = false;
            warnNotWritten(path, f.batchWhy);
            continue;
        }
        QString why;
        if (!commitIni(path, f, journal, &f.batchBase, &why)) {
            ok = false;
            warnNotWritten(path, why);
        }
    }
    return ok;
}

// Forgets the changes of the batch that were not written: each profile is
// read again from its file.
void dropIniBatch() {
    for (auto& entry : iniFiles().files) {
        IniFile& f = entry.second;
        if (f.journal.empty()) continue;
        f.journal.clear();
        f.valid = false;
        f.batchBroken = false;
    }
}

// ---- Conversions of "any type" values ----

QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

std::optional<bool> booleanOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok) return std::nullopt;
    return d != 0.0;
}

// The 16-bit whole number of a value, halves to the even neighbour; nothing
// when it is no number or out of range.
std::optional<std::int16_t> int16Of(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool) return std::int16_t(v.toBool() ? -1 : 0);
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);
    if (r < -32768.0 || r > 32767.0) return std::nullopt;
    return std::int16_t(r);
}

// A private-profile read fills a buffer of 255 characters: 254 and the NUL.
QString cutForIni(QString s) {
    if (s.size() > 254) {
        s.truncate(254);
        if (s.back().isHighSurrogate()) s.chop(1);
    }
    return s;
}

void closeList(QString& list) {
    list += QChar(0);
    if (list.size() == 1) list += QChar(0);
}

} // namespace

// ---- Names ----

QString Reg_Escape_Name(const QString& valueName) {
    using namespace settings_escape;
    return escape(
        valueName, [](QChar c) { return isControl(c) || c == '=' || c == '[' || c == ']'; }, true);
}

QString Reg_Unescape_Name(const QString& storedName) {
    return settings_escape::unescape(storedName, [](char16_t u) {
        return u < 0x20 || u == 0x7F || u == '=' || u == '[' || u == ']' || u == '%' || u == ' ';
    });
}

// ---- Roots ----

QString INI_File_Path() {
    QString folder = iniFolderOverride();
    if (folder.isEmpty())
        folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                              : QDir::currentPath();
    return QDir(folder).absoluteFilePath(QStringLiteral("QVN.ini"));
}

void Set_INI_Folder(const QString& folder) {
    iniFolderOverride() = folder;
}

bool Switch_To_INI_If_Present() {
    if (!QFileInfo(INI_File_Path()).isFile()) return false;
    INI_Mode = 1;
    return true;
}

std::uint32_t Reg_Root_Handle(QString& root) {
    const QString up = root.toUpper();
    if (up == QLatin1String("HKCU")) {
        if (INI_Mode <= 0) return Reg_Handle_HKCU;
        root = INI_File_Path();
        if (!QFileInfo(root).isFile()) {
            settings_file::Lock lock(root);
            QString why;
            bool made = false;
            if (!lock.held())
                why = lock.why();
            else
                made = QFileInfo(root).exists() || settings_file::Write(root, "\r\n", false, &why);
            // Its name may hold something that is no file (a folder): the
            // settings can then be neither read nor written, which is said.
            if (made && !QFileInfo(root).isFile()) {
                made = false;
                why = QFileInfo(root).isDir()
                          ? QStringLiteral("it could not be read (") +
                                QString::fromLocal8Bit(std::strerror(EISDIR)) + QLatin1Char(')')
                          : QStringLiteral("it is not a plain file");
            }
            if (!made) warnNotWritten(root, why);
        }
        return QFileInfo(root).isFile() ? Reg_Handle_INI : 0;
    }
    if (up == QLatin1String("HKLM")) return Reg_Handle_HKLM;
    if (up == QLatin1String("HKU")) return Reg_Handle_HKU;
    if (up == QLatin1String("HKCC")) return Reg_Handle_HKCC;
    if (up == QLatin1String("HKDD")) return Reg_Handle_HKDD;
    if (up == QLatin1String("HKCR")) return Reg_Handle_HKCR;
    const QFileInfo file(root);
    if (root.isEmpty() || !file.isFile()) return 0;
    root = platform::Absolute_File_Name(root);
    return Reg_Handle_INI;
}

// ---- Values ----

Reg_Status Reg_Read_Value(const QString& root, const QString& keyPath, const QString& valueName,
                          const QString& type, const QVariant& defaultValue, QVariant& result) {
    result = defaultValue;
    const Resolved r = resolve(root);
    const QString name = Reg_Escape_Name(valueName);
    const QString t = type.toUpper();
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_Not_Found;
    case Target::Ini:
        if (t == QLatin1String("S")) {
            std::optional<QString> stored;
            withIni(r.iniPath, false, [&](Ini_Profile& p) { stored = p.value(keyPath, name); });
            result = cutForIni(stored ? *stored : textOf(defaultValue));
        }
        return Reg_OK;
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key) return Reg_Not_Found;
    if (t != QLatin1String("S") && t != QLatin1String("B") && t != QLatin1String("D"))
        return Reg_OK;
    const registry::Value* v = key->value(name);
    if (!v) return Reg_Not_Found;
    if (t == QLatin1String("S")) {
        result = v->type == 'S' ? v->text : QString::number(v->bits);
    } else if (t == QLatin1String("B")) {
        if (v->type != 'B') return Reg_More_Data; // more than the 2 bytes asked for
        result = (v->bits & 0xFFFFu) != 0;
    } else {
        if (v->type == 'S') return Reg_More_Data;
        result = std::int32_t(v->bits);
    }
    return Reg_OK;
}

Reg_Status Reg_Read_Value(const QString& root, const QString& keyPath, const QString& valueName,
                          const QString& type, const QString& defaultValue, QString& result) {
    QVariant v;
    const Reg_Status status =
        Reg_Read_Value(root, keyPath, valueName, type, QVariant(defaultValue), v);
    result = textOf(v);
    return status;
}

Reg_Status Reg_Write_Value(const QString& root, const QString& keyPath, const QString& valueName,
                           const QString& type, const QVariant& value) {
    const Resolved r = resolve(root);
    const QString name = Reg_Escape_Name(valueName);
    const QString t = type.toUpper();
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_Access_Denied;
    case Target::Ini:
        if (t != QLatin1String("S")) return Reg_Failed;
        // Changes are kept by value: a batch applies them again at its end.
        return withIni(r.iniPath, true,
                       [keyPath, name, text = textOf(value)](Ini_Profile& p) {
                           p.setValue(keyPath, name, text);
                       })
                   ? Reg_OK
                   : Reg_IO_Failed;
    case Target::User:
        break;
    }
    registry::Value v;
    v.name = name;
    bool store = true;
    if (t == QLatin1String("S")) {
        v.type = 'S';
        v.text = textOf(value);
    } else if (t == QLatin1String("B")) {
        const std::optional<bool> b = booleanOf(value);
        if (!b) return Reg_Failed;
        v.type = 'B';
        v.bits = *b ? 0xFFFFu : 0u;
    } else if (t == QLatin1String("D")) {
        const std::optional<std::int16_t> n = int16Of(value);
        if (!n) return Reg_Failed;
        v.type = 'D';
        v.bits = std::uint16_t(*n);
    } else {
        store = false; // the key path is still made
    }
    const bool ok = changeStore([keyPath, v, store](registry::Key& root) {
        registry::Key* key = registry::findIn(root, keyPath, true);
        if (store) key->put(v);
    });
    return ok ? Reg_OK : Reg_IO_Failed;
}

Reg_Status Reg_Write_Texts(const QString& root, const QString& keyPath,
                           const std::vector<std::pair<QString, QString>>& values) {
    const Resolved r = resolve(root);
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_Access_Denied;
    case Target::Ini: {
        std::vector<std::pair<QString, QString>> stored;
        stored.reserve(values.size());
        for (const auto& [name, text] : values) stored.emplace_back(Reg_Escape_Name(name), text);
        return withIni(r.iniPath, true,
                       [keyPath, stored = std::move(stored)](Ini_Profile& p) {
                           p.setValues(keyPath, stored);
                       })
                   ? Reg_OK
                   : Reg_IO_Failed;
    }
    case Target::User:
        break;
    }
    std::vector<registry::Value> stored;
    stored.reserve(values.size());
    for (const auto& [name, text] : values) {
        registry::Value v;
        v.name = Reg_Escape_Name(name);
        v.type = 'S';
        v.text = text;
        stored.push_back(std::move(v));
    }
    const bool ok = changeStore([keyPath, stored = std::move(stored)](registry::Key& root) {
        registry::Key* key = registry::findIn(root, keyPath, true);
        for (const registry::Value& v : stored) key->put(v);
    });
    return ok ? Reg_OK : Reg_IO_Failed;
}

Reg_Status Reg_Delete_Value(const QString& root, const QString& keyPath, const QString& valueName) {
    const Resolved r = resolve(root);
    const QString name = Reg_Escape_Name(valueName);
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_OK;
    case Target::Ini:
        return withIni(r.iniPath, true,
                       [keyPath, name](Ini_Profile& p) { p.setValue(keyPath, name, QString()); })
                   ? Reg_OK
                   : Reg_IO_Failed;
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key || !key->value(name)) return Reg_OK;
    const bool ok = changeStore([keyPath, name](registry::Key& root) {
        if (registry::Key* k = registry::findIn(root, keyPath, false)) k->removeValue(name);
    });
    return ok ? Reg_OK : Reg_IO_Failed;
}

// ---- Keys ----

Reg_Status Reg_Delete_Key(const QString& root, const QString& keyPath, const QString& subkeyName) {
    const Resolved r = resolve(root);
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_OK;
    case Target::Ini:
        return Reg_Not_Supported;
    case Target::User:
        break;
    }
    // The subkey name may itself be a path; the last part is deleted from its parent.
    const QString full = keyPath + QLatin1Char('\\') + subkeyName;
    QStringList parts = full.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (subkeyName.split(QLatin1Char('\\'), Qt::SkipEmptyParts).isEmpty()) return Reg_OK;
    const QString last = parts.takeLast();
    const QString parentPath = parts.join(QLatin1Char('\\'));
    registry::Key* parent = registry::find(parentPath);
    registry::Key* victim = parent ? parent->subkey(last) : nullptr;
    if (!victim) return Reg_OK;
    if (!victim->keys.empty()) return Reg_Access_Denied;
    const bool ok = changeStore([parentPath, last](registry::Key& root) {
        registry::Key* p = registry::findIn(root, parentPath, false);
        registry::Key* k = p ? p->subkey(last) : nullptr;
        if (k && k->keys.empty()) p->removeSubkey(last);
    });
    return ok ? Reg_OK : Reg_IO_Failed;
}

Reg_Status Reg_Enum_Keys(const QString& root, const QString& keyPath, QString& list) {
    const Resolved r = resolve(root);
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_Not_Found;
    case Target::Ini:
        return Reg_Not_Supported;
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key) return Reg_Not_Found;
    for (const auto& sub : key->keys) list += sub->name + QChar(0);
    closeList(list);
    return Reg_OK;
}

Reg_Status Reg_Enum_Values(const QString& root, const QString& keyPath, QString& list) {
    const Resolved r = resolve(root);
    switch (r.target) {
    case Target::None:
        return Reg_Failed;
    case Target::Machine:
        return Reg_Not_Found;
    case Target::Ini: {
        std::vector<Ini_Profile::Entry> entries;
        withIni(r.iniPath, false, [&](Ini_Profile& p) { entries = p.entries(keyPath); });
        const qsizetype before = list.size();
        for (const Ini_Profile::Entry& e : entries) {
            list += e.name;
            list += QLatin1Char('=');
            list += e.value;
            list += QChar(0);
        }
        const Reg_Status listed = Reg_Status(list.size() - before);
        closeList(list);
        return listed;
    }
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key) return Reg_Not_Found;
    for (const registry::Value& v : key->values()) {
        list += v.name;
        list += QLatin1Char('=');
        list += v.type == 'S' ? v.text : QString::number(v.bits);
        list += QChar(0);
    }
    closeList(list);
    return Reg_OK;
}

Reg_Status Reg_Delete_Tree(const QString& root, const QString& keyPath) {
    if (resolve(root).target != Target::User) return Reg_OK;
    registry::Key* key = registry::find(keyPath);
    if (!key || (!key->hasValues() && key->keys.empty())) return Reg_OK;
    const bool ok = changeStore([keyPath](registry::Key& root) {
        if (registry::Key* k = registry::findIn(root, keyPath, false)) k->clear();
    });
    return ok ? Reg_OK : Reg_IO_Failed;
}

// ---- Batches ----

Reg_Batch::Reg_Batch() {
    registry::beginBatch();
    ++iniFiles().depth;
}

Reg_Batch::~Reg_Batch() {
    // Nothing may leave a destructor: memory that runs out while the batch is
    // written ends it here, with the message of a write that memory ended.
    try {
        close();
    } catch (const std::bad_alloc&) {
        try {
            userIo().message(
                Write_Out_Of_Memory_Text(INI_Mode > 0 ? INI_File_Path() : registry::storePath(), 0),
                {}, MsgIcon::Exclamation);
        } catch (const std::bad_alloc&) {
            // Not even the message fits: the files are as they were all the same.
        }
    }
}

Reg_Status Reg_Batch::close() {
    if (!open_) return Reg_OK;
    open_ = false;
    // The batch ends before anything is written: memory that runs out while
    // writing drops the changes not yet written (the files stay as they were
    // and are read again) and leaves no batch open.
    IniFiles& f = iniFiles();
    const bool lastIni = f.depth > 0 && --f.depth == 0;
    try {
        QString why;
        bool ok = registry::endBatch(&why);
        if (!ok) warnNotWritten(registry::storePath(), why);
        if (lastIni) ok = flushIniBatch() && ok;
        return ok ? Reg_OK : Reg_IO_Failed;
    } catch (const std::bad_alloc&) {
        if (lastIni) dropIniBatch();
        throw;
    }
}

void Reg_Reload_Store() {
    registry::forget();
    iniFiles() = IniFiles{};
    warnedThisRun() = false;
}

QString Settings_Not_Written_Text(const QString& path, const QString& why) {
    return QStringLiteral("The settings file ") + path + QStringLiteral(" could not be written") +
           (why.isEmpty() ? QString() : QStringLiteral(": ") + why) +
           QStringLiteral(". The change holds for this run only and is not kept for later runs; "
                          "the file stays as it was. Settings that cannot be written later in "
                          "this run are not reported again.");
}

} // namespace qvn
