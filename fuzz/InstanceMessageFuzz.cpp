// The message a second copy of the program sends to the running one, as the
// running copy reads it from its socket in pieces of any size: a frame is
// taken whole and exactly once, what follows it is ignored, and a length
// beyond any command line is refused before anything is kept.
#include "fuzz/FuzzSupport.h"

#include "platform/SingleInstance.h"

#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: the piece size, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    CommandLineFrame frame;
    qsizetype fed = 0;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        const auto before = frame.Current();
        const auto state = frame.Append(stream.mid(at, piece));
        fed = qMin(stream.size(), at + piece);
        if (before != CommandLineFrame::State::Waiting)
            FUZZ_CHECK(state == before, "a decided frame changed its mind");
    }

    if (stream.size() < 4) {
        FUZZ_CHECK(frame.Current() == CommandLineFrame::State::Waiting, "complete without a length");
        return 0;
    }
    const quint32 length = qFromBigEndian<quint32>(stream.constData());
    if (length > CommandLineFrame::kMaxLength) {
        FUZZ_CHECK(frame.Current() == CommandLineFrame::State::Refused, QString::number(length));
        FUZZ_CHECK(frame.Message().isEmpty(), "a refused frame kept bytes");
        return 0;
    }
    if (quint32(fed) < 4 + length) {
        FUZZ_CHECK(frame.Current() == CommandLineFrame::State::Waiting, "complete before its bytes");
        return 0;
    }
    FUZZ_CHECK(frame.Current() == CommandLineFrame::State::Complete, QString::number(length));
    FUZZ_CHECK(frame.Message() == stream.mid(4, length), "the command line came out changed");
    // What a second copy sends reads back as it was.
    CommandLineFrame again;
    FUZZ_CHECK(again.Append(CommandLineFrame::Frame(frame.Message())) == CommandLineFrame::State::Complete, "");
    FUZZ_CHECK(again.Message() == frame.Message(), "round trip");
    return 0;
}
