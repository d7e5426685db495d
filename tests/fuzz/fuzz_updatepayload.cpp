// The ".z" payloads of the update repository as UpdatePayload::inflate reads
// them: a 4-byte big-endian length and a zlib stream. The first input byte
// picks the case: the rest as a payload from the repository, with a size
// from the manifest or none (then a limit), or the rest as a file's content
// that the repository compressed.
//
// Whatever the bytes: no crash; nothing longer than the manifest allows (the
// size it gives, or the limit) is ever returned; an accepted file has exactly
// the manifest's size; and a file compressed as the repository does comes
// back as it was.

#include "fuzzsupport.h"

#include <updatepayload.h>

#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const uint8_t control = input.byte();
    bool ok = false;
    switch (control % 3) {
    case 0: {
        // A size from the manifest: the next two bytes.
        const qint64 expected = qint64(input.byte()) << 8 | input.byte();
        const QByteArray payload = input.rest();
        const QByteArray content = UpdatePayload::inflate(payload, expected, UpdatePayload::payloadLimit(expected), &ok);
        FUZZ_CHECK(content.size() <= expected);
        FUZZ_CHECK(!ok || content.size() == expected);
        break;
    }
    case 1: {
        // No size in the manifest: a limit.
        const qint64 limit = qint64(input.byte()) << 8 | input.byte();
        const QByteArray payload = input.rest();
        const QByteArray content = UpdatePayload::inflate(payload, -1, limit, &ok);
        FUZZ_CHECK(content.size() <= limit);
        if (ok && payload.size() >= 4)
            FUZZ_CHECK(content.size() == qint64(qFromBigEndian<quint32>(payload.constData())));
        break;
    }
    default: {
        const QByteArray file = input.rest();
        const QByteArray payload = qCompress(file, control % 10);
        const QByteArray content =
            UpdatePayload::inflate(payload, file.size(), UpdatePayload::payloadLimit(file.size()), &ok);
        FUZZ_CHECK(ok && content == file);
        break;
    }
    }
    return 0;
}
