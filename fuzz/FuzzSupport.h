#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared set-up of the fuzz targets: a headless application with pinned
// number formats, a private program folder, and a message service that
// answers every box at once, so no input can open a window and wait.

namespace fuzz {

// Makes the application once (libFuzzer's LLVMFuzzerInitialize calls it).
void Init(int *argc, char ***argv);

// A file inside the private program folder.
QString TempFile(const QString &name);
void WriteFile(const QString &path, const QByteArray &bytes);
QByteArray ReadFile(const QString &path);
qint64 FileSize(const QString &path);

// Runs the queued calls and posted events the input left behind.
void DrainEvents();

// Reports a broken promise with the input's context and aborts, so
// libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const char *what, const QString &detail = QString());

} // namespace fuzz

#define FUZZ_CHECK(condition, detail)                                                                       \
    do {                                                                                                    \
        if (!(condition))                                                                                   \
            ::fuzz::Fail(#condition, (detail));                                                             \
    } while (false)

// Every target defines these two.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
