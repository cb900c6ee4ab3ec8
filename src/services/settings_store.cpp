#include "services/settings_store.h"

#include "services/ini_profile.h"
#include "services/registry_store.h"
#include "services/settings_escape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <functional>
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

// ---- INI files: read afresh on every access, except inside a batch ----

struct IniBatch {
    int depth = 0;
    QHash<QString, Ini_Profile> docs;
    QSet<QString> unreadable;
    QSet<QString> dirty;
};

IniBatch& iniBatch() {
    static IniBatch b;
    return b;
}

// Runs fn on the profile of path. A change is saved at once, or at the end of
// the open batch. False when the file could not be read for a change, or not
// be written.
bool withIni(const QString& path, bool change, const std::function<void(Ini_Profile&)>& fn) {
    IniBatch& b = iniBatch();
    if (b.depth > 0) {
        if (!b.docs.contains(path)) {
            Ini_Profile p;
            if (!p.load(path)) b.unreadable.insert(path);
            b.docs.insert(path, p);
        }
        if (change && b.unreadable.contains(path)) return false;
        fn(b.docs[path]);
        if (change) b.dirty.insert(path);
        return true;
    }
    Ini_Profile p;
    const bool readable = p.load(path);
    if (change && !readable) return false; // never replace a file we could not read
    fn(p);
    return !change || p.save(path);
}

bool flushIniBatch() {
    IniBatch& b = iniBatch();
    bool ok = true;
    for (const QString& path : std::as_const(b.dirty)) ok = b.docs[path].save(path) && ok;
    b.docs.clear();
    b.unreadable.clear();
    b.dirty.clear();
    return ok;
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
            QSaveFile f(root);
            if (f.open(QIODevice::WriteOnly)) {
                f.write("\r\n");
                f.commit();
            }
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
    root = file.absoluteFilePath();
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
        return withIni(r.iniPath, true,
                       [&](Ini_Profile& p) { p.setValue(keyPath, name, textOf(value)); })
                   ? Reg_OK
                   : Reg_IO_Failed;
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath, true);
    registry::Value v;
    v.name = name;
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
        return registry::changed() ? Reg_OK : Reg_IO_Failed; // the key path was still made
    }
    if (registry::Value* old = key->value(name)) {
        v.name = old->name; // keep the spelling it was created with
        *old = v;
    } else {
        key->addValue(v);
    }
    return registry::changed() ? Reg_OK : Reg_IO_Failed;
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
                       [&](Ini_Profile& p) { p.setValue(keyPath, name, QString()); })
                   ? Reg_OK
                   : Reg_IO_Failed;
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key || !key->removeValue(name)) return Reg_OK;
    return registry::changed() ? Reg_OK : Reg_IO_Failed;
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
    registry::Key* parent = registry::find(parts.join(QLatin1Char('\\')));
    registry::Key* victim = parent ? parent->subkey(last) : nullptr;
    if (!victim) return Reg_OK;
    if (!victim->keys.empty()) return Reg_Access_Denied;
    parent->removeSubkey(last);
    return registry::changed() ? Reg_OK : Reg_IO_Failed;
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
        for (const Ini_Profile::Entry& e : entries)
            list += e.name + QLatin1Char('=') + e.value + QChar(0);
        const Reg_Status listed = Reg_Status(list.size() - before);
        closeList(list);
        return listed;
    }
    case Target::User:
        break;
    }
    registry::Key* key = registry::find(keyPath);
    if (!key) return Reg_Not_Found;
    for (const registry::Value& v : key->values)
        list += v.name + QLatin1Char('=') + (v.type == 'S' ? v.text : QString::number(v.bits)) +
                QChar(0);
    closeList(list);
    return Reg_OK;
}

void Reg_Delete_Tree(const QString& root, const QString& keyPath) {
    if (resolve(root).target != Target::User) return;
    registry::Key* key = registry::find(keyPath);
    if (!key || (key->values.empty() && key->keys.empty())) return;
    key->clear();
    registry::changed();
}

// ---- Batches ----

Reg_Batch::Reg_Batch() {
    registry::beginBatch();
    ++iniBatch().depth;
}

Reg_Batch::~Reg_Batch() {
    close();
}

Reg_Status Reg_Batch::close() {
    if (!open_) return Reg_OK;
    open_ = false;
    bool ok = registry::endBatch();
    IniBatch& b = iniBatch();
    if (b.depth > 0 && --b.depth == 0) ok = flushIniBatch() && ok;
    return ok ? Reg_OK : Reg_IO_Failed;
}

void Reg_Reload_Store() {
    registry::forget();
}

} // namespace qvn
