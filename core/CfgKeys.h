#pragma once

#include "platform/IniFile.h"

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

// A settings key declared once: its section, its name, the member it fills
// and its default. A settings class keeps a table of them in the order the
// file is written; the table drives its defaults, reading, writing and
// copying. A numbered row of keys (EFName1..EFName5) fills elements 1..n of
// an array member. A step left empty is not done for that key (a key only
// written, say).
// Ini is the file type reading takes: a const one, unless reading may also
// change the file (a value moved elsewhere).
template <class Cfg, class Ini = const IniFile>
struct TCfgKey
{
    std::function<void(Cfg &)> setDefault;
    std::function<void(Cfg &, Ini &)> read;
    std::function<void(const Cfg &, IniFile &)> write;
    std::function<void(Cfg &, const Cfg &)> copy;
};

namespace cfgkeys {

inline void readValue(const IniFile &ini, const QString &s, const QString &k, const QString &def, QString &v)
{
    v = ini.ReadString(s, k, def);
}
inline void readValue(const IniFile &ini, const QString &s, const QString &k, bool def, bool &v)
{
    v = ini.ReadBool(s, k, def);
}
inline void readValue(const IniFile &ini, const QString &s, const QString &k, double def, double &v)
{
    v = ini.ReadFloat(s, k, def);
}
inline void readValue(const IniFile &ini, const QString &s, const QString &k, const QRect &def, QRect &v)
{
    v = ini.ReadRect(s, k, def);
}
// Integers of every width; a narrower member takes the low bits of the number stored.
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void readValue(const IniFile &ini, const QString &s, const QString &k, T def, T &v)
{
    v = static_cast<T>(ini.ReadInteger(s, k, int(def)));
}

inline void writeValue(IniFile &ini, const QString &s, const QString &k, const QString &v) { ini.WriteString(s, k, v); }
inline void writeValue(IniFile &ini, const QString &s, const QString &k, bool v) { ini.WriteBool(s, k, v); }
inline void writeValue(IniFile &ini, const QString &s, const QString &k, double v) { ini.WriteFloat(s, k, v); }
inline void writeValue(IniFile &ini, const QString &s, const QString &k, const QRect &v) { ini.WriteRect(s, k, v); }
template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
void writeValue(IniFile &ini, const QString &s, const QString &k, T v)
{
    ini.WriteInteger(s, k, int(v));
}

// A default given as a value or as a call (texts in the user's language).
template <class T, class D> T defaultOf(const D &d)
{
    if constexpr (std::is_invocable_v<D>)
        return T(d());
    else
        return T(d);
}
template <class T, class D> T defaultOf(const D &d, int i)
{
    if constexpr (std::is_invocable_v<D, int>)
        return T(d(i));
    else
        return T(d);
}

} // namespace cfgkeys

// One key. `readDefault` is what a file without the key gives, when that
// differs from the default of a new settings object.
template <class Ini = const IniFile, class Cfg, class T, class D>
TCfgKey<Cfg, Ini> CfgKey(const QString &section, const char *name, T Cfg::*member, D def)
{
    const QString key = QLatin1String(name);
    return {[=](Cfg &c) { c.*member = cfgkeys::defaultOf<T>(def); },
            [=](Cfg &c, Ini &ini) { cfgkeys::readValue(ini, section, key, cfgkeys::defaultOf<T>(def), c.*member); },
            [=](const Cfg &c, IniFile &ini) { cfgkeys::writeValue(ini, section, key, c.*member); },
            [=](Cfg &c, const Cfg &o) { c.*member = o.*member; }};
}
template <class Ini = const IniFile, class Cfg, class T, class D, class R>
TCfgKey<Cfg, Ini> CfgKey(const QString &section, const char *name, T Cfg::*member, D def, R readDefault)
{
    TCfgKey<Cfg, Ini> k = CfgKey<Ini>(section, name, member, def);
    const QString key = QLatin1String(name);
    k.read = [=](Cfg &c, Ini &ini) {
        cfgkeys::readValue(ini, section, key, cfgkeys::defaultOf<T>(readDefault), c.*member);
    };
    return k;
}

// Keys name1..name<count> for elements 1..count of an array member; the
// defaults may depend on the number.
template <class Cfg, class T, size_t N, class D>
TCfgKey<Cfg> CfgKeyRow(const QString &section, const char *name, int count, std::array<T, N> Cfg::*member, D def)
{
    const QString base = QLatin1String(name);
    return {[=](Cfg &c) {
                for (int i = 1; i <= count; ++i)
                    (c.*member)[size_t(i)] = cfgkeys::defaultOf<T>(def, i);
            },
            [=](Cfg &c, const IniFile &ini) {
                for (int i = 1; i <= count; ++i)
                    cfgkeys::readValue(ini, section, base + QString::number(i), cfgkeys::defaultOf<T>(def, i),
                                       (c.*member)[size_t(i)]);
            },
            [=](const Cfg &c, IniFile &ini) {
                for (int i = 1; i <= count; ++i)
                    cfgkeys::writeValue(ini, section, base + QString::number(i), (c.*member)[size_t(i)]);
            },
            [=](Cfg &c, const Cfg &o) { c.*member = o.*member; }};
}
template <class Cfg, class T, size_t N, class D, class R>
TCfgKey<Cfg> CfgKeyRow(const QString &section, const char *name, int count, std::array<T, N> Cfg::*member, D def,
                       R readDefault)
{
    TCfgKey<Cfg> k = CfgKeyRow(section, name, count, member, def);
    const QString base = QLatin1String(name);
    k.read = [=](Cfg &c, const IniFile &ini) {
        for (int i = 1; i <= count; ++i)
            cfgkeys::readValue(ini, section, base + QString::number(i), cfgkeys::defaultOf<T>(readDefault, i),
                               (c.*member)[size_t(i)]);
    };
    return k;
}

// What a table does for a settings object.
template <class Cfg, class Ini> void CfgSetDefaults(const std::vector<TCfgKey<Cfg, Ini>> &keys, Cfg &c)
{
    for (const auto &k : keys)
        if (k.setDefault)
            k.setDefault(c);
}
template <class Cfg, class Ini> void CfgRead(const std::vector<TCfgKey<Cfg, Ini>> &keys, Cfg &c, Ini &ini)
{
    for (const auto &k : keys)
        if (k.read)
            k.read(c, ini);
}
template <class Cfg, class Ini> void CfgWrite(const std::vector<TCfgKey<Cfg, Ini>> &keys, const Cfg &c, IniFile &ini)
{
    for (const auto &k : keys)
        if (k.write)
            k.write(c, ini);
}
template <class Cfg, class Ini> void CfgCopy(const std::vector<TCfgKey<Cfg, Ini>> &keys, Cfg &c, const Cfg &other)
{
    for (const auto &k : keys)
        if (k.copy)
            k.copy(c, other);
}
